#include "i18n/translatecomponent.h"

#include "i18n/gnugettext.h"
#include "i18n/ignorelist.h"

#include <QHash>
#include <QMetaProperty>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace {

// Texts that name things, lay things out or hold a format: never language.
bool IsNeverTranslated(QLatin1StringView name) {
  static const QLatin1StringView names[] = {
      QLatin1StringView("objectName"), QLatin1StringView("styleSheet"),
      QLatin1StringView("inputMask"), QLatin1StringView("displayFormat"),
      QLatin1StringView("windowFilePath")};
  for (const auto &n : names) {
    if (name == n) return true;
  }
  return false;
}

bool Inherits(const QMetaObject *metaObject, const char *className) {
  for (const QMetaObject *m = metaObject; m; m = m->superClass()) {
    if (qstrcmp(m->className(), className) == 0) return true;
  }
  return false;
}

// The user's data that the meta-object system does not mark as such: a text edit's
// contents in each of its forms.
bool IsUserData(const QMetaObject *metaObject, QLatin1StringView name) {
  if (Inherits(metaObject, "QTextEdit"))
    return name == QLatin1StringView("plainText") || name == QLatin1StringView("html") ||
           name == QLatin1StringView("markdown");
  if (Inherits(metaObject, "QPlainTextEdit")) return name == QLatin1StringView("plainText");
  return false;
}

// The editor inside a spin box holds a number: what it shows is a value. (The program's
// own fields name their editor's class in the ignore list at start-up.)
bool IsSpinBoxEditor(const QObject *object) {
  return object->parent() && Inherits(object->metaObject(), "QLineEdit") &&
         Inherits(object->parent()->metaObject(), "QAbstractSpinBox");
}

class TTranslationWalk {
public:
  explicit TTranslationWalk(QString domain)
      : FDomain(std::move(domain)), FFontsIgnored(IsClassIgnored(QStringLiteral("QFont"))) {}

  void Visit(QObject *object) {
    if (!object || FVisited.contains(object)) return;
    FVisited.insert(object);
    const TClassPlan &plan = PlanOf(object->metaObject());
    if (plan.Ignored || IsSpinBoxEditor(object)) return;
    const QMetaObject *metaObject = object->metaObject();
    for (int index : plan.ObjectProperties)
      Visit(metaObject->property(index).read(object).value<QObject *>());
    for (int index : plan.TextProperties)
      VisitText(object, metaObject->property(index));
    for (int index : plan.FontProperties)
      VisitFont(object, metaObject->property(index));
    // A copy: translating may not add children, but a child's translation must not
    // disturb the iteration either way.
    const QObjectList children = object->children();
    for (QObject *child : children)
      Visit(child);
  }

private:
  // Which properties of a class take part, worked out once per class and walk: a window
  // holds many objects of few classes, and the rules are the same for all of them.
  struct TClassPlan {
    bool Ignored = false;
    std::vector<int> ObjectProperties;
    std::vector<int> TextProperties;
    std::vector<int> FontProperties;
  };

  const TClassPlan &PlanOf(const QMetaObject *metaObject) {
    auto found = FPlans.find(metaObject);
    if (found != FPlans.end()) return *found;
    TClassPlan plan;
    plan.Ignored = IsClassIgnored(metaObject);
    for (int i = 0; !plan.Ignored && i < metaObject->propertyCount(); ++i) {
      const QMetaProperty property = metaObject->property(i);
      if (!property.isReadable()) continue;
      const QMetaType type = property.metaType();
      if (type.flags().testFlag(QMetaType::PointerToQObject)) {
        plan.ObjectProperties.push_back(i);
        continue;
      }
      const bool text = type.id() == QMetaType::QString || type.id() == QMetaType::QStringList;
      const bool font = type.name() == QByteArrayView("QFont");
      if (!text && (!font || FFontsIgnored)) continue;
      const QLatin1StringView name(property.name());
      if (!property.isWritable() || property.isUser() || IsNeverTranslated(name) ||
          IsUserData(metaObject, name) || IsPropertyIgnored(metaObject, QString(name)))
        continue;
      (text ? plan.TextProperties : plan.FontProperties).push_back(i);
    }
    return *FPlans.insert(metaObject, std::move(plan));
  }

  void VisitText(QObject *object, const QMetaProperty &property) {
    if (property.metaType().id() == QMetaType::QString) {
      const QString text = property.read(object).toString();
      const QString translated = Translate(text);
      if (translated != text) property.write(object, translated);
      return;
    }
    QStringList lines = property.read(object).toStringList();
    bool changed = false;
    for (QString &line : lines) {
      const QString translated = Translate(line);
      if (translated != line) {
        line = translated;
        changed = true;
      }
    }
    if (changed) property.write(object, lines);
  }

  // A font description is a value of its own whose one text is its face name; the
  // ignore list normally keeps it whole ("QFont").
  void VisitFont(QObject *object, const QMetaProperty &property) {
    const QVariant value = property.read(object);
    if (!value.canConvert<QString>()) return;
    // The description's first field is the face name ("Verdana,8.25,-1,5,400,...").
    const QString description = value.toString();
    const qsizetype comma = description.indexOf(u',');
    const QString family = description.left(comma);
    const QString translated = Translate(family);
    if (translated == family) return;
    QVariant changed(translated + (comma < 0 ? QString() : description.mid(comma)));
    if (changed.convert(property.metaType())) property.write(object, changed);
  }

  QString Translate(const QString &text) const {
    return text.isEmpty() ? text : DGetText(FDomain, text);
  }

  QString FDomain;
  bool FFontsIgnored;
  QSet<const QObject *> FVisited;
  QHash<const QMetaObject *, TClassPlan> FPlans;
};

} // namespace

void TranslateComponent(QObject *root, const QString &domain) {
  TTranslationWalk(domain).Visit(root);
}
