#pragma once
// Real numbers as text in the general format, the form the answer file and the fields'
// messages share.

#include <QChar>
#include <QString>

// The general format with 15 significant digits, halves rounded away from zero, fixed
// notation for exponents -3 to 15, else "E" notation (1E-5, 1E15), with the given decimal
// separator and no digit grouping.
QString FloatToGeneralText(double value, QChar decimalSeparator = u'.');
