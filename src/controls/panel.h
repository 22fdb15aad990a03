#pragma once
// Panel: a container whose children are laid out by alignment (TAlignLayout: top, bottom,
// right or filling the rest, each with optional margins) or by coordinates with anchors,
// that paints its own colour or its parent's, and an optional flat 2-pixel bevel along its
// top edge.
//
// Children say how they are placed through dynamic properties, settable in Designer:
//   qnAlign   "top", "bottom", "right", "client" (absent: placed by coordinates)
//   qnMargins QRect(left, top, right, bottom) of margins kept around an aligned child
//             (x, y, width and height of the rectangle hold the four margins; a QMargins
//             value is taken too)
//   qnAnchorRight  true: keeps its distance to the right edge of the inner area
// Coordinates are the panel's own (the inner area begins below the bevel). Alignment
// starts with InstallChildAlignment, called once the design geometry is in place: the
// aligned children keep the heights (top, bottom) or widths (right) they have at that
// moment, and the anchored distances are taken from their geometry then. The window uses
// the same layout for its own panels.

#include <QColor>
#include <QLayout>
#include <QMargins>
#include <QWidget>

#include <vector>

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
  bool event(QEvent *event) override;

private:
  // The layout's margins: the bevel and the inner margin.
  void UpdateLayoutMargins();

  int FInnerMargin = 0;
  bool FTopBevel = false;
  bool FParentColor = false;
  QColor FColor;
};

// Lays out the widgets of its parent as the window's panels stack, in the manner of a
// border layout: top widgets one below the other from the top in the order they were added,
// bottom ones upwards from the bottom, right ones leftwards from the right edge between
// them, and client ones filling what is left; each keeps its margins clear. A top or bottom
// widget takes the height of its size hint (or of its height for the width, where it has
// one), a right one the width. The layout's own height for a width adds up those of its
// top, bottom and client widgets, so that a panel whose client wraps its text can grow
// with it. A widget anchored right keeps its place and height and its
// distance to the right edge of the whole rectangle, margins aside. Hidden widgets take no
// space. The layout sets no size constraint on its parent.
class TAlignLayout : public QLayout {
  Q_OBJECT
public:
  enum class TAlign { Top, Bottom, Right, Client, AnchoredRight };

  explicit TAlignLayout(QWidget *parent = nullptr);
  ~TAlignLayout() override;

  // margins are kept around an aligned widget; gap is an anchored widget's distance to
  // the right edge.
  void AddWidget(QWidget *widget, TAlign align, const QMargins &margins = {}, int gap = 0);
  // The narrowest width in which the visible right widgets are whole, with their margins
  // and the layout's.
  int RightAlignedWidth() const;

  // An item added without an alignment fills what is left, as a client.
  void addItem(QLayoutItem *item) override;
  int count() const override;
  QLayoutItem *itemAt(int index) const override;
  QLayoutItem *takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  void setGeometry(const QRect &rect) override;

private:
  struct TEntry {
    QLayoutItem *Item;
    TAlign Align;
    QMargins Margins;
    int Gap;
  };
  // The size the visible items need: from their minimum sizes or their size hints, and
  // with the heights for the given width where one is given.
  QSize Needed(bool minimum, int width) const;

  std::vector<TEntry> FEntries;
};

// Gives host a TAlignLayout of its children by their qnAlign, qnMargins and qnAnchorRight
// properties, or adds the children it lacks to the one it has; a panel among the children
// gets the same for its own children. The aligned children's heights (top, bottom) or
// widths (right) are fixed at those they have.
void InstallChildAlignment(QWidget *host);
// Lays out host's children now, as its show would: a hidden widget gets no resize events,
// so its layout waits for the show otherwise.
void AlignChildren(QWidget *host);
// The narrowest width of host in which its right-aligned children are whole, with their
// margins and the host's inner margin.
int RightAlignedWidth(QWidget *host);
