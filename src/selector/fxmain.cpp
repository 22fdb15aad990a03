#include "selector/fxmain.h"

#include "selector/fxmainform.h"

#include "controls/action.h"
#include "controls/boundary.h"
#include "controls/dateedit.h"
#include "controls/designpalette.h"
#include "controls/filterline.h"
#include "controls/listbox.h"
#include "controls/memo.h"
#include "controls/mnemonics.h"
#include "controls/panel.h"
#include "controls/spinedit.h"
#include "desktop/windowframe.h"
#include "exchange/answer.h"
#include "exchange/requestdecoder.h"
#include "exchange/valueforms.h"
#include "i18n/gnugettext.h"
#include "i18n/languagestep.h"
#include "i18n/translatecomponent.h"
#include "platform/numbertext.h"
#include "platform/platformtexts.h"
#include "setup/numberentry.h"
#include "setup/selectorsetup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>

TFrmMain *FrmMain = nullptr;

// The icons live in a static library, whose resource registration the linker would drop
// unless something refers to it; the window's unit is always linked, so it registers them
// before the shell sets the program's icon.
static void RegisterQuillonResources() {
  Q_INIT_RESOURCE(quillon);
}

namespace {

[[maybe_unused]] const bool ResourcesRegistered = (RegisterQuillonResources(), true);

QFont PixelFont(const QString &family, int pixelSize) {
  QFont font(family);
  font.setPixelSize(pixelSize);
  return font;
}

// The toolkit's own default face at 8 points (11 pixels at 96 dots per inch).
QFont DefaultEightPointFont() {
  QFont font = QApplication::font();
  font.setPointSize(8);
  return font;
}

// Keeps the answer list to its earlier lines unless the write of this attempt succeeds, so
// that a confirmation or cancellation retried after a failed write stores only its own
// answer.
class TAnswerAttempt {
public:
  explicit TAnswerAttempt(QStringList &answer) : FAnswer(answer), FStart(answer.size()) {}
  ~TAnswerAttempt() {
    if (!FDone) FAnswer.resize(FStart);
  }
  TAnswerAttempt(const TAnswerAttempt &) = delete;
  TAnswerAttempt &operator=(const TAnswerAttempt &) = delete;
  void Done() { FDone = true; }

private:
  QStringList &FAnswer;
  qsizetype FStart;
  bool FDone = false;
};

} // namespace

TTitleLabel::TTitleLabel(QWidget *parent) : QLabel(parent) {}

int TTitleLabel::WrappedHeight(int width) const {
  if (text().isEmpty()) return 0;
  return fontMetrics()
      .boundingRect(QRect(0, 0, std::max(1, width), QWIDGETSIZE_MAX),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic, text())
      .height();
}

int TTitleLabel::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  return WrappedHeight(width - margins.left() - margins.right()) + margins.top() + margins.bottom();
}

bool TTitleLabel::Elided() const {
  return WrappedHeight(contentsRect().width()) > contentsRect().height();
}

void TTitleLabel::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QRect area = contentsRect();
  painter.setClipRect(area);
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;
  if (!Elided()) {
    style()->drawItemText(&painter, area, flags, palette(), isEnabled(), text(), foregroundRole());
    return;
  }
  // The lines that fit whole, the last of them ended with "…" over the rest of the text
  // (the accelerator's underline is left out there).
  const QString shown = WithoutMnemonics(text());
  QTextLayout layout(shown, font());
  QTextOption option(Qt::AlignLeft);
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  const QFontMetrics metrics = fontMetrics();
  const int lines = std::max(1, area.height() / metrics.lineSpacing());
  layout.beginLayout();
  QList<QPair<int, int>> spans;
  for (QTextLine line = layout.createLine(); line.isValid() && int(spans.size()) < lines;
       line = layout.createLine()) {
    line.setLineWidth(area.width());
    spans.append({line.textStart(), line.textLength()});
  }
  layout.endLayout();
  painter.setPen(palette().color(foregroundRole()));
  painter.setFont(font());
  for (qsizetype i = 0; i < spans.size(); ++i) {
    const bool last = i + 1 == spans.size();
    QString part = last ? shown.mid(spans[i].first) : shown.mid(spans[i].first, spans[i].second);
    if (last)
      part = metrics.elidedText(part.simplified() + QChar(0x2026), Qt::ElideRight, area.width());
    painter.drawText(QRect(area.x(), area.y() + int(i) * metrics.lineSpacing(), area.width(),
                           metrics.lineSpacing()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, part);
  }
}

TFrmMain::TFrmMain(QWidget *parent) : TFrmMain(LoadRequest(), parent) {}

// The list, made on its first measure: only a list is measured.
inline TListBox *TFrmMain::MeasuredList() {
  if (FUi->ListBox == nullptr) BuildSection(TSection::List);
  return FUi->ListBox;
}

TFrmMain::TFrmMain(TRequest request, QWidget *parent)
    : QDialog(parent), FUi(std::make_unique<TFrmMainForm>()), FOut(std::move(request)) {
  // The design's frame; a section's controls are made once the set-up shows the section
  // (BuildSection): the window shows one section only, and making the others would only
  // delay its first paint.
  FUi->Ui::TFrmMain::setupUi(this);
  CompleteDesign();

  // The title and its size; the design text "Title" goes in every case.
  FUi->LblTitle->setText(LookupValue(FOut, u"title"));
  const int titleWidth = StrToIntDef(LookupValue(FOut, u"title.width"), 0);
  if (titleWidth > 0) {
    SetOuterWidth(titleWidth);
    FMaxWidth = OuterWidth();
    FAutoWidth = false;
  }
  const int titleHeight = StrToIntDef(LookupValue(FOut, u"title.height"), 0);
  if (titleHeight > 0) {
    FUi->PanTopFrmEditRoot->setFixedHeight(titleHeight);
    FTitleHeightSet = true;
  }

  // The language, and the window's texts in it (the title included).
  const auto lang = LookupValue(FOut, u"lang");
  FLanguage = LanguageForRequest(lang);
  RunLanguageStep(lang, this);
  NameControls();

  // The selector: the request's dates and numbers are read only now, so that their errors
  // come in the chosen language.
  TSetupWindow window;
  window.AutoWidth = FAutoWidth;
  window.MinWidth = FMinWidth;
  window.MinHeight = FMinHeight;
  window.MaxWidth = FMaxWidth;
  window.MaxHeight = FMaxHeight;
  window.TitleHeight = FUi->PanTopFrmEditRoot->height();
  window.PeriodHeight = FUi->PanPeriod->height();
  window.DateHeight = FUi->PanDate->height();
  window.RangeHeight = FUi->PanRange->height();
  window.MemoHeight = FUi->PanMemo->height();
  window.BottomHeight = FUi->PanBottom->height();
  TTextMeasure measure;
  measure.Width = [this](QStringView text) { return MeasuredList()->TextWidth(text); };
  measure.WidthBound = [this](QStringView text) { return MeasuredList()->TextWidthBound(text); };
  measure.Widest = [this](const TItemList &items) {
    // The list's first rows are drawn on helper threads meanwhile, or for a very long list
    // while it is set up after the search.
    TListBox *list = MeasuredList();
    const bool rowsAfter = items.Count() >= TListBox::RowsAheadAfterWidestItems;
    if (!rowsAfter) list->DrawRowsAhead(items);
    const int widest = list->WidestTextWidth(items);
    if (rowsAfter) list->DrawRowsAhead(items);
    return widest;
  };
  ApplySetup(ComputeSelectorSetup(FOut, window, measure));

  // A window that is not shown yet gets no resize events: place the panels and their
  // controls now, so that the window is laid out as it will be shown.
  AlignChildren(this);
  for (TPanel *panel : findChildren<TPanel *>(Qt::FindDirectChildrenOnly))
    AlignChildren(panel);
}

TFrmMain::~TFrmMain() = default;

const TFrmMainForm &TFrmMain::Form() const {
  // Making the controls that were left out changes nothing the window shows: their
  // sections stay hidden.
  auto *window = const_cast<TFrmMain *>(this);
  for (TSection section :
       {TSection::Period, TSection::Date, TSection::Range, TSection::Memo, TSection::List})
    window->BuildSection(section);
  return *FUi;
}

// What the form cannot say about itself: the window's frame and fonts, the actions and the
// bindings of events to handlers.
void TFrmMain::CompleteDesign() {
  FFrameDeclaration = std::make_unique<TFrameDeclaration>();
  // A caption bar without a system menu or any button, above every ordinary window.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowStaysOnTopHint);
  // The icon is drawn from its picture once the window has painted for the first time:
  // the caller waits for the window, not for its icon (see eventFilter).
  FUi->PanBottom->installEventFilter(this);

  // The design's colours for every role, texts included, whatever the desktop's palette;
  // the calendar pop-up takes them from its field.
  setPalette(DesignPalette());

  // Pixel sizes, which the form file cannot hold.
  setFont(PixelFont(QStringLiteral("Verdana"), 11));
  FUi->LblTitle->setFont(PixelFont(QStringLiteral("Tahoma"), 11));

  // Actions are made here because the form compiler can only make plain QActions. They are
  // linked to no control and have no shortcut; their texts are those of their buttons in
  // the design.
  ActionList = new QObject(this);
  ActionList->setObjectName(QStringLiteral("ActionList"));
  const QString category = QStringLiteral("Action Modal");
  ActModalOk = new TAction(ActionList);
  ActModalOk->setObjectName(QStringLiteral("ActModalOk"));
  ActModalOk->SetCategory(category);
  ActModalOk->setText(FUi->BtnOk->text());
  ActModalOk->setToolTip(FUi->BtnOk->toolTip());
  ActModalCancel = new TAction(ActionList);
  ActModalCancel->setObjectName(QStringLiteral("ActModalCancel"));
  ActModalCancel->SetCategory(category);
  ActModalCancel->setText(FUi->BtnCancel->text());
  ActModalCancel->setToolTip(FUi->BtnCancel->toolTip());

  // The buttons take the focus from the keyboard only (the form says so): a click runs its
  // handler without moving the focus first, so Ok moves it itself and a field that refuses
  // its entry reports once, and Cancel leaves the fields alone.
  connect(FUi->BtnOk, &QPushButton::clicked, this,
          Guarded([this] { ActModalOkExecute(FUi->BtnOk); }));
  connect(FUi->BtnCancel, &QPushButton::clicked, this,
          Guarded([this] { ActModalCancelExecute(FUi->BtnCancel); }));
  connect(ActModalOk, &QAction::triggered, this,
          Guarded([this] { ActModalOkExecute(ActModalOk); }));
  connect(ActModalCancel, &QAction::triggered, this,
          Guarded([this] { ActModalCancelExecute(ActModalCancel); }));

  // The panels stack by their alignment, with the children at their design places.
  InstallChildAlignment(this);
}

// What a screen reader says of the window: the request's title describes it (and names
// the controls without a label of their own, see BuildSection).
void TFrmMain::NameControls() {
  setAccessibleDescription(WithoutMnemonics(FUi->LblTitle->text()));
}

namespace {

// A label and the field it names.
using TLabelledField = std::pair<QLabel *, QWidget *>;

// A label whose text reaches its field's design place (a long translation, a wider face)
// moves the fields of its section right, all alike, so that a gap stays before each; the
// fields keep their right edges.
void KeepLabelsClearOfFields(const std::vector<TLabelledField> &rows) {
  constexpr int Gap = 4;
  int left = 0;
  for (const auto &[label, field] : rows)
    left = std::max({left, field->x(),
                     label->x() + label->fontMetrics().horizontalAdvance(label->text()) + Gap});
  for (const auto &[label, field] : rows)
    if (field->x() < left)
      field->setGeometry(left, field->y(), std::max(0, field->x() + field->width() - left),
                         field->height());
}

// Translates root in language, the current language staying what it was.
void TranslateIn(const QString &language, QObject *root) {
  const QString current = GetCurrentLanguage();
  if (current == language) {
    TranslateComponent(root);
    return;
  }
  UseLanguage(language);
  TranslateComponent(root);
  UseLanguage(current);
}

} // namespace

void TFrmMain::BuildSection(TSection section) {
  // A section's panel is hidden until the set-up shows it, and the alignment passes over
  // hidden children: the panel still has its design geometry, so its controls take their
  // design places in it, as when the whole design is made at once.
  TPanel *panel = nullptr;
  std::vector<TLabelledField> rows;
  switch (section) {
  case TSection::Period:
    if (FUi->DateEditFrom != nullptr) return;
    panel = FUi->PanPeriod;
    FUi->Ui::TPanPeriod::setupUi(panel);
    rows = {{FUi->LbleEditFrom, FUi->DateEditFrom}, {FUi->LbleEditTo, FUi->DateEditTo}};
    break;
  case TSection::Date:
    if (FUi->DateEditDate != nullptr) return;
    panel = FUi->PanDate;
    FUi->Ui::TPanDate::setupUi(panel);
    rows = {{FUi->cxLabel1, FUi->DateEditDate}};
    break;
  case TSection::Range:
    if (FUi->SpinEditMin != nullptr) return;
    panel = FUi->PanRange;
    FUi->Ui::TPanRange::setupUi(panel);
    rows = {{FUi->cxLabel3, FUi->SpinEditMin}, {FUi->cxLabel2, FUi->SpinEditMax}};
    break;
  case TSection::Memo:
    if (FUi->Memo != nullptr) return;
    panel = FUi->PanMemo;
    FUi->Ui::TPanMemo::setupUi(panel);
    break;
  case TSection::List:
    if (FUi->ListBox != nullptr) return;
    panel = FUi->PanList;
    FUi->Ui::TPanList::setupUi(panel);
    break;
  case TSection::None:
    return;
  }
  CompleteSection(section);
  InstallChildAlignment(panel);

  // The section's texts in the window's language; labels as wide as their texts, clear of
  // their fields.
  TranslateIn(FLanguage, panel);
  for (const auto &[label, field] : rows)
    label->adjustSize();
  KeepLabelsClearOfFields(rows);

  // What a screen reader says of the controls, in the window's language: each field is
  // named after the label whose buddy it is; the list, its filter line and the memo, which
  // have no label, after the request's title. The list counts its selected items in the
  // filter line's words.
  for (const auto &[label, field] : rows) {
    if (auto *named = qobject_cast<TField *>(label->buddy())) named->NameAfterLabel(label->text());
  }
  const QString title = WithoutMnemonics(FUi->LblTitle->text());
  if (section == TSection::List) {
    FUi->ListBox->setAccessibleName(title);
    FUi->ListBox->SetSelectionDescription(FUi->FilterLine->CountText());
    FUi->ListBox->SetFilterHint(FUi->FilterLine->PlaceholderText());
    FUi->FilterLine->LineEdit()->setAccessibleName(title);
  } else if (section == TSection::Memo) {
    FUi->Memo->setAccessibleName(title);
  }

  OrderFocusChain();
  AlignChildren(panel);
}

// What the form cannot say about a section's controls: their fonts, design values and
// bindings.
void TFrmMain::CompleteSection(TSection section) {
  const QFont defaultFont = DefaultEightPointFont();
  switch (section) {
  case TSection::Period:
    FUi->LbleEditFrom->setFont(defaultFont);
    FUi->LbleEditTo->setFont(defaultFont);
    break;
  case TSection::Date:
    FUi->cxLabel1->setFont(defaultFont);
    break;
  case TSection::Range:
    FUi->cxLabel3->setFont(defaultFont);
    FUi->cxLabel2->setFont(defaultFont);
    // The range fields as designed: the lower one brings an entry into its bounds without
    // a message and has its own check; the upper one refuses what lies outside.
    FUi->SpinEditMin->SetValueType(TSpinEdit::TValueType::Integer);
    FUi->SpinEditMin->SetMinValue(150.0);
    FUi->SpinEditMin->SetValue(150.0);
    FUi->SpinEditMin->SetRaiseOnInvalidInput(false);
    FUi->SpinEditMin->SetOnValidate(
        [this](TSpinEdit *sender, const QString &displayValue, QString &errorText, bool &error) {
          SpinEditMinPropertiesValidate(sender, displayValue, errorText, error);
        });
    FUi->SpinEditMax->SetValueType(TSpinEdit::TValueType::Integer);
    FUi->SpinEditMax->SetRaiseOnInvalidInput(true);
    break;
  case TSection::List:
    FUi->ListBox->setFont(defaultFont);
    FUi->FilterLine->setFont(defaultFont);
    // Typing in the list opens the filter line under it.
    FUi->FilterLine->Attach(FUi->ListBox);
    connect(FUi->ListBox, &TListBox::DblClick, this,
            Guarded([this] { ListBoxDblClick(FUi->ListBox); }));
    break;
  case TSection::Memo:
  case TSection::None:
    break;
  }
}

// The design's focus order over the controls made so far: the fields of the sections
// above the buttons, Ok, Cancel, then the memo. The buttons were made before any
// section's controls; they move behind the last field (Cancel first: a widget that already
// follows another in the circular chain, across the window, does not move).
void TFrmMain::OrderFocusChain() {
  QWidget *previous = nullptr;
  for (QWidget *field :
       std::initializer_list<QWidget *>{FUi->DateEditFrom, FUi->DateEditTo, FUi->DateEditDate,
                                        FUi->SpinEditMin, FUi->SpinEditMax, FUi->ListBox}) {
    if (field == nullptr) continue;
    if (previous != nullptr) QWidget::setTabOrder(previous, field);
    previous = field;
  }
  if (previous != nullptr) {
    QWidget::setTabOrder(previous, FUi->BtnCancel);
    QWidget::setTabOrder(previous, FUi->BtnOk);
  }
  if (FUi->Memo != nullptr) QWidget::setTabOrder(FUi->BtnCancel, FUi->Memo);
}

void TFrmMain::SetOuterWidth(int width) {
  resize(qMax(0, width - FrameWidth), height());
}

void TFrmMain::SetOuterHeight(int height) {
  resize(width(), qMax(0, height - FrameHeight));
}

void TFrmMain::ApplySetup(const TSelectorSetup &setup) {
  if (setup.SingleBorder) {
    FSingleBorder = true;
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
  }

  if (setup.HasLimits) {
    setMinimumWidth(qMax(0, setup.LimitMinWidth - FrameWidth));
    setMinimumHeight(qMax(0, setup.LimitMinHeight - FrameHeight));
    setMaximumWidth(qMax(0, setup.LimitMaxWidth - FrameWidth));
    setMaximumHeight(qMax(0, setup.LimitMaxHeight - FrameHeight));
  }

  BuildSection(setup.Section);
  FSection = setup.Section;
  switch (setup.Section) {
  case TSection::List:
    FUi->PanList->show();
    break;
  case TSection::Period:
    FUi->PanPeriod->show();
    break;
  case TSection::Date:
    FUi->PanDate->show();
    break;
  case TSection::Range:
    FUi->PanRange->show();
    break;
  case TSection::Memo:
    FUi->PanMemo->show();
    break;
  case TSection::None:
    break;
  }

  if (setup.Section == TSection::List) {
    FUi->ListBox->SetMultiSelect(setup.MultiSelect);
    FUi->ListBox->SetItems(setup.Items);
    // The rows' width before their selection: the rows are laid out once, before it.
    FUi->ListBox->SetScrollWidth(setup.ScrollWidth);
    FUi->ListBox->SetSelectedItems(setup.SelectedItems);
    // The keyboard starts from there too, without touching the selection.
    FUi->ListBox->SetCurrentItem(setup.CurrentItem);
  }

  if (setup.Height) SetOuterHeight(*setup.Height);
  if (setup.Width) SetOuterWidth(*setup.Width);
  KeepUsableSize();
  if (setup.Section == TSection::List && setup.Width) RoomForVerticalScrollBar();
  FitTitle();
  if (FSingleBorder) setFixedSize(size());

  if (setup.Section == TSection::Period) {
    FUi->DateEditFrom->SetDate(setup.FromDate);
    FUi->DateEditTo->SetDate(setup.ToDate);
  } else if (setup.Section == TSection::Date) {
    FUi->DateEditDate->SetDate(setup.SingleDate);
  }

  if (setup.Section == TSection::Range) {
    const TSpinEdit::TValueType type =
        setup.Fractional ? TSpinEdit::TValueType::Float : TSpinEdit::TValueType::Integer;
    for (TSpinEdit *field : {FUi->SpinEditMin, FUi->SpinEditMax}) {
      field->SetValueType(type);
      field->SetMinValue(setup.LowBound);
      field->SetMaxValue(setup.HighBound);
    }
    // The fields bring starting values into their bounds as they do typed ones.
    FUi->SpinEditMin->SetValue(setup.LowValue.value_or(setup.LowBound));
    FUi->SpinEditMax->SetValue(setup.HighValue.value_or(setup.HighBound));
  }

  if (setup.Section == TSection::Memo) FUi->Memo->SetText(setup.MemoText);
}

// The fitted width holds the widest item beside the list's frame; a list taller than its
// visible area also has the vertical scroll bar beside it, which the width must hold as
// well, or the items' ends would scroll under a horizontal bar (within the window's limits).
void TFrmMain::RoomForVerticalScrollBar() {
  TListBox *list = FUi->ListBox;
  AlignChildren(this);
  AlignChildren(FUi->PanList);
  const QSize visible = list->maximumViewportSize();
  if (qint64(list->Count()) * TListBox::ItemHeight <= visible.height()) return;
  const int bar =
      list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list->verticalScrollBar());
  const int needed = TListBox::TextInset + list->ScrollWidth() + bar;
  if (visible.width() >= needed) return;
  resize(width() + needed - visible.width(), height());
  KeepUsableSize();
}

void TFrmMain::FitTitle() {
  TPanel *panel = FUi->PanTopFrmEditRoot;
  TTitleLabel *label = FUi->LblTitle;
  AlignChildren(this);
  if (!FTitleHeightSet && panel->layout() != nullptr) {
    // What the panel's layout needs for the wrapped title at the panel's width, beyond the
    // design's height.
    const int extra = panel->layout()->heightForWidth(panel->width()) - panel->height();
    QScreen *target = screen() ? screen() : QGuiApplication::primaryScreen();
    // Window managers draw frames up to about twice as tall as the design's: a window grown
    // to the work area keeps that much of it free, so that its frame fits and stays centred.
    const int freeHeight =
        target ? target->availableGeometry().height() - OuterHeight() - FrameHeight : extra;
    const int grow = std::min(extra, std::max(0, freeHeight));
    if (grow > 0) {
      // The sections keep their heights: the window grows with the title, its limits too.
      const int height = this->height() + grow;
      panel->setFixedHeight(panel->height() + grow);
      if (maximumHeight() != QWIDGETSIZE_MAX) setMaximumHeight(maximumHeight() + grow);
      setMinimumHeight(minimumHeight() + grow);
      resize(width(), height);
      KeepUsableSize();
      AlignChildren(this);
    }
  }
  AlignChildren(panel);
  // A title cut short shows whole as the window's tooltip (its description says it too).
  label->setToolTip(label->Elided() ? WithoutMnemonics(label->text()) : QString());
}

void TFrmMain::KeepUsableSize() {
  // Outer sizes, as the set-up computes them: at least what the buttons need to be whole,
  // at most the screen's work area (where the window is then centred).
  const QSize least(RightAlignedWidth(FUi->PanBottom) + FrameWidth,
                    FUi->PanBottom->height() + FrameHeight);
  QScreen *target = screen() ? screen() : QGuiApplication::primaryScreen();
  const QSize area =
      target ? target->availableGeometry().size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  const QSize most = least.expandedTo(area);
  const auto usable = [&](const QSize &size) { return size.expandedTo(least).boundedTo(most); };

  const QSize frame(FrameWidth, FrameHeight);
  setMinimumSize(usable(minimumSize() + frame) - frame);
  // Limits that were set are held within the same bounds; a window without them keeps none.
  const QSize unlimited(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (maximumSize() != unlimited) setMaximumSize(usable(maximumSize() + frame) - frame);
  resize(usable(size() + frame) - frame);
}

void TFrmMain::FormClose(QObject *, TCloseAction &action) {
  action = TCloseAction::Free;
}

std::vector<TField *> TFrmMain::SectionFields() const {
  switch (FSection) {
  case TSection::Period:
    return {FUi->DateEditFrom, FUi->DateEditTo};
  case TSection::Date:
    return {FUi->DateEditDate};
  case TSection::Range:
    return {FUi->SpinEditMin, FUi->SpinEditMax};
  default:
    return {};
  }
}

void TFrmMain::ActModalOkExecute(QObject *) {
  // A filter that shows no item answers nothing, not an item the user no longer sees: the
  // window stays, and the filter line says that no item matches.
  if (FSection == TSection::List && FUi->FilterLine->ShowsNoItem()) {
    if (isVisible()) FUi->FilterLine->setFocus(Qt::OtherFocusReason);
    return;
  }
  // The shown fields take over what was typed into them, as leaving them for Ok would; one
  // that refuses keeps the focus with its text selected, says why, and the confirmation
  // ends here.
  for (TField *field : SectionFields()) {
    const TCommitResult commit = field->Commit();
    if (!commit) {
      TField::ReportRefusal(commit);
      return;
    }
  }
  if (isVisible()) FUi->BtnOk->setFocus(Qt::OtherFocusReason);

  TAnswerAttempt attempt(FIn);
  switch (FSection) {
  case TSection::List:
    AppendListAnswer(
        FIn, [list = FUi->ListBox](qsizetype index) { return list->Item(index); },
        FUi->ListBox->SelectedIndexes());
    break;
  case TSection::Period:
    AppendPeriodAnswer(FIn, FUi->DateEditFrom->Date(), FUi->DateEditTo->Date());
    break;
  case TSection::Date:
    AppendDateAnswer(FIn, FUi->DateEditDate->Date());
    break;
  case TSection::Range:
    if (FUi->SpinEditMin->ValueType() == TSpinEdit::TValueType::Float)
      AppendRangeAnswer(FIn, FUi->SpinEditMin->Value(), FUi->SpinEditMax->Value());
    else
      AppendRangeAnswer(FIn, FUi->SpinEditMin->IntValue(), FUi->SpinEditMax->IntValue());
    break;
  case TSection::Memo:
    AppendMemoAnswer(FIn, FUi->Memo->Text());
    break;
  case TSection::None:
    break;
  }
  WriteAnswerFile(FIn);
  attempt.Done();
  FCloseReason = TCloseReason::Answered;
  close();
}

void TFrmMain::ActModalCancelExecute(QObject *) {
  TAnswerAttempt attempt(FIn);
  AppendCancellation(FIn);
  WriteAnswerFile(FIn);
  attempt.Done();
  FCloseReason = TCloseReason::Answered;
  close();
}

void TFrmMain::ListBoxDblClick(QObject *) {
  ActModalOk->trigger();
}

void TFrmMain::SpinEditMinPropertiesValidate(TSpinEdit *sender, const QString &displayValue,
                                             QString &errorText, bool &error) {
  CheckLowerRangeEntry(sender->MinValue(), sender->MaxValue(), displayValue, errorText, error);
}

void TFrmMain::reject() {
  close();
}

void TFrmMain::closeEvent(QCloseEvent *event) {
  Guard([&] {
    TCloseAction action = TCloseAction::Hide;
    FormClose(this, action);
    if (action == TCloseAction::None) {
      event->ignore();
      return;
    }
    event->accept();
    if (FCloseReason == TCloseReason::Open) FCloseReason = TCloseReason::Closed;
    // The program's main window: closing it ends the event loop; the shell destroys it.
    QCoreApplication::quit();
  });
}

void TFrmMain::keyPressEvent(QKeyEvent *event) {
  Guard([&] {
    // Escape presses Cancel (which answers), unlike a close request (which does not).
    if (event->matches(QKeySequence::Cancel)) {
      event->accept();
      FUi->BtnCancel->click();
      return;
    }
    QDialog::keyPressEvent(event);
  });
}

void TFrmMain::showEvent(QShowEvent *event) {
  Guard([&] {
    QDialog::showEvent(event);
    if (FCentred || event->spontaneous()) return;
    FCentred = true;
    // The native window exists but is not mapped yet: the window manager reads the frame
    // it is to draw when it maps the window.
    FFrameDeclaration->Declare(windowHandle(), !FSingleBorder);
    // Centre now on what is known of the frame; once the window has painted (see
    // eventFilter), centre it again on the frame the window system has put around it and
    // ask for the keyboard. Over a slow link each of those waits for the X server, and the
    // window would stay blank meanwhile.
    CentreOnScreen();
  });
}

bool TFrmMain::eventFilter(QObject *watched, QEvent *event) {
  return Guard(
      false,
      [&] {
        if (watched == FUi->PanBottom && event->type() == QEvent::Paint) {
          FUi->PanBottom->removeEventFilter(this);
          // The first paint is done: centre the framed window, bring it up and ask for the
          // keyboard, so that typing goes straight into the first field without a click;
          // then the icon.
          QTimer::singleShot(0, this, Guarded([this] {
                               CentreOnScreen();
                               raise();
                               activateWindow();
                               setWindowIcon(QIcon(QStringLiteral(":/quillon/selector.svg")));
                             }));
        }
        return QDialog::eventFilter(watched, event);
      },
      TimingFor(event));
}

void TFrmMain::CentreOnScreen() {
  QScreen *target = screen();
  if (!target) target = QGuiApplication::primaryScreen();
  if (!target) return;
  if (windowHandle() != nullptr && isVisible()) {
    CentreFrameOn(windowHandle(), target->availableGeometry());
    return;
  }
  const QRect area = target->availableGeometry();
  const QRect frame = frameGeometry();
  move(area.x() + (area.width() - frame.width()) / 2,
       area.y() + (area.height() - frame.height()) / 2);
}
