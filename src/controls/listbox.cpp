#include "controls/listbox.h"

#include "controls/accessible.h"
#include "controls/boundary.h"
#include "controls/itemlistmodel.h"
#include "controls/rowimages.h"
#include "controls/textwidths.h"
#include "platform/addressspace.h"
#include "platform/plainpaths.h"
#include "platform/platformtexts.h"

#include <QAccessible>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

namespace {
const QColor FrameColor(0x80, 0x80, 0x80);
constexpr int ItemFocusDelayMs = 300;
// The rows drawn ahead before a list is first shown: about as many as a window shows.
constexpr qsizetype RowsAhead = 40;

// What the view's layout of rows rows takes from the address space: it keeps two positions
// of four bytes a row, in lists that grow to a power of two of bytes, the smaller sizes
// copied on the way; and what the window needs besides, once shown. The toolkit does not
// survive an allocation that fails in its layout, so the list asks for its rows only
// where the address space has space for this.
qint64 LayoutBytes(qsizetype rows) {
  constexpr qint64 shownWindow = qint64(16) << 20;
  const auto list = qint64(std::bit_ceil(quint64(rows + 2) * 4 + 16));
  return 2 * list + list / 2 + shownWindow;
}

// The flat look: a single-line frame and scroll bars drawn as plain rectangles in every
// state (normal, disabled, focused, under the mouse).
class TFlatStyle : public QProxyStyle {
public:
  using QProxyStyle::QProxyStyle;

  void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                   const QWidget *widget) const override {
    if (element == CE_ShapedFrame) {
      painter->save();
      // The frame shows the keyboard focus, as the fields' frames do.
      const bool focused = widget != nullptr && widget->hasFocus();
      painter->setPen(focused ? option->palette.color(QPalette::Active, QPalette::Highlight)
                              : FrameColor);
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
      painter->restore();
      return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

  int pixelMetric(PixelMetric metric, const QStyleOption *option,
                  const QWidget *widget) const override {
    switch (metric) {
    case PM_DefaultFrameWidth:
      return 1;
    case PM_ScrollBarExtent:
      return 16;
    case PM_ScrollBarSliderMin:
      return 8;
    case PM_ScrollView_ScrollBarSpacing:
    case PM_ScrollView_ScrollBarOverlap:
      return 0;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }

  int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                QStyleHintReturn *returnData) const override {
    switch (hint) {
    case SH_ScrollView_FrameOnlyAroundContents:
      return false;
    case SH_ScrollBar_Transient:
      return false;
    default:
      return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
  }

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                       const QWidget *widget) const override {
    if (control != CC_ScrollBar) return QProxyStyle::subControlRect(control, option, sub, widget);
    // Arrow buttons as squares at both ends, the slider in the groove between.
    const auto *bar = static_cast<const QStyleOptionSlider *>(option);
    const QRect r = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? r.width() : r.height();
    const int thickness = horizontal ? r.height() : r.width();
    const int button = std::min(thickness, length / 2);
    const int grooveStart = button;
    const int grooveLength = std::max(0, length - 2 * button);
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    int sliderLength = grooveLength;
    if (range > 0) {
      sliderLength = int(qint64(grooveLength) * bar->pageStep / (range + bar->pageStep));
      sliderLength = std::clamp(sliderLength, std::min(8, grooveLength), grooveLength);
    }
    const int sliderStart =
        grooveStart + sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                              grooveLength - sliderLength, bar->upsideDown);
    auto span = [&](int start, int len) {
      return horizontal ? QRect(r.x() + start, r.y(), len, thickness)
                        : QRect(r.x(), r.y() + start, thickness, len);
    };
    switch (sub) {
    case SC_ScrollBarSubLine:
      return span(0, button);
    case SC_ScrollBarAddLine:
      return span(length - button, button);
    case SC_ScrollBarGroove:
      return span(grooveStart, grooveLength);
    case SC_ScrollBarSlider:
      return span(sliderStart, sliderLength);
    case SC_ScrollBarSubPage:
      return span(grooveStart, sliderStart - grooveStart);
    case SC_ScrollBarAddPage:
      return span(sliderStart + sliderLength,
                  grooveStart + grooveLength - sliderStart - sliderLength);
    default:
      return {};
    }
  }

  SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                   const QPoint &pos, const QWidget *widget) const override {
    if (control != CC_ScrollBar)
      return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
    for (SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubLine, SC_ScrollBarAddLine,
                           SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
      if (subControlRect(control, option, sub, widget).contains(pos)) return sub;
    }
    return SC_None;
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                          QPainter *painter, const QWidget *widget) const override {
    if (control != CC_ScrollBar) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    const auto *bar = static_cast<const QStyleOptionSlider *>(option);
    const bool enabled = bar->state & State_Enabled;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const QColor groove(0xF0, 0xF0, 0xF0);
    painter->fillRect(bar->rect, groove);

    auto face = [&](SubControl sub) {
      const bool hot = enabled && (bar->state & State_MouseOver) && (bar->activeSubControls & sub);
      const bool pressed = enabled && (bar->state & State_Sunken) && (bar->activeSubControls & sub);
      QColor fill(0xDD, 0xDD, 0xDD);
      if (!enabled)
        fill = QColor(0xE8, 0xE8, 0xE8);
      else if (pressed)
        fill = QColor(0xB0, 0xB0, 0xB0);
      else if (hot)
        fill = QColor(0xC8, 0xC8, 0xC8);
      return fill;
    };
    const QColor ink = enabled ? QColor(0x40, 0x40, 0x40) : QColor(0xB0, 0xB0, 0xB0);

    const bool scrollable = enabled && bar->maximum > bar->minimum;
    if (scrollable) {
      const QRect slider = subControlRect(control, option, SC_ScrollBarSlider, widget);
      painter->fillRect(slider.adjusted(1, 1, -1, -1), face(SC_ScrollBarSlider));
    }
    for (SubControl sub : {SC_ScrollBarSubLine, SC_ScrollBarAddLine}) {
      const QRect r = subControlRect(control, option, sub, widget);
      const bool hot = (bar->activeSubControls & sub) && enabled &&
                       (bar->state & (State_MouseOver | State_Sunken));
      if (hot) painter->fillRect(r.adjusted(1, 1, -1, -1), face(sub));
      const QPoint c = r.center();
      QPolygon arrow;
      const bool sub_ = sub == SC_ScrollBarSubLine;
      if (horizontal) {
        const int dx = sub_ ? -1 : 1;
        arrow << QPoint(c.x() - 2 * dx, c.y() - 4) << QPoint(c.x() - 2 * dx, c.y() + 4)
              << QPoint(c.x() + 2 * dx, c.y());
      } else {
        const int dy = sub_ ? -1 : 1;
        arrow << QPoint(c.x() - 4, c.y() - 2 * dy) << QPoint(c.x() + 4, c.y() - 2 * dy)
              << QPoint(c.x(), c.y() + 2 * dy);
      }
      painter->save();
      painter->setPen(Qt::NoPen);
      painter->setBrush(scrollable ? ink : QColor(0xB0, 0xB0, 0xB0));
      painter->drawPolygon(arrow);
      painter->restore();
    }
  }
};

// Rows of one fixed height, drawn plainly: the text at the left, the selection as a bar.
class TListDelegate : public QStyledItemDelegate {
public:
  explicit TListDelegate(TListBox *list) : QStyledItemDelegate(list), FList(list) {}

  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
    return FList->RowSize();
  }

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const bool enabled = option.state & QStyle::State_Enabled;
    const QPalette::ColorGroup group =
        !enabled ? QPalette::Disabled
                 : ((option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive);
    // Rows reach at least to the right edge of the visible area.
    QRect row = option.rect;
    const int visibleRight = FList->viewport()->width() - 1;
    if (row.right() < visibleRight) row.setRight(visibleRight);
    if (selected) painter->fillRect(row, option.palette.brush(group, QPalette::Highlight));
    painter->setFont(option.font);
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const QString text =
        RowText(index.data(Qt::DisplayRole).toString(), painter->layoutDirection());
    const QImage *image = FList->PrerenderedRows() && TRowImages::WorthAnImage(text)
                              ? RowImage(painter, option, row, group, selected, text)
                              : nullptr;
    if (image != nullptr) {
      painter->drawImage(row.topLeft(), *image);
      ++FRowsFromImages;
    } else {
      painter->drawText(row.adjusted(TListBox::TextInset, 0, 0, 0), TextFlags, text);
    }
    if ((option.state & QStyle::State_HasFocus) && FList->hasFocus()) {
      // The current row: a dotted frame in the row's own text colour, which shows on the
      // selection's highlight as on a plain row (a style's focus frame may take the
      // highlight's colour).
      painter->save();
      painter->setPen(
          QPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text),
               1, Qt::DotLine));
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(row.adjusted(0, 0, -1, -1));
      painter->restore();
    }
  }

  // A paint of the list begins, over this part of its visible area.
  void BeginPass(const QRect &area) {
    FPassArea = area;
    FPassBegun = true;
  }
  qsizetype RowsFromImages() const { return FRowsFromImages; }
  qsizetype RowsFromImagesAhead() const { return FImages.FoundAhead(); }

private:
  static constexpr int TextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

  QString RowText(QString text, Qt::LayoutDirection direction) const {
    // A left-aligned line has no use for the right bearing of its last glyph, which it
    // leaves out where it ends in white space: a space after the text is drawn as nothing.
    if (FList->SpacedRows() && direction == Qt::LeftToRight && !text.isEmpty() &&
        !text.back().isSpace())
      text += u' ';
    return text;
  }

  // How a row is drawn on this painter, selected or not; false where its image cannot give
  // the pixels of drawing it: a device other than an image in memory (a pixmap, a printer),
  // a scaled or fractional transform, a background other than one opaque colour.
  bool LookOf(const QPainter *painter, const QStyleOptionViewItem &option,
              QPalette::ColorGroup group, bool selected, TRowLook &look) const {
    QPaintEngine *engine = painter->paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster ||
        engine->paintDevice() == nullptr || engine->paintDevice()->devType() != QInternal::Image)
      return false;
    const QTransform &transform = painter->deviceTransform();
    if (transform.type() > QTransform::TxTranslate ||
        transform.dx() != std::floor(transform.dx()) ||
        transform.dy() != std::floor(transform.dy()) || painter->opacity() != 1.0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter->device()->devicePixelRatioF() != 1.0)
      return false;
    if (!GroundOf(option.palette, group, selected, look)) return false;
    look.Font = painter->font();
    look.DpiX = painter->device()->logicalDpiX();
    look.DpiY = painter->device()->logicalDpiY();
    look.Format = static_cast<const QImage *>(engine->paintDevice())->format();
    look.Direction = painter->layoutDirection();
    look.Hints = painter->renderHints();
    FLastFormat = look.Format;
    FLastHints = look.Hints;
    return true;
  }

  // The colours of a row, and what every row shares besides the painter's.
  bool GroundOf(const QPalette &palette, QPalette::ColorGroup group, bool selected,
                TRowLook &look) const {
    const QWidget *viewport = FList->viewport();
    if (!selected && !viewport->autoFillBackground()) return false;
    const QBrush ground = selected ? palette.brush(group, QPalette::Highlight)
                                   : viewport->palette().brush(viewport->backgroundRole());
    if (ground.style() != Qt::SolidPattern || ground.color().alpha() != 255) return false;
    look.Ink = palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    look.Ground = ground.color();
    look.Inset = TListBox::TextInset;
    look.Height = TListBox::ItemHeight;
    look.Flags = TextFlags;
    return true;
  }

  // The image of a row. The first row of a paint draws the images of every row the paint
  // shows, on helper threads and this one, the selected rows and the others.
  const QImage *RowImage(const QPainter *painter, const QStyleOptionViewItem &option,
                         const QRect &row, QPalette::ColorGroup group, bool selected,
                         const QString &text) const {
    TRowLook look;
    if (!LookOf(painter, option, group, selected, look)) return nullptr;
    if (FPassBegun) {
      FPassBegun = false;
      std::vector<QString> texts[2];
      const QAbstractItemModel *model = FList->model();
      const QModelIndex first = FList->indexAt(QPoint(row.x(), FPassArea.top()));
      for (int r = first.isValid() ? first.row() : model->rowCount(); r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, 0);
        if (FList->visualRect(index).top() > FPassArea.bottom()) break;
        QString shown = RowText(index.data(Qt::DisplayRole).toString(), painter->layoutDirection());
        if (TRowImages::WorthAnImage(shown))
          texts[FList->selectionModel()->isSelected(index) ? 1 : 0].push_back(std::move(shown));
      }
      for (const bool kind : {false, true}) {
        TRowLook other;
        if (!texts[kind].empty() && LookOf(painter, option, group, kind, other))
          FImages.Prepare(texts[kind], other);
      }
    }
    if (!FImages.Known(text, look)) FImages.Prepare({text}, look);
    return FImages.Find(text, look, row.width());
  }

public:
  // Starts drawing the images of the first rows on helper threads, as the first paint
  // will most likely draw them: not selected, but for the first row of a single-choice
  // list, which is drawn both ways.
  void DrawAhead(const TItemList &items, qsizetype count) const {
    const TListBox *list = FList;
    const QWidget *viewport = list->viewport();
    // The rows worth an image first: a list without any needs no look.
    const Qt::LayoutDirection direction = viewport->layoutDirection();
    std::vector<QString> texts;
    std::vector<bool> selected;
    for (qsizetype i = 0; i < std::min(count, items.Count()); ++i) {
      QString text = RowText(items.String(i), direction);
      if (!TRowImages::WorthAnImage(text)) continue;
      if (i == 0 && !list->MultiSelect()) {
        texts.push_back(text);
        selected.push_back(true);
      }
      texts.push_back(std::move(text));
      selected.push_back(false);
    }
    if (texts.empty()) return;
    const QPalette::ColorGroup group =
        !list->isEnabled() ? QPalette::Disabled
                           : (list->isActiveWindow() ? QPalette::Active : QPalette::Inactive);
    TRowLook looks[2];
    for (const bool kind : {false, true}) {
      TRowLook &look = looks[kind];
      if (!GroundOf(list->palette(), group, kind, look)) return;
      look.Font = QFont(list->font().resolve(viewport->font()), viewport);
      look.DpiX = viewport->logicalDpiX();
      look.DpiY = viewport->logicalDpiY();
      look.Format = FLastFormat != QImage::Format_Invalid ? FLastFormat : FirstFormat();
      look.Direction = direction;
      look.Hints = FLastHints;
    }
    std::vector<TRowLook> drawn;
    drawn.reserve(texts.size());
    for (const bool kind : selected)
      drawn.push_back(looks[kind]);
    FImages.PrepareAhead(std::move(texts), drawn);
  }

private:
  TListBox *FList;
  mutable TRowImages FImages;
  mutable QRect FPassArea;
  mutable bool FPassBegun = false;
  mutable qsizetype FRowsFromImages = 0;
  // What the last paint was drawn on, as the next will most likely be; before the first,
  // what a window's rows are drawn on: the offscreen platform paints an opaque window on an
  // image without alpha, X11 on one with.
  static inline QImage::Format FLastFormat = QImage::Format_Invalid;
  static QImage::Format FirstFormat() {
    return QGuiApplication::platformName() == QLatin1String("offscreen")
               ? QImage::Format_RGB32
               : QImage::Format_ARGB32_Premultiplied;
  }
  static inline QPainter::RenderHints FLastHints =
      QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform;
};
} // namespace

TListBox::TListBox(QWidget *parent)
    : QListView(parent), FModel(new TItemListModel(this)), FSpacedRows(!PlainPaths()),
      FPrerenderedRows(!PlainPaths()) {
  setModel(FModel);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          Guarded([this](const QItemSelection &selected, const QItemSelection &deselected) {
            TakeSelection(selected, deselected);
          }));
  connect(this, &TListBox::SelectionCountChanged, this, Guarded([this] {
            DescribeSelection();
            AnnounceCount();
          }));
  FModel->SetDescriber([this](qsizetype item) { return ItemDescription(item); });
  setItemDelegate(new TListDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setTextElideMode(Qt::ElideNone);
  setWordWrap(false);
  setMovement(QListView::Static);
  setFlow(QListView::TopToBottom);
  setWrapping(false);
  setSpacing(0);
  FitGrid();
  setLayoutMode(QListView::SinglePass);
  setFrameShape(QFrame::Box);
  setFrameShadow(QFrame::Plain);
  setLineWidth(1);
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  setMouseTracking(true);

  // The toolkit's default font at 8 points, not the window's font.
  QFont font = QApplication::font();
  font.setPointSize(8);
  setFont(font);

  auto *style = new TFlatStyle();
  style->setParent(this);
  setStyle(style);
  horizontalScrollBar()->setStyle(style);
  verticalScrollBar()->setStyle(style);
  horizontalScrollBar()->setAttribute(Qt::WA_Hover);
  verticalScrollBar()->setAttribute(Qt::WA_Hover);
}

TListBox::~TListBox() = default;

void TListBox::SetPrerenderedRows(bool on) {
  if (on == FPrerenderedRows) return;
  FPrerenderedRows = on;
  viewport()->update();
}

void TListBox::DrawRowsAhead(const TItemList &items) {
  if (!FPrerenderedRows) return;
  // The widths' fonts first: the helpers load theirs under the font database's one lock,
  // which this thread would wait for.
  Widths();
  if (auto *delegate = dynamic_cast<TListDelegate *>(itemDelegate()))
    delegate->DrawAhead(items, RowsAhead);
}

qsizetype TListBox::RowsDrawnFromImages() const {
  const auto *delegate = dynamic_cast<const TListDelegate *>(itemDelegate());
  return delegate != nullptr ? delegate->RowsFromImages() : 0;
}

qsizetype TListBox::RowsDrawnAhead() const {
  const auto *delegate = dynamic_cast<const TListDelegate *>(itemDelegate());
  return delegate != nullptr ? delegate->RowsFromImagesAhead() : 0;
}

void TListBox::paintEvent(QPaintEvent *event) {
  Guard([&] {
    if (auto *delegate = dynamic_cast<TListDelegate *>(itemDelegate()))
      delegate->BeginPass(event->rect());
    QListView::paintEvent(event);
  });
}

void TListBox::SetItems(TItemList items) {
  EnsureLayoutCapacity(items.Count());
  FShowingSelection = true;
  FModel->SetItems(std::move(items));
  FitScrollBarPolicy();
  FShowingSelection = false;
  const TItemList &held = FModel->Items();
  FMatcher = TItemMatcher(held.Count(), [&held](qsizetype i) {
    return held.Visit(i, [](auto text) { return QAnyStringView(text); });
  });
  FFilter.clear();
  FSelected.assign(size_t(held.Count()), false);
  if (FSelectedCount != 0) {
    FSelectedCount = 0;
    Q_EMIT SelectionCountChanged(0);
  }
}

qsizetype TListBox::Count() const {
  return FModel->Items().Count();
}

QString TListBox::Item(qsizetype index) const {
  return FModel->Items().String(index);
}

const TItemList &TListBox::Items() const {
  return FModel->Items();
}

QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex &index,
                                                               const QEvent *event) const {
  const QItemSelectionModel::SelectionFlags flags = QListView::selectionCommand(index, event);
  if (!MultiSelect() && index.isValid() && selectionModel()->isSelected(index) &&
      (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)))
    return QItemSelectionModel::NoUpdate;
  return flags;
}

void TListBox::focusInEvent(QFocusEvent *event) {
  QListView::focusInEvent(event);
  update(); // the frame
  // A screen reader hears the current item after the list, whose own focus event comes
  // once the focus change is over; an item's focus that follows at once makes a screen
  // reader drop what it would say of the list (its description: the count and the hint).
  QTimer::singleShot(ItemFocusDelayMs, this, Guarded([this] {
                       if (hasFocus()) NotifyItemFocused(this, currentIndex().row());
                     }));
}

void TListBox::focusOutEvent(QFocusEvent *event) {
  QListView::focusOutEvent(event);
  update();
}

void TListBox::SetMultiSelect(bool multi) {
  if (multi == MultiSelect()) return;
  if (!multi) {
    // One item at most: keep the current one if it was selected.
    const QModelIndex current = currentIndex();
    const bool keep = current.isValid() && selectionModel()->isSelected(current);
    const qsizetype before = FSelectedCount;
    ForgetSelection();
    if (keep) selectionModel()->select(current, QItemSelectionModel::Select);
    if (FSelectedCount != before) Q_EMIT SelectionCountChanged(FSelectedCount);
  }
  setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                         : QAbstractItemView::SingleSelection);
  DescribeSelection();
}

void TListBox::SetSelectionDescription(const QString &format) {
  FSelectionDescription = format;
  DescribeSelection();
}

void TListBox::SetFilterHint(const QString &hint) {
  FFilterHint = hint;
  DescribeSelection();
}

// A multi-choice list tells a screen reader how many items are selected in all, the ones
// a filter hides included, and every list how to filter it.
void TListBox::DescribeSelection() {
  QStringList parts;
  if (MultiSelect())
    parts << QString(FSelectionDescription)
                 .replace(QStringLiteral("%1"), QString::number(FSelectedCount));
  if (!FFilterHint.isEmpty()) parts << FFilterHint;
  const QString description = parts.join(QStringLiteral(", "));
  if (description != accessibleDescription()) setAccessibleDescription(description);
}

// An item of a multi-choice list says whether it is selected, and how many are.
QString TListBox::ItemDescription(qsizetype item) const {
  if (!MultiSelect()) return {};
  return LoadResString(Selected(item) ? PlatformTexts::SItemSelected
                                      : PlatformTexts::SItemNotSelected) +
         QStringLiteral(", ") +
         QString(FSelectionDescription)
             .replace(QStringLiteral("%1"), QString::number(FSelectedCount));
}

bool TListBox::MultiSelect() const {
  return selectionMode() == QAbstractItemView::ExtendedSelection;
}

bool TListBox::Selected(qsizetype index) const {
  if (index < 0 || index >= Count()) return false;
  return FSelected[size_t(index)];
}

void TListBox::SetSelected(qsizetype index, bool selected) {
  if (index < 0 || index >= Count()) return;
  LayOutRows();
  const qsizetype before = FSelectedCount;
  const int row = FModel->RowOf(index);
  if (selected && !MultiSelect()) {
    // The one selected item may be hidden: forget it, whatever the view shows.
    ForgetSelection();
    if (row >= 0)
      selectionModel()->setCurrentIndex(FModel->index(row), QItemSelectionModel::ClearAndSelect);
    else
      SetStored(index, true);
  } else if (row >= 0) {
    const QModelIndex item = FModel->index(row);
    selectionModel()->select(item, selected ? QItemSelectionModel::Select
                                            : QItemSelectionModel::Deselect);
    if (selected && !currentIndex().isValid())
      selectionModel()->setCurrentIndex(item, QItemSelectionModel::NoUpdate);
  } else {
    SetStored(index, selected);
  }
  if (FSelectedCount != before) Q_EMIT SelectionCountChanged(FSelectedCount);
}

std::vector<qsizetype> TListBox::SelectedIndexes() const {
  std::vector<qsizetype> result;
  result.reserve(size_t(FSelectedCount));
  const qsizetype count = qsizetype(FSelected.size());
  for (qsizetype i = 0; i < count && qsizetype(result.size()) < FSelectedCount; ++i)
    if (FSelected[size_t(i)]) result.push_back(i);
  return result;
}

void TListBox::SetSelectedItems(const std::vector<qsizetype> &indexes) {
  LayOutRows();
  const qsizetype before = FSelectedCount;
  ForgetSelection();
  if (!MultiSelect()) {
    if (!indexes.empty()) SetSelected(indexes.front(), true);
  } else {
    // One selection for all of them: selecting item by item costs the square of their number.
    for (const qsizetype index : indexes)
      if (index >= 0 && index < Count()) SetStored(index, true);
    ShowSelection(indexes);
  }
  if (FSelectedCount != before) Q_EMIT SelectionCountChanged(FSelectedCount);
}

qsizetype TListBox::CurrentItem() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? FModel->ItemOf(current.row()) : -1;
}

void TListBox::SetCurrentItem(qsizetype index) {
  const int row = FModel->RowOf(index);
  if (row < 0) return;
  LayOutRows();
  const QModelIndex item = FModel->index(row);
  selectionModel()->setCurrentIndex(item, QItemSelectionModel::NoUpdate);
  // A view that is not shown yet scrolls to its current item when it is shown, after its
  // one layout; scrolling now would lay every row out once more.
  if (isVisible()) scrollTo(item);
}

void TListBox::SetFilter(const QString &text) {
  if (text == FFilter) return;
  std::shared_ptr<const TMatchRows> rows = FMatcher.Match(text);
  EnsureLayoutCapacity(rows ? qsizetype(rows->size()) : Count());
  FFilter = text;
  const qsizetype current = CurrentItem();
  const qsizetype before = FSelectedCount;
  FShowingSelection = true;
  FModel->SetRows(rows);
  FitScrollBarPolicy();
  FShowingSelection = false;
  LayOutRows();
  if (rows && !MultiSelect()) {
    // A single choice follows the text to its first match. When nothing matches it keeps
    // the item it had, hidden: a single-choice list never answers with no item.
    if (!rows->empty()) {
      ForgetSelection();
      selectionModel()->setCurrentIndex(FModel->index(0), QItemSelectionModel::ClearAndSelect);
    }
  } else {
    ShowSelection();
    const int row = current >= 0 ? FModel->RowOf(current) : -1;
    const int target = row >= 0 ? row : (FModel->rowCount() > 0 ? 0 : -1);
    if (target >= 0)
      selectionModel()->setCurrentIndex(FModel->index(target), QItemSelectionModel::NoUpdate);
  }
  if (currentIndex().isValid() && isVisible()) scrollTo(currentIndex());
  if (FSelectedCount != before) Q_EMIT SelectionCountChanged(FSelectedCount);
}

qsizetype TListBox::ShownCount() const {
  return FModel->rowCount();
}

qsizetype TListBox::ShownItem(int row) const {
  return FModel->ItemOf(row);
}

void TListBox::MoveCurrent(int delta) {
  const int count = FModel->rowCount();
  if (count == 0) return;
  const QModelIndex current = currentIndex();
  const qint64 from = current.isValid() ? current.row() : (delta > 0 ? -1 : count);
  const int target = int(std::clamp<qint64>(from + delta, 0, count - 1));
  const QModelIndex item = FModel->index(target);
  selectionModel()->setCurrentIndex(item, MultiSelect() ? QItemSelectionModel::NoUpdate
                                                        : QItemSelectionModel::ClearAndSelect);
  scrollTo(item);
}

void TListBox::ToggleCurrent() {
  const QModelIndex current = currentIndex();
  if (current.isValid() && MultiSelect())
    selectionModel()->select(current, QItemSelectionModel::Toggle);
}

void TListBox::SelectShown() {
  if (MultiSelect() && FModel->rowCount() > 0) selectAll();
}

int TListBox::VisibleRows() const {
  return std::max(1, viewport()->height() / ItemHeight);
}

// What the view's selection does to the rows it shows, taken over by their items.
void TListBox::TakeSelection(const QItemSelection &selected, const QItemSelection &deselected) {
  if (FShowingSelection) return;
  const qsizetype before = FSelectedCount;
  for (const auto &[ranges, state] : {std::pair{&deselected, false}, std::pair{&selected, true}})
    for (const QItemSelectionRange &range : *ranges)
      for (int row = range.top(); row <= range.bottom(); ++row)
        SetStored(FModel->ItemOf(row), state);
  // A screen reader says a change of the focused item's own selection itself ("selected").
  const QModelIndex current = currentIndex();
  FCurrentToggled =
      current.isValid() && (selected.contains(current) || deselected.contains(current));
  if (FSelectedCount != before) Q_EMIT SelectionCountChanged(FSelectedCount);
  FCurrentToggled = false;
}

// Says the new count of selected items to a screen reader when nothing else tells it: the
// keyboard stays on an item whose own state did not change (Ctrl+A), or is in the filter
// line. A change that moves the keyboard is heard on the item it goes to, which tells the
// count.
void TListBox::AnnounceCount() {
  if (!QAccessible::isActive() || !MultiSelect() || window() != QApplication::activeWindow() ||
      (hasFocus() && FCurrentToggled))
    return;
  const int row = currentIndex().row();
  QTimer::singleShot(0, this, Guarded([this, row] {
                       if (currentIndex().row() != row && hasFocus()) return;
                       if (FAnnouncer == nullptr) {
                         FAnnouncer = new QLabel(this);
                         MakeNotice(FAnnouncer);
                         FAnnouncer->setGeometry(0, 0, 0, 0);
                       }
                       FAnnouncer->hide();
                       FAnnouncer->setText(
                           QString(FSelectionDescription)
                               .replace(QStringLiteral("%1"), QString::number(FSelectedCount)));
                       FAnnouncer->show();
                     }));
}

// Gives the view the selection of the rows it now shows, as runs of selected rows.
void TListBox::ShowSelection() {
  if (FSelectedCount == 0) return;
  QItemSelection selection;
  const int count = FModel->rowCount();
  int run = -1;
  for (int row = 0; row <= count; ++row) {
    const bool selected = row < count && FSelected[size_t(FModel->ItemOf(row))];
    if (selected && run < 0) {
      run = row;
    } else if (!selected && run >= 0) {
      selection.append(QItemSelectionRange(FModel->index(run), FModel->index(row - 1)));
      run = -1;
    }
  }
  SelectInView(selection);
}

// The same for the selection of these items alone (ascending): it costs their number, not
// that of the rows.
void TListBox::ShowSelection(const std::vector<qsizetype> &items) {
  QItemSelection selection;
  int first = -1;
  int last = -1;
  for (const qsizetype item : items) {
    const int row =
        item >= 0 && item < Count() && FSelected[size_t(item)] ? FModel->RowOf(item) : -1;
    if (row < 0 || (first >= 0 && row <= last)) continue;
    if (first >= 0 && row == last + 1) {
      last = row;
      continue;
    }
    if (first >= 0)
      selection.append(QItemSelectionRange(FModel->index(first), FModel->index(last)));
    first = last = row;
  }
  if (first >= 0) selection.append(QItemSelectionRange(FModel->index(first), FModel->index(last)));
  SelectInView(selection);
}

void TListBox::SelectInView(const QItemSelection &selection) {
  if (selection.isEmpty()) return;
  FShowingSelection = true;
  selectionModel()->select(selection, QItemSelectionModel::Select);
  FShowingSelection = false;
}

// Forgets every selection, of hidden items too; the caller tells of the new count.
void TListBox::ForgetSelection() {
  std::fill(FSelected.begin(), FSelected.end(), false);
  FSelectedCount = 0;
  FShowingSelection = true;
  selectionModel()->clearSelection();
  FShowingSelection = false;
}

void TListBox::SetStored(qsizetype item, bool selected) {
  auto bit = FSelected[size_t(item)];
  if (bit == selected) return;
  bit = selected;
  FSelectedCount += selected ? 1 : -1;
}

// Lays the rows out now when the items have changed since the last layout. The selection
// and the current row are set after it: the view keeps them as persistent indexes, and
// while any exists its layout looks every row up among them. A list that is not shown yet
// is laid out only once this way when its row width (the scroll extent) is set before.
void TListBox::LayOutRows() {
  EnsureLayoutCapacity(FModel->rowCount());
  executeDelayedItemsLayout();
  FLayoutCapacity = std::max<qsizetype>(FLayoutCapacity, FModel->rowCount());
}

// Once the view has laid out some number of rows, its lists keep their capacity for as many.
void TListBox::EnsureLayoutCapacity(qsizetype rows) const {
  if (rows <= FLayoutCapacity) return;
  const qint64 left = AddressSpaceLeft();
  if (left >= 0 && left < LayoutBytes(rows)) throw std::bad_alloc();
}

TTextWidths &TListBox::Widths() const {
  // Asked once per item of a long list: the tables are built once, not checked against the
  // font each time (changeEvent drops them when the font changes).
  if (!FWidths) FWidths = std::make_unique<TTextWidths>(font());
  return *FWidths;
}

int TListBox::TextWidth(QStringView text) const {
  return Widths().Width(text);
}

int TListBox::TextWidthBound(QStringView text) const {
  return Widths().WidthBound(text);
}

int TListBox::WidestTextWidth(const TItemList &items) const {
  return Widths().Widest(items);
}

void TListBox::SetScrollWidth(int width) {
  width = std::max(0, width);
  if (width == FScrollWidth) return;
  FScrollWidth = width;
  // The rows take the new width at the next layout, which is coalesced with any other.
  FitGrid();
  updateGeometries();
  viewport()->update();
}

int TListBox::ScrollWidth() const {
  return FScrollWidth;
}

QSize TListBox::RowSize() const {
  // The rows are as wide as the scroll extent, so that scrolling shows their whole text.
  return QSize(std::max(1, TextInset + FScrollWidth), ItemHeight);
}

void TListBox::FitGrid() {
  // Rows in a grid of their own size: the layout steps from row to row by the grid instead
  // of asking for an index and a size of every row (it schedules itself again when the
  // grid changes).
  setGridSize(RowSize());
}

void TListBox::mouseDoubleClickEvent(QMouseEvent *event) {
  Guard([&] {
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) Q_EMIT DblClick();
  });
}

void TListBox::keyPressEvent(QKeyEvent *event) {
  Guard([&] {
    const QString text = event->text();
    const bool plain =
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && !text.isEmpty() && text.front().isPrint() && text != QStringLiteral(" ")) {
      event->accept();
      Q_EMIT FilterTyped(text);
      return;
    }
    QListView::keyPressEvent(event);
  });
}

void TListBox::changeEvent(QEvent *event) {
  Guard([&] {
    if (event->type() == QEvent::FontChange) FWidths.reset();
    QListView::changeEvent(event);
  });
}

void TListBox::resizeEvent(QResizeEvent *event) {
  Guard([&] {
    QListView::resizeEvent(event);
    AdjustIntegralHeight();
  });
}

void TListBox::updateGeometries() {
  Guard([&] {
    // The view's own sizing of the scroll bars copies the position of every row to find how
    // many rows a page holds, in per-row scrolling; the rows here are of one height with
    // none hidden, so that is the visible height over the row height. The rest is as the
    // view does it.
    QScrollBar *vertical = verticalScrollBar();
    QScrollBar *horizontal = horizontalScrollBar();
    const int rows = FModel->rowCount();
    const int visibleHeight = viewport()->height();
    const int visibleWidth = viewport()->width();
    if (geometry().isEmpty() || rows <= 0) {
      vertical->setRange(0, 0);
    } else {
      // Per-row scrolling: the bar counts rows, a page is the rows wholly in view.
      const int page =
          qint64(rows) * ItemHeight <= visibleHeight ? rows + 1 : visibleHeight / ItemHeight;
      vertical->setSingleStep(1);
      vertical->setPageStep(page);
      vertical->setRange(0, rows - page);
    }
    // The scroll extent alone sets the horizontal range, whatever the rows measure (also
    // when a filter shows none).
    horizontal->setRange(0, std::max(0, TextInset + FScrollWidth - visibleWidth));
    horizontal->setPageStep(std::max(1, visibleWidth));
    horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
    QAbstractItemView::updateGeometries();
    // The scroll bars show or hide for their new ranges, and the visible area follows them
    // (setting the margins lays the scroll area's parts out again).
    setViewportMargins(0, 0, 0, FBottomGap);
    AdjustIntegralHeight();
  });
}

void TListBox::FitScrollBarPolicy() {
  // Rows taller together than the screen need the vertical scroll bar whatever the size of
  // the window: showing it from the start spares a long list the second pass over its rows
  // that the bar's appearing after the first layout would cause.
  const QScreen *shown = screen();
  const qint64 tallest = shown ? shown->availableGeometry().height() : 0;
  const bool always = tallest > 0 && qint64(FModel->rowCount()) * ItemHeight > tallest;
  setVerticalScrollBarPolicy(always ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

void TListBox::AdjustIntegralHeight() {
  // Shows whole rows only: the part of the visible area below the last whole row is cut
  // off as a bottom margin.
  if (FAdjusting) return;
  FAdjusting = true;
  const int full = viewport()->height() + FBottomGap;
  const int gap = full > 0 ? full % ItemHeight : 0;
  if (gap != FBottomGap) {
    FBottomGap = gap;
    setViewportMargins(0, 0, 0, gap);
  }
  FAdjusting = false;
}
