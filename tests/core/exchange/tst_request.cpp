// The request: decoding by the first bytes, cutting into lines, loading out.data and the
// look-up of a value by its key.

#include "../../common/referenceutf8.h"
#include "../platform/childcase.h"
#include "exchange/requestdecoder.h"
#include "platform/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

const QString FixtureDir = QStringLiteral(QUILLON_TEST_DATA "/exchange/");

// What each request fixture holds, whatever its encoding.
const QStringList FixtureLines = {QStringLiteral("type=list"),
                                  QStringLiteral("title=Café à 5 €"),
                                  QStringLiteral("list=a;b;c"),
                                  QStringLiteral("memo= x=y "),
                                  QString(),
                                  QStringLiteral("no equals here")};

bool WriteFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The lines of a child's load, or the error it met, in one text.
QString Describe(const TRequest &lines) {
  return lines.ToStringList().join(u'\n');
}

// Every line is held in 8 bits exactly when all its characters are at most U+00FF.
bool FormsFit(const TRequest &request) {
  for (qsizetype i = 0; i < request.Count(); ++i) {
    const QString text = request.Line(i).ToString();
    const bool fits =
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (request.Line(i).IsNarrow() != fits) return false;
  }
  return true;
}

// The lines of the bytes fed in pieces of the given size.
TRequest DecodeInPieces(QByteArrayView bytes, qsizetype size) {
  TRequestDecoder decoder;
  for (qsizetype i = 0; i < bytes.size(); i += size)
    decoder.Feed(bytes.sliced(i, std::min(size, bytes.size() - i)));
  return decoder.Finish();
}

// What the UTF-8 of a request after its marker reads as, by Qt's strict decoder: the text
// ends at the first zero byte and must be valid up to there.
QStringList StrictUtf8Lines(QByteArrayView bytes) {
  const qsizetype nul = bytes.indexOf('\0');
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
  const QString text = decoder.decode(nul >= 0 ? bytes.first(nul) : bytes);
  if (decoder.hasError()) return {};
  return SplitRequestLines(text).ToStringList();
}

// Whether the text after a UTF-8 marker gives the lines of a strict UTF-8 decoding, each in
// the form that fits it, read whole and in two pieces cut after `cut` bytes of the text.
bool DecodesLikeStrictUtf8(const QByteArray &text, qsizetype cut) {
  const QByteArray bytes = "\xEF\xBB\xBF" + text;
  const TRequest whole = DecodeRequestLines(bytes);
  if (whole.ToStringList() != StrictUtf8Lines(text) || !FormsFit(whole)) return false;
  TRequestDecoder decoder;
  decoder.Feed(QByteArrayView(bytes).first(3 + cut));
  decoder.Feed(QByteArrayView(bytes).sliced(3 + cut));
  return decoder.Finish() == whole;
}

// The same, cut at a random place.
bool DecodesLikeStrictUtf8(const QByteArray &text, QRandomGenerator &random) {
  return DecodesLikeStrictUtf8(text, qsizetype(random.bounded(int(text.size()) + 1)));
}

// The kinds of random text: valid, or invalid in exactly one part (so that no other invalid
// part can stand in for a check that lets its own through), or in any number of parts.
enum class TRandomKind { Valid, OneInvalid, Invalid };

TRandomKind RandomKind(QRandomGenerator &random) {
  const int draw = int(random.bounded(6));
  return draw < 3 ? TRandomKind::Valid : draw < 5 ? TRandomKind::OneInvalid : TRandomKind::Invalid;
}

// A random text of `count` parts of the kind given, where parts[0, valid) are UTF-8 and the
// rest are not; pick maps each drawn part to the one used.
QByteArray RandomText(QRandomGenerator &random, const QList<QByteArray> &parts, int count,
                      int valid, TRandomKind kind, const std::function<int(int)> &pick = {}) {
  QList<int> drawn;
  for (int k = 0; k < count; ++k)
    drawn << int(random.bounded(kind == TRandomKind::Invalid ? int(parts.size()) : valid));
  if (kind == TRandomKind::OneInvalid)
    drawn[random.bounded(count)] = valid + int(random.bounded(int(parts.size()) - valid));
  QByteArray text;
  for (const int part : drawn)
    text += parts[pick && part < valid ? pick(part) : part];
  return text;
}

int RunChild(const QString &caseName, const QString &dir) {
  if (caseName == u"digest") {
    // The lines of a large request in one line: their number and a digest of their text.
    ::alarm(20); // a load that hangs ends here
    QDir::setCurrent(dir);
    const TRequest lines = LoadRequest();
    QCryptographicHash digest(QCryptographicHash::Sha1);
    for (qsizetype i = 0; i < lines.Count(); ++i)
      digest.addData(lines.Line(i).ToString().toUtf8() + '\n');
    ChildCase::Report(
        u"%1 %2"_qs.arg(lines.Count()).arg(QString::fromLatin1(digest.result().toHex())));
    return 0;
  }
  if (caseName != u"load") return 2;
  QDir::setCurrent(dir);
  try {
    ChildCase::Report(QString::fromLatin1(Describe(LoadRequest()).toUtf8().toHex()));
  } catch (const EException &error) {
    ChildCase::Report(
        QString::fromLatin1((error.ClassName() + u": "_qs + error.Message()).toUtf8().toHex()));
  }
  return 0;
}

QString ChildLoad(const QString &dir, bool unprivileged, const QProcessEnvironment &env = {}) {
  const ChildCase::TResult result = ChildCase::Run(QStringLiteral("load"), dir, unprivileged, env);
  if (result.ExitCode != 0) return QStringLiteral("child failed: ") + result.Errors;
  return QString::fromUtf8(QByteArray::fromHex(result.Output.toLatin1()));
}

} // namespace

class TestRequest : public QObject {
  Q_OBJECT

public:
  static void initMain() { ChildCase::RunIfChild(RunChild); }

private Q_SLOTS:
  void decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("one line, no end") << QByteArray("a=b") << QStringList{u"a=b"_qs};
    QTest::newRow("line feeds") << QByteArray("a\nb\n") << QStringList{u"a"_qs, u"b"_qs};
    QTest::newRow("carriage returns") << QByteArray("a\rb\r") << QStringList{u"a"_qs, u"b"_qs};
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{u"a"_qs, u"b"_qs};
    QTest::newRow("LF CR is two ends")
        << QByteArray("a\n\rb") << QStringList{u"a"_qs, QString(), u"b"_qs};
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << QStringList{u"a"_qs, QString(), u"b"_qs};
    QTest::newRow("empty line before the end")
        << QByteArray("a\r\n\r\n") << QStringList{u"a"_qs, QString()};
    QTest::newRow("only a line end") << QByteArray("\r\n") << QStringList{QString()};
    QTest::newRow("blanks and tabs kept")
        << QByteArray(" a = b\t\r\n") << QStringList{u" a = b\t"_qs};
    QTest::newRow("NUL ends the text")
        << QByteArray("a=1\nb\0c\nd=2", 11) << QStringList{u"a=1"_qs, u"b"_qs};
    QTest::newRow("NUL right after a line end")
        << QByteArray("a\r\0\nb", 5) << QStringList{u"a"_qs};
    QTest::newRow("NUL first") << QByteArray("\0a=1", 4) << QStringList();
    QTest::newRow("no marker, invalid UTF-8 decodes")
        << QByteArray("a=\xFF") << QStringList{u"a=\uFFFD"_qs};
    QTest::newRow("no marker, UTF-8") << QByteArray("t=\xC3\xA9") << QStringList{u"t=é"_qs};
    // Without its marker UTF-16 is read byte-wise: a first line of one character.
    QTest::newRow("UTF-16 without marker") << QByteArray("t\0=\0x\0", 6) << QStringList{u"t"_qs};

    QTest::newRow("UTF-8 marker") << QByteArray("\xEF\xBB\xBFt=\xC3\xA9\r\nu=1")
                                  << QStringList{u"t=é"_qs, u"u=1"_qs};
    QTest::newRow("UTF-8 marker only") << QByteArray("\xEF\xBB\xBF") << QStringList();
    QTest::newRow("UTF-8 second marker is text")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFt=1") << QStringList{u"\uFEFFt=1"_qs};
    QTest::newRow("UTF-8 invalid byte") << QByteArray("\xEF\xBB\xBFt=1\r\nu=\xFF") << QStringList();
    QTest::newRow("UTF-8 overlong") << QByteArray("\xEF\xBB\xBFt=\xC0\xAF") << QStringList();
    QTest::newRow("UTF-8 surrogate") << QByteArray("\xEF\xBB\xBFt=\xED\xA0\x80") << QStringList();
    QTest::newRow("UTF-8 beyond U+10FFFF")
        << QByteArray("\xEF\xBB\xBF\xF4\x90\x80\x80") << QStringList();
    QTest::newRow("UTF-8 cut at the end") << QByteArray("\xEF\xBB\xBFt=\xC3") << QStringList();
    // Among valid text, where the 16-byte steps look at them as well as the plain loop.
    QTest::newRow("UTF-8 overlong three bytes among valid text")
        << "\xEF\xBB\xBFt=\xE6\x9D\xB1" + QByteArray(20, 'a') + "\xE0\x80\xAF" + QByteArray(20, 'b')
        << QStringList();
    QTest::newRow("UTF-8 lead F8")
        << QByteArray("\xEF\xBB\xBFt=1\r\nu=\xF8\x90\x80\x80") << QStringList();
    QTest::newRow("UTF-8 lead F9") << QByteArray("\xEF\xBB\xBFt=\xF9\x80\x80\x80") << QStringList();
    QTest::newRow("UTF-8 invalid after a NUL is not read")
        << QByteArray("\xEF\xBB\xBFt=1\0\xFF", 8) << QStringList{u"t=1"_qs};
    QTest::newRow("UTF-8 cut by a NUL")
        << QByteArray("\xEF\xBB\xBFt=\xE2\x82\0", 8) << QStringList();
    QTest::newRow("UTF-8 NUL ends valid text")
        << QByteArray("\xEF\xBB\xBFt=1\0u=2", 10) << QStringList{u"t=1"_qs};

    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFEt\0=\0\xE9\0\r\0\n\0u\0", 14)
                               << QStringList{u"t=é"_qs, u"u"_qs};
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF\0t\0=\0\xE9\0\r\0\n\0u", 14)
                               << QStringList{u"t=é"_qs, u"u"_qs};
    QTest::newRow("UTF-16 LE surrogate pair")
        << QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6) << QStringList{u"😀"_qs};
    QTest::newRow("UTF-16 LE NUL") << QByteArray("\xFF\xFEt\0\0\0u\0", 8) << QStringList{u"t"_qs};
    QTest::newRow("UTF-16 marker only") << QByteArray("\xFF\xFE") << QStringList();
    QTest::newRow("UTF-16 LE last unit cut off")
        << QByteArray("\xFF\xFEt\0=\0x", 7) << QStringList{u"t=\uFFFD"_qs};
    QTest::newRow("no marker, character cut by a NUL")
        << QByteArray("t=\xC3\0x", 5) << QStringList{u"t=\uFFFD"_qs};
    QTest::newRow("one byte") << QByteArray("x") << QStringList{u"x"_qs};

    // Long lines, held in 8 bits until a character beyond U+00FF comes; each is fed in
    // pieces of several sizes too, so that pieces end inside every two-byte character.
    const QByteArray marker("\xEF\xBB\xBF");
    const QByteArray accents = QString(3000, u'é').toUtf8();
    const QString accentsText(3000, u'é');
    QTest::newRow("long line of accents") << marker + "list=" + accents + "\r\nu=1"
                                          << QStringList{u"list="_qs + accentsText, u"u=1"_qs};
    QTest::newRow("character beyond U+00FF late in a long line")
        << marker + "t=1\r\nlist=" + accents + "\xE2\x82\xAC;x\r\nu=\xC3\xBC"
        << QStringList{u"t=1"_qs, u"list="_qs + accentsText + u"€;x"_qs, u"u=ü"_qs};
    QTest::newRow("character beyond U+FFFF late in a long line")
        << marker + "list=" + accents + "\xF0\x9F\x98\x80\n"
        << QStringList{u"list="_qs + accentsText + u"😀"_qs};
    QTest::newRow("wide line, then a line in 8 bits")
        << marker + "a=\xE2\x82\xAC\r" + accents << QStringList{u"a=€"_qs, accentsText};
    QTest::newRow("invalid UTF-8 late in a long line")
        << marker + accents + "\xC3\x28" + accents << QStringList();
    QTest::newRow("invalid UTF-8 after a wide character in a long line")
        << marker + accents + "\xE2\x82\xAC" + accents + "\xED\xBF\xBF" << QStringList();
    QTest::newRow("long line cut inside a character at the end")
        << marker + accents + "\xE2\x82" << QStringList();
    QTest::newRow("NUL late in a long line")
        << marker + accents + QByteArray("\0\xFF", 2) << QStringList{accentsText};
    QTest::newRow("NUL inside a character of a long line")
        << marker + accents + QByteArray("\xC3\0", 2) << QStringList();
    QTest::newRow("CR LF after a long line") << marker + accents + "\r\n\r\n" + accents
                                             << QStringList{accentsText, QString(), accentsText};
    const QString twoLines = accentsText + u"\r\n"_qs + accentsText + u"€"_qs;
    QByteArray utf16le("\xFF\xFE");
    for (const QChar c : twoLines)
      utf16le += char(c.unicode() & 0xFF) + QByteArray(1, char(c.unicode() >> 8));
    QTest::newRow("UTF-16 LE, a long line in 8 bits and a wide one")
        << utf16le << QStringList{accentsText, accentsText + u"€"_qs};
    QTest::newRow("no marker, long line") << accents + "\n€" << QStringList{accentsText, u"€"_qs};

    // The UTF-8 decoders find the line ends as they go, 16 bytes a step: a line end at each
    // place of two steps, after plain ASCII, after a two-byte character that moves the
    // steps by one, and in a wide line; tabs and the other control characters below CR
    // stay text.
    for (const char *head : {"", "\xC3\xA9", "\xE2\x82\xAC"}) {
      const QString headText = QString::fromUtf8(head);
      for (int at = 0; at < 33; ++at)
        for (const char *end : {"\n", "\r", "\r\n"}) {
          const QByteArray first = QByteArray(head) + QByteArray(at, 'a') + "\t\x0B\x0C\x01";
          const QString firstText = headText + QString(at, u'a') + u"\t\x0B\x0C\x01"_qs;
          QTest::newRow(qPrintable(QStringLiteral("line end %1 after %2 in %3")
                                       .arg(QString::fromLatin1(QByteArray(end).toHex()))
                                       .arg(at)
                                       .arg(QString::fromLatin1(QByteArray(head).toHex()))))
              << marker + first + end + QByteArray(20, 'b') + end + "c"
              << QStringList{firstText, QString(20, u'b'), u"c"_qs};
        }
    }
  }

  void decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    const TRequest whole = DecodeRequestLines(bytes);
    QCOMPARE(whole.ToStringList(), lines);
    QVERIFY(FormsFit(whole));
    // The same bytes arriving in pieces: a piece may end inside a marker, a character or a
    // CR LF, and a line may go on over many pieces.
    for (const qsizetype size : {1, 2, 3, 5, 16, 17, 1000}) {
      const TRequest pieces = DecodeInPieces(bytes, size);
      QVERIFY2(pieces == whole, qPrintable(QString::number(size)));
      QVERIFY(FormsFit(pieces));
    }
  }

  // Texts built from UTF-8 characters of every length, the edges of the valid ranges, and
  // byte sequences that are no UTF-8, read as Qt's strict decoder reads them.
  void decodeLikeStrictUtf8() {
    const QList<QByteArray> parts = {
        "a", "=", ";", "\r", "\n", "\r\n", QByteArray("\0", 1), "\x7F", "\xC2\x80", "\xC3\xBF",
        "\xC4\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xE2\x82\xAC", "\xED\x9F\xBF", "\xEE\x80\x80",
        "\xEF\xBB\xBF", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xEF\xB7\x90", "\xF0\x90\x80\x80",
        "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "ASCII run past a 16-byte step",
        // not UTF-8
        "\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xC2", "\xC3\x28", "\xE0\x80\x80", "\xE0\x9F\xBF",
        "\xED\xA0\x80", "\xED\xBF\xBF", "\xE2\x82", "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF",
        "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFE", "\xFF", "\xF0\x9F\x98", "\xE0\x80\xAF",
        "\xF8\x90\x80\x80", "\xF9\x80\x80\x80"};
    QRandomGenerator random(14);
    for (int round = 0; round < 3000; ++round) {
      const int count = 1 + int(random.bounded(12));
      QByteArray text = RandomText(random, parts, count, 24, RandomKind(random));
      if (random.bounded(4) == 0) text = QByteArray(40, 'x') + text; // past the 16-byte steps
      QVERIFY2(DecodesLikeStrictUtf8(text, random), text.toHex(' ').constData());
    }
  }

  // Long texts where ASCII and two-byte forms alternate densely, so that a form, a longer
  // one, a stray byte or a line end falls at every place of a 16-byte block, in 8 bits and
  // in UTF-16.
  void denseTwoByteTextsLikeStrictUtf8() {
    const QList<QByteArray> parts = {
        "a", "Zz", " ", "0123456789", "\xC3\xA9", "\xC2\xA0", "\xC3\xBF", "\xC2\x80", "\xCE\xB8",
        "\xD0\x96", "\xDF\xBF", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\t", "\r\n", "\n", "\x7F",
        // not UTF-8
        "\xC0\xAF", "\xC1\xBF", "\x80", "\xC3", "\xC3\xC3", "\xE2\x82"};
    QRandomGenerator random(17);
    for (int round = 0; round < 2000; ++round) {
      const int count = 8 + int(random.bounded(120));
      const TRandomKind kind = RandomKind(random);
      const bool wide = random.bounded(2) == 0; // a line beyond 8 bits, or the forms of Latin-1
      const QByteArray text = RandomText(random, parts, count, 17, kind, [wide](int part) {
        return !wide && part >= 8 && part <= 12 ? 4 + part % 4 : part;
      });
      QVERIFY2(DecodesLikeStrictUtf8(text, random), text.toHex(' ').constData());
    }
  }

  // The same with forms of three and four bytes among them (CJK, symbols, emoji) and the
  // edges of their ranges: the lowest and highest, the last before the surrogates and the
  // first after them, and the overlong, surrogate and too high forms that are no UTF-8, at
  // every place of a block.
  void denseLongFormTextsLikeStrictUtf8() {
    const QList<QByteArray> parts = {
        "a", ";", "Tokyo ", "\xC3\xA9", "\xCE\xB8", "\xDF\xBF", "\xE0\xA0\x80", "\xE2\x82\xAC",
        "\xE6\x9D\xB1\xE4\xBA\xAC", "\xE2\x9A\x93", "\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBF",
        "\xE5\x90\x8D\xE5\x8F\xA4\xE5\xB1\x8B", "\xF0\x9F\x8C\xA7", "\r\n", "\xF0\x90\x80\x80",
        "\xF4\x8F\xBF\xBF", "\xF3\xA0\x80\x81", "\xF0\x9F\x98\x80\xF0\x9F\x8C\xB2",
        // not UTF-8
        "\xE0\x9F\xBF", "\xE0\x80\x80", "\xED\xA0\x80", "\xED\xBF\xBF", "\xE2\x82", "\xE2",
        "\xE2\x28\xAC", "\xE2\x82\x28", "\xEF\xBF", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80", "\xF7\xBF\xBF\xBF", "\xF0\x9F\x98", "\xF0\x9F\x28\x80",
        "\xF8\x88\x80\x80\x80", "\xE0\x80\xAF", "\xF8\x90\x80\x80", "\xF9\x80\x80\x80"};
    QRandomGenerator random(19);
    for (int round = 0; round < 2000; ++round) {
      const int count = 8 + int(random.bounded(120));
      const QByteArray text = RandomText(random, parts, count, 20, RandomKind(random));
      QVERIFY2(DecodesLikeStrictUtf8(text, random), text.toHex(' ').constData());
    }
  }

  // Emoji among text of every form length, with a sequence planted at every place of a
  // 48-byte window after forms of every length and the text cut at every length from there
  // on: the lines of a strict decoding, and where a reference decoder says the text stops
  // being UTF-8 (a character cut off by the end or by a NUL too), read whole and in two
  // pieces cut inside the sequence.
  void fourByteTextsStopLikeAReference_data() {
    QTest::addColumn<QByteArray>("planted");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("CR LF after a four-byte form") << QByteArray("\xF0\x9F\x90\xBB\r\n");
    QTest::newRow("LF after a four-byte form") << QByteArray("\xF0\x9F\x90\xBB\n");
    QTest::newRow("NUL after a four-byte form") << QByteArray("\xF0\x9F\x90\xBB\0\xFF", 6);
    QTest::newRow("NUL inside a four-byte form") << QByteArray("\xF0\x9F\0\x80", 4);
    QTest::newRow("stray continuation") << QByteArray("\x80");
    QTest::newRow("overlong two-byte") << QByteArray("\xC0\xAF");
    QTest::newRow("overlong three-byte") << QByteArray("\xE0\x9F\xBF");
    QTest::newRow("surrogate's form") << QByteArray("\xED\xA0\x80");
    QTest::newRow("overlong four-byte") << QByteArray("\xF0\x8F\xBF\xBF");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
    QTest::newRow("lead F5") << QByteArray("\xF5\x80\x80\x80");
    QTest::newRow("lead FF") << QByteArray("\xFF");
    QTest::newRow("four-byte without its last continuation") << QByteArray("\xF0\x9F\x98(");
    QTest::newRow("four-byte cut short by a line end") << QByteArray("\xF0\x9F\x98\r\n");
    QTest::newRow("continuation after a four-byte form") << QByteArray("\xF1\x80\x80\x80\x80");
  }
  void fourByteTextsStopLikeAReference() {
    QFETCH(QByteArray, planted);
    for (qsizetype at = 0; at < 48; ++at)
      for (const int first : {0, 5, 10, 15}) {
        const QByteArray text = "list=\xF0\x9F\x90\xBB" + ReferenceUtf8::MixedText(at, first) +
                                planted + ReferenceUtf8::MixedText(48, first + 1);
        const qsizetype from = text.size() - planted.size() - 48;
        for (qsizetype n = from; n <= std::min(text.size(), from + planted.size() + 20); ++n) {
          const QByteArray body = text.first(n);
          const qsizetype nul = body.indexOf('\0');
          const QByteArray read = nul >= 0 ? body.first(nul) : body;
          const qsizetype invalid = ReferenceUtf8::InvalidAt(
              reinterpret_cast<const uchar *>(read.constData()), read.size());
          const qint64 offset = invalid < read.size() ? 3 + invalid : -1;
          const QByteArray bytes = "\xEF\xBB\xBF" + body;
          for (const qsizetype cut : {bytes.size(), std::min(bytes.size(), 3 + from + 1)}) {
            TRequestDecoder decoder;
            decoder.Feed(QByteArrayView(bytes).first(cut));
            decoder.Feed(QByteArrayView(bytes).sliced(cut));
            const TRequest lines = decoder.Finish();
            const QByteArray where = body.toHex(' ') + " in pieces of " + QByteArray::number(cut);
            QVERIFY2(decoder.InvalidUtf8At() == offset, where.constData());
            if (offset >= 0)
              QVERIFY2(lines.Count() == 0, where.constData());
            else
              QVERIFY2(lines.ToStringList() == StrictUtf8Lines(body), where.constData());
          }
        }
      }
  }

  // A line of 1 MB wide from its start is decoded in parts on all cores, cut near an even
  // share of the bytes for each core. At and about each place where some number of cores
  // would cut it: characters of three and four bytes and line ends, all in one text, and
  // a character of three or four bytes cut short, a form beyond U+10FFFF or a run of
  // continuation bytes, each alone.
  void longWideLineInPartsLikeStrictUtf8() {
    const QList<QByteArray> parts = {"\xCE\x9A\xCE\xB1",
                                     ", ",
                                     "\xE5\x90\x8D\xE5\x8F\xA4;",
                                     "\xE2\x9A\x93 ",
                                     "\xF0\x9F\x8C\xA7",
                                     "Brest",
                                     "\xC3\xA9"};
    constexpr qsizetype length = qsizetype(1) << 20;
    QList<qsizetype> cuts;
    for (int cores = 2; cores <= 8; ++cores)
      for (int k = 1; k < cores; ++k)
        if (!cuts.contains(length / cores * k)) cuts << length / cores * k;
    std::sort(cuts.begin(), cuts.end());
    QRandomGenerator random(29);
    // The form at each of the places, random parts between them, letters up to each.
    const auto text = [&](const QByteArray &form, const QList<qsizetype> &places) {
      QByteArray text = "\xCE\xA3";
      const auto fill = [&](qsizetype end) {
        while (text.size() < end - 8)
          text += parts[random.bounded(int(parts.size()))];
        text += QByteArray(end - text.size(), 'a');
      };
      for (const qsizetype at : places) {
        fill(at);
        text += form;
      }
      fill(length);
      return text;
    };
    for (qsizetype shift = -3; shift <= 1; ++shift) {
      QList<qsizetype> places;
      for (const qsizetype cut : cuts)
        places << cut + shift;
      for (const QByteArray &form :
           {QByteArray("\xF0\x9F\x8C\xA7"), QByteArray("\xE6\x9D\xB1"), QByteArray("\r\n")}) {
        const QByteArray valid = text(form, places);
        QVERIFY(!StrictUtf8Lines(valid).isEmpty());
        QVERIFY2(DecodesLikeStrictUtf8(valid, random), form.toHex().constData());
      }
      for (const qsizetype at : places) {
        for (const QByteArray &form :
             {QByteArray("\xE2\x82"
                         "a"),
              QByteArray("\xF0\x9F\x98"
                         "a"),
              QByteArray("\xF4\x90\x80\x80"), QByteArray("\x80\x80\x80\x80")}) {
          const QByteArray invalid = text(form, {at});
          QVERIFY2(DecodeRequestLines("\xEF\xBB\xBF" + invalid).Count() == 0,
                   qPrintable(u"%1 at %2"_qs.arg(QString::fromLatin1(form.toHex())).arg(at)));
        }
      }
    }
  }

  // A piece is read up to its end and not beyond: the decoding in parts on the cores cuts
  // its parts by the piece's own bytes, even where the byte after the piece (a reader's
  // stale buffer, the rest of a larger one) is a continuation byte.
  void wideLineInPartsReadsNothingPastItsPiece() {
    QByteArray text = "list=";
    while (text.size() < (qsizetype(1) << 20))
      text += "\xF0\x9F\x90\xBB;\xE6\x9D\xB1 ";
    for (const QByteArray &end : {QByteArray("\xF0\x9F\x90\xBB"), QByteArray("\xE6\x9D\xB1"),
                                  QByteArray("\xC3\xA9"), QByteArray("\r\n")}) {
      const QByteArray bytes = "\xEF\xBB\xBF" + text + end;
      const QByteArray buffer = bytes + "\x80\x80\x80";
      TRequestDecoder decoder;
      decoder.Expect(bytes.size());
      decoder.Feed(QByteArrayView(buffer).first(3)); // the marker alone, which is held
      decoder.Feed(QByteArrayView(buffer).sliced(3, bytes.size() - 3));
      const TRequest lines = decoder.Finish();
      QVERIFY2(decoder.InvalidUtf8At() == -1, end.toHex().constData());
      QVERIFY2(lines.ToStringList() == StrictUtf8Lines(text + end), end.toHex().constData());
    }
  }

  void split_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("mixed ends") << u"a\rb\nc\r\nd\n\re"_qs
                                << QStringList{u"a"_qs, u"b"_qs,   u"c"_qs,
                                               u"d"_qs, QString(), u"e"_qs};
    QTest::newRow("NUL") << QStringLiteral("a\nb") + QChar(0) + u"c"_qs
                         << QStringList{u"a"_qs, u"b"_qs};
    QTest::newRow("trailing empty lines")
        << u"a\n\n\n"_qs << QStringList{u"a"_qs, QString(), QString()};
    // Lines longer than the eight characters looked at together, each line end on either
    // side of an eight's border.
    QTest::newRow("long lines, mixed ends")
        << u"type=list\r\ntitle=Stations\rlist=a;b;c;d;e\n\nlang=us\r\n\r\nx"_qs
        << QStringList{u"type=list"_qs, u"title=Stations"_qs, u"list=a;b;c;d;e"_qs,
                       QString(),       u"lang=us"_qs,        QString(),
                       u"x"_qs};
    QTest::newRow("long line, NUL after eight")
        << u"list=abcdefghijk"_qs + QChar(0) + u"\nignored"_qs
        << QStringList{u"list=abcdefghijk"_qs};
  }

  void split() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(SplitRequestLines(text).ToStringList(), lines);
  }

  void fixtures_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("UTF-8 with marker") << u"request-utf8-marker.data"_qs;
    QTest::newRow("UTF-16 LE") << u"request-utf16le.data"_qs;
    QTest::newRow("UTF-16 BE") << u"request-utf16be.data"_qs;
    QTest::newRow("no marker in a UTF-8 locale") << u"request-utf8.data"_qs;
  }

  void fixtures() {
    QFETCH(QString, file);
    const TRequest loaded = LoadRequest(FixtureDir + file);
    QCOMPARE(loaded.ToStringList(), FixtureLines);
    QVERIFY(FormsFit(loaded));
  }

  void fixtureInLatin9Locale() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    const QString locale =
        ChildCase::MakeLocale(dir.path(), u"fr_FR"_qs, u"ISO-8859-15"_qs, &error);
    QVERIFY2(!locale.isEmpty(), qPrintable(error));
    QVERIFY(QFile::copy(FixtureDir + u"request-latin9.data"_qs, dir.filePath(u"out.data"_qs)));
    QCOMPARE(ChildLoad(dir.path(), false, ChildCase::LocaleEnvironment(dir.path(), locale)),
             Describe(FixtureLines));
  }

  // A request of 12 MB marked UTF-8, a list of a million items, loaded where the system
  // refuses threads from the first call on or from a later one (a shim in LD_PRELOAD): the
  // same lines as with every thread there. Its list's pieces go to a helper that copies them,
  // which once waited for good on the reading thread when it got no thread of its own.
  void largeRequestWithoutThreads() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's runtime must be the first library loaded: no shim in LD_PRELOAD");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray bytes = "\xEF\xBB\xBFtype=list\r\nlist=";
    for (int i = 0; i < 1000000; ++i)
      bytes += (i > 0 ? ";item" : "item") + QByteArray::number(i).rightJustified(7, '0');
    bytes += "\r\n";
    QVERIFY(WriteFile(dir.filePath(u"out.data"_qs), bytes));
    QString expected;
    for (const int from : {0, 1, 2, 3, 4, 6}) {
      QProcessEnvironment env;
      env.insert(u"LD_PRELOAD"_qs, QStringLiteral(QUILLON_REFUSE_THREADS));
      env.insert(u"QUILLON_REFUSE_THREADS_FROM"_qs, QString::number(from));
      const ChildCase::TResult result = ChildCase::Run(u"digest"_qs, dir.path(), false, env);
      QVERIFY2(result.ExitCode == 0,
               qPrintable(u"threads refused from call %1: exit %2 %3"_qs.arg(from)
                              .arg(result.ExitCode)
                              .arg(result.Errors)));
      if (from == 0) {
        expected = result.Output;
        QVERIFY2(expected.startsWith(u"2 "_qs), qPrintable(expected));
      } else {
        QCOMPARE(result.Output, expected);
      }
    }
  }

  void largeFileAcrossReads() {
    // Several megabytes, with a CR LF, a two-byte character and a long line each placed
    // across the boundaries a reader is likely to use.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray bytes("\xEF\xBB\xBF");
    QStringList lines;
    for (const qsizetype boundary : {qsizetype(1) << 20, qsizetype(4) << 20, qsizetype(8) << 20}) {
      const qsizetype fill = boundary - bytes.size() - 4;
      lines.append(QString(fill, u'x') + u"é"_qs);
      bytes += QByteArray(fill, 'x') + "\xC3\xA9\r\n";
    }
    // A line in 8 bits over several reads that turns wide at its end, after several
    // megabytes.
    lines.append(QString(3 << 20, u'é') + u"€"_qs);
    bytes += QString(lines.back()).toUtf8() + "\n";
    lines.append(u"list="_qs + QString(5 << 20, u'a'));
    bytes += "list=" + QByteArray(5 << 20, 'a');
    const QString path = dir.filePath(u"out.data"_qs);
    QVERIFY(WriteFile(path, bytes));
    const TRequest loaded = LoadRequest(path);
    QCOMPARE(loaded.Count(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
      QVERIFY2(loaded.Line(i).ToString() == lines[i], qPrintable(QString::number(i)));
    QVERIFY(FormsFit(loaded));
  }

  // Lines of many megabytes, whose pieces go into their lines beside the decoding of the
  // next piece: accented text in 8 bits, line ends of both kinds, a line that turns wide
  // after megabytes, and a short line between long ones.
  void longLinesLikeStrictUtf8() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QList<QByteArray> parts = {"Salinit\xC3\xA9", " au fond, ", "\xC3\xA0 ",
                                     "\xC3\xBF",        "\xC2\xA0",   "Tr\xC3\xA9renmaran;",
                                     "0123456789",      "x"};
    // A line of other scripts from its start: Greek, CJK, symbols and emoji among Latin.
    const QList<QByteArray> wideParts = {"\xCE\x9A\xCE\xB1\xCE\xB2\xCE\xAC\xCE\xBB\xCE\xB1, ",
                                         "\xE5\x90\x8D\xE5\x8F\xA4\xE5\xB1\x8B;",
                                         "\xE2\x9A\x93 ",
                                         "\xF0\x9F\x8C\xA7;",
                                         "Founecville;",
                                         "\xC3\xA9",
                                         "7"};
    QRandomGenerator random(23);
    QByteArray text;
    const auto longLine = [&](qsizetype bytes, const QList<QByteArray> &from) {
      const qsizetype end = text.size() + bytes;
      while (text.size() < end)
        text += from[random.bounded(int(from.size()))];
    };
    longLine(12 << 20, parts);
    text += "\r\n";
    longLine(9 << 20, parts);
    text += "\n";
    text += "title=short\n";
    longLine(6 << 20, parts);
    text += "\xE2\x82\xAC"; // the line turns wide here
    longLine(3 << 20, parts);
    text += "\r\n";
    longLine(10 << 20, wideParts);
    text += "\n";
    longLine(10 << 20, parts);
    const QString path = dir.filePath(u"out.data"_qs);
    QVERIFY(WriteFile(path, "\xEF\xBB\xBF" + text));
    const TRequest loaded = LoadRequest(path);
    const QStringList expected = StrictUtf8Lines(text);
    QCOMPARE(loaded.Count(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
      QVERIFY2(loaded.Line(i).ToString() == expected[i], qPrintable(QString::number(i)));
    QVERIFY(FormsFit(loaded));
  }

  // A text marked UTF-8 that is not tells where: the offset in the file of the first byte
  // of the first character that is not UTF-8, however the bytes arrive and whichever
  // decoder (8 bits, UTF-16, UTF-16 on all cores) meets it.
  void invalidUtf8Offset_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("offset"); // -1: valid
    const QByteArray marker("\xEF\xBB\xBF");
    QTest::newRow("valid") << marker + "t=\xC3\xA9\r\nu=\xE6\x9D\xB1" << qint64(-1);
    QTest::newRow("invalid after a NUL is not read")
        << marker + QByteArray("t\0\xFF", 3) << qint64(-1);
    QTest::newRow("no marker") << QByteArray("t=\xFF") << qint64(-1);
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFEt\0\xD8", 5) << qint64(-1);
    QTest::newRow("continuation first") << marker + "\x80" << qint64(3);
    QTest::newRow("bad continuation on line 2") << marker + "t=1\r\nu=ab\xC3\x28" << qint64(12);
    QTest::newRow("overlong three bytes in a wide line")
        << marker + "t=\xE6\x9D\xB1" + QByteArray(20, 'a') + "\xE0\x80\xAF" + QByteArray(20, 'b')
        << qint64(3 + 5 + 20);
    QTest::newRow("lead F8") << marker + "x=\xF8\x90\x80\x80" << qint64(5);
    QTest::newRow("cut at the end") << marker + "t=\xC3\xA9\xE2\x82" << qint64(7);
    QTest::newRow("cut by a NUL") << marker + QByteArray("t=\xE2\x82\0", 6) << qint64(5);
    const QByteArray accents = QString(300000, u'é').toUtf8();
    QTest::newRow("late in a long 8-bit line")
        << marker + accents + "\xC3\x28" << qint64(3 + 600000);
    // Two megabytes wide from the start: decoded in parts on the cores where there are some.
    const QByteArray wide = QString(700000, u'東').toUtf8();
    QTest::newRow("late in a long wide line")
        << marker + wide + "\xED\xA0\x80" + wide << qint64(3 + 2100000);
    QTest::newRow("cut short early in a long wide line") << marker + "\xE6\x9D" + wide << qint64(3);
  }
  void invalidUtf8Offset() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, offset);
    for (const qsizetype size :
         {qsizetype(1), qsizetype(2), qsizetype(7), qsizetype(1000), bytes.size()}) {
      if (size == 1 && bytes.size() > 10000) continue;
      TRequestDecoder decoder;
      decoder.Expect(bytes.size());
      for (qsizetype i = 0; i < bytes.size() && !decoder.Ended(); i += size)
        decoder.Feed(QByteArrayView(bytes).sliced(i, std::min(size, bytes.size() - i)));
      const TRequest lines = decoder.Finish();
      QVERIFY2(decoder.InvalidUtf8At() == offset,
               qPrintable(u"pieces of %1: %2"_qs.arg(size).arg(decoder.InvalidUtf8At())));
      if (offset >= 0) QCOMPARE(lines.Count(), 0);
    }
  }

  // The program says so on standard error, in one line: a caller can find out why its
  // request has no lines.
  void invalidUtf8IsSaid() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"out.data"_qs);
    QVERIFY(WriteFile(path, "\xEF\xBB\xBFtype=memo\r\nmemo=caf\xE9\r\n"));
    const ChildCase::TResult result = ChildCase::Run(QStringLiteral("load"), dir.path(), false);
    QCOMPARE(result.ExitCode, 0);
    QCOMPARE(result.Output, QString()); // no lines
    // (Other lines may come from a sanitizer's runtime.)
    const QStringList said = result.Errors.split(u'\n', Qt::SkipEmptyParts).filter(u"UTF-8"_qs);
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains(path) && said.first().contains(u"not valid UTF-8"_qs) &&
                 said.first().contains(u"byte offset 22;"_qs),
             qPrintable(said.first()));
    // A valid request says nothing.
    QVERIFY(WriteFile(path, "\xEF\xBB\xBFtype=memo\r\nmemo=caf\xC3\xA9\r\n"));
    QVERIFY(
        !ChildCase::Run(QStringLiteral("load"), dir.path(), false).Errors.contains(u"UTF-8"_qs));
  }

  void noRequest_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("no file") << u"none"_qs;
    QTest::newRow("a folder") << u"folder"_qs;
    QTest::newRow("a dangling link") << u"dangling"_qs;
  }

  void noRequest() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"out.data"_qs);
    if (kind == u"folder") QVERIFY(QDir().mkdir(path));
    if (kind == u"dangling") QVERIFY(QFile::link(dir.filePath(u"missing"_qs), path));
    QCOMPARE(LoadRequest(path).Count(), 0);
  }

  void linkToFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::link(FixtureDir + u"request-utf16le.data"_qs, dir.filePath(u"out.data"_qs)));
    QCOMPARE(LoadRequest(dir.filePath(u"out.data"_qs)).ToStringList(), FixtureLines);
  }

  void defaultNameIsInWorkingDirectory() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(WriteFile(dir.filePath(u"out.data"_qs), "title=here\r\n"));
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const QStringList lines = LoadRequest().ToStringList();
    QDir::setCurrent(saved);
    QCOMPARE(lines, QStringList{u"title=here"_qs});
  }

  void unreadableFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(ChildCase::SetMode(dir.path(), 0755));
    const QString path = dir.filePath(u"out.data"_qs);
    QVERIFY(WriteFile(path, "title=secret\r\n"));
    QVERIFY(ChildCase::SetMode(path, 0));
    QCOMPARE(ChildLoad(dir.path(), true),
             QStringLiteral("EFOpenError: Cannot open file \"%1\". Permission denied").arg(path));
  }

  // Only a regular file is a request: a device or a pipe that exists fails like a file
  // that cannot be read, at once (it could be read for ever, or block in its open).
  void notRegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("pipe without a writer") << u"fifo"_qs;
    // Refused before it is opened: opening one fails with a reason of its own.
    QTest::newRow("Unix socket") << u"socket"_qs;
    QTest::newRow("link to /dev/zero") << u"/dev/zero"_qs;
    QTest::newRow("link to /dev/null") << u"/dev/null"_qs;
  }
  void notRegularFile() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"out.data"_qs);
    int socket = -1;
    if (kind == u"fifo") {
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else if (kind == u"socket") {
      socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address = {};
      address.sun_family = AF_UNIX;
      const QByteArray native = QFile::encodeName(path);
      QVERIFY(socket >= 0 && size_t(native.size()) < sizeof address.sun_path);
      std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
      QCOMPARE(::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
      QCOMPARE(::listen(socket, 1), 0);
    } else {
      QVERIFY(QFile::link(kind, path));
    }
    QString result;
    try {
      LoadRequest(path);
      result = u"loaded"_qs;
    } catch (const EException &error) {
      result = error.ClassName() + u": "_qs + error.Message();
    }
    if (socket >= 0) ::close(socket);
    QCOMPARE(result,
             QStringLiteral("EFOpenError: Cannot open file \"%1\". Not a regular file").arg(path));
  }

  // In a working folder that may not be searched, whether a request is there cannot be
  // known: that is the open error, not an absent request.
  void folderThatMayNotBeSearched() {
    if (!ChildCase::IsRoot()) QSKIP("needs root: the child is started inside the folder");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(ChildCase::SetMode(dir.path(), 0755));
    const QString work = dir.filePath(u"work"_qs);
    QVERIFY(QDir().mkdir(work));
    QVERIFY(WriteFile(work + u"/out.data"_qs, "type=memo\r\n"));
    QVERIFY(ChildCase::GiveToChild(work));
    QVERIFY(ChildCase::SetMode(work, 0600));
    const QString result = ChildLoad(work, true);
    ChildCase::SetMode(work, 0755);
    QCOMPARE(result,
             QStringLiteral("EFOpenError: Cannot open file \"%1/out.data\". Permission denied")
                 .arg(work));
  }

  void lookup_data() {
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("line"); // -1: not found
    QTest::addColumn<QString>("value");
    QTest::newRow("first line wins, case ignored")
        << QStringList{u"TITLE=Hello"_qs, u"title=World"_qs} << u"title"_qs << 0 << u"Hello"_qs;
    QTest::newRow("key in other case")
        << QStringList{u"title=Hello"_qs} << u"Title"_qs << 0 << u"Hello"_qs;
    QTest::newRow("non-ASCII case") << QStringList{u"ÉTÉ=1"_qs} << u"été"_qs << 0 << u"1"_qs;
    QTest::newRow("blank before the sign")
        << QStringList{u"title =Hello"_qs} << u"title"_qs << -1 << QString();
    QTest::newRow("blank after the sign")
        << QStringList{u"title= Hello"_qs} << u"title"_qs << 0 << u" Hello"_qs;
    QTest::newRow("value keeps later signs")
        << QStringList{u"memo=a=b"_qs} << u"memo"_qs << 0 << u"a=b"_qs;
    QTest::newRow("empty value") << QStringList{u"title="_qs, u"title=x"_qs} << u"title"_qs << 0
                                 << QString();
    QTest::newRow("lines without sign skipped")
        << QStringList{u"title"_qs, QString(), u"title=x"_qs} << u"title"_qs << 2 << u"x"_qs;
    QTest::newRow("prefix is no match")
        << QStringList{u"title.width=5"_qs} << u"title"_qs << -1 << QString();
    QTest::newRow("absent") << QStringList{u"a=1"_qs} << u"b"_qs << -1 << QString();
    QTest::newRow("empty request") << QStringList() << u"title"_qs << -1 << QString();
    QTest::newRow("wide line") << QStringList{u"a=1"_qs, u"TITLE=5 €"_qs} << u"title"_qs << 1
                               << u"5 €"_qs;
    QTest::newRow("wide name") << QStringList{u"ĀB=x"_qs} << u"āb"_qs << 0 << u"x"_qs;
  }

  void lookup() {
    QFETCH(QStringList, request);
    QFETCH(QString, key);
    QFETCH(int, line);
    QFETCH(QString, value);
    const TRequest held(request);
    QVERIFY(FormsFit(held));
    QCOMPARE(LookupValue(held, key), value);
    const TValuePlace place = LookupValuePlace(held, key);
    QCOMPARE(place.Line, qsizetype(line));
    if (line >= 0) QCOMPARE(request[line].sliced(place.Offset), value);
  }
};

QTEST_GUILESS_MAIN(TestRequest)
#include "tst_request.moc"
