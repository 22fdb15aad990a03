#include "controls/spinedit.h"

#include "controls/boundary.h"
#include "controls/fieldbutton.h"
#include "i18n/gnugettext.h"
#include "platform/decimalentry.h"
#include "platform/numbertext.h"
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
#include <limits>
#include <utility>

namespace {
constexpr qint64 IntMax = std::numeric_limits<qint64>::max();
constexpr qint64 IntMin = std::numeric_limits<qint64>::min();
constexpr int FastStep = 10;
constexpr int RepeatDelayMs = 400;
constexpr int RepeatIntervalMs = 60;

// A double brought into the 64-bit range (2^63 itself is not representable).
qint64 SaturatedInt(double v) {
  if (std::isnan(v))
    return 0;
  if (v >= 9223372036854775807.0)
    return IntMax;
  if (v <= -9223372036854775808.0)
    return IntMin;
  return qint64(v);
}

qint64 SaturatedAdd(qint64 a, qint64 b) {
  qint64 r;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? IntMax : IntMin;
  return r;
}

// Whether the regional number settings are the plain C/POSIX ones (the system locale
// reports them for the number settings alone).
bool PlainNumbers() {
  return QLocale().toString(1234.5, 'f', 1) == QLocale::c().toString(1234.5, 'f', 1);
}

QChar DecimalSeparator() {
  const QString point = QLocale().decimalPoint();
  return point.isEmpty() ? QChar(u'.') : point.front();
}
} // namespace

// The value of a field: whole numbers are held as 64-bit integers so that no digit is lost.
struct TNumber {
  qint64 Int = 0;
  double Float = 0;
};

struct TSpinEdit::TPrivate {
  TSpinEdit *Q = nullptr;
  TFieldButton *FastDown = nullptr;
  TFieldButton *Down = nullptr;
  TFieldButton *Up = nullptr;
  TFieldButton *FastUp = nullptr;

  TValueType Type = TValueType::Integer;
  std::optional<double> Min;
  std::optional<double> Max;
  bool Raise = false;
  bool HasValue = false;
  TNumber Value;
  TValidateHandler OnValidate;

  QBasicTimer Repeat;
  int RepeatSteps = 0;
  int WheelRemainder = 0;

  bool IsInt() const { return Type == TValueType::Integer; }

  // The bounds in force: both when the maximum is above the minimum, neither when both are
  // set otherwise, one alone when only it is set. Whole numbers: ceil(min), floor(max).
  struct TBounds {
    bool HasLow = false;
    bool HasHigh = false;
    double Low = 0;
    double High = 0;
  };
  TBounds Bounds() const {
    TBounds b;
    b.HasLow = Min.has_value();
    b.HasHigh = Max.has_value();
    b.Low = Min.value_or(0);
    b.High = Max.value_or(0);
    if (b.HasLow && b.HasHigh && !(b.High > b.Low))
      b.HasLow = b.HasHigh = false;
    if (IsInt()) {
      // The whole numbers between the bounds; when none lies between them, the nearest.
      const bool both = b.HasLow && b.HasHigh;
      const double low = std::ceil(b.Low);
      const double high = std::floor(b.High);
      if (both && low > high) {
        b.Low = std::round(b.Low);
        b.High = std::max(b.Low, std::round(b.High));
      } else {
        b.Low = low;
        b.High = high;
      }
    }
    return b;
  }

  QString Format(const TNumber &n) const {
    if (IsInt())
      return QString::number(n.Int);
    // The answer's general format, with the user's decimal separator.
    return FloatToGeneralText(n.Float, DecimalSeparator());
  }

  // Reads a typed number: the user's decimal separator or "."; whole numbers only for the
  // integer type.
  bool Parse(const QString &typed, TNumber &n) const {
    if (typed.trimmed().isEmpty())
      return false;
    // The regional separator, the request's point where it groups no thousands, and where
    // a comma is what users write (a French window, or the C locale) the comma and the point.
    const bool commaAndPoint =
        GetCurrentLanguage().startsWith(QLatin1String("fr")) || PlainNumbers();
    const QString group = QLocale().groupSeparator();
    const QString text =
        DecimalEntryText(typed, DecimalSeparator(), group.isEmpty() ? QChar() : group.front(), commaAndPoint);
    if (text.isEmpty())
      return false;
    bool ok = false;
    if (IsInt()) {
      const qint64 i = text.toLongLong(&ok, 10);
      if (ok) {
        n.Int = i;
        return true;
      }
      const double d = text.toDouble(&ok);
      if (!ok || !std::isfinite(d) || d != std::floor(d) || d >= 9223372036854775807.0 ||
          d < -9223372036854775808.0)
        return false;
      n.Int = qint64(d);
      return true;
    }
    const double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d))
      return false;
    n.Float = d;
    return true;
  }

  // Where n lies against the bounds in force: -1 below, 1 above, 0 inside.
  int Compare(const TNumber &n) const {
    const TBounds b = Bounds();
    if (IsInt()) {
      if (b.HasLow && n.Int < SaturatedInt(b.Low))
        return -1;
      if (b.HasHigh && n.Int > SaturatedInt(b.High))
        return 1;
      return 0;
    }
    if (b.HasLow && n.Float < b.Low)
      return -1;
    if (b.HasHigh && n.Float > b.High)
      return 1;
    return 0;
  }

  TNumber Clamped(TNumber n) const {
    const TBounds b = Bounds();
    const int where = Compare(n);
    if (where != 0) {
      const double bound = where < 0 ? b.Low : b.High;
      n.Int = SaturatedInt(bound);
      n.Float = bound;
    }
    return n;
  }

  void Display() {
    Q->ShowText(HasValue ? Format(Value) : QString());
    ShowStart();
  }

  // A number longer than the field shows its start (the sign and the leading digits)
  // while the field is not being edited, and its whole text as the tooltip.
  void ShowStart() {
    QLineEdit *edit = Q->LineEdit();
    if (!edit->hasFocus())
      edit->setCursorPosition(0);
    const int room = edit->contentsRect().width() - 4;
    const bool cut = edit->fontMetrics().horizontalAdvance(edit->text()) > room;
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
    if (changed || corrected)
      NotifyValueChanged(Q->LineEdit(), Q->Value());
    if (changed)
      Q_EMIT Q->ValueChanged();
  }

  // Checks the text and takes it over, or refuses it.
  TCommitResult Validate() {
    const QString typed = Q->Text();
    TNumber n;
    bool isNumber = true;
    if (typed.trimmed().isEmpty()) {
      // An empty entry counts as 0, or as the nearer bound when 0 lies outside them.
      n = Clamped(TNumber{});
    } else {
      isNumber = Parse(typed, n);
    }
    QString errorText;
    bool error = false;
    if (isNumber) {
      if (Compare(n) != 0) {
        if (Raise)
          return TCommitResult::Refused(LoadResString(PlatformTexts::SValueOutOfBounds));
        n = Clamped(n);
      }
    } else {
      if (Raise)
        return TCommitResult::Refused(LoadResString(PlatformTexts::SInvalidNumericValue));
      error = true;
    }
    const QString display = isNumber ? Format(n) : typed;
    if (OnValidate)
      OnValidate(Q, display, errorText, error);
    if (error)
      return TCommitResult::Refused(errorText);
    TakeOver(n);
    return {};
  }

  // The value a step starts from: the pending entry when it is a number, else the value.
  TNumber StepBase() const {
    TNumber n;
    if (Q->IsModified() && Parse(Q->Text(), n))
      return n;
    return HasValue ? Value : TNumber{};
  }

  TCommitResult Step(int steps) {
    TNumber n = StepBase();
    if (IsInt())
      n.Int = SaturatedAdd(n.Int, steps);
    else
      n.Float += steps;
    // A step never passes a bound: it stops at it.
    n = Clamped(n);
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

TSpinEdit::~TSpinEdit() { delete d; }

void TSpinEdit::SetValueType(TValueType type) {
  if (d->Type == type)
    return;
  d->Type = type;
  if (type == TValueType::Integer)
    d->Value.Int = SaturatedInt(std::round(d->Value.Float));
  else
    d->Value.Float = double(d->Value.Int);
  if (!IsModified())
    d->Display();
}

TSpinEdit::TValueType TSpinEdit::ValueType() const { return d->Type; }

void TSpinEdit::SetMinValue(std::optional<double> value) { d->Min = value; }
void TSpinEdit::SetMaxValue(std::optional<double> value) { d->Max = value; }
std::optional<double> TSpinEdit::MinValue() const { return d->Min; }
std::optional<double> TSpinEdit::MaxValue() const { return d->Max; }

void TSpinEdit::SetRaiseOnInvalidInput(bool raise) { d->Raise = raise; }
bool TSpinEdit::RaiseOnInvalidInput() const { return d->Raise; }

double TSpinEdit::Value() const {
  if (!d->HasValue)
    return 0;
  return d->IsInt() ? double(d->Value.Int) : d->Value.Float;
}

qint64 TSpinEdit::IntValue() const {
  if (!d->HasValue)
    return 0;
  return d->IsInt() ? d->Value.Int : SaturatedInt(std::round(d->Value.Float));
}

bool TSpinEdit::HasValue() const { return d->HasValue; }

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

double TSpinEdit::AccessibleValue() const { return Value(); }

void TSpinEdit::SetAccessibleValue(double value) {
  if (d->IsInt())
    SetIntValue(SaturatedInt(std::round(value)));
  else
    SetValue(value);
}

double TSpinEdit::AccessibleMinimum() const {
  const TPrivate::TBounds b = d->Bounds();
  return b.HasLow ? b.Low : std::numeric_limits<double>::lowest();
}

double TSpinEdit::AccessibleMaximum() const {
  const TPrivate::TBounds b = d->Bounds();
  return b.HasHigh ? b.High : std::numeric_limits<double>::max();
}

TCommitResult TSpinEdit::StepBy(int steps) { return steps != 0 ? d->Step(steps) : TCommitResult(); }

void TSpinEdit::SetOnValidate(TValidateHandler handler) { d->OnValidate = std::move(handler); }

TCommitResult TSpinEdit::Validate() { return d->Validate(); }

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
    if (steps == 0)
      return;
    if (!LineEdit()->hasFocus())
      LineEdit()->setFocus(Qt::MouseFocusReason);
    ReportRefusal(d->Step(steps));
  });
}

void TSpinEdit::timerEvent(QTimerEvent *event) {
  Guard([&] {
    if (event->timerId() != d->Repeat.timerId()) {
      TField::timerEvent(event);
      return;
    }
    const bool pressed = d->FastDown->isDown() || d->Down->isDown() || d->Up->isDown() ||
                         d->FastUp->isDown();
    d->Repeat.stop();
    if (!pressed)
      return;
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
  if (watched == LineEdit() && event->type() == QEvent::FocusOut)
    Guard([this] { d->ShowStart(); });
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
      if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))
        break;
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
    if (mouse->button() != Qt::LeftButton || !isEnabled())
      return false;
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
