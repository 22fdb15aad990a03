// The text kernels: each vector form and its scalar twin give the same, expected result on
// the same texts, at every length around the vector widths, with the character they look
// for first, last, in the middle or missing.

#include "platform/textkernels.h"

#include "../../common/referenceutf8.h"
#include "platform/helperthreads.h"
#include "platform/plainpaths.h"

#include <QTest>

#include <set>
#include <vector>

Q_DECLARE_METATYPE(std::vector<char16_t>)

namespace {

// Ordinary characters of a text: ASCII letters and Latin-1 characters from U+0080 on, which
// a signed comparison of bytes would take for small ones; a ";" every seventh character.
char16_t Ordinary(qsizetype i) {
  if (i % 7 == 3) return u';';
  static constexpr char16_t chars[] = {u'a',      u'Z',      u'0', u'\u00E9',
                                       u'\u0080', u'\u00FF', u' ', u'~'};
  return chars[i % 8];
}

// The places of the ";" in a text.
template <typename TChar> std::vector<qsizetype> DelimitersOf(const TChar *text, qsizetype n) {
  std::vector<qsizetype> places;
  for (qsizetype i = 0; i < n; ++i)
    if (text[i] == TChar(u';')) places.push_back(i);
  return places;
}

// The same text in 8 bits, for the kernels that read both forms (a character beyond U+00FF
// has no such form and never is in these).
std::vector<uchar> Bytes(const std::vector<char16_t> &text) {
  return std::vector<uchar>(text.begin(), text.end());
}

// Where the first character from p[i] on lies that a block of the UTF-16 block decoder must
// refuse: one that is no UTF-8 or is cut off, or a control up to CR; n when there is none.
qsizetype FirstRefused(const uchar *p, qsizetype i, qsizetype n) {
  char16_t units[2];
  int count = 0;
  while (i < n) {
    const int length = ReferenceUtf8::Character(p, i, n, units, count);
    if (length == 0 || p[i] <= '\r') return i;
    i += length;
  }
  return n;
}

// What a decoding of a text gave: its units, and where the text stops being UTF-8 (its end
// when it does not).
struct TBlocksRun {
  std::vector<char16_t> Units;
  qsizetype Stop = 0;
  QString Fault; // the first check that failed, empty when all held
};

// Whether the block decoders run here: the processor has what they need, and the vector
// kernels are used.
bool BlocksDecode() {
#if defined(__GNUC__) && defined(__x86_64__)
  return UseVectorKernels() && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

// Decodes p[0, n) as a caller does: the block decoder as far as it goes, then one character
// by the reference, and so on, handing each call the state the last one gave back. Checks
// each call: it ends on a character's first byte, writes the reference's units for what it
// decodes, passes no character it must refuse, and stops only at a block that holds one or
// near the end (without the vector kernels: decodes nothing).
TBlocksRun RunUtf16Blocks(const uchar *p, qsizetype n) {
  TBlocksRun run;
  std::vector<char16_t> out(size_t(n) + 16);
  qsizetype i = 0;
  qsizetype o = 0;
  int state = 0;
  char16_t units[2];
  int count = 0;
  const auto fail = [&](const QString &what) {
    run.Fault = u"%1 (call from byte %2)"_qs.arg(what).arg(i);
    run.Stop = i;
  };
  while (i < n) {
    const TBlocksEnd end = DecodeUtf16Blocks(p, i, n, out.data(), o, state);
    const qsizetype refused = FirstRefused(p, i, n);
    if (end.In < i || end.In > refused) {
      fail(u"decoded up to byte %1, past byte %2 that it must refuse"_qs.arg(end.In).arg(refused));
      return run;
    }
    // The same units as the reference, for each character in turn.
    qsizetype k = o;
    for (qsizetype at = i; at < end.In;) {
      at += ReferenceUtf8::Character(p, at, n, units, count);
      if (at > end.In) {
        fail(u"stopped inside a character, at byte %1"_qs.arg(end.In));
        return run;
      }
      for (int u = 0; u < count; ++u, ++k)
        if (k >= end.Out || out[size_t(k)] != units[u]) {
          fail(u"unit %1 differs"_qs.arg(k));
          return run;
        }
    }
    if (k != end.Out) {
      fail(u"wrote %1 units for %2"_qs.arg(end.Out - o).arg(k - o));
      return run;
    }
    // A block of 16 bytes from the stop that holds nothing to refuse is decoded, where the 18
    // bytes that a block reads are left; without the vector kernels nothing is.
    if (!BlocksDecode() && end.In != i) {
      fail(u"decoded without the vector kernels"_qs);
      return run;
    }
    if (BlocksDecode() && n - end.In >= 18 && refused - end.In >= 16) {
      fail(u"stopped at byte %1 with no reason up to byte %2"_qs.arg(end.In).arg(refused));
      return run;
    }
    i = end.In;
    o = end.Out;
    state = end.State;
    if (i == n) break;
    const int length = ReferenceUtf8::Character(p, i, n, units, count);
    if (length == 0) break;
    for (int u = 0; u < count; ++u)
      out[size_t(o++)] = units[u];
    i += length;
  }
  run.Units.assign(out.begin(), out.begin() + o);
  run.Stop = i;
  return run;
}

// The same by the reference alone.
TBlocksRun RunReference(const uchar *p, qsizetype n) {
  TBlocksRun run;
  char16_t units[2];
  int count = 0;
  qsizetype i = 0;
  while (i < n) {
    const int length = ReferenceUtf8::Character(p, i, n, units, count);
    if (length == 0) break;
    run.Units.insert(run.Units.end(), units, units + count);
    i += length;
  }
  run.Stop = i;
  return run;
}

} // namespace

class TestTextKernels : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void scans_data();
  void scans();
  void asciiSteps_data();
  void asciiSteps();
  void delimiterCountsPastTheLaneLimit();
  void utf16BlocksDecodeLikeAReference_data();
  void utf16BlocksDecodeLikeAReference();
  void plainSwitchTakesTheFallbacks();
};

// A text of `length` ordinary characters with `special` at `at` (none for -1).
void TestTextKernels::scans_data() {
  QTest::addColumn<std::vector<char16_t>>("text");
  QTest::addColumn<qsizetype>("at");
  QTest::addColumn<char16_t>("special");
  const qsizetype lengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 300};
  const char16_t specials[] = {u'\u0100', u'\uFFFF', u'\u00FF', u'\r', u'\n', u'\0', u'"'};
  for (const qsizetype length : lengths) {
    std::vector<char16_t> text(static_cast<size_t>(length));
    for (qsizetype i = 0; i < length; ++i)
      text[size_t(i)] = Ordinary(i);
    QTest::addRow("%lld ordinary", qlonglong(length)) << text << qsizetype(-1) << char16_t(0);
    if (length == 0) continue;
    const std::set<qsizetype> places = {0, length / 2, length - 1};
    for (const char16_t special : specials)
      for (const qsizetype at : places) {
        std::vector<char16_t> withSpecial = text;
        withSpecial[size_t(at)] = special;
        QTest::addRow("%lld, U+%04X at %lld", qlonglong(length), unsigned(special), qlonglong(at))
            << withSpecial << at << special;
      }
  }
}

void TestTextKernels::scans() {
  QFETCH(std::vector<char16_t>, text);
  QFETCH(qsizetype, at);
  QFETCH(char16_t, special);
  const char16_t *data = text.data();
  const auto n = qsizetype(text.size());
  const bool beyond = at >= 0 && special > 0xFF;
  const bool lineEnd = at >= 0 && (special == u'\r' || special == u'\n' || special == u'\0');

  QCOMPARE(ScalarKernels::FirstBeyondLatin1(data, n), beyond ? at : n);
  QCOMPARE(VectorKernels::FirstBeyondLatin1(data, n), beyond ? at : n);

  // From the start, and from just after the special character (no further line end).
  QCOMPARE(ScalarKernels::NextLineEnd(data, 0, n), lineEnd ? at : n);
  QCOMPARE(VectorKernels::NextLineEnd(data, 0, n), lineEnd ? at : n);
  const qsizetype after = std::max<qsizetype>(at + 1, 0);
  QCOMPARE(ScalarKernels::NextLineEnd(data, after, n), n);
  QCOMPARE(VectorKernels::NextLineEnd(data, after, n), n);

  // Narrowing writes every byte, and tells whether all fit; a text beyond Latin-1 only tells.
  std::vector<char> scalar(size_t(n) + 1, '#');
  std::vector<char> vector(size_t(n) + 1, '#');
  QCOMPARE(ScalarKernels::NarrowToLatin1(data, n, scalar.data()), !beyond);
  QCOMPARE(VectorKernels::NarrowToLatin1(data, n, vector.data()), !beyond);
  QCOMPARE(vector.back(), '#');
  if (!beyond) {
    for (qsizetype i = 0; i < n; ++i)
      QCOMPARE(uchar(vector[size_t(i)]), uchar(data[i]));
    QCOMPARE(scalar, vector);
  }

  // The ";" of the text, counted unless it holds a double quote, and found in order, in both
  // forms of the text.
  const std::vector<qsizetype> delimiters = DelimitersOf(data, n);
  const qsizetype count = at >= 0 && special == u'"' ? -1 : qsizetype(delimiters.size());
  QCOMPARE(ScalarKernels::CountUnless(data, data + n, u';', u'"'), count);
  QCOMPARE(VectorKernels::CountUnless(data, data + n, u';', u'"'), count);
  std::vector<qsizetype> found;
  const auto collect = [&](qsizetype i) { found.push_back(i); };
  ScalarKernels::ForEachOf(data, 0, n, u';', collect);
  QCOMPARE(found, delimiters);
  found.clear();
  VectorKernels::ForEachOf(data, 0, n, u';', collect);
  QCOMPARE(found, delimiters);
  if (!beyond) {
    const std::vector<uchar> bytes = Bytes(text);
    QCOMPARE(ScalarKernels::CountUnless(bytes.data(), bytes.data() + n, u';', u'"'), count);
    QCOMPARE(VectorKernels::CountUnless(bytes.data(), bytes.data() + n, u';', u'"'), count);
    found.clear();
    VectorKernels::ForEachOf(bytes.data(), 0, n, u';', collect);
    QCOMPARE(found, delimiters);
    // A range that starts and ends inside the text.
    if (n >= 3) {
      found.clear();
      VectorKernels::ForEachOf(bytes.data(), 1, n - 1, u';', collect);
      std::vector<qsizetype> inner;
      for (const qsizetype i : delimiters)
        if (i >= 1 && i < n - 1) inner.push_back(i);
      QCOMPARE(found, inner);
    }
  }
}

// A block of 16 bytes of ASCII letters with one other byte at `at`, and how far each step
// through ASCII takes the UTF-8 decoding into 8 bits and into UTF-16.
void TestTextKernels::asciiSteps_data() {
  QTest::addColumn<uchar>("byte");
  QTest::addColumn<int>("at");
  QTest::addColumn<bool>("stopsLatin1");
  QTest::addColumn<bool>("stopsUtf16");
  struct TCase {
    const char *Name;
    uchar Byte;
    bool StopsLatin1;
    bool StopsUtf16;
  };
  const TCase cases[] = {
      {"lead C3", 0xC3, true, true},     {"continuation 80", 0x80, true, true},
      {"FF", 0xFF, true, true},          {"CR", '\r', true, true},
      {"LF", '\n', true, true},          {"NUL", 0, true, false},
      {"control 01", 0x01, true, false}, {"control 0E", 0x0E, false, false},
      {"DEL", 0x7F, false, false},       {"space", ' ', false, false},
  };
  for (const TCase &c : cases)
    for (const int at : {0, 1, 7, 8, 15})
      QTest::addRow("%s at %d", c.Name, at) << c.Byte << at << c.StopsLatin1 << c.StopsUtf16;
}

void TestTextKernels::asciiSteps() {
  QFETCH(uchar, byte);
  QFETCH(int, at);
  QFETCH(bool, stopsLatin1);
  QFETCH(bool, stopsUtf16);
  uchar block[16];
  for (int k = 0; k < 16; ++k)
    block[k] = uchar('a' + k);
  block[at] = byte;

  char latin1[2][16];
  QCOMPARE(ScalarKernels::AsciiToLatin1(block, latin1[0]), stopsLatin1 ? at : 16);
  QCOMPARE(VectorKernels::AsciiToLatin1(block, latin1[1]), stopsLatin1 ? at : 16);
  char16_t utf16[2][16];
  QCOMPARE(ScalarKernels::AsciiToUtf16(block, utf16[0]), stopsUtf16 ? at : 16);
  QCOMPARE(VectorKernels::AsciiToUtf16(block, utf16[1]), stopsUtf16 ? at : 16);
  // Both write the whole block.
  for (int k = 0; k < 16; ++k) {
    QCOMPARE(uchar(latin1[0][k]), block[k]);
    QCOMPARE(uchar(latin1[1][k]), block[k]);
    QCOMPARE(utf16[0][k], char16_t(block[k]));
    QCOMPARE(utf16[1][k], char16_t(block[k]));
  }
}

// The vector count keeps a count per lane for at most 252 steps before it adds them up: a
// text of nothing but ";" that runs past that many steps in both forms counts them all.
void TestTextKernels::delimiterCountsPastTheLaneLimit() {
  for (const qsizetype n : {qsizetype(252 * 8 - 1), qsizetype(252 * 16 + 5), qsizetype(100000)}) {
    const std::vector<char16_t> wide(size_t(n), u';');
    const std::vector<uchar> narrow(size_t(n), uchar(';'));
    QCOMPARE(VectorKernels::CountUnless(wide.data(), wide.data() + n, u';', u'"'), n);
    QCOMPARE(VectorKernels::CountUnless(narrow.data(), narrow.data() + n, u';', u'"'), n);
    QCOMPARE(ScalarKernels::CountUnless(narrow.data(), narrow.data() + n, u';', u'"'), n);
  }
}

// The UTF-16 block decoder, with the reference reading what it leaves, gives the units of the
// reference decoding and stops where it does, and leaves no block it could take: on text of
// forms of every length with each sequence planted at every place of a 48-byte window, after
// forms of every length, and cut at every length from the sequence on. Without the vector
// kernels it decodes nothing, and the run is the reference's alone.
void TestTextKernels::utf16BlocksDecodeLikeAReference_data() {
  QTest::addColumn<QByteArray>("planted");
  const struct {
    const char *Name;
    QByteArray Bytes;
  } cases[] = {
      {"nothing", ""},
      {"four-byte form", "\xF0\x9F\x90\xBB"},
      {"CR after a four-byte form", "\xF0\x9F\x90\xBB\r"},
      {"LF after a four-byte form", "\xF0\x9F\x90\xBB\n"},
      {"control", "\x01"},
      {"stray continuation", "\x80"},
      {"stray continuations", "\xBF\x80\x80"},
      {"overlong two-byte", "\xC1\xBF"},
      {"two-byte without continuation", "\xC3("},
      {"overlong three-byte", "\xE0\x9F\xBF"},
      {"surrogate's form", "\xED\xA0\x80"},
      {"last surrogate's form", "\xED\xBF\xBF"},
      {"three-byte cut short", "\xE2\x82("},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
      {"lead F5", "\xF5\x80\x80\x80"},
      {"lead F7", "\xF7\xBF\xBF\xBF"},
      {"lead F8", "\xF8\x88\x80\x80\x80"},
      {"lead FF", "\xFF"},
      {"four-byte without its second continuation", "\xF0\x9F(\x80"},
      {"four-byte without its last continuation", "\xF0\x9F\x98("},
      {"four-byte cut short by a four-byte form", "\xF0\x9F\x98\xF0\x9F\x98\x80"},
      {"continuation after a four-byte form", "\xF1\x80\x80\x80\x80"},
  };
  for (const auto &c : cases)
    QTest::newRow(c.Name) << c.Bytes;
}

void TestTextKernels::utf16BlocksDecodeLikeAReference() {
  QFETCH(QByteArray, planted);
  for (qsizetype at = 0; at < 48; ++at)
    for (int first = 0; first < 19; first += 3) {
      const QByteArray text =
          ReferenceUtf8::MixedText(at, first) + planted + ReferenceUtf8::MixedText(48, first + 1);
      const auto *p = reinterpret_cast<const uchar *>(text.constData());
      for (qsizetype n = at; n <= text.size(); ++n) {
        const TBlocksRun blocks = RunUtf16Blocks(p, n);
        const TBlocksRun reference = RunReference(p, n);
        const QByteArray where = text.first(n).toHex(' ');
        QVERIFY2(blocks.Fault.isEmpty(), qPrintable(blocks.Fault + u": "_qs + where));
        QVERIFY2(blocks.Stop == reference.Stop, where.constData());
        QVERIFY2(blocks.Units == reference.Units, where.constData());
      }
    }
}

// QUILLON_PLAIN=1, which the *_plain test entries set, takes the scalar twins and one
// thread; without it the vector forms run where the processor has them.
void TestTextKernels::plainSwitchTakesTheFallbacks() {
  const bool plain = qEnvironmentVariableIntValue("QUILLON_PLAIN") != 0;
  QCOMPARE(PlainPaths(), plain);
  if (plain) {
    QVERIFY(!UseVectorKernels());
    QCOMPARE(HelperThreadCount(7), 0);
  } else {
#ifdef __SSE2__
    QVERIFY(UseVectorKernels());
#endif
  }
}

QTEST_GUILESS_MAIN(TestTextKernels)
#include "tst_textkernels.moc"
