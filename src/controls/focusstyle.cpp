/*
 * Lets the base style draw every control, then lays a dotted rectangle over a push button that has
 * the focus.
 */
#include "controls/focusstyle.h"

#include <QPainter>
#include <QPen>
#include <QStyleOptionButton>

TFocusMarkStyle::TFocusMarkStyle(QStyle *base) : QProxyStyle(base) {}

void TFocusMarkStyle::drawControl(ControlElement element, const QStyleOption *option,
                                  QPainter *painter, const QWidget *widget) const {
  QProxyStyle::drawControl(element, option, painter, widget);
  if (element != CE_PushButton || !(option->state & State_HasFocus)) return;
  // A one-pixel dotted line in the text colour, three pixels inside the button's edge.
  painter->save();
  QPen pen(option->palette.color(QPalette::ButtonText), 1, Qt::DotLine);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  // The pen adds a pixel at the right and bottom, hence -4: a button 80 wide is marked from column
  // 3 to 76.
  painter->drawRect(option->rect.adjusted(3, 3, -4, -4));
  painter->restore();
}
