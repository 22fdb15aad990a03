#pragma once
// The small buttons inside the fields' frames (spin steps, the date field's drop-down): a
// flat face with one or two arrow heads drawn the same way in every style.

#include <QToolButton>

class TFieldButton : public QToolButton {
  Q_OBJECT
public:
  enum class TGlyph { Left, DoubleLeft, Right, DoubleRight, Down };

  TFieldButton(TGlyph glyph, QWidget *parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  TGlyph FGlyph;
};
