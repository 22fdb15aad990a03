#pragma once
// The translation ignore list: rules naming a class and one of its properties, or the
// whole class, that the window translation leaves alone.

#include <QString>
#include <vector>

struct QMetaObject;

// One rule. A rule applies to objects of the named class and of every class derived
// from it (the meta-object's superclass chain); property names match in any letter case.
struct TIgnoreRule {
  QString ClassName;
  QString PropertyName; // empty for a whole-class rule
};

// Adds a rule that keeps property of className untranslated.
void TP_GlobalIgnoreClassProperty(const QString &className, const QString &propertyName);
// Adds a rule that keeps className untranslated with all its properties.
void TP_GlobalIgnoreClass(const QString &className);

// The rules in the order they were added, the two the machinery starts with included.
const std::vector<TIgnoreRule> &GlobalIgnoreRules();
// Back to the two rules the machinery starts with: every object's objectName, and the
// collection rule kept for symmetry with the program's design (no Qt class is a
// "TCollection", so it matches nothing).
void ResetGlobalIgnoreList();

// Whether a whole-class rule names className or, for a meta-object, any class on its
// superclass chain.
bool IsClassIgnored(const QString &className);
bool IsClassIgnored(const QMetaObject *metaObject);
// Whether a property rule for that name covers the class or one of its bases.
bool IsPropertyIgnored(const QMetaObject *metaObject, const QString &propertyName);
