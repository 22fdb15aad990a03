/*
 * Paints a flat face, a separator line and arrow heads without asking the widget style. The glyph,
 * fixed at construction, decides the size, the separator's side and the heads; the pressed, hover
 * and enabled states are read anew at each paint.
 */
#include "controls/fieldbutton.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

TFieldButton::TFieldButton(TGlyph glyph, QWidget *parent) : QToolButton(parent), FGlyph(glyph) {
  // A click leaves the focus in the editor, so it does not count as leaving the field.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  setAutoRaise(false);
}

QSize TFieldButton::sizeHint() const {
  const bool twin = FGlyph == TGlyph::DoubleLeft || FGlyph == TGlyph::DoubleRight;
  return QSize(twin ? 15 : (FGlyph == TGlyph::Down ? 17 : 13), 17);
}

void TFieldButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRect r = rect();
  const bool enabled = isEnabled();
  const bool down = isDown();
  const bool hot = enabled && underMouse();
  QColor face = palette().color(QPalette::Button);
  // Pressed wins over hover.
  if (down)
    face = face.darker(118);
  else if (hot)
    face = face.lighter(106);
  p.fillRect(r, face);
  // A thin separator towards the text, so the button reads as part of the field.
  p.setPen(palette().color(QPalette::Mid));
  switch (FGlyph) {
  case TGlyph::Left:
  case TGlyph::DoubleLeft:
    p.drawLine(r.topRight(), r.bottomRight());
    break;
  default:
    p.drawLine(r.topLeft(), r.bottomLeft());
    break;
  }

  const QColor ink = enabled ? palette().color(QPalette::ButtonText)
                             : palette().color(QPalette::Disabled, QPalette::ButtonText);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(ink);
  p.setBrush(ink);
  // A pressed button shifts its glyph one pixel right and down.
  const int cx = r.center().x() + (down ? 1 : 0);
  const int cy = r.center().y() + (down ? 1 : 0);
  // Solid arrow heads, 7 pixels across and 4 deep, pointing left, right or down.
  auto head = [&](int x, int y, int dx, int dy) {
    // For Down in an unpressed 17 by 17 button the centre is (8, 8), giving corners (5, 7) and
    // (11, 7) and the tip (8, 10).
    QPolygon poly;
    if (dy != 0)
      poly << QPoint(x - 3, y - 1) << QPoint(x + 3, y - 1) << QPoint(x, y + 2);
    else if (dx < 0)
      poly << QPoint(x + 1, y - 3) << QPoint(x + 1, y + 3) << QPoint(x - 2, y);
    else
      poly << QPoint(x - 1, y - 3) << QPoint(x - 1, y + 3) << QPoint(x + 2, y);
    p.drawPolygon(poly);
  };
  switch (FGlyph) {
  case TGlyph::Left:
    head(cx, cy, -1, 0);
    break;
  case TGlyph::DoubleLeft:
    // In a button 15 wide cx is 7, so the heads cover columns 3 to 6 and 7 to 10: they touch
    // without overlapping.
    head(cx - 2, cy, -1, 0);
    head(cx + 2, cy, -1, 0);
    break;
  case TGlyph::Right:
    head(cx, cy, 1, 0);
    break;
  case TGlyph::DoubleRight:
    head(cx - 2, cy, 1, 0);
    head(cx + 2, cy, 1, 0);
    break;
  case TGlyph::Down:
    head(cx, cy, 0, 1);
    break;
  }
}
