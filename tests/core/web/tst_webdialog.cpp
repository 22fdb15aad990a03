// The page's dialog without its server: the state it hands the page keeps every item's
// text, and its commits, steps and answers are those of the window's fields for the same
// entries.

#include "exchange/request.h"
#include "i18n/gnugettext.h"
#include "web/webdialog.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

class TestWebDialog : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
    InitGnuGettext();
    SetCatalogueDirectory(QStringLiteral(QUILLON_BINARY_DIR "/locale"));
  }
  void cleanupTestCase() { DoneGnuGettext(); }

  void init() {
    QVERIFY(FDir.isValid());
    QDir::setCurrent(FDir.path());
    QFile::remove(QStringLiteral("in.data"));
  }

  // Each item comes back from the page's JSON as it was, whatever it holds: the data
  // block's end, quotes and escapes, control characters, line separators, characters
  // beyond the Basic Multilingual Plane and a lone surrogate of a UTF-16 request.
  void itemsSurviveTheState_data() {
    QTest::addColumn<QString>("item");
    QTest::newRow("markup") << QStringLiteral("</script><script>alert(1)</script>");
    QTest::newRow("escapes") << QStringLiteral("a\\b\\u0041/\\");
    QTest::newRow("control characters") << QString::fromUtf16(u"tab\tbell\x07 del\x7f");
    QTest::newRow("separators") << QString::fromUtf16(u"a\u2028b\u2029c");
    QTest::newRow("emoji and CJK") << QString::fromUtf16(u"🌊 東京 é");
    QTest::newRow("lone surrogate") << QString::fromUtf16(u"x\xd800y");
    QTest::newRow("Latin-1 only") << QString::fromLatin1("caf\xe9 & <b>");
  }
  void itemsSurviveTheState() {
    QFETCH(QString, item);
    const QString list = QStringLiteral("list=first;") + item + QStringLiteral(";last");
    const TWebDialog dialog(TRequest(QStringList{QStringLiteral("type=multi.list"), list}));
    const QByteArray state = dialog.StateJson();
    QVERIFY(!state.contains("</"));
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(state, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray items = object.value(u"items").toArray();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items.at(1).toString(), item);
    QCOMPARE(items.at(2).toString(), QStringLiteral("last"));
  }

  // A double quote, which the list's text writes doubled inside a quoted item.
  void quoteSurvivesTheState() {
    const TWebDialog dialog(TRequest(
        QStringList{QStringLiteral("type=list"), QStringLiteral("list=say \"\"hi\"\";x")}));
    const QJsonArray items =
        QJsonDocument::fromJson(dialog.StateJson()).object().value(u"items").toArray();
    QCOMPARE(dialog.Setup().Items.String(0), QStringLiteral("say \"hi\""));
    QCOMPARE(items.at(0).toString(), dialog.Setup().Items.String(0));
  }

  // The range fields as the window sets them up: the lower one clamps, the upper one
  // refuses; a step starts from the pending entry and stops at a bound.
  void rangeFields() {
    TWebDialog dialog(
        TRequest(QStringList{QStringLiteral("type=range"), QStringLiteral("range.min=0"),
                             QStringLiteral("range.max=200"), QStringLiteral("lang=us")}));
    TWebFieldResult result = dialog.Commit(0, QStringLiteral("-5"));
    QVERIFY(result.Taken);
    QCOMPARE(result.Text, QStringLiteral("0"));
    result = dialog.Commit(1, QStringLiteral("300"));
    QVERIFY(!result.Taken);
    QCOMPARE(result.Message, QStringLiteral("Value out of bounds"));
    result = dialog.Commit(1, QStringLiteral("abc"));
    QCOMPARE(result.Message, QStringLiteral("Invalid numeric value"));
    result = dialog.Step(1, QStringLiteral("195"), true, 10);
    QVERIFY(result.Taken);
    QCOMPARE(result.Text, QStringLiteral("200"));
    result = dialog.Step(0, QStringLiteral("junk"), true, -1);
    QCOMPARE(result.Text, QStringLiteral("0"));
    // Ok commits a pending entry and stops at the first refusal, writing nothing.
    TWebAnswerResult answer =
        dialog.Confirm({std::nullopt, QStringLiteral("201")}, {}, std::nullopt);
    QVERIFY(!answer.Answered);
    QCOMPARE(answer.Field, 1);
    QVERIFY(!QFile::exists(QStringLiteral("in.data")));
    answer = dialog.Confirm({QStringLiteral("12"), QStringLiteral("7")}, {}, std::nullopt);
    QVERIFY(answer.Answered);
    QCOMPARE(ReadAnswer(), QByteArray("7\r\n12\r\n"));
    // Once answered, nothing more is written.
    QVERIFY(!dialog.Cancel().Answered);
    QCOMPARE(ReadAnswer(), QByteArray("7\r\n12\r\n"));
  }

  // A list's answer is its selected items in list order, whatever the page sent.
  void listAnswer_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QList<qsizetype>>("selected");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("multi, unordered with repeats")
        << QStringLiteral("multi.list") << QList<qsizetype>{2, 0, 2} << QByteArray("a\r\nc\r\n");
    QTest::newRow("multi, unknown items dropped")
        << QStringLiteral("multi.list") << QList<qsizetype>{-1, 1, 3} << QByteArray("b\r\n");
    QTest::newRow("multi, none") << QStringLiteral("multi.list") << QList<qsizetype>{}
                                 << QByteArray("");
    QTest::newRow("single answers one")
        << QStringLiteral("list") << QList<qsizetype>{2, 1} << QByteArray("b\r\n");
  }
  void listAnswer() {
    QFETCH(QString, type);
    QFETCH(QList<qsizetype>, selected);
    QFETCH(QByteArray, answer);
    TWebDialog dialog(
        TRequest(QStringList{QStringLiteral("type=") + type, QStringLiteral("list=a;b;c")}));
    QVERIFY(
        dialog.Confirm({}, std::vector<qsizetype>(selected.begin(), selected.end()), std::nullopt)
            .Answered);
    QCOMPARE(ReadAnswer(), answer);
  }

private:
  static QByteArray ReadAnswer() {
    QFile file(QStringLiteral("in.data"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
  }

  QTemporaryDir FDir;
};

QTEST_GUILESS_MAIN(TestWebDialog)
#include "tst_webdialog.moc"
