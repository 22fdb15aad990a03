#pragma once
// The decimal separators that typed numbers may use: the one of the user's regional
// settings; the point of the request's own numbers, unless the regional settings group
// thousands with it; and, where a comma is what users write (a French window, or the C
// locale with its point), both the comma and the point. No separator stands for thousands.

#include <QChar>
#include <QString>
#include <QStringView>

// The typed text with its decimal separator replaced by ".", ready for a C-locale reading;
// a null string when it holds a separator that is not accepted or more than one.
// regionalGroup: the regional thousands separator.
QString DecimalEntryText(QStringView typed, QChar regionalSeparator, QChar regionalGroup,
                         bool commaAndPoint);
