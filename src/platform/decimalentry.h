#pragma once
// The decimal separators that typed numbers may use: the one of the user's regional
// settings and, where a comma is what users write (a French window, or the C locale with
// its point), both the comma and the point. No separator ever stands for thousands.

#include <QChar>
#include <QString>
#include <QStringView>

// The typed text with its decimal separator replaced by ".", ready for a C-locale reading;
// a null string when it holds a separator that is not accepted or more than one.
QString DecimalEntryText(QStringView typed, QChar regionalSeparator, bool commaAndPoint);
