#pragma once
// The platform's own message texts, declared once, and their look-up in the catalogue of
// the language current when a text is loaded.

#include <QString>
#include <QStringList>
#include <functional>

// Marks a platform text for extraction (xgettext --keyword=RESSTR); expands to the text.
#define RESSTR(text) text

namespace PlatformTexts {
inline constexpr const char *SInvalidInteger = RESSTR("''%s'' is not a valid integer value");
inline constexpr const char *SInvalidFloat = RESSTR("'%s' is not a valid floating point value");
inline constexpr const char *SDateEncodeError = RESSTR("Invalid argument to date encode");
inline constexpr const char *SFOpenErrorEx = RESSTR("Cannot open file \"%s\". %s");
inline constexpr const char *SFCreateErrorEx = RESSTR("Cannot create file \"%s\". %s");
inline constexpr const char *SWriteError = RESSTR("Stream write error");
inline constexpr const char *SIntfNotSupported = RESSTR("Interface not supported");
inline constexpr const char *SInvalidDate = RESSTR("Invalid Date");
inline constexpr const char *SValueOutOfBounds = RESSTR("Value out of bounds");
inline constexpr const char *SInvalidNumericValue = RESSTR("Invalid numeric value");
inline constexpr const char *SToday = RESSTR("Today");
inline constexpr const char *SClear = RESSTR("Clear");
// What the fields tell a screen reader.
inline constexpr const char *SOpenCalendar = RESSTR("Open the calendar");
inline constexpr const char *SStepUpFast = RESSTR("Increase by 10");
inline constexpr const char *SStepUp = RESSTR("Increase by 1");
inline constexpr const char *SStepDown = RESSTR("Decrease by 1");
inline constexpr const char *SStepDownFast = RESSTR("Decrease by 10");
inline constexpr const char *SEmptyField = RESSTR("empty");
// The letters of the expected date form shown in an empty date field: day, month, year.
inline constexpr const char *SDayPlaceholder = RESSTR("dd");
inline constexpr const char *SMonthPlaceholder = RESSTR("mm");
inline constexpr const char *SYearPlaceholder = RESSTR("yyyy");
// What a screen reader says of an item of a list of several choices, and the calendar's buttons.
inline constexpr const char *SItemSelected = RESSTR("selected");
inline constexpr const char *SItemNotSelected = RESSTR("not selected");
inline constexpr const char *SPreviousMonth = RESSTR("Previous month");
inline constexpr const char *SNextMonth = RESSTR("Next month");
} // namespace PlatformTexts

// Translates a platform text; the translation layer installs it at start-up.
using TResStringTranslator = std::function<QString(const QString &)>;

// Installs (or, with an empty function, removes) the translator of platform texts.
void SetResStringTranslator(TResStringTranslator translator);

// Loads a platform text: its translation in the current language, or the text itself.
QString LoadResString(const char *text);

// Fills the "%s" gaps of a format from left to right (no other directive is known).
QString FormatResString(const QString &format, const QStringList &args);
