#include "i18n/jvgnugettextinit.h"

#include "i18n/ignorelist.h"

// The rules are those of the window's original design, each on the Qt class that plays
// its part here: every control is a QWidget, the window a QDialog, a font description a
// QFont value, and the actions our TAction. No class of this program is a help-contents
// action, so that rule matches nothing but keeps the list complete.
void JvGnuGettextInitStartup() {
  TP_GlobalIgnoreClassProperty(QStringLiteral("TAction"), QStringLiteral("Category"));
  TP_GlobalIgnoreClassProperty(QStringLiteral("TAction"), QStringLiteral("HelpKeyword"));
  TP_GlobalIgnoreClassProperty(QStringLiteral("QWidget"), QStringLiteral("HelpKeyword"));
  TP_GlobalIgnoreClassProperty(QStringLiteral("QWidget"), QStringLiteral("ImeName"));
  TP_GlobalIgnoreClassProperty(QStringLiteral("QDialog"), QStringLiteral("HelpFile"));
  TP_GlobalIgnoreClass(QStringLiteral("QFont"));
  TP_GlobalIgnoreClassProperty(QStringLiteral("THelpContents"), QStringLiteral("HelpKeyword"));
}
