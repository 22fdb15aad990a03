#include "controls/spinedit.h"

#include "controls/boundary.h"
#include "controls/fieldbutton.h"
#include "platform/errors.h"
#include "platform/platformtexts.h"

#include <QBasicTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QWheelEvent>
#include <cmath>
#include <utility>

namespace {
constexpr int FastStep = 10;
constexpr int RepeatDelayMs = 400;
constexpr int RepeatIntervalMs = 60;
} // namespace

struct TSpinEdit::TPrivate {
  TSpinEdit *Q = nullptr;
  TFieldButton *FastDown = nullptr;
  TFieldButton *Down = nullptr;
  TFieldButton *Up = nullptr;
  TFieldButton *FastUp = nullptr;

  // The type, the bounds and the reading of entries (setup/numberentry.h).
  TNumberEntry Entry;
  bool HasValue = false;
  TNumber Value;
  TValidateHandler OnValidate;

  QBasicTimer Repeat;
  int RepeatSteps = 0;
  int WheelRemainder = 0;

  bool IsInt() const { return Entry.IsInt(); }
  QString Format(const TNumber &n) const { return Entry.Format(n); }
  bool Parse(const QString &typed, TNumber &n) const { return Entry.Parse(typed, n); }
  TNumber Clamped(TNumber n) const { return Entry.Clamped(n); }

  void Display() {
    Q->ShowText(HasValue ? Format(Value) : QString());
    ShowStart();
  }

  // A number longer than the field shows its start (the sign and the leading digits)
  // while the field is not being edited, and its whole text as the tooltip.
  void ShowStart() {
    QLineEdit *edit = Q->LineEdit();
    if (!edit->hasFocus()) edit->setCursorPosition(0);
    const int textWidth = edit->contentsRect().width() - 4;
    const bool cut = edit->fontMetrics().horizontalAdvance(edit->text()) > textWidth;
    edit->setToolTip(cut ? edit->text() : QString());
  }

  void TakeOver(const TNumber &n) {
    const bool changed = !HasValue || (IsInt() ? n.Int != Value.Int : n.Float != Value.Float);
    // An entry brought into the bounds shows another text than the one typed.
    const bool corrected = Q->IsModified() && Q->Text() != Format(n);
    Value = n;
    HasValue = true;
    Q->SetModified(false);
    Display();
    // A screen reader says each step and each correction.
    if (changed || corrected) NotifyValueChanged(Q->LineEdit(), Q->Value());
    if (changed) Q_EMIT Q->ValueChanged();
  }

  // Checks the text and takes it over, or refuses it.
  TCommitResult Validate() {
    TNumberEntry::TValidateHandler hook;
    if (OnValidate)
      hook = [this](const QString &display, QString &errorText, bool &error) {
        OnValidate(Q, display, errorText, error);
      };
    const TNumberEntry::TCheck check = Entry.Check(Q->Text(), hook);
    if (!check.Taken) {
      // "Value out of bounds" says to a screen reader which bounds they are.
      const TNumberEntry::TBounds b = Entry.Bounds();
      if (check.Message != LoadResString(PlatformTexts::SValueOutOfBounds) || !b.HasLow ||
          !b.HasHigh)
        return TCommitResult::Refused(check.Message);
      TNumber low, high;
      low.Int = SaturatedInt(b.Low);
      low.Float = b.Low;
      high.Int = SaturatedInt(b.High);
      high.Float = b.High;
      const QString bounds = LoadResString(PlatformTexts::SBoundsSpoken)
                                 .replace(QStringLiteral("%1"), Format(low))
                                 .replace(QStringLiteral("%2"), Format(high));
      return TCommitResult::Refused(check.Message,
                                    MessageWithFullStop(check.Message) + u' ' + bounds);
    }
    TakeOver(check.Value);
    return {};
  }

  // The value a step starts from: the pending entry when it is a number, else the value.
  TNumber StepBase() const {
    TNumber n;
    if (Q->IsModified() && Parse(Q->Text(), n)) return n;
    return HasValue ? Value : TNumber{};
  }

  TCommitResult Step(int steps) {
    // A step never passes a bound: it stops at it.
    const TNumber n = Entry.Stepped(StepBase(), steps);
    Q->ShowText(Format(n));
    Q->SetModified(true);
    return Q->CommitPending(false);
  }
};

TSpinEdit::TSpinEdit(QWidget *parent)
    : TField(parent, QStringLiteral("qn_spin_edit"), 16), d(new TPrivate) {
  d->Q = this;
  LineEdit()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  LineEdit()->setFocusPolicy(Qt::WheelFocus);
  d->FastDown = new TFieldButton(TFieldButton::TGlyph::DoubleLeft, this);
  d->FastDown->setObjectName(QStringLiteral("qn_spin_fastdown"));
  d->Down = new TFieldButton(TFieldButton::TGlyph::Left, this);
  d->Down->setObjectName(QStringLiteral("qn_spin_down"));
  d->Up = new TFieldButton(TFieldButton::TGlyph::Right, this);
  d->Up->setObjectName(QStringLiteral("qn_spin_up"));
  d->FastUp = new TFieldButton(TFieldButton::TGlyph::DoubleRight, this);
  d->FastUp->setObjectName(QStringLiteral("qn_spin_fastup"));
  Row()->insertWidget(0, d->FastDown);
  Row()->insertWidget(1, d->Down);
  Row()->addWidget(d->Up);
  Row()->addWidget(d->FastUp);

  setFocusPolicy(Qt::WheelFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  for (QWidget *b : {static_cast<QWidget *>(d->FastDown), static_cast<QWidget *>(d->Down),
                     static_cast<QWidget *>(d->Up), static_cast<QWidget *>(d->FastUp)})
    b->installEventFilter(this);
  // The mouse steps through the event filter, which keeps the clicks from the buttons; a
  // click comes only from a screen reader's press (the buttons take no focus) and steps once.
  const std::pair<TFieldButton *, int> steps[] = {
      {d->FastDown, -FastStep}, {d->Down, -1}, {d->Up, 1}, {d->FastUp, FastStep}};
  for (const auto &[button, step] : steps)
    connect(button, &QToolButton::clicked, this,
            Guarded([this, step = step] { ReportRefusal(d->Step(step)); }));
}

void TSpinEdit::NameButtons() {
  d->FastDown->setAccessibleName(LoadResString(PlatformTexts::SStepDownFast));
  d->Down->setAccessibleName(LoadResString(PlatformTexts::SStepDown));
  d->Up->setAccessibleName(LoadResString(PlatformTexts::SStepUp));
  d->FastUp->setAccessibleName(LoadResString(PlatformTexts::SStepUpFast));
}

TSpinEdit::~TSpinEdit() {
  delete d;
}

void TSpinEdit::SetValueType(TValueType type) {
  if (d->Entry.Type == type) return;
  const TValueType from = d->Entry.Type;
  d->Entry.Type = type;
  d->Value = d->Entry.Converted(d->Value, from);
  if (!IsModified()) d->Display();
}

TSpinEdit::TValueType TSpinEdit::ValueType() const {
  return d->Entry.Type;
}

void TSpinEdit::SetMinValue(std::optional<double> value) {
  d->Entry.Min = value;
}
void TSpinEdit::SetMaxValue(std::optional<double> value) {
  d->Entry.Max = value;
}
std::optional<double> TSpinEdit::MinValue() const {
  return d->Entry.Min;
}
std::optional<double> TSpinEdit::MaxValue() const {
  return d->Entry.Max;
}

void TSpinEdit::SetRaiseOnInvalidInput(bool raise) {
  d->Entry.Raise = raise;
}
bool TSpinEdit::RaiseOnInvalidInput() const {
  return d->Entry.Raise;
}

double TSpinEdit::Value() const {
  if (!d->HasValue) return 0;
  return d->IsInt() ? double(d->Value.Int) : d->Value.Float;
}

qint64 TSpinEdit::IntValue() const {
  if (!d->HasValue) return 0;
  return d->IsInt() ? d->Value.Int : SaturatedInt(std::round(d->Value.Float));
}

bool TSpinEdit::HasValue() const {
  return d->HasValue;
}

void TSpinEdit::SetValue(double value) {
  TNumber n;
  n.Float = value;
  n.Int = SaturatedInt(std::round(value));
  d->TakeOver(d->Clamped(n));
}

void TSpinEdit::SetIntValue(qint64 value) {
  TNumber n;
  n.Int = value;
  n.Float = double(value);
  d->TakeOver(d->Clamped(n));
}

double TSpinEdit::AccessibleValue() const {
  return Value();
}

void TSpinEdit::SetAccessibleValue(double value) {
  if (d->IsInt())
    SetIntValue(SaturatedInt(std::round(value)));
  else
    SetValue(value);
}

double TSpinEdit::AccessibleMinimum() const {
  const TNumberEntry::TBounds b = d->Entry.Bounds();
  return b.HasLow ? b.Low : std::numeric_limits<double>::lowest();
}

double TSpinEdit::AccessibleMaximum() const {
  const TNumberEntry::TBounds b = d->Entry.Bounds();
  return b.HasHigh ? b.High : std::numeric_limits<double>::max();
}

TCommitResult TSpinEdit::StepBy(int steps) {
  return steps != 0 ? d->Step(steps) : TCommitResult();
}

void TSpinEdit::SetOnValidate(TValidateHandler handler) {
  d->OnValidate = std::move(handler);
}

TCommitResult TSpinEdit::Validate() {
  return d->Validate();
}

void TSpinEdit::wheelEvent(QWheelEvent *event) {
  Guard([&] {
    if (!isEnabled()) {
      event->ignore();
      return;
    }
    event->accept();
    d->WheelRemainder += event->angleDelta().y();
    const int steps = d->WheelRemainder / 120;
    d->WheelRemainder %= 120;
    if (steps == 0) return;
    if (!LineEdit()->hasFocus()) LineEdit()->setFocus(Qt::MouseFocusReason);
    ReportRefusal(d->Step(steps));
  });
}

void TSpinEdit::timerEvent(QTimerEvent *event) {
  Guard([&] {
    if (event->timerId() != d->Repeat.timerId()) {
      TField::timerEvent(event);
      return;
    }
    const bool pressed =
        d->FastDown->isDown() || d->Down->isDown() || d->Up->isDown() || d->FastUp->isDown();
    d->Repeat.stop();
    if (!pressed) return;
    // A refused step stops the repetition: the timer starts again only after a clean step.
    const TCommitResult step = d->Step(d->RepeatSteps);
    if (!step) {
      ReportRefusal(step);
      return;
    }
    d->Repeat.start(RepeatIntervalMs, this);
  });
}

bool TSpinEdit::eventFilter(QObject *watched, QEvent *event) {
  const bool handled = TField::eventFilter(watched, event);
  // Only when the field is left: the focus going to an error box or another window keeps the
  // entry as it is being edited (a refused one selected), as the editor itself does.
  if (watched == LineEdit() && IsFieldLeft(event)) Guard([this] { d->ShowStart(); });
  return handled;
}

bool TSpinEdit::FilterEvent(QObject *watched, QEvent *event) {
  if (watched == LineEdit()) {
    switch (event->type()) {
    case QEvent::Resize:
      d->ShowStart();
      break;
    case QEvent::KeyPress: {
      const auto *key = static_cast<QKeyEvent *>(event);
      if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) break;
      int steps = 0;
      switch (key->key()) {
      case Qt::Key_Up:
        steps = 1;
        break;
      case Qt::Key_Down:
        steps = -1;
        break;
      case Qt::Key_PageUp:
        steps = FastStep;
        break;
      case Qt::Key_PageDown:
        steps = -FastStep;
        break;
      default:
        break;
      }
      if (steps != 0) {
        ReportRefusal(d->Step(steps));
        return true;
      }
      break;
    }
    case QEvent::Wheel:
      // The text takes no wheel itself: the field steps.
      wheelEvent(static_cast<QWheelEvent *>(event));
      return true;
    default:
      break;
    }
    return false;
  }
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !isEnabled()) return false;
    int steps = 0;
    if (watched == d->FastDown)
      steps = -FastStep;
    else if (watched == d->Down)
      steps = -1;
    else if (watched == d->Up)
      steps = 1;
    else if (watched == d->FastUp)
      steps = FastStep;
    if (steps != 0) {
      // The step comes first: a refused step leaves the button up and nothing repeating.
      const TCommitResult step = d->Step(steps);
      if (!step) {
        ReportRefusal(step);
        return true;
      }
      static_cast<QToolButton *>(watched)->setDown(true);
      d->RepeatSteps = steps;
      d->Repeat.start(RepeatDelayMs, this);
      return true;
    }
  } else if (event->type() == QEvent::MouseButtonRelease) {
    if (auto *button = qobject_cast<QToolButton *>(watched)) {
      button->setDown(false);
      d->Repeat.stop();
      return true;
    }
  }
  return false;
}
