#pragma once
// The program's look beyond the platform's style: a push button with the keyboard focus
// carries a dotted focus mark inside its edge, so that the focus on a button can be told
// from the default button's look (which the style gives a button that has no focus too).

#include <QProxyStyle>

class TFocusMarkStyle : public QProxyStyle {
  Q_OBJECT
public:
  // Builds on the application's style (or on base, which it then owns).
  explicit TFocusMarkStyle(QStyle *base = nullptr);

  void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                   const QWidget *widget = nullptr) const override;
};
