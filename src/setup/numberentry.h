#pragma once
// The number a range field holds and the reading of a typed one: whole or real, the bounds
// in force, the user's decimal separators, clamping or refusal, and steps. No widgets: the
// window's spin fields and the page's range fields both check entries here.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// A field's number: whole numbers are held as 64-bit integers so that no digit is lost.
struct TNumber {
  qint64 Int = 0;
  double Float = 0;
};

// A double brought into the 64-bit range (NaN as 0; 2^63 itself is not representable).
qint64 SaturatedInt(double v);

class TNumberEntry {
public:
  enum class TValueType { Integer, Float };

  TValueType Type = TValueType::Integer;
  // Each bound is set or not; both bound the value only when the maximum is above the
  // minimum, neither otherwise; one alone bounds alone.
  std::optional<double> Min;
  std::optional<double> Max;
  // Off: an entry outside the bounds is brought to the nearest bound without a message.
  // On: such an entry is refused with "Value out of bounds", a text that is no number with
  // "Invalid numeric value".
  bool Raise = false;

  bool IsInt() const { return Type == TValueType::Integer; }

  // The bounds in force. Whole numbers: ceil(min), floor(max), or the nearest whole
  // numbers when none lies between them.
  struct TBounds {
    bool HasLow = false;
    bool HasHigh = false;
    double Low = 0;
    double High = 0;
  };
  TBounds Bounds() const;

  // The text a field shows for n: plain digits, or the general format with the user's
  // decimal separator.
  QString Format(const TNumber &n) const;
  // Reads a typed number: the user's decimal separator or "."; whole numbers only for the
  // integer type.
  bool Parse(const QString &typed, TNumber &n) const;
  // Where n lies against the bounds in force: -1 below, 1 above, 0 inside.
  int Compare(const TNumber &n) const;
  TNumber Clamped(TNumber n) const;
  // n moved by steps (saturated for whole numbers), never past a bound.
  TNumber Stepped(TNumber n, int steps) const;
  // n with the other member made to agree after a change of type.
  TNumber Converted(TNumber n, TValueType from) const;

  // Runs after the entry's own checks with the entry as it will be displayed; error comes
  // in set (with an empty text) when the entry is no number. It may set error and text.
  using TValidateHandler =
      std::function<void(const QString &displayValue, QString &errorText, bool &error)>;

  // What a typed entry becomes: the number to take over, or a refusal and its message (an
  // empty message: a refusal that shows no box). An empty entry counts as 0, or as the
  // nearer bound when 0 lies outside them.
  struct TCheck {
    bool Taken = false;
    TNumber Value;
    QString Message;
  };
  TCheck Check(const QString &typed, const TValidateHandler &onValidate = {}) const;
};

// The extra check of the lower field of a range, which brings entries into its bounds:
// where the bounds are not in force an entry above the maximum is refused with a message
// that names both bounds; a text that is no number is refused with "Invalid numeric value".
void CheckLowerRangeEntry(std::optional<double> minValue, std::optional<double> maxValue,
                          const QString &displayValue, QString &errorText, bool &error);
