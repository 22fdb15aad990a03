/*
 * Turns the texts of a request into int, double and QDate. Both number readers start at
 * SkipBlanksAndSign, walk the characters by hand and write their output only on success, so on
 * false the caller's value is untouched. StrToIntDef, StrToFloat and DatePart wrap them, giving a
 * default or raising EConvertError. Date parts go through TryStrToInt, so a change there also
 * changes which dates are accepted.
 */
#include "exchange/valueforms.h"

#include "platform/errors.h"
#include "platform/platformtexts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace {

bool IsDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

int HexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// The characters of a date part, by position counted from 0, fewer when the text is short.
QStringView Part(QStringView text, qsizetype start, qsizetype length) {
  // sliced needs a start inside the text, so a start at or past the end gives an empty part, on
  // which DatePart then raises.
  if (start >= text.size()) return {};
  return text.sliced(start, std::min(length, text.size() - start));
}

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

int DatePart(QStringView part) {
  int value = 0;
  if (!TryStrToInt(part, value))
    throw EConvertError(
        FormatResString(LoadResString(PlatformTexts::SInvalidInteger), {part.toString()}));
  return value;
}

// Where the digits of a number start: after leading blanks (spaces only) and a sign.
qsizetype SkipBlanksAndSign(QStringView text, bool &negative) {
  qsizetype i = 0;
  while (i < text.size() && text[i] == u' ')
    ++i;
  negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  return i;
}

} // namespace

bool TryStrToInt(QStringView text, int &value) {
  bool negative = false;
  qsizetype i = SkipBlanksAndSign(text, negative);
  const qsizetype n = text.size();
  if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X' ||
                (text[i] == u'0' && i + 1 < n && (text[i + 1] == u'x' || text[i + 1] == u'X')))) {
    // Skips two characters for "0x" and one for "$" or "x". With one to eight digits left, no
    // shift below pushes a digit out of the 32 bits.
    i += text[i] == u'0' ? 2 : 1;
    const qsizetype digits = n - i;
    if (digits < 1 || digits > 8) return false;
    quint32 pattern = 0;
    for (; i < n; ++i) {
      const int digit = HexValue(text[i]);
      if (digit < 0) return false;
      pattern = pattern << 4 | quint32(digit);
    }
    // The digits are a 32-bit pattern; a sign negates it in two's complement.
    if (negative) pattern = 0u - pattern;
    // "$FFFFFFFF" becomes -1, and "-$1" gives the same pattern, so hexadecimal texts cover the
    // whole int range.
    value = static_cast<int>(pattern);
    return true;
  }
  if (i >= n) return false;
  qint64 magnitude = 0;
  for (; i < n; ++i) {
    if (!IsDigit(text[i])) return false;
    magnitude = magnitude * 10 + (text[i].unicode() - u'0');
    // 2147483648 itself passes, because with a minus it is the lowest int; without one the range
    // test after the loop refuses it. Stopping here also keeps a long run of digits from
    // overflowing magnitude.
    if (magnitude > qint64(1) << 31) return false;
  }
  const qint64 result = negative ? -magnitude : magnitude;
  if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
    return false;
  value = static_cast<int>(result);
  return true;
}

int StrToIntDef(QStringView text, int defaultValue) {
  int value = 0;
  return TryStrToInt(text, value) ? value : defaultValue;
}

bool TryStrToFloat(QStringView text, double &value) {
  bool negative = false;
  qsizetype i = SkipBlanksAndSign(text, negative);
  const qsizetype n = text.size();
  // The digits are gathered into a plain "digits.digits" copy that from_chars reads the
  // same way whatever the locale.
  std::string normalised;
  qsizetype intDigits = 0;
  qsizetype fracDigits = 0;
  bool point = false;
  for (; i < n && IsDigit(text[i]); ++i, ++intDigits)
    normalised += char(text[i].unicode());
  // An empty side of the point is filled with a zero: ".5" becomes "0.5" and "5." becomes "5.0". A
  // point alone reads as 0, while a text with neither digit nor point is refused.
  if (intDigits == 0) normalised += '0';
  if (i < n && text[i] == u'.') {
    point = true;
    normalised += '.';
    for (++i; i < n && IsDigit(text[i]); ++i, ++fracDigits)
      normalised += char(text[i].unicode());
    if (fracDigits == 0) normalised += '0';
  }
  if (intDigits == 0 && fracDigits == 0 && !point) return false;

  long exponent = 0;
  if (i < n && (text[i] == u'E' || text[i] == u'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
      negativeExponent = text[i] == u'-';
      ++i;
    }
    for (; i < n && IsDigit(text[i]); ++i) {
      // Far beyond any double's range; keeps the count from overflowing.
      if (exponent < 1000000) exponent = exponent * 10 + (text[i].unicode() - u'0');
    }
    if (negativeExponent) exponent = -exponent;
  }
  while (i < n && text[i] == u' ')
    ++i;
  if (i != n) return false;

  if (exponent != 0) normalised += 'e' + std::to_string(exponent);
  double result = 0;
  // On a range error from_chars still moves end past the whole number and leaves result unchanged,
  // so end can be tested before the error is sorted out.
  const auto [end, error] =
      std::from_chars(normalised.data(), normalised.data() + normalised.size(), result);
  if (end != normalised.data() + normalised.size()) return false;
  if (error == std::errc::result_out_of_range) {
    // Out of range is either too large (not a number we can hold) or too small (zero).
    // Where the first significant digit stands tells the two apart.
    const auto firstSignificant = normalised.find_first_of("123456789");
    if (firstSignificant == std::string::npos) {
      result = 0;
    } else {
      const auto pointAt = normalised.find('.');
      // Roughly the count of digits before the point once the exponent is applied. "1e400" gives 1
      // - 0 + 400 = 401 and is refused; "0.001e-400" gives 1 - 4 - 400 = -403 and becomes 0.
      const long integerPlaces =
          long(pointAt == std::string::npos ? intDigits : qsizetype(pointAt)) -
          long(firstSignificant) + exponent;
      if (integerPlaces > 0) return false;
      result = 0;
    }
  } else if (error != std::errc()) {
    return false;
  }
  if (!std::isfinite(result)) return false;
  value = negative ? -result : result;
  return true;
}

double StrToFloat(QStringView text) {
  double value = 0;
  if (!TryStrToFloat(text, value))
    throw EConvertError(
        FormatResString(LoadResString(PlatformTexts::SInvalidFloat), {text.toString()}));
  return value;
}

// "05.11.2024" gives "05", "11" and "2024" from positions 0, 3 and 6. The characters at 2 and 5
// and those from 10 on are not looked at. Only the exact text "NA" gives no date.
std::optional<QDate> StrToRequestDate(QStringView text) {
  if (text == u"NA") return std::nullopt;
  const int day = DatePart(Part(text, 0, 2));
  const int month = DatePart(Part(text, 3, 2));
  const int year = DatePart(Part(text, 6, 4));
  // The month is tested before DaysInMonth uses it as an index. 29.02.2024 passes, 29.02.2023
  // raises.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    throw EConvertError(LoadResString(PlatformTexts::SDateEncodeError));
  return QDate(year, month, day);
}
