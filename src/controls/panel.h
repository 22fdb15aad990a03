#pragma once
// Panel: a container that lays its children out by alignment (top, bottom, right or
// filling the rest, each with optional margins) or by coordinates with anchors, paints its
// own colour or its parent's, and an optional flat 2-pixel bevel along its top edge.
//
// Children say how they are placed through dynamic properties, settable in Designer:
//   qnAlign   "top", "bottom", "right", "client" (absent: placed by coordinates)
//   qnMargins QRect(left, top, right, bottom) of margins kept around an aligned child
//             (x, y, width and height of the rectangle hold the four margins; a QMargins
//             value is taken too)
//   qnAnchorRight  true: keeps its distance to the right edge of the inner area
// Coordinates are the panel's own (the inner area begins below the bevel). Alignment
// starts with InstallChildAlignment, called once the design geometry is in place: the
// anchored distances are taken from the geometry the children have at that moment.
// The window uses the same alignment for its own panels (AlignChildren).

#include <QColor>
#include <QWidget>

class TPanel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int innerMargin READ InnerMargin WRITE SetInnerMargin)
  Q_PROPERTY(bool topBevel READ TopBevel WRITE SetTopBevel)
  Q_PROPERTY(bool parentColor READ ParentColor WRITE SetParentColor)
  Q_PROPERTY(QColor color READ Color WRITE SetColor)
public:
  static constexpr int BevelWidth = 2;

  explicit TPanel(QWidget *parent = nullptr);

  int InnerMargin() const { return FInnerMargin; }
  void SetInnerMargin(int margin);
  bool TopBevel() const { return FTopBevel; }
  void SetTopBevel(bool bevel);
  // With the parent's colour the panel paints no background of its own (its colour is kept
  // for when it is switched back).
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool parent);
  QColor Color() const { return FColor; }
  void SetColor(const QColor &color);

  // The area inside the bevel, in which children are placed.
  QRect InnerRect() const;

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;

private:
  int FInnerMargin = 0;
  bool FTopBevel = false;
  bool FParentColor = false;
  QColor FColor;
};

// Lays out the children of host inside area by their qnAlign, qnMargins and qnAnchorRight
// properties, and keeps doing so when host is resized or a child is shown, hidden or
// resized. A panel among the children gets the same treatment for its own children. The
// area of a panel is its inner rectangle, that of any other widget its whole rectangle.
void InstallChildAlignment(QWidget *host);
// One pass of the alignment; margin is kept clear by aligned children only.
void AlignChildren(QWidget *host, const QRect &area, int margin);
// The area and margin InstallChildAlignment lays host's children out in.
void AlignChildren(QWidget *host);
// The narrowest width of host in which its right-aligned children are whole, with their
// margins and the host's inner margin.
int RightAlignedWidth(QWidget *host);
