/*
 * Keeps one process-wide list of rules and answers whether a class or a property is exempt from
 * translation. The add functions append without looking for duplicates; the queries scan from the
 * front and stop at the first rule that matches. An empty property name is what marks a
 * whole-class rule, so the property query passes such rules over.
 */
#include "i18n/ignorelist.h"

#include <QMetaObject>

namespace {

std::vector<TIgnoreRule> InitialRules() {
  return {{QStringLiteral("QObject"), QStringLiteral("objectName")},
          {QStringLiteral("TCollection"), QStringLiteral("PropName")}};
}

std::vector<TIgnoreRule> &Rules() {
  static std::vector<TIgnoreRule> rules = InitialRules();
  return rules;
}

// A null metaObject is an empty chain and gives false.
bool ChainHasClass(const QMetaObject *metaObject, const QString &className) {
  for (const QMetaObject *m = metaObject; m; m = m->superClass()) {
    if (className == QLatin1String(m->className())) return true;
  }
  return false;
}

} // namespace

void TP_GlobalIgnoreClassProperty(const QString &className, const QString &propertyName) {
  Rules().push_back({className, propertyName});
}

void TP_GlobalIgnoreClass(const QString &className) {
  Rules().push_back({className, QString()});
}

const std::vector<TIgnoreRule> &GlobalIgnoreRules() {
  return Rules();
}

void ResetGlobalIgnoreList() {
  Rules() = InitialRules();
}

bool IsClassIgnored(const QString &className) {
  for (const auto &rule : Rules()) {
    if (rule.PropertyName.isEmpty() && rule.ClassName == className) return true;
  }
  return false;
}

// Walks the bases, unlike the overload above: a rule for QWidget covers a QLabel's meta-object
// here, but not the name "QLabel" there.
bool IsClassIgnored(const QMetaObject *metaObject) {
  for (const auto &rule : Rules()) {
    if (rule.PropertyName.isEmpty() && ChainHasClass(metaObject, rule.ClassName)) return true;
  }
  return false;
}

bool IsPropertyIgnored(const QMetaObject *metaObject, const QString &propertyName) {
  for (const auto &rule : Rules()) {
    if (!rule.PropertyName.isEmpty() &&
        rule.PropertyName.compare(propertyName, Qt::CaseInsensitive) == 0 &&
        ChainHasClass(metaObject, rule.ClassName))
      return true;
  }
  return false;
}
