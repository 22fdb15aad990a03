#pragma once
// The value forms of a request: whole-number text, number text and date text.

#include <QDate>
#include <QStringView>
#include <optional>

// A whole-number text (decimal in the signed 32-bit range, or hexadecimal after "$", "x",
// "X", "0x", "0X" with at most eight digits), or the default when the text is none.
int StrToIntDef(QStringView text, int defaultValue);

// Like StrToIntDef, reporting whether the text was a whole-number text.
bool TryStrToInt(QStringView text, int &value);

// A number text with "." as decimal separator whatever the locale; raises EConvertError
// "'%s' is not a valid floating point value" with the whole text.
double StrToFloat(QStringView text);

// Like StrToFloat, reporting instead of raising.
bool TryStrToFloat(QStringView text, double &value);

// A date text: "NA" gives no date; otherwise day, month and year by character position.
// Raises EConvertError "''%s'' is not a valid integer value" or
// "Invalid argument to date encode".
std::optional<QDate> StrToRequestDate(QStringView text);
