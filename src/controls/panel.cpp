/*
 * Paints a panel with its optional bevel and arranges the children of panels and other hosts by
 * alignment. InstallChildAlignment reads the children's dynamic properties, fixes the extents they
 * are to keep and records them as entries of the host's TAlignLayout. From those entries
 * setGeometry cuts the host's area up, edge by edge, while Needed answers Qt's questions about
 * size. Sizes and right-edge distances are read off the children's geometry when they are added,
 * so that must happen before a layout pass moves them. A panel's bevel and inner margin reach the
 * layout as its contents margins.
 */
#include "controls/panel.h"

#include "controls/boundary.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVariant>
#include <algorithm>

namespace {
const char *const AlignProperty = "qnAlign";
const char *const MarginsProperty = "qnMargins";
const char *const AnchorRightProperty = "qnAnchorRight";

using TAlign = TAlignLayout::TAlign;

// The alignment a child's properties ask for; false for a child placed by coordinates.
bool AlignOf(const QWidget *w, TAlign &align) {
  const QVariant v = w->property(AlignProperty);
  // qnAlign has precedence: qnAnchorRight is looked at only where qnAlign is absent. A value that
  // names no alignment leaves the child to its coordinates.
  if (!v.isValid()) {
    align = TAlign::AnchoredRight;
    return w->property(AnchorRightProperty).toBool();
  }
  const QString s = v.toString().trimmed().toLower();
  if (s == u"top")
    align = TAlign::Top;
  else if (s == u"bottom")
    align = TAlign::Bottom;
  else if (s == u"right")
    align = TAlign::Right;
  else if (s == u"client")
    align = TAlign::Client;
  else
    return false;
  return true;
}

QMargins MarginsOf(const QWidget *w) {
  const QVariant v = w->property(MarginsProperty);
  if (!v.isValid()) return {};
  if (v.metaType() == QMetaType::fromType<QMargins>()) return v.value<QMargins>();
  // A value that cannot be read as a rectangle gives an empty one at 0, 0, and so no margins.
  const QRect r = v.toRect();
  return QMargins(r.x(), r.y(), r.width(), r.height());
}

std::vector<QWidget *> PlacedChildren(QWidget *host) {
  std::vector<QWidget *> result;
  for (QObject *o : host->children()) {
    auto *w = qobject_cast<QWidget *>(o);
    // The layout is among the host's child objects too, so what is not a widget is passed over.
    // Child windows, such as dialogs, have their own place on the screen.
    if (w != nullptr && !w->isWindow()) result.push_back(w);
  }
  return result;
}

// A panel's layout keeps its bevel and its inner margin clear.
QMargins LayoutMarginsOf(const TPanel *panel) {
  const int m = panel->InnerMargin();
  // An inner margin of 4 with a bevel gives 4 left, 6 top, 4 right and 4 bottom.
  return QMargins(m, (panel->TopBevel() ? TPanel::BevelWidth : 0) + m, m, m);
}

int Horizontal(const QMargins &m) {
  return m.left() + m.right();
}

int Vertical(const QMargins &m) {
  return m.top() + m.bottom();
}

} // namespace

TPanel::TPanel(QWidget *parent) : QWidget(parent) {}

void TPanel::SetInnerMargin(int margin) {
  if (FInnerMargin == margin) return;
  FInnerMargin = margin;
  UpdateLayoutMargins();
}

void TPanel::SetTopBevel(bool bevel) {
  if (FTopBevel == bevel) return;
  FTopBevel = bevel;
  UpdateLayoutMargins();
  update();
}

void TPanel::UpdateLayoutMargins() {
  // Without a layout there is nothing to update: InstallChildAlignment takes the same margins from
  // the panel when it creates one.
  if (QLayout *l = layout()) l->setContentsMargins(LayoutMarginsOf(this));
}

void TPanel::SetParentColor(bool parent) {
  FParentColor = parent;
  update();
}

// An invalid colour, the initial one, makes paintEvent fill nothing.
void TPanel::SetColor(const QColor &color) {
  FColor = color;
  update();
}

// Only the bevel is taken off, not the inner margin: a panel of 100 by 50 with a bevel gives 0, 2,
// 100, 48.
QRect TPanel::InnerRect() const {
  return FTopBevel ? rect().adjusted(0, BevelWidth, 0, 0) : rect();
}

void TPanel::paintEvent(QPaintEvent *event) {
  QPainter p(this);
  // With the parent's colour the panel paints no background: the parent shows through.
  if (!FParentColor && FColor.isValid()) p.fillRect(event->rect(), FColor);
  // Drawn after the background, which would cover it otherwise. The two lines fill exactly the
  // BevelWidth rows that the layout keeps clear.
  if (FTopBevel) {
    // A flat sunken edge: a shadow line over a highlight line.
    const int w = width();
    p.fillRect(QRect(0, 0, w, 1), QColor(0xA0, 0xA0, 0xA0));
    p.fillRect(QRect(0, 1, w, 1), QColor(0xFF, 0xFF, 0xFF));
  }
}

bool TPanel::event(QEvent *event) {
  return Guard(
      true,
      [&] {
        // A palette or style change of the parent shows through when the panel takes its colour.
        if (event->type() == QEvent::ParentChange && FParentColor) update();
        return QWidget::event(event);
      },
      TimingFor(event));
}

TAlignLayout::TAlignLayout(QWidget *parent) : QLayout(parent) {
  // A layout on a widget takes its margins from the style until they are set, which would shift
  // the children.
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
  // The window's and the panels' sizes are theirs to decide: the layout only places.
  setSizeConstraint(QLayout::SetNoConstraint);
}

TAlignLayout::~TAlignLayout() {
  // The items are the layout's own and QLayout does not delete them. Deleting a widget's item
  // leaves the widget to its parent.
  while (QLayoutItem *item = takeAt(0))
    delete item;
}

void TAlignLayout::AddWidget(QWidget *widget, TAlign align, const QMargins &margins, int gap) {
  addChildWidget(widget);
  // The order of the entries counts: setGeometry stacks widgets of the same alignment in it.
  FEntries.push_back({new QWidgetItem(widget), align, margins, gap});
  invalidate();
}

void TAlignLayout::addItem(QLayoutItem *item) {
  FEntries.push_back({item, TAlign::Client, {}, 0});
  invalidate();
}

int TAlignLayout::count() const {
  return int(FEntries.size());
}

QLayoutItem *TAlignLayout::itemAt(int index) const {
  // Qt walks a layout's items until it gets null, so an index past the end must be answered, not
  // asserted.
  return index >= 0 && index < count() ? FEntries[size_t(index)].Item : nullptr;
}

QLayoutItem *TAlignLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  // The caller owns the item from here on.
  QLayoutItem *item = FEntries[size_t(index)].Item;
  FEntries.erase(FEntries.begin() + index);
  invalidate();
  return item;
}

Qt::Orientations TAlignLayout::expandingDirections() const {
  return Qt::Horizontal | Qt::Vertical;
}

// A negative width asks for the size without a given width. For example, a top widget of 100 by
// 20, a bottom one of 80 by 30, a right one of 50 by 40 and a client of 200 by 60, without
// margins, need max(100, 250) by 20 + 30 + 60, that is 250 by 110.
QSize TAlignLayout::Needed(bool minimum, int width) const {
  const QMargins own = contentsMargins();
  const int inner = width < 0 ? -1 : width - Horizontal(own);
  // Right and client widgets share the middle band, side by side.
  int middleWidth = 0;
  int middleHeight = 0;
  int stackWidth = 0;
  int stackHeight = 0;
  for (const TEntry &e : FEntries) {
    if (e.Item->isEmpty() || e.Align == TAlign::AnchoredRight) continue;
    const QSize size = minimum ? e.Item->minimumSize() : e.Item->sizeHint();
    const int w = size.width() + Horizontal(e.Margins);
    int h = size.height();
    // A right widget's width comes from its own hint, not from the layout's width, so its height
    // does too.
    if (e.Align != TAlign::Right && inner >= 0 && e.Item->hasHeightForWidth())
      h = e.Item->heightForWidth(inner - Horizontal(e.Margins));
    h += Vertical(e.Margins);
    switch (e.Align) {
    case TAlign::Top:
    case TAlign::Bottom:
      stackWidth = std::max(stackWidth, w);
      stackHeight += h;
      break;
    case TAlign::Right:
      middleWidth += w;
      middleHeight = std::max(middleHeight, h);
      break;
    case TAlign::Client:
      middleWidth += w;
      middleHeight = std::max(middleHeight, h);
      break;
    case TAlign::AnchoredRight:
      break;
    }
  }
  return QSize(std::max(stackWidth, middleWidth) + Horizontal(own),
               stackHeight + middleHeight + Vertical(own));
}

QSize TAlignLayout::sizeHint() const {
  return Needed(false, -1);
}

QSize TAlignLayout::minimumSize() const {
  return Needed(true, -1);
}

bool TAlignLayout::hasHeightForWidth() const {
  // Right and anchored widgets are left out as in Needed, where the given width does not change
  // what they add.
  return std::any_of(FEntries.begin(), FEntries.end(), [](const TEntry &e) {
    return e.Align != TAlign::Right && e.Align != TAlign::AnchoredRight && !e.Item->isEmpty() &&
           e.Item->hasHeightForWidth();
  });
}

int TAlignLayout::heightForWidth(int width) const {
  return Needed(false, width).height();
}

void TAlignLayout::setGeometry(const QRect &rect) {
  Guard([&] {
    // This stores the rectangle that contentsRect works from, so it comes first.
    QLayout::setGeometry(rect);
    const QRect inner = contentsRect();
    int left = inner.x();
    int top = inner.y();
    int right = inner.x() + inner.width();   // one past the last column
    int bottom = inner.y() + inner.height(); // one past the last row

    // Widgets are placed as given, without the style's layout margins of a layout item.
    const auto place = [](QLayoutItem *item, int x, int y, int width, int height) {
      // In a host too small for its children the space left can be negative; they then get an
      // empty extent.
      const QRect g(x, y, std::max(0, width), std::max(0, height));
      if (QWidget *w = item->widget()) {
        if (w->geometry() != g) w->setGeometry(g);
      } else {
        item->setGeometry(g);
      }
    };
    const auto height = [](const TEntry &e, int width) {
      return e.Item->hasHeightForWidth() ? e.Item->heightForWidth(width)
                                         : e.Item->sizeHint().height();
    };
    // Each pass narrows the free area for the next, so the order of alignments decides who gets
    // the corners. In an area of 300 by 200, a top widget 30 high and a bottom one 20 high take
    // the full width, a right one 50 wide gets the 150 rows between them, and the client is left
    // with 250 by 150 at 0, 30.
    for (TAlign align : {TAlign::Top, TAlign::Bottom, TAlign::Right, TAlign::Client}) {
      for (const TEntry &e : FEntries) {
        if (e.Align != align || e.Item->isEmpty()) continue;
        const QMargins &m = e.Margins;
        const int across = right - left - Horizontal(m);
        switch (align) {
        case TAlign::Top: {
          const int h = height(e, across);
          place(e.Item, left + m.left(), top + m.top(), across, h);
          top += h + Vertical(m);
          break;
        }
        case TAlign::Bottom: {
          const int h = height(e, across);
          // As bottom is one past the last row, a widget 20 high with a bottom margin of 5 under a
          // bottom of 200 starts at 175 and ends with row 194.
          place(e.Item, left + m.left(), bottom - m.bottom() - h, across, h);
          bottom -= h + Vertical(m);
          break;
        }
        case TAlign::Right: {
          const int w = e.Item->sizeHint().width();
          place(e.Item, right - m.right() - w, top + m.top(), w, bottom - top - Vertical(m));
          right -= w + Horizontal(m);
          break;
        }
        case TAlign::Client:
          place(e.Item, left + m.left(), top + m.top(), across, bottom - top - Vertical(m));
          break;
        case TAlign::AnchoredRight:
          break;
        }
      }
    }
    // Anchored widgets, hidden ones too, keep their distance to the right edge.
    const int areaRight = rect.x() + rect.width();
    for (const TEntry &e : FEntries) {
      if (e.Align != TAlign::AnchoredRight) continue;
      if (QWidget *w = e.Item->widget()) {
        const QRect g = w->geometry();
        // Only the width changes, worked out from the left edge and the gap, so nothing adds up
        // over repeated passes. With x 10 and a gap of 20, a host 400 wide gives a width of 370. A
        // host too narrow gives 0, and the width returns when it grows.
        place(e.Item, g.x(), g.y(), areaRight - e.Gap - g.x(), g.height());
      }
    }
  });
}

int TAlignLayout::RightAlignedWidth() const {
  int width = Horizontal(contentsMargins());
  for (const TEntry &e : FEntries)
    if (e.Align == TAlign::Right && !e.Item->isEmpty())
      width += e.Item->sizeHint().width() + Horizontal(e.Margins);
  return width;
}

void InstallChildAlignment(QWidget *host) {
  if (host == nullptr) return;
  auto *layout = qobject_cast<TAlignLayout *>(host->layout());
  if (layout == nullptr) {
    layout = new TAlignLayout(host);
    if (const auto *panel = qobject_cast<const TPanel *>(host))
      layout->setContentsMargins(LayoutMarginsOf(panel));
  }
  const QRect area = host->rect();
  std::vector<QWidget *> rights;
  for (QWidget *w : PlacedChildren(host)) {
    // Nested panels go first, while they still have their design size: their children's distances
    // to the right edge are measured against it, and this host's layout may resize them.
    if (qobject_cast<TPanel *>(w) != nullptr) InstallChildAlignment(w);
    TAlign align = TAlign::Client;
    // Children already in the layout are skipped, so a repeated call adds only new ones.
    if (layout->indexOf(w) >= 0 || !AlignOf(w, align)) continue;
    // The extent a widget has in its design is the one it keeps.
    switch (align) {
    case TAlign::Top:
    case TAlign::Bottom:
      // An item's size hint is kept within its widget's minimum and maximum, so the fixed height
      // is what setGeometry gets back: a widget designed 24 high stays so even if its own hint is
      // 18.
      w->setFixedHeight(w->height());
      break;
    case TAlign::Right:
      w->setFixedWidth(w->width());
      rights.push_back(w);
      continue; // added below, in their order
    case TAlign::Client:
      break;
    case TAlign::AnchoredRight: {
      const QRect g = w->geometry();
      // Measured to the host's whole width, as setGeometry applies it: a child at x 10 and 270
      // wide in a host of 300 has a gap of 20.
      layout->AddWidget(w, align, {}, (area.x() + area.width()) - (g.x() + g.width()));
      continue;
    }
    }
    layout->AddWidget(w, align, MarginsOf(w));
  }
  // Right-aligned children line up from the right edge in the order of their design
  // places' right edges, the rightmost first.
  std::stable_sort(rights.begin(), rights.end(), [](const QWidget *a, const QWidget *b) {
    return a->geometry().x() + a->geometry().width() > b->geometry().x() + b->geometry().width();
  });
  for (QWidget *w : rights)
    layout->AddWidget(w, TAlign::Right, MarginsOf(w));
  AlignChildren(host);
}

void AlignChildren(QWidget *host) {
  if (QLayout *layout = host != nullptr ? host->layout() : nullptr) {
    // Qt's activate does nothing for a layout it holds to be up to date, so it is invalidated
    // first.
    layout->invalidate();
    layout->activate();
  }
}

// The host must not be null; one without a TAlignLayout gives 0.
int RightAlignedWidth(QWidget *host) {
  const auto *layout = qobject_cast<const TAlignLayout *>(host->layout());
  return layout != nullptr ? layout->RightAlignedWidth() : 0;
}
