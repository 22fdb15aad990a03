// The program's own catalogues as the build compiles them beside the executable: every
// text the window, the platform and Qt show has its entry, and the French menus keep
// their access keys apart.

#include "designtexts.h"
#include "i18n/mocatalog.h"
#include "platform/systemerrors.h"

#include <QSet>
#include <QtTest>

namespace {

std::optional<TMoCatalog> Built(const char *lang) {
  return TMoCatalog::FromFile(QStringLiteral(QUILLON_BINARY_DIR "/locale/%1/LC_MESSAGES/default.mo")
                                  .arg(QLatin1String(lang)));
}

QString Key(const QString &context, const QString &msgid) {
  return context.isEmpty() ? msgid : context + QChar(0x04) + msgid;
}

// The texts the platform shows (the window's come from its design); their French wording
// always differs.
const char *const PlatformMessages[] = {"Today",
                                        "Clear",
                                        "Open the calendar",
                                        "Increase by 10",
                                        "Increase by 1",
                                        "Decrease by 1",
                                        "Decrease by 10",
                                        "empty",
                                        "''%s'' is not a valid integer value",
                                        "'%s' is not a valid floating point value",
                                        "Invalid argument to date encode",
                                        "Cannot open file \"%s\". %s",
                                        "Cannot create file \"%s\". %s",
                                        "Stream write error",
                                        "Interface not supported",
                                        "Invalid Date",
                                        "Value out of bounds",
                                        "Invalid numeric value"};

// Qt's texts this window can show, with the class Qt asks under.
const char *const QtTexts[][2] = {{"QPlatformTheme", "OK"},
                                  {"QPlatformTheme", "Cancel"},
                                  {"QLineEdit", "&Undo"},
                                  {"QLineEdit", "&Redo"},
                                  {"QLineEdit", "Cu&t"},
                                  {"QLineEdit", "&Copy"},
                                  {"QLineEdit", "&Paste"},
                                  {"QLineEdit", "Delete"},
                                  {"QLineEdit", "Select All"},
                                  {"QWidgetTextControl", "&Undo"},
                                  {"QWidgetTextControl", "&Redo"},
                                  {"QWidgetTextControl", "Cu&t"},
                                  {"QWidgetTextControl", "&Copy"},
                                  {"QWidgetTextControl", "Copy &Link Location"},
                                  {"QWidgetTextControl", "&Paste"},
                                  {"QWidgetTextControl", "Delete"},
                                  {"QWidgetTextControl", "Select All"},
                                  {"QIODevice", "Permission denied"},
                                  {"QIODevice", "No such file or directory"},
                                  {"QIODevice", "file to open is a directory"},
                                  {"QSaveFile", "Filename refers to a directory"},
                                  {"QSaveFile", "Existing file %1 is not writable"}};

// The letter after a single "&", lower-cased; null when there is none.
QChar AccessKey(const QString &text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == u'&') {
      if (text[i + 1] != u'&') return text[i + 1].toLower();
      ++i;
    }
  }
  return QChar();
}

} // namespace

class TestCatalogues : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void entries_data() {
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("msgid");
    QTest::addColumn<bool>("ownText");
    for (const QString &text : DesignTexts::OfWindow())
      QTest::newRow(qPrintable(text)) << QString() << text << true;
    for (const char *text : PlatformMessages)
      QTest::newRow(text) << QString() << QString::fromUtf8(text) << true;
    // Every reason a file operation can give, as the boxes show it after the file's name.
    for (const int code : KnownSystemErrors())
      QTest::newRow(qPrintable(SystemErrorText(code)))
          << QString() << SystemErrorText(code) << true;
    QTest::newRow("not a regular file") << QString() << NotARegularFileText() << true;
    for (const auto &entry : QtTexts)
      QTest::newRow(
          qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(entry[0]), QLatin1String(entry[1]))))
          << QString::fromUtf8(entry[0]) << QString::fromUtf8(entry[1]) << false;
  }

  void entries() {
    QFETCH(QString, context);
    QFETCH(QString, msgid);
    QFETCH(bool, ownText);
    const auto fr = Built("fr");
    const auto en = Built("en");
    QVERIFY2(fr && en, "the build's catalogues target compiles locale/*.po");
    const auto french = fr->Translate(Key(context, msgid));
    QVERIFY(french && !french->isEmpty());
    if (ownText) QVERIFY2(*french != msgid, qPrintable(*french));
    QCOMPARE(msgid.count(u"%s"_qs), french->count(u"%s"_qs));
    QCOMPARE(msgid.count(u"%1"_qs), french->count(u"%1"_qs));
    QVERIFY(AccessKey(msgid).isNull() == AccessKey(*french).isNull());
    const auto english = en->Translate(Key(context, msgid));
    QVERIFY(english && !english->isEmpty());
  }

  // The design's texts as the catalogues take them: the caption, labels, buttons and their
  // tips, without the title's placeholder, which the request's title replaces.
  void designTexts() {
    const QStringList texts = DesignTexts::OfWindow();
    for (const char *text :
         {"Selector", "From:", "and", "&Ok", "Cancel modification and close the dialog box"})
      QVERIFY2(texts.contains(QString::fromUtf8(text)), text);
    QVERIFY(!texts.contains(u"Title"_qs));
    QVERIFY(!texts.contains(u"top"_qs)); // a layout property, not a text
  }

  void headers() {
    for (const char *lang : {"fr", "en"}) {
      const auto catalog = Built(lang);
      QVERIFY2(catalog, lang);
      QVERIFY2(catalog->DeclaresUtf8(), lang);
    }
  }

  // Within one menu or one button bar no two French entries share an access key.
  void frenchAccessKeys_data() {
    QTest::addColumn<QString>("context");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("buttons") << QString() << QStringList{u"&Ok"_qs, u"&Cancel"_qs};
    const QStringList menu{u"&Undo"_qs, u"&Redo"_qs, u"Cu&t"_qs, u"&Copy"_qs, u"&Paste"_qs};
    QTest::newRow("line edit menu") << u"QLineEdit"_qs << menu;
    QTest::newRow("memo menu") << u"QWidgetTextControl"_qs
                               << menu + QStringList{u"Copy &Link Location"_qs};
  }

  void frenchAccessKeys() {
    QFETCH(QString, context);
    QFETCH(QStringList, texts);
    const auto fr = Built("fr");
    QVERIFY(fr);
    QSet<QChar> keys;
    for (const QString &text : texts) {
      const auto french = fr->Translate(Key(context, text));
      QVERIFY2(french, qPrintable(text));
      const QChar key = AccessKey(*french);
      QVERIFY2(!key.isNull() && !keys.contains(key), qPrintable(*french));
      keys.insert(key);
    }
  }
};

QTEST_GUILESS_MAIN(TestCatalogues)
#include "tst_catalogues.moc"
