#include "platform/numbertext.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace {

// The first significant digits of a positive finite value, rounded half away from zero,
// without trailing zeros, and the exponent E for which the value is 0.digits x 10^E.
struct TDecimal {
  std::string Digits;
  int Exponent = 0;
};

TDecimal RoundedDecimal(double magnitude, int significant) {
  // A double's exact decimal expansion has at most 767 significant digits, so this many
  // digits are exact and the rounding below sees the true value, not a rounded one.
  char buffer[800];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 770);
  const std::string_view text(buffer, result.ptr - buffer);
  const auto e = text.find('e');
  std::string digits;
  digits.reserve(e);
  for (size_t i = 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  exponent);
  ++exponent; // d.ddd x 10^x is 0.dddd x 10^(x+1)

  const bool roundUp = digits[significant] >= '5';
  digits.resize(significant);
  if (roundUp) {
    int i = significant - 1;
    while (i >= 0 && digits[i] == '9')
      digits[i--] = '0';
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    } else {
      ++digits[i];
    }
  }
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
  return {digits, exponent};
}

} // namespace

QString FloatToGeneralText(double value, QChar decimalSeparator) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  if (value == 0) return QStringLiteral("0");

  const TDecimal decimal = RoundedDecimal(std::fabs(value), 15);
  const QString digits =
      QString::fromLatin1(decimal.Digits.data(), qsizetype(decimal.Digits.size()));
  const int e = decimal.Exponent;
  QString text;
  if (value < 0) text += u'-';
  if (e >= -3 && e <= 15) {
    if (e <= 0) {
      text += u'0';
      text += decimalSeparator;
      text += QString(-e, u'0');
      text += digits;
    } else if (digits.size() <= e) {
      text += digits;
      text += QString(e - digits.size(), u'0');
    } else {
      text += QStringView(digits).first(e);
      text += decimalSeparator;
      text += QStringView(digits).sliced(e);
    }
  } else {
    text += digits[0];
    if (digits.size() > 1) {
      text += decimalSeparator;
      text += QStringView(digits).sliced(1);
    }
    text += u'E';
    text += QString::number(e - 1);
  }
  return text;
}
