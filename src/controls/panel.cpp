/*
 * Places a widget's children against its edges, or stretches them with its right edge, as their
 * dynamic properties ask, and paints a panel's colour and bevel. InstallChildAlignment records the
 * anchored gaps, descends into nested panels, attaches an event filter to the host and runs the
 * first pass. From then on the filter, a panel's resizeEvent and its margin and bevel setters
 * start further passes through AlignChildren. A pass reads the properties afresh, so a changed
 * alignment or margin counts from the next pass on.
 */
#include "controls/panel.h"

#include "controls/boundary.h"

#include <QEvent>
#include <QMargins>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QVariant>
#include <algorithm>
#include <vector>

namespace {
const char *const AlignProperty = "qnAlign";
const char *const MarginsProperty = "qnMargins";
const char *const AnchorRightProperty = "qnAnchorRight";
// The distance to the inner area's right edge recorded at installation.
const char *const RightGapProperty = "qnRightGap";
// The object name by which IsInstalled recognises a host that already has its filter.
const char *const FilterName = "qn_alignment";

enum class TAlign { None, Top, Bottom, Right, Client };

TAlign AlignOf(const QWidget *w) {
  const QVariant v = w->property(AlignProperty);
  if (!v.isValid())
    return TAlign::None;
  const QString s = v.toString().trimmed().toLower();
  if (s == u"top")
    return TAlign::Top;
  if (s == u"bottom")
    return TAlign::Bottom;
  if (s == u"right")
    return TAlign::Right;
  if (s == u"client")
    return TAlign::Client;
  // Unknown words count as no alignment, so such a child stays at its coordinates.
  return TAlign::None;
}

QMargins MarginsOf(const QWidget *w) {
  const QVariant v = w->property(MarginsProperty);
  if (!v.isValid())
    return {};
  if (v.metaType() == QMetaType::fromType<QMargins>())
    return v.value<QMargins>();
  // QRect(4, 2, 6, 3) means left 4, top 2, right 6, bottom 3: width() and height() carry the last
  // two, not right() and bottom(). A value that is no rectangle gives zero margins.
  const QRect r = v.toRect();
  return QMargins(r.x(), r.y(), r.width(), r.height());
}

QRect AreaOf(const QWidget *host, int *margin) {
  if (const auto *panel = qobject_cast<const TPanel *>(host)) {
    *margin = panel->InnerMargin();
    return panel->InnerRect();
  }
  *margin = 0;
  return host->rect();
}

bool IsInstalled(const QWidget *host) {
  return host->findChild<QObject *>(QLatin1String(FilterName), Qt::FindDirectChildrenOnly) !=
         nullptr;
}

// Returns a list of its own, so callers can move the children while walking it. Child windows,
// such as dialogs, are left out because their geometry is in screen coordinates.
std::vector<QWidget *> PlacedChildren(QWidget *host) {
  std::vector<QWidget *> result;
  for (QObject *o : host->children()) {
    auto *w = qobject_cast<QWidget *>(o);
    if (w != nullptr && !w->isWindow())
      result.push_back(w);
  }
  return result;
}

// Watches the host and its children and lays the children out again when anything that
// bears on their places changes.
class TAlignmentFilter : public QObject {
public:
  // The host owns the filter as a child object, so it goes when the host does.
  explicit TAlignmentFilter(QWidget *host) : QObject(host), FHost(host) {
    setObjectName(QLatin1String(FilterName));
    host->installEventFilter(this);
    for (QWidget *w : PlacedChildren(host))
      w->installEventFilter(this);
  }

  void Realign() {
    if (FHost)
      AlignChildren(FHost);
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    return Guard(false, [&] {
      if (watched == FHost) {
        switch (event->type()) {
        // A new child is only watched here; its ShowToParent event brings the pass that places it.
        case QEvent::ChildAdded: {
          auto *w = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child());
          if (w != nullptr)
            w->installEventFilter(this);
          break;
        }
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::LayoutRequest:
          // A panel lays itself out in its own resize handling.
          if (qobject_cast<TPanel *>(FHost) == nullptr || event->type() != QEvent::Resize)
            Realign();
          break;
        default:
          break;
        }
        return false;
      }
      switch (event->type()) {
      case QEvent::ShowToParent:
      case QEvent::HideToParent:
      case QEvent::Resize:
        // A child moved to another parent still has this filter, but its events no longer concern
        // this host.
        if (watched->parent() == FHost)
          Realign();
        break;
      default:
        break;
      }
      return false;
    });
  }

private:
  QPointer<QWidget> FHost;
};
} // namespace

TPanel::TPanel(QWidget *parent) : QWidget(parent) {}

void TPanel::SetInnerMargin(int margin) {
  if (FInnerMargin == margin)
    return;
  FInnerMargin = margin;
  // Before installation nothing may move: the anchored gaps are still to be measured from the
  // design geometry.
  if (IsInstalled(this))
    AlignChildren(this);
}

void TPanel::SetTopBevel(bool bevel) {
  if (FTopBevel == bevel)
    return;
  FTopBevel = bevel;
  if (IsInstalled(this))
    AlignChildren(this);
  update();
}

void TPanel::SetParentColor(bool parent) {
  FParentColor = parent;
  update();
}

void TPanel::SetColor(const QColor &color) {
  FColor = color;
  update();
}

QRect TPanel::InnerRect() const {
  // A 100 by 50 panel with the bevel gives (0, 2, 100, 48).
  return FTopBevel ? rect().adjusted(0, BevelWidth, 0, 0) : rect();
}

void TPanel::paintEvent(QPaintEvent *event) {
  QPainter p(this);
  // With the parent's colour the panel paints no background: the parent shows through.
  if (!FParentColor && FColor.isValid())
    p.fillRect(event->rect(), FColor);
  // Drawn after the fill, which would otherwise cover both lines.
  if (FTopBevel) {
    // A flat sunken edge: a shadow line over a highlight line.
    const int w = width();
    p.fillRect(QRect(0, 0, w, 1), QColor(0xA0, 0xA0, 0xA0));
    p.fillRect(QRect(0, 1, w, 1), QColor(0xFF, 0xFF, 0xFF));
  }
}

void TPanel::resizeEvent(QResizeEvent *event) {
  Guard([&] {
    QWidget::resizeEvent(event);
    if (IsInstalled(this))
      AlignChildren(this);
  });
}

bool TPanel::event(QEvent *event) {
  return Guard(true, [&] {
    // A palette or style change of the parent shows through when the panel takes its colour.
    if (event->type() == QEvent::ParentChange && FParentColor)
      update();
    return QWidget::event(event);
  }, TimingFor(event));
}

// Calling it again adds no second filter, but measures the anchored gaps anew from the present
// geometry.
void InstallChildAlignment(QWidget *host) {
  if (host == nullptr)
    return;
  int margin = 0;
  const QRect area = AreaOf(host, &margin);
  for (QWidget *w : PlacedChildren(host)) {
    if (AlignOf(w) == TAlign::None && w->property(AnchorRightProperty).toBool()) {
      const QRect g = w->geometry();
      // With an area 200 wide, a child at x 10 and 150 wide records a gap of 40.
      w->setProperty(RightGapProperty, (area.x() + area.width()) - (g.x() + g.width()));
    }
    // Nested panels are installed before this host's own pass, which may resize them and so spoil
    // the design distances inside them.
    if (qobject_cast<TPanel *>(w) != nullptr)
      InstallChildAlignment(w);
  }
  if (!IsInstalled(host))
    new TAlignmentFilter(host);
  AlignChildren(host);
}

void AlignChildren(QWidget *host) {
  int margin = 0;
  const QRect area = AreaOf(host, &margin);
  AlignChildren(host, area, margin);
}

void AlignChildren(QWidget *host, const QRect &area, int margin) {
  if (host == nullptr)
    return;
  // Placing a child resizes it, which asks for another pass: one pass at a time per host.
  static std::vector<QWidget *> busy;
  if (std::find(busy.begin(), busy.end(), host) != busy.end())
    return;
  busy.push_back(host);
  // Takes the host off the list on every way out, exceptions included; left there, it would never
  // be laid out again.
  struct TLeave {
    QWidget *Host;
    ~TLeave() { busy.erase(std::find(busy.begin(), busy.end(), Host)); }
  } leave{host};
  const QRect inner = area.adjusted(margin, margin, -margin, -margin);
  int left = inner.x();
  int top = inner.y();
  int right = inner.x() + inner.width();   // one past the last column
  int bottom = inner.y() + inner.height(); // one past the last row

  std::vector<QWidget *> tops, bottoms, rights, clients, anchored;
  for (QWidget *w : PlacedChildren(host)) {
    switch (AlignOf(w)) {
    case TAlign::Top:
      tops.push_back(w);
      break;
    case TAlign::Bottom:
      bottoms.push_back(w);
      break;
    case TAlign::Right:
      rights.push_back(w);
      break;
    case TAlign::Client:
      clients.push_back(w);
      break;
    case TAlign::None:
      if (w->property(RightGapProperty).isValid())
        anchored.push_back(w);
      break;
    }
  }
  // Right-aligned children line up from the right edge in the order of their right edges
  // (the rightmost first), so the design order survives every pass.
  std::stable_sort(rights.begin(), rights.end(), [](const QWidget *a, const QWidget *b) {
    return a->geometry().x() + a->geometry().width() > b->geometry().x() + b->geometry().width();
  });

  auto place = [](QWidget *w, int x, int y, int width, int height) {
    const QRect g(x, y, std::max(0, width), std::max(0, height));
    // Setting only a changed geometry spares needless resize events, each of which could ask for
    // another pass.
    if (w->geometry() != g)
      w->setGeometry(g);
  };

  // Each child takes its strip off the remaining space. With top at 4, a child 20 high with
  // margins 2 above and 3 below lands at y 6 and moves top to 29.
  for (QWidget *w : tops) {
    // isHidden is false for a child that merely waits for its window to show, so a pass before
    // that already counts it.
    if (w->isHidden())
      continue;
    const QMargins m = MarginsOf(w);
    const int h = w->height();
    place(w, left + m.left(), top + m.top(), right - left - m.left() - m.right(), h);
    top += m.top() + h + m.bottom();
  }
  // The first bottom child lies lowest and later ones stack above it.
  for (QWidget *w : bottoms) {
    if (w->isHidden())
      continue;
    const QMargins m = MarginsOf(w);
    const int h = w->height();
    place(w, left + m.left(), bottom - m.bottom() - h, right - left - m.left() - m.right(), h);
    bottom -= m.top() + h + m.bottom();
  }
  // These come after the top and bottom strips and so fill just the height between them, keeping
  // their own width.
  for (QWidget *w : rights) {
    if (w->isHidden())
      continue;
    const QMargins m = MarginsOf(w);
    const int width = w->width();
    place(w, right - m.right() - width, top + m.top(), width, bottom - top - m.top() - m.bottom());
    right -= m.left() + width + m.right();
  }
  // Clients do not shrink the remaining space: several visible ones would all get the same
  // rectangle.
  for (QWidget *w : clients) {
    if (w->isHidden())
      continue;
    const QMargins m = MarginsOf(w);
    place(w, left + m.left(), top + m.top(), right - left - m.left() - m.right(),
          bottom - top - m.top() - m.bottom());
  }
  const int areaRight = area.x() + area.width();
  // Only the width follows the area; the left edge, top and height stay. With gap 40 and x 10, an
  // area 300 wide gives a width of 250. The inner margin plays no part, and hidden children are
  // adjusted too.
  for (QWidget *w : anchored) {
    const QRect g = w->geometry();
    place(w, g.x(), g.y(), areaRight - w->property(RightGapProperty).toInt() - g.x(), g.height());
  }
}

// With an inner margin of 4 and two right-aligned children 75 wide, each with a left margin of 6,
// the result is 8 + 81 + 81 = 170. Hidden children take no room, just as in a pass.
int RightAlignedWidth(QWidget *host) {
  int margin = 0;
  AreaOf(host, &margin);
  int width = 2 * margin;
  for (QWidget *w : PlacedChildren(host)) {
    if (w->isHidden() || AlignOf(w) != TAlign::Right)
      continue;
    const QMargins m = MarginsOf(w);
    width += m.left() + w->width() + m.right();
  }
  return width;
}
