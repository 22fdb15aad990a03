// The locale's code page in the locales a user may have: UTF-8, the plain C locale, and a
// single-byte charset generated for the test.

#include "childcase.h"
#include "platform/codepage.h"

#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <langinfo.h>

namespace {

// The bytes fed to one codec a byte at a time, as pieces of one text.
QString DecodeByteByByte(QByteArrayView bytes) {
  // DecodePart returns how many bytes it took, and only those leave the front of carry. Bytes it
  // did not take are offered again together with the next one, so a character cut anywhere is
  // completed and no byte is given twice.
  TAnsiCodec codec;
  QString text;
  QByteArray carry;
  for (const char c : bytes) {
    carry += c;
    carry.remove(0, codec.DecodePart(carry, text, false));
  }
  codec.DecodePart(carry, text, true);
  return text;
}

// Runs in the child, after RunIfChild has set the locale from the environment. Input arrives in
// hex, and converted text and bytes leave in hex, because the parent decodes the output as UTF-8
// and trims it, which would alter raw bytes in another charset. An unknown case name gives exit
// code 2, so a misspelt name is not taken for an empty result.
int RunChild(const QString &caseName, const QString &) {
  const QByteArray input = QByteArray::fromHex(qgetenv(ChildCase::InputVariable));
  if (caseName == u"charset") {
    ChildCase::Report(QString::fromLatin1(AnsiCharsetName()) + u' ' +
                      (AnsiIsUtf8() ? QStringLiteral("utf8") : QStringLiteral("other")));
  } else if (caseName == u"decode") {
    ChildCase::Report(QString::fromLatin1(AnsiToUnicode(input).toUtf8().toHex()));
  } else if (caseName == u"encode") {
    // The input is UTF-8 whatever the child's locale; only UnicodeToAnsi depends on that locale,
    // and its bytes are reported as they are.
    ChildCase::Report(QString::fromLatin1(UnicodeToAnsi(QString::fromUtf8(input)).toHex()));
  } else if (caseName == u"decodeparts") {
    ChildCase::Report(QString::fromLatin1(DecodeByteByByte(input).toUtf8().toHex()));
  } else {
    return 2;
  }
  return 0;
}

} // namespace

// The UTF-8 and C locale tests call the codec in this process; the other charsets need a process
// started in their locale. For those, RunIn starts this executable again with one case, and
// RunChild answers on standard output. The locales are compiled into FLocales, which must exist
// before a child can use them.
class TestCodePage : public QObject {
  Q_OBJECT

public:
  // Qt Test calls initMain before it creates the application object. In a child RunIfChild does
  // not return, so no test slot runs there; in the parent the case variable is not set and the
  // tests go on.
  static void initMain() { ChildCase::RunIfChild(RunChild); }

private:
  // Holds the compiled locales and is also the children's LOCPATH and working folder. It is
  // deleted with the test object, so it outlasts every child.
  QTemporaryDir FLocales;
  QString FLatin9;
  QString FEucJp;

  QString RunIn(const QString &locale, const QString &caseName, const QByteArray &input) {
    QProcessEnvironment env = ChildCase::LocaleEnvironment(FLocales.path(), locale);
    env.insert(QString::fromLatin1(ChildCase::InputVariable), QString::fromLatin1(input.toHex()));
    const ChildCase::TResult result = ChildCase::Run(caseName, FLocales.path(), false, env);
    // Other codes than 0 are 2 for an unknown case and -1 for a crash or a child that did not
    // finish in time.
    if (result.ExitCode != 0) return QStringLiteral("child failed: ") + result.Errors;
    return result.Output;
  }

private Q_SLOTS:
  void initTestCase() {
    // A failure in initTestCase keeps Qt Test from running the test functions, so none of them
    // starts a child with an empty locale name.
    QVERIFY(FLocales.isValid());
    QString error;
    FLatin9 = ChildCase::MakeLocale(FLocales.path(), QStringLiteral("fr_FR"),
                                    QStringLiteral("ISO-8859-15"), &error);
    QVERIFY2(!FLatin9.isEmpty(), qPrintable(error));
    FEucJp = ChildCase::MakeLocale(FLocales.path(), QStringLiteral("ja_JP"),
                                   QStringLiteral("EUC-JP"), &error);
    QVERIFY2(!FEucJp.isEmpty(), qPrintable(error));
  }

  // Although it stands among the slots, this is not run as a test: Qt Test takes only slots that
  // return void and have no parameters.
  QString RunLatin9(const QString &caseName, const QByteArray &input) {
    return RunIn(FLatin9, caseName, input);
  }

  void utf8Locale_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("a=b") << QStringLiteral("a=b");
    QTest::newRow("two-byte") << QByteArray("caf\xC3\xA9") << QStringLiteral("café");
    QTest::newRow("astral") << QByteArray("\xF0\x9F\x98\x80") << QStringLiteral("😀");
    // The literal is split because a hex escape takes every hex digit that follows: "\xFFb" would
    // be read as one value too large for a char.
    QTest::newRow("invalid byte") << QByteArray("a\xFF"
                                                "b")
                                  << QStringLiteral("a\uFFFDb");
    QTest::newRow("cut sequence") << QByteArray("a\xC3") << QStringLiteral("a\uFFFD");
    // A marker inside the text is a character like any other.
    QTest::newRow("marker kept") << QByteArray("\xEF\xBB\xBFx") << QStringLiteral("\uFEFFx");
  }

  void utf8Locale() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // The rows are decoded in this process, so the tests themselves must be started in a locale
    // that counts as UTF-8.
    QVERIFY(AnsiIsUtf8());
    QCOMPARE(AnsiToUnicode(bytes), text);
    if (!text.contains(QChar::ReplacementCharacter)) QCOMPARE(UnicodeToAnsi(text), bytes);
  }

  void plainCLocaleCountsAsUtf8() {
    // The name is copied, since a later setlocale call may overwrite the string it returned.
    const QByteArray saved = std::setlocale(LC_CTYPE, nullptr);
    QVERIFY(std::setlocale(LC_CTYPE, "C"));
    const QByteArray codeset = nl_langinfo(CODESET);
    const bool utf8 = AnsiIsUtf8();
    const QByteArray encoded = UnicodeToAnsi(u"é");
    // The locale is restored before anything is compared, because a failed QCOMPARE returns at
    // once and would leave the C locale to the tests that follow.
    std::setlocale(LC_CTYPE, saved.constData());
    QCOMPARE(codeset, QByteArray("ANSI_X3.4-1968"));
    QVERIFY(utf8);
    QCOMPARE(encoded, QByteArray("\xC3\xA9"));
  }

  void latin9Charset() {
    QCOMPARE(RunLatin9(QStringLiteral("charset"), {}), QStringLiteral("ISO-8859-15 other"));
  }

  void latin9Decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // A4 and BD are € and œ here but ¤ and ½ in ISO-8859-1, so taking one charset for the other
    // fails this row.
    QTest::newRow("letters") << QByteArray("caf\xE9 \xA4 \xBD") << QStringLiteral("café € œ");
    // Every byte of a single-byte charset decodes, control characters included.
    QTest::newRow("c1 controls") << QByteArray("\x80\x9F") << QStringLiteral("\u0080\u009F");
    QTest::newRow("all ascii") << QByteArray("a=b;c") << QStringLiteral("a=b;c");
  }

  void latin9Decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(QString::fromUtf8(
                 QByteArray::fromHex(RunLatin9(QStringLiteral("decode"), bytes).toLatin1())),
             text);
  }

  void latin9Encode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("held by the charset")
        << QStringLiteral("café € œ") << QByteArray("caf\xE9 \xA4 \xBD");
    // Only ó is in the charset, as F3; Ł and ź fall back to their base letters. The literal is
    // split because d would otherwise be read as part of the hex escape.
    QTest::newRow("best fit") << QStringLiteral("Łódź")
                              << QByteArray("L\xF3"
                                            "dz");
    QTest::newRow("no substitute") << QStringLiteral("aΩb") << QByteArray("a?b");
    // A character beyond the 16-bit range is one character and one "?".
    QTest::newRow("astral") << QStringLiteral("a😀b") << QByteArray("a?b");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u'x' << QByteArray("?x");
  }

  void latin9Encode() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromHex(RunLatin9(QStringLiteral("encode"), text.toUtf8()).toLatin1()),
             bytes);
  }

  void multiByteCharset_data() {
    QTest::addColumn<QString>("caseName");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    // Three two-byte characters, C6FC, CBDC and B8EC, with a one-byte "=" between the second and
    // the third, so the codec has to change width in both directions.
    const QByteArray text("\xC6\xFC\xCB\xDC=\xB8\xEC");
    const QByteArray utf8 = QStringLiteral("日本=語").toUtf8();
    QTest::newRow("decode") << QStringLiteral("decode") << text << utf8;
    // Cut after every byte, each two-byte character waits for its second byte.
    QTest::newRow("decode in parts") << QStringLiteral("decodeparts") << text << utf8;
    QTest::newRow("cut at the end") << QStringLiteral("decodeparts") << QByteArray("a\xC6")
                                    << QStringLiteral("a\uFFFD").toUtf8();
    QTest::newRow("encode") << QStringLiteral("encode") << utf8 << text;
  }

  void multiByteCharset() {
    QFETCH(QString, caseName);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QCOMPARE(QByteArray::fromHex(RunIn(FEucJp, caseName, input).toLatin1()), output);
  }

  // Encoders whose behaviour only some charsets show: one that holds a character back
  // until it knows the next (so the end of the text must flush it), and one without a
  // replacement of its own for what it cannot hold.
  void encodeInOtherCharsets_data() {
    QTest::addColumn<QString>("input"); // locale source
    QTest::addColumn<QString>("charmap");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // This charset also has a single code for か followed by a combining mark, so the encoder waits
    // to see what comes next. Here the text ends, and without a flush A4 AB would be missing.
    QTest::newRow("kana after a Latin letter, stateful EUC-JISX0213")
        << QStringLiteral("ja_JP") << QStringLiteral("EUC-JISX0213") << QStringLiteral("aか")
        << QByteArray("a\xA4\xAB");
    QTest::newRow("astral, no replacement in the locale")
        << QStringLiteral("POSIX") << QStringLiteral("ISO-8859-1") << QStringLiteral("a😀b")
        << QByteArray("a?b");
  }

  void encodeInOtherCharsets() {
    QFETCH(QString, input);
    QFETCH(QString, charmap);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QString error;
    const QString locale = ChildCase::MakeLocale(FLocales.path(), input, charmap, &error);
    QVERIFY2(!locale.isEmpty(), qPrintable(error));
    QCOMPARE(QByteArray::fromHex(RunIn(locale, QStringLiteral("encode"), text.toUtf8()).toLatin1()),
             bytes);
  }

  // The text mixes characters of one, two, three and four bytes, and the closing z shows that the
  // codec is back in step after the longest.
  void utf8DecodeInParts() {
    // A character cut between two pieces waits for the rest.
    QCOMPARE(DecodeByteByByte("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"), QStringLiteral("aé€😀z"));
    TAnsiCodec codec;
    QString cut;
    // With the end announced, all three bytes count as taken although E2 82 is incomplete. The
    // check below accepts one mark or several for them.
    QCOMPARE(codec.DecodePart("a\xE2\x82", cut, true), qsizetype(3));
    // The last piece keeps nothing back: its cut-off end is marked, not lost.
    QVERIFY2(cut.startsWith(QStringLiteral("a\uFFFD")), qPrintable(cut));
  }
};

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
