// The MO catalogue reader: both byte orders, exact look-up, the header's Content-Type,
// and files that are not catalogues.

#include "catalogues.h"
#include "i18n/mocatalog.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <utility>
#include <vector>

namespace {

using TEntries = std::vector<std::pair<QByteArray, QByteArray>>;

// Lays out a catalogue by hand, in the given order (msgfmt always sorts), without a
// hash table.
QByteArray BuildMo(const TEntries &entries, bool bigEndian = false) {
  // The header fields and the table entries all go through this helper, so one flag sets the byte
  // order of the whole file. The string bytes have no byte order and are appended as they are.
  const auto word = [bigEndian](quint32 value) {
    QByteArray bytes(4, '\0');
    if (bigEndian)
      qToBigEndian(value, bytes.data());
    else
      qToLittleEndian(value, bytes.data());
    return bytes;
  };
  const quint32 count = quint32(entries.size());
  // The header is seven words, 28 bytes, and each table takes 8 bytes per entry. With four entries
  // the tables start at 28 and 60, and the strings at 92.
  const quint32 originals = 28;
  const quint32 translations = originals + 8 * count;
  quint32 next = translations + 8 * count;
  // The second word is the revision. The last two describe a hash table of size 0, so a reader has
  // to find its entries through the tables.
  QByteArray head = word(0x950412de) + word(0) + word(count) + word(originals) +
                    word(translations) + word(0) + word(next);
  QByteArray keyTable, valueTable, strings;
  for (const auto &[key, value] : entries) {
    // The length leaves out the closing NUL, and the offset counts from the start of the file. The
    // offset is taken before the string is appended, so it points at this string's first byte:
    // with four entries, "zeta" and then "beta" get 92 and 97.
    keyTable += word(quint32(key.size())) + word(next + quint32(strings.size()));
    strings += key + '\0';
  }
  // The values go into the same buffer as the keys, so their offsets carry on after the last key.
  // Both loops must keep the same order, because row i of one table belongs to row i of the other.
  for (const auto &[key, value] : entries) {
    valueTable += word(quint32(value.size())) + word(next + quint32(strings.size()));
    strings += value + '\0';
  }
  return head + keyTable + valueTable + strings;
}

// Writes little-endian, so it suits FLittle and BuildMo's default output but not a big-endian
// catalogue. The offset is not checked: four bytes must exist there.
void PutWord(QByteArray &data, qsizetype offset, quint32 value) {
  qToLittleEndian(value, data.data() + offset);
}

quint32 GetWord(const QByteArray &data, qsizetype offset) {
  return qFromLittleEndian<quint32>(data.constData() + offset);
}

} // namespace

class TestMoCatalog : public QObject {
  Q_OBJECT
  QTemporaryDir FDir;
  // The same catalogue in both byte orders, filled once by initTestCase and only read afterwards.
  // Tests that change bytes work on a copy.
  QByteArray FLittle, FBig;

private Q_SLOTS:
  // Qt Test runs this before the other slots, the _data ones included, so malformed_data can
  // already cut and patch FLittle.
  void initTestCase() {
    QVERIFY(FDir.isValid());
    const QString little = FDir.filePath(QStringLiteral("le.mo"));
    const QString big = FDir.filePath(QStringLiteral("be.mo"));
    QVERIFY(TestCatalogues::Compile(QStringLiteral("basic.po"), little));
    QVERIFY(TestCatalogues::Compile(QStringLiteral("basic.po"), big, true));
    FLittle = TestCatalogues::ReadAll(little);
    FBig = TestCatalogues::ReadAll(big);
    // The two fixtures really differ in byte order.
    QCOMPARE(FLittle.left(4), QByteArray("\xde\x12\x04\x95", 4));
    QCOMPARE(FBig.left(4), QByteArray("\x95\x04\x12\xde", 4));
  }

  void lookUp_data() {
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<QString>("msgid");
    QTest::addColumn<QString>("expected"); // null: no entry
    const struct {
      const char *name;
      QString msgid;
      QString expected;
    } cases[] = {
        {"plain", QStringLiteral("Selector"), QStringLiteral("Sélecteur")},
        {"punctuation kept", QStringLiteral("Date:"), QStringLiteral("Date :")},
        {"letter case differs", QStringLiteral("date:"), QString()},
        {"trailing blank differs", QStringLiteral("Date: "), QString()},
        {"prefix of an entry", QStringLiteral("Dat"), QString()},
        {"non-ASCII identifier", QStringLiteral("Café"), QStringLiteral("Bistrot")},
        {"with its context", QStringLiteral("QPlatformTheme\x04OK"), QStringLiteral("D’accord")},
        {"context entry without context", QStringLiteral("OK"), QString()},
        {"plural entry by its singular", QStringLiteral("file"), QStringLiteral("fichier")},
        {"plural entry by its plural", QStringLiteral("files"), QString()},
        {"before the first entry", QStringLiteral("#"), QString()},
        {"after the last entry", QStringLiteral("zzz"), QString()},
    };
    // Twelve cases in two byte orders give 24 rows. The byte order is part of the row's name, so a
    // failure tells which reading path broke.
    for (bool big : {false, true}) {
      for (const auto &c : cases)
        QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(big ? "big" : "little", c.name)))
            << big << c.msgid << c.expected;
    }
  }

  void lookUp() {
    QFETCH(bool, bigEndian);
    QFETCH(QString, msgid);
    QFETCH(QString, expected);
    const auto catalog = TMoCatalog::FromData(bigEndian ? FBig : FLittle);
    QVERIFY(catalog);
    const auto found = catalog->Translate(msgid);
    // Presence is compared first, so both a missing entry and an unexpected one fail here, before
    // the text is looked at.
    QCOMPARE(found.has_value(), !expected.isNull());
    if (found) QCOMPARE(*found, expected);
  }

  // A table that is not sorted (msgfmt never writes one) is still searched correctly.
  void unsortedTable() {
    // The keys stand in descending order, the reverse of what a plain binary search relies on, and
    // the empty header key comes last instead of first.
    const auto catalog = TMoCatalog::FromData(
        BuildMo({{"zeta", "last"}, {"beta", "second"}, {"alpha", "first"}, {"", "header"}}));
    QVERIFY(catalog);
    QCOMPARE(catalog->Translate(QStringLiteral("alpha")), std::optional<QString>(u"first"_qs));
    QCOMPARE(catalog->Translate(QStringLiteral("beta")), std::optional<QString>(u"second"_qs));
    QCOMPARE(catalog->Translate(QStringLiteral("zeta")), std::optional<QString>(u"last"_qs));
    QCOMPARE(catalog->Header(), u"header"_qs);
    QVERIFY(!catalog->Translate(QStringLiteral("gamma")));
  }

  void contentType_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("UTF-8") << QByteArray(
                                  "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n")
                           << true;
    QTest::newRow("field and charset in small letters")
        << QByteArray("content-type: text/plain; charset=utf-8\n") << true;
    QTest::newRow("last line without line feed")
        << QByteArray("Content-Type: text/plain; charset=UTF-8") << true;
    QTest::newRow("ISO-8859-1") << QByteArray("Content-Type: text/plain; charset=ISO-8859-1\n")
                                << false;
    QTest::newRow("no charset") << QByteArray("Content-Type: text/plain\n") << false;
    QTest::newRow("no Content-Type") << QByteArray("Language: fr\n") << false;
    QTest::newRow("field inside another")
        << QByteArray("X-Content-Type: text/plain; charset=UTF-8\n") << false;
    QTest::newRow("no blank after the colon")
        << QByteArray("Content-Type:text/plain; charset=UTF-8\n") << false;
    QTest::newRow("first Content-Type decides")
        << QByteArray("Content-Type: text/plain; charset=ISO-8859-1\nContent-Type: text/plain; "
                      "charset=UTF-8\n")
        << false;
    // An empty value makes contentType leave the header entry out altogether, rather than store
    // one with no text.
    QTest::newRow("no header entry") << QByteArray() << false;
  }

  void contentType() {
    QFETCH(QByteArray, header);
    QFETCH(bool, utf8);
    TEntries entries{{"Selector", "Sélecteur"}};
    // The header is the translation of the empty identifier. It goes in front because an empty key
    // sorts before any other, which keeps this table sorted.
    if (!header.isEmpty()) entries.insert(entries.begin(), {QByteArray(), header});
    const auto catalog = TMoCatalog::FromData(BuildMo(entries, true));
    QVERIFY(catalog);
    QCOMPARE(catalog->DeclaresUtf8(), utf8);
  }

  void compiledHeaders() {
    const auto basic = TMoCatalog::FromData(FLittle);
    QVERIFY(basic);
    QCOMPARE(basic->ContentType(), std::optional<QString>(u"text/plain; charset=UTF-8"_qs));
    QVERIFY(basic->DeclaresUtf8());
    const QString latin1 = FDir.filePath(QStringLiteral("latin1.mo"));
    QVERIFY(TestCatalogues::Compile(QStringLiteral("latin1.po"), latin1));
    const auto refused = TMoCatalog::FromFile(latin1);
    // The catalogue loads although its charset is not UTF-8: FromFile judges the layout, and the
    // charset has to be asked for separately through DeclaresUtf8.
    QVERIFY(refused);
    QVERIFY(!refused->DeclaresUtf8());
  }

  void malformed_data() {
    QTest::addColumn<QByteArray>("data");
    const QByteArray good = FLittle;
    // The header holds the count at byte 8 and the offsets of the two tables at 12 and 16. In a
    // table row the length comes first and the string's offset 4 bytes later.
    const quint32 originals = GetWord(good, 12);
    const quint32 translations = GetWord(good, 16);
    const auto patched = [&good](qsizetype offset, quint32 value) {
      QByteArray data = good;
      PutWord(data, offset, value);
      return data;
    };
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("shorter than the header") << good.left(27);
    // The header is complete here, but its count still promises rows that are gone.
    QTest::newRow("header only") << good.left(28);
    // Keeps the whole originals table and only the length word of the first translation row.
    QTest::newRow("cut inside the tables") << good.left(qsizetype(translations) + 4);
    QTest::newRow("cut inside the strings") << good.left(good.size() / 2 + 40);
    QTest::newRow("wrong magic") << patched(0, 0x12345678);
    // The upper 16 bits hold the major revision and the lower 16 the minor one.
    QTest::newRow("major revision 2") << patched(4, 0x00020000);
    QTest::newRow("count past the end") << patched(8, 0x10000000);
    // At 8 bytes a row, 0x20000000 rows take 2^32 bytes, which is 0 in 32-bit arithmetic. A bounds
    // check done in 32 bits would see an empty table and let it pass.
    QTest::newRow("count wraps a 32-bit size") << patched(8, 0x20000000);
    QTest::newRow("originals table past the end") << patched(12, quint32(good.size()));
    QTest::newRow("translations table past the end") << patched(16, 0xFFFFFFF0);
    QTest::newRow("identifier past the end") << patched(originals + 4, quint32(good.size()) + 1);
    // Adding 1 for the closing NUL would wrap this length to 0 in 32 bits.
    QTest::newRow("identifier length past the end") << patched(originals, 0xFFFFFFFF);
    // Byte 12 of the table is the offset word of its second row; byte 8, used below, is that row's
    // length.
    QTest::newRow("translation past the end") << patched(translations + 12, 0x7FFFFFFF);
    QTest::newRow("translation length past the end")
        << patched(translations + 8, quint32(good.size()));
    // The seed is fixed and the unsigned arithmetic wraps in a defined way, so each run tests the
    // same bytes.
    QByteArray garbage(4096, '\0');
    quint32 seed = 12345;
    for (char &c : garbage) {
      seed = seed * 1103515245 + 12345;
      c = char(seed >> 16);
    }
    QTest::newRow("garbage") << garbage;
    QTest::newRow("garbage behind a good magic") << good.left(4) + garbage;
    QTest::newRow("text file") << TestCatalogues::ReadAll(
        TestCatalogues::Fixture(QStringLiteral("basic.po")));
  }

  void malformed() {
    QFETCH(QByteArray, data);
    QVERIFY(!TMoCatalog::FromData(data));
  }

  // The edges of what a catalogue may be: no entries at all, and the first minor revision
  // of the layout (what a mutation of either check would refuse).
  void smallestAndRevisedCatalogues_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("count");
    // With no entries both tables are empty and all offsets are 28. Unlike the "header only" row
    // of malformed_data, the count agrees with the 28 bytes present.
    QTest::newRow("just the header, no entries") << BuildMo({}) << 0;
    QByteArray revised = BuildMo({{"", "header"}, {"Title", "Titre"}});
    PutWord(revised, 4, 0x00010001); // major revision 1, minor 1
    QTest::newRow("revision 1.1") << revised << 2;
  }
  void smallestAndRevisedCatalogues() {
    QFETCH(QByteArray, data);
    QFETCH(int, count);
    const auto catalog = TMoCatalog::FromData(data);
    QVERIFY(catalog);
    QCOMPARE(catalog->Count(), count);
    if (count == 0)
      QCOMPARE(data.size(), 28);
    else
      QCOMPARE(catalog->Translate(QStringLiteral("Title")), std::optional<QString>(u"Titre"_qs));
  }

  // Every prefix of a good file is either refused or, when only the strings' final NULs
  // are missing, still answers every entry as the whole file does.
  void everyPrefix() {
    const auto whole = TMoCatalog::FromData(FLittle);
    QVERIFY(whole);
    const QStringList ids{u"Selector"_qs, u"Date:"_qs, u"Café"_qs, u"file"_qs, u"Title"_qs};
    int accepted = 0;
    // The loop stops one byte short of the full size, so the complete file is not counted among
    // the accepted ones.
    for (qsizetype n = 0; n < FLittle.size(); ++n) {
      const auto part = TMoCatalog::FromData(FLittle.left(n));
      if (!part) continue;
      ++accepted;
      for (const QString &id : ids)
        QCOMPARE(part->Translate(id), whole->Translate(id));
    }
    // A string's length does not count its NUL, so losing the final byte can leave every counted
    // byte in place. One byte less would cut into the last text.
    QVERIFY2(accepted <= 1, "only the file without its very last NUL may still be whole");
  }

  void files() {
    // An absent file and a directory both give an empty result, just as malformed data does.
    QVERIFY(!TMoCatalog::FromFile(FDir.filePath(QStringLiteral("absent.mo"))));
    QVERIFY(!TMoCatalog::FromFile(FDir.path()));
    const QString big = FDir.filePath(QStringLiteral("be.mo"));
    const auto catalog = TMoCatalog::FromFile(big);
    QVERIFY(catalog);
    QCOMPARE(catalog->Count(), TMoCatalog::FromData(FLittle)->Count());
  }
};

// The tests need no window system, so this main creates a QCoreApplication. The moc file is
// included after it because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_GUILESS_MAIN(TestMoCatalog)
#include "tst_mocatalog.moc"
