#pragma once
// What the fields share in their look: the small buttons inside their frames (spin steps,
// the date field's drop-down), a flat face with one or two arrow heads drawn the same way in
// every style, and the frame itself.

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

// Paints a field's background and its one-line frame, which shows whether it has the focus.
void PaintFieldFrame(QWidget *field);
