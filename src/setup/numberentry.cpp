/*
 * Turns the text typed into a number field into a number the field may take, and back into text.
 * An entry goes through Check: Parse reads it, Compare places it against Bounds, and one outside
 * is clamped or refused; the result is formatted again for the caller's handler, which can still
 * refuse it. Type decides which member of a TNumber counts, so a number kept across a change of
 * Type has to pass through Converted. CheckLowerRangeEntry takes a handler's error and text
 * arguments and works on the displayed text, not on the number.
 */
#include "setup/numberentry.h"

#include "i18n/gnugettext.h"
#include "platform/decimalentry.h"
#include "platform/numbertext.h"
#include "platform/platformtexts.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace {
constexpr qint64 IntMax = std::numeric_limits<qint64>::max();
constexpr qint64 IntMin = std::numeric_limits<qint64>::min();

qint64 SaturatedAdd(qint64 a, qint64 b) {
  qint64 r;
  // A sum overflows only when both operands have the same sign, so the sign of b alone tells which
  // end was passed.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? IntMax : IntMin;
  return r;
}

// Whether the regional number settings are the plain C/POSIX ones (the system locale
// reports them for the number settings alone).
bool PlainNumbers() {
  // One sample shows both differences: a grouping locale may give "1,234.5" and a comma locale
  // "1234,5", against "1234.5" here.
  return QLocale().toString(1234.5, 'f', 1) == QLocale::c().toString(1234.5, 'f', 1);
}

QChar DecimalSeparator() {
  const QString point = QLocale().decimalPoint();
  return point.isEmpty() ? QChar(u'.') : point.front();
}
} // namespace

qint64 SaturatedInt(double v) {
  if (std::isnan(v)) return 0;
  // As a double this literal is 2^63, one past the largest qint64, so the equal case must be
  // caught too: converting it would be undefined.
  if (v >= 9223372036854775807.0) return IntMax;
  if (v <= -9223372036854775808.0) return IntMin;
  return qint64(v);
}

TNumberEntry::TBounds TNumberEntry::Bounds() const {
  TBounds b;
  b.HasLow = Min.has_value();
  b.HasHigh = Max.has_value();
  b.Low = Min.value_or(0);
  b.High = Max.value_or(0);
  // Equal bounds count as not in force as well. Low and High keep their values, so callers must
  // look at the flags first.
  if (b.HasLow && b.HasHigh && !(b.High > b.Low)) b.HasLow = b.HasHigh = false;
  if (IsInt()) {
    // The whole numbers between the bounds; when none lies between them, the nearest.
    const bool both = b.HasLow && b.HasHigh;
    const double low = std::ceil(b.Low);
    const double high = std::floor(b.High);
    // With 1.2 and 3.7 the bounds become 2 and 3. With 2.1 and 2.4, ceil gives 3 and floor 2, so
    // both are rounded instead and only 2 is left.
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

QString TNumberEntry::Format(const TNumber &n) const {
  if (IsInt()) return QString::number(n.Int);
  // The answer's general format, with the user's decimal separator.
  return FloatToGeneralText(n.Float, DecimalSeparator());
}

bool TNumberEntry::Parse(const QString &typed, TNumber &n) const {
  if (typed.trimmed().isEmpty()) return false;
  // The regional separator, the request's point where it groups no thousands, and where
  // a comma is what users write (a French window, or the C locale) the comma and the point.
  const bool commaAndPoint = GetCurrentLanguage().startsWith(QLatin1String("fr")) || PlainNumbers();
  const QString group = QLocale().groupSeparator();
  const QString text = DecimalEntryText(typed, DecimalSeparator(),
                                        group.isEmpty() ? QChar() : group.front(), commaAndPoint);
  if (text.isEmpty()) return false;
  bool ok = false;
  if (IsInt()) {
    // Read as an integer first, since a double would lose digits above 2^53; the detour below
    // accepts whole values in another notation, such as "12.0", and refuses "12.5".
    const qint64 i = text.toLongLong(&ok, 10);
    if (ok) {
      n.Int = i;
      return true;
    }
    const double d = text.toDouble(&ok);
    // Too large a number is refused here, not saturated. The lower test is strict because -2^63
    // itself fits.
    if (!ok || !std::isfinite(d) || d != std::floor(d) || d >= 9223372036854775807.0 ||
        d < -9223372036854775808.0)
      return false;
    n.Int = qint64(d);
    return true;
  }
  const double d = text.toDouble(&ok);
  if (!ok || !std::isfinite(d)) return false;
  n.Float = d;
  return true;
}

int TNumberEntry::Compare(const TNumber &n) const {
  const TBounds b = Bounds();
  if (IsInt()) {
    // Compared as integers, so that a large n.Int is not rounded to a double on the way to the
    // test.
    if (b.HasLow && n.Int < SaturatedInt(b.Low)) return -1;
    if (b.HasHigh && n.Int > SaturatedInt(b.High)) return 1;
    return 0;
  }
  if (b.HasLow && n.Float < b.Low) return -1;
  if (b.HasHigh && n.Float > b.High) return 1;
  return 0;
}

TNumber TNumberEntry::Clamped(TNumber n) const {
  const TBounds b = Bounds();
  const int where = Compare(n);
  if (where != 0) {
    const double bound = where < 0 ? b.Low : b.High;
    n.Int = SaturatedInt(bound);
    n.Float = bound;
  }
  return n;
}

TNumber TNumberEntry::Stepped(TNumber n, int steps) const {
  if (IsInt())
    n.Int = SaturatedAdd(n.Int, steps);
  else
    n.Float += steps;
  // Clamping follows the step, so 9 moved by 5 under a maximum of 10 ends at 10.
  return Clamped(n);
}

TNumber TNumberEntry::Converted(TNumber n, TValueType from) const {
  if (from == Type) return n;
  // Halves round away from zero: 2.5 becomes 3. Bounds are not applied here.
  if (IsInt())
    n.Int = SaturatedInt(std::round(n.Float));
  else
    n.Float = double(n.Int);
  return n;
}

TNumberEntry::TCheck TNumberEntry::Check(const QString &typed,
                                         const TValidateHandler &onValidate) const {
  TCheck check;
  TNumber n;
  bool isNumber = true;
  // Zero is clamped before the test below, so with bounds 5 and 10 an empty entry gives 5 and is
  // not refused as out of bounds, even with Raise on.
  if (typed.trimmed().isEmpty())
    n = Clamped(TNumber{});
  else
    isNumber = Parse(typed, n);
  QString errorText;
  bool error = false;
  if (isNumber) {
    if (Compare(n) != 0) {
      // Both refusals under Raise return before the handler runs.
      if (Raise) {
        check.Message = LoadResString(PlatformTexts::SValueOutOfBounds);
        return check;
      }
      n = Clamped(n);
    }
  } else {
    if (Raise) {
      check.Message = LoadResString(PlatformTexts::SInvalidNumericValue);
      return check;
    }
    error = true;
  }
  const QString display = isNumber ? Format(n) : typed;
  if (onValidate) onValidate(display, errorText, error);
  if (error) {
    // Without a handler the text is still empty here.
    check.Message = errorText;
    return check;
  }
  check.Taken = true;
  check.Value = n;
  return check;
}

namespace {
// The lower range field's message, with the bounds in the user's decimal separator.
QString RangeMessage(double minValue, double maxValue) {
  const QChar separator = QLocale().decimalPoint().front();
  return QStringLiteral("Range value between ") + FloatToGeneralText(minValue, separator) +
         QStringLiteral(" and ") + FloatToGeneralText(maxValue, separator);
}
} // namespace

void CheckLowerRangeEntry(std::optional<double> minValue, std::optional<double> maxValue,
                          const QString &displayValue, QString &errorText, bool &error) {
  // The field has flagged an entry that is no number; say so, since no bound can be named.
  if (error) {
    if (errorText.isEmpty()) errorText = LoadResString(PlatformTexts::SInvalidNumericValue);
    return;
  }
  if (!maxValue) return;
  const QString entry = displayValue.trimmed();
  bool isNumber = false;
  double value = QLocale().toDouble(entry, &isNumber);
  if (!isNumber) value = QLocale::c().toDouble(entry, &isNumber);
  if (!isNumber) {
    error = true;
    errorText = LoadResString(PlatformTexts::SInvalidNumericValue);
    return;
  }
  // The minimum is not tested: with minimum 10 and maximum 5, an entry of 7 is refused and 3
  // passes.
  if (value > *maxValue) {
    error = true;
    errorText = RangeMessage(minValue.value_or(0.0), *maxValue);
  }
}
