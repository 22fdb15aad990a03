// The window translation on a small fake object tree in place of the window, and the
// ignore list the start-up step fills.

#include "catalogues.h"
#include "i18n/gnugettext.h"
#include "i18n/ignorelist.h"
#include "i18n/jvgnugettextinit.h"
#include "i18n/translatecomponent.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

// A label-like control: a caption, a hint, lines, a value that is the user's data, a
// read-only text and an object reached only through a property.
class TFakeControl : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString caption MEMBER FCaption)
  Q_PROPERTY(QString hint MEMBER FHint)
  Q_PROPERTY(QStringList lines MEMBER FLines)
  Q_PROPERTY(QString value MEMBER FValue USER true)
  Q_PROPERTY(QString fixed READ Fixed)
  Q_PROPERTY(QString helpKeyword MEMBER FHelpKeyword)
  Q_PROPERTY(QObject *style MEMBER FStyle)
  // Texts that name, lay out or format things.
  Q_PROPERTY(QString styleSheet MEMBER FStyleSheet)
  Q_PROPERTY(QString inputMask MEMBER FInputMask)
  Q_PROPERTY(QString displayFormat MEMBER FDisplayFormat)
  Q_PROPERTY(QString windowFilePath MEMBER FWindowFilePath)
public:
  using QObject::QObject;
  QString Fixed() const { return QStringLiteral("Date:"); }
  QString FCaption, FHint, FValue, FHelpKeyword, FStyleSheet, FInputMask, FDisplayFormat,
      FWindowFilePath;
  QStringList FLines;
  QObject *FStyle = nullptr;
};

// Named as the window's actions are, so the ignore list's rules for them apply.
class TAction : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString text MEMBER FText)
  Q_PROPERTY(QString category MEMBER FCategory)
  Q_PROPERTY(QString helpKeyword MEMBER FHelpKeyword)
public:
  using QObject::QObject;
  QString FText, FCategory, FHelpKeyword;
};

class THelpContents : public TAction {
  Q_OBJECT
public:
  using TAction::TAction;
};

class TestTranslateComponent : public QObject {
  Q_OBJECT
  QTemporaryDir FDir;
  QStringList FSeen;

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(FDir.isValid());
    QVERIFY(TestCatalogues::Place(FDir.path(), u"fr"_qs, u"basic.po"_qs));
    QVERIFY(TestCatalogues::Compile(u"en.po"_qs, FDir.path() + u"/fr/LC_MESSAGES/other.mo"_qs));
  }

  void init() { TestCatalogues::StartTranslation(FDir.path(), FSeen); }
  void cleanup() { TestCatalogues::StopTranslation(); }

  void window() {
    TFakeControl window;
    window.setObjectName(u"Selector"_qs);
    window.FCaption = u"Selector"_qs;
    auto *title = new TFakeControl(&window);
    title->FCaption = u"Date:"_qs; // a request title that is also a message identifier
    auto *empty = new TFakeControl(&window);
    empty->FCaption = QString(); // an empty title
    auto *button = new TFakeControl(&window);
    button->FCaption = u"&Ok"_qs;
    button->FHint = u"Confirm modification and close the dialog box"_qs;
    button->FHelpKeyword = u"help:topic"_qs;
    auto *memo = new TFakeControl(&window);
    memo->FValue = u"Date:"_qs;
    memo->FLines = {u"Selector"_qs, QString(), u"unknown"_qs, u"From:"_qs};
    auto *formats = new TFakeControl(&window);
    formats->FStyleSheet = formats->FInputMask = formats->FDisplayFormat =
        formats->FWindowFilePath = u"Title"_qs;

    TranslateComponent(&window);

    QCOMPARE(window.FCaption, u"Sélecteur"_qs);
    QCOMPARE(window.objectName(), u"Selector"_qs);
    QCOMPARE(title->FCaption, u"Date :"_qs);
    QCOMPARE(empty->FCaption, QString());
    QCOMPARE(button->FCaption, u"&OK"_qs);
    QCOMPARE(button->FHint, u"Valider la modification et fermer la boîte de dialogue"_qs);
    QCOMPARE(memo->FValue, u"Date:"_qs);
    QCOMPARE(memo->FLines, (QStringList{u"Sélecteur"_qs, QString(), u"unknown"_qs, u"Du :"_qs}));
    QCOMPARE(formats->FStyleSheet, u"Title"_qs);
    QCOMPARE(formats->FInputMask, u"Title"_qs);
    QCOMPARE(formats->FDisplayFormat, u"Title"_qs);
    QCOMPARE(formats->FWindowFilePath, u"Title"_qs);
    // helpKeyword is a QWidget rule; a plain QObject keeps its property translatable.
    QCOMPARE(button->FHelpKeyword, u"aide:sujet"_qs);

    // Each text looked up once; names, formats, the user's data, read-only texts and
    // empty texts never.
    QStringList expected{u"Selector"_qs,   u"Date:"_qs,
                         u"&Ok"_qs,        u"Confirm modification and close the dialog box"_qs,
                         u"help:topic"_qs, u"Selector"_qs,
                         u"unknown"_qs,    u"From:"_qs};
    QStringList seen = FSeen;
    expected.sort();
    seen.sort();
    QCOMPARE(seen, expected);
  }

  // Objects reached through object-valued properties are visited too, once each, and a
  // cycle ends.
  void objectProperties() {
    TFakeControl window;
    window.FCaption = u"Selector"_qs;
    auto *style = new TFakeControl; // owned by no one in the tree
    QScopedPointer<TFakeControl> owner(style);
    style->FCaption = u"From:"_qs;
    style->FStyle = &window; // back to the root
    window.FStyle = style;
    auto *child = new TFakeControl(&window);
    child->FStyle = style;
    TranslateComponent(&window);
    QCOMPARE(style->FCaption, u"Du :"_qs);
    QCOMPARE(FSeen.count(u"From:"_qs), 1);
    QCOMPARE(FSeen.count(u"Selector"_qs), 1);
  }

  void actions() {
    TFakeControl window;
    auto *ok = new TAction(&window);
    ok->FText = u"&Ok"_qs;
    ok->FCategory = u"Action Modal"_qs;
    ok->FHelpKeyword = u"help:topic"_qs;
    auto *contents = new THelpContents(&window);
    contents->FCategory = u"Action Modal"_qs;
    contents->FHelpKeyword = u"help:topic"_qs;
    TranslateComponent(&window);
    QCOMPARE(ok->FText, u"&OK"_qs);
    QCOMPARE(ok->FCategory, u"Action Modal"_qs);
    QCOMPARE(ok->FHelpKeyword, u"help:topic"_qs);
    QCOMPARE(contents->FCategory, u"Action Modal"_qs);
    QCOMPARE(contents->FHelpKeyword, u"help:topic"_qs);
    QCOMPARE(FSeen, QStringList{u"&Ok"_qs});
  }

  // Without the start-up step's rules the same texts are translated: the rules, not the
  // walk, keep them.
  void withoutRules() {
    ResetGlobalIgnoreList();
    TFakeControl window;
    auto *ok = new TAction(&window);
    ok->FCategory = u"Action Modal"_qs;
    TranslateComponent(&window);
    QCOMPARE(ok->FCategory, u"Action modale"_qs);
  }

  void domain() {
    TFakeControl window;
    window.FCaption = u"Selector"_qs;
    TranslateComponent(&window, u"other"_qs);
    QCOMPARE(window.FCaption, u"Picker"_qs);
  }

  void rules_data() {
    QTest::addColumn<QByteArray>("className"); // a class of the chain, outermost first
    QTest::addColumn<QString>("property");
    QTest::addColumn<bool>("ignored");
    QTest::newRow("TAction Category, as written")
        << QByteArray("TAction") << u"Category"_qs << true;
    QTest::newRow("TAction category, Qt's spelling")
        << QByteArray("TAction") << u"category"_qs << true;
    QTest::newRow("TAction HELPKEYWORD") << QByteArray("TAction") << u"HELPKEYWORD"_qs << true;
    QTest::newRow("TAction text") << QByteArray("TAction") << u"text"_qs << false;
    QTest::newRow("derived THelpContents category")
        << QByteArray("THelpContents") << u"category"_qs << true;
    QTest::newRow("objectName of any object")
        << QByteArray("TFakeControl") << u"objectName"_qs << true;
    QTest::newRow("plain object helpKeyword")
        << QByteArray("TFakeControl") << u"helpKeyword"_qs << false;
    QTest::newRow("plain object caption") << QByteArray("TFakeControl") << u"caption"_qs << false;
  }

  void rules() {
    QFETCH(QByteArray, className);
    QFETCH(QString, property);
    QFETCH(bool, ignored);
    const QMetaObject *meta = className == "TAction"         ? &TAction::staticMetaObject
                              : className == "THelpContents" ? &THelpContents::staticMetaObject
                                                             : &TFakeControl::staticMetaObject;
    QCOMPARE(IsPropertyIgnored(meta, property), ignored);
  }

  // The start-up step's rules, in their order, after the two the machinery starts with.
  void startupRules() {
    QStringList rules;
    for (const TIgnoreRule &rule : GlobalIgnoreRules())
      rules << rule.ClassName + u'/' + rule.PropertyName;
    QCOMPARE(
        rules,
        (QStringList{u"QObject/objectName"_qs, u"TCollection/PropName"_qs, u"TAction/Category"_qs,
                     u"TAction/HelpKeyword"_qs, u"QWidget/HelpKeyword"_qs, u"QWidget/ImeName"_qs,
                     u"QDialog/HelpFile"_qs, u"QFont/"_qs, u"THelpContents/HelpKeyword"_qs}));
    QVERIFY(IsClassIgnored(u"QFont"_qs));
    QVERIFY(!IsClassIgnored(&TAction::staticMetaObject));
  }
};

QTEST_GUILESS_MAIN(TestTranslateComponent)
#include "tst_translatecomponent.moc"
