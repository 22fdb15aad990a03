// Cutting a list value into items: the wrapped reading with its quotes, spans that share
// the request's text, and large values.

#include "setup/itemlist.h"

#include <QTest>

#include <tuple>
#include <vector>

namespace {

// The same reading done the long way: the wrapped text is built, then read character by
// character. Only for comparing against on small values.
QStringList ReadWrappedTheLongWay(const QString &value) {
  QString wrapped = u'"' + QString(value).replace(u';', QStringLiteral("\";\"")) + u'"';
  const auto blank = [](QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; };
  QStringList items;
  qsizetype p = 0;
  const qsizetype n = wrapped.size();
  while (p < n) {
    QString item;
    if (wrapped[p] == u'"') {
      ++p;
      bool closed = false;
      while (p < n) {
        if (wrapped[p] == u'"') {
          if (p + 1 < n && wrapped[p + 1] == u'"') {
            item += u'"';
            p += 2;
            continue;
          }
          ++p;
          closed = true;
          break;
        }
        item += wrapped[p++];
      }
      items << item;
      if (!closed) break;
    } else {
      while (p < n && !blank(wrapped[p]) && wrapped[p] != u';')
        item += wrapped[p++];
      items << item;
    }
    while (p < n && blank(wrapped[p]))
      ++p;
    if (p < n && wrapped[p] == u';') {
      ++p;
      while (p < n && blank(wrapped[p]))
        ++p;
    }
  }
  return items;
}

// The value as a request holds it, in 8 bits (when it fits) and in UTF-16.
QList<TRequestLine> BothForms(const QString &value) {
  return {TRequestLine(value), TRequestLine::FromUtf16(value)};
}

// Whether item i lies in the line's own text.
bool LiesIn(const TItemList &list, qsizetype i, const TRequestLine &line) {
  if (list.IsNarrow()) {
    const QLatin1StringView item = list.NarrowAt(i);
    const QByteArray &text = line.Latin1();
    return item.data() >= text.constData() &&
           item.data() + item.size() <= text.constData() + text.size();
  }
  const QStringView item = list.WideAt(i);
  const QString &text = line.Utf16();
  return item.data() >= text.constData() &&
         item.data() + item.size() <= text.constData() + text.size();
}

} // namespace

class TestItemList : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void cutsValuesByTheWrappedReading_data();
  void cutsValuesByTheWrappedReading();
  void agreesWithTheLongWayAtQuoteBoundaries_data();
  void agreesWithTheLongWayAtQuoteBoundaries();
  void agreesWithTheLongWayAcrossLongRuns_data();
  void agreesWithTheLongWayAcrossLongRuns();
  void readsOnlyFromTheOffset();
  void plainItemsShareTheSourceText();
  void largeValueIsReadWithoutCopies();
  void longValuesCutOnAllCores_data();
  void longValuesCutOnAllCores();
  void fromStringsKeepsTheTexts();
  void placesHoldEveryStartAndLength_data();
  void placesHoldEveryStartAndLength();
};

void TestItemList::cutsValuesByTheWrappedReading_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<QStringList>("items");

  QTest::newRow("three items") << "a;b;c" << QStringList{"a", "b", "c"};
  QTest::newRow("empty value") << "" << QStringList{""};
  QTest::newRow("empty item inside") << "a;;b" << QStringList{"a", "", "b"};
  QTest::newRow("trailing delimiter") << "a;" << QStringList{"a", ""};
  QTest::newRow("lone delimiter") << ";" << QStringList{"", ""};
  QTest::newRow("blanks kept") << " a ; b " << QStringList{" a ", " b "};
  QTest::newRow("tab and leading blank kept") << "\tx; y\t" << QStringList{"\tx", " y\t"};
  QTest::newRow("quote pair is one quote") << "x\"\"y" << QStringList{"x\"y"};
  QTest::newRow("single quote ends its item") << "x\"y;z" << QStringList{"x", "y\"", "z"};
  QTest::newRow("quoted word between blanks") << "a \"b\" c" << QStringList{"a ", "b\"", "c\""};
  QTest::newRow("quoted word between delimiters")
      << "a;\"b\";c" << QStringList{"a", "", "b\"\"", "c"};
  QTest::newRow("trailing quote") << "a\"" << QStringList{"a\""};
  QTest::newRow("leading quote") << "\"a" << QStringList{"", "a\""};
  QTest::newRow("quote before delimiter") << "x\";y" << QStringList{"x\";", "y\""};
  QTest::newRow("quote on both sides of delimiter") << "x\";\"y" << QStringList{"x\";\"y"};
  QTest::newRow("quote before two delimiters") << "x\";;y" << QStringList{"x\";\";", "y\""};
  QTest::newRow("only a quote") << "\"" << QStringList{"\""};
  QTest::newRow("control characters are blanks")
      << QString("\"a\"\x01\x1f b") << QStringList{"", "a\"", "b\""};
}

void TestItemList::cutsValuesByTheWrappedReading() {
  QFETCH(QString, value);
  QFETCH(QStringList, items);
  for (const TRequestLine &line : BothForms(value)) {
    const TItemList list = TItemList::FromListValue(line);
    QCOMPARE(list.IsNarrow(), line.IsNarrow());
    QCOMPARE(list.ToStringList(), items);
    QCOMPARE(list.Count(), items.size());
  }
}

void TestItemList::agreesWithTheLongWayAtQuoteBoundaries_data() {
  QTest::addColumn<QString>("value");
  // Every text of up to five characters from a small alphabet that holds the characters
  // the reading treats specially, so each meeting of a value quote with an inserted one
  // comes up.
  const QString alphabet = QStringLiteral("a\"; ");
  QStringList values{QString()};
  QStringList layer{QString()};
  for (int length = 1; length <= 5; ++length) {
    QStringList next;
    for (const QString &prefix : layer)
      for (QChar c : alphabet)
        next << prefix + c;
    values << next;
    layer = next;
  }
  for (const QString &v : values)
    QTest::newRow(qPrintable("v:" + QString(v).replace(u'"', u'q').replace(u' ', u'_'))) << v;
  // Values longer than the eight characters that are looked at together, with delimiters
  // on both sides of each eight's border and a double quote at each place in turn.
  const QString longer = QStringLiteral("ab;cdef;;ghi jk;l;mnopqrs;\tt;;uvwxyz ;");
  // Latin-1 letters, NBSP and U+00FF are no blanks; past 16 characters in 8 bits too.
  QTest::newRow("Latin-1") << QStringLiteral("\"é\"\u00A0ÿ;\"x\"\";ab;cdéf;;ghi jk;l;mnopqrsÿ");
  QTest::newRow("beyond U+00FF") << QStringLiteral("€;\"ā\"\"b");
  QTest::newRow("long, no quote") << longer;
  for (qsizetype at = 0; at <= longer.size(); ++at)
    QTest::newRow(qPrintable(QStringLiteral("long, quote at %1").arg(at)))
        << QString(longer).insert(at, u'"');
}

void TestItemList::agreesWithTheLongWayAtQuoteBoundaries() {
  QFETCH(QString, value);
  for (const TRequestLine &line : BothForms(value))
    QCOMPARE(TItemList::FromListValue(line).ToStringList(), ReadWrappedTheLongWay(value));
}

void TestItemList::agreesWithTheLongWayAcrossLongRuns_data() {
  QTest::addColumn<QString>("value");
  // Delimiters are counted per vector lane over runs of 252 steps of 16 bytes (8 bits:
  // 4032 characters, UTF-16: 2016), four steps at a time: a value of nothing but
  // delimiters fills every lane of every run, and a double quote is put on each side of
  // the runs' borders and of a four-step group.
  QTest::newRow("only delimiters") << QString(3 * 4032 + 7 * 16 + 5, u';');
  const QString words = QStringLiteral("ab;cde;;f g;").repeated(760); // 9120 characters
  QTest::newRow("words") << words;
  QTest::newRow("Latin-1 words") << QString(words).replace(u'b', u'\u00E9');
  for (qsizetype at : {0, 2015, 2016, 2017, 4031, 4032, 4033, 4095, 8063, 8064, 8065, 9119})
    QTest::newRow(qPrintable(QStringLiteral("quote at %1").arg(at)))
        << QString(words).insert(at, u'"');
}

void TestItemList::agreesWithTheLongWayAcrossLongRuns() {
  QFETCH(QString, value);
  const QStringList expected = ReadWrappedTheLongWay(value);
  for (const TRequestLine &line : BothForms(value)) {
    const TItemList list = TItemList::FromListValue(line);
    QCOMPARE(list.Count(), expected.size());
    QCOMPARE(list.ToStringList(), expected);
  }
}

void TestItemList::readsOnlyFromTheOffset() {
  for (const TRequestLine &line : BothForms(QStringLiteral("list=a;\"b\";c")))
    QCOMPARE(TItemList::FromListValue(line, 5).ToStringList(),
             (QStringList{"a", "", "b\"\"", "c"}));
  for (const TRequestLine &line : BothForms(QStringLiteral("list=")))
    QCOMPARE(TItemList::FromListValue(line, 5).ToStringList(), QStringList{""});
}

void TestItemList::plainItemsShareTheSourceText() {
  // Items whose text is a stretch of the line are views into it; only items that differ
  // from the line (a pair undone, an inserted quote kept) get text of their own.
  for (const TRequestLine &line : BothForms(QStringLiteral("list=red;x\"\"y;b\""))) {
    const TItemList list = TItemList::FromListValue(line, 5);
    QCOMPARE(list.ToStringList(), (QStringList{"red", "x\"y", "b\""}));
    QVERIFY(list.IsSpanOfSource(0));
    QVERIFY(LiesIn(list, 0, line));
    QVERIFY(!list.IsSpanOfSource(1));
    QVERIFY(list.IsSpanOfSource(2)); // the value's own quote and the closing one make a pair
    QVERIFY(LiesIn(list, 2, line));
    QCOMPARE(list.ExtraLength(), 3);
  }
}

void TestItemList::largeValueIsReadWithoutCopies() {
  constexpr int count = 200000;
  QString line = QStringLiteral("list=");
  line.reserve(5 + count * 8);
  for (int i = 0; i < count; ++i) {
    if (i) line += u';';
    line += QString::number(i);
  }
  for (const TRequestLine &held : BothForms(line)) {
    const TItemList list = TItemList::FromListValue(held, 5);
    QCOMPARE(list.Count(), count);
    QCOMPARE(list.ExtraLength(), 0);
    for (int i : {0, 1, 9999, count / 2, count - 1}) {
      QCOMPARE(list.String(i), QString::number(i));
      QVERIFY(LiesIn(list, i, held));
    }
  }
}

void TestItemList::longValuesCutOnAllCores_data() {
  // Values of a few MB are cut on the cores, each taking an even share of the value: items
  // that run across the shares' borders, empty ones, a share without any ";", and a double
  // quote, which leaves the cut to the wrapped reading.
  QTest::addColumn<QString>("value");
  QString words;
  for (int i = 0; words.size() < (5 << 19); ++i)
    words += QString::number(qint64(i) * 7919 % 100003) + (i % 5 ? u";"_qs : u";; ;"_qs);
  QTest::newRow("words") << words;
  QTest::newRow("in UTF-16") << QString(words).replace(u'7', u'\u20AC');
  QTest::newRow("an item of 1.5 MB")
      << words.left(1 << 19) + QString(3 << 19, u'x') + words.left(1 << 19);
  QTest::newRow("delimiters at both ends") << u';' + words + u';';
  QTest::newRow("only delimiters") << QString(3 << 19, u';');
  QTest::newRow("a double quote") << words.left(3 << 19).insert(1 << 20, u'"');
}

void TestItemList::longValuesCutOnAllCores() {
  QFETCH(QString, value);
  // Without double quotes the items are the pieces between the ";", blanks and all.
  const QStringList expected =
      value.contains(u'"') ? ReadWrappedTheLongWay(value) : value.split(u';');
  for (const TRequestLine &line : BothForms(u"list="_qs + value)) {
    const TItemList list = TItemList::FromListValue(line, 5);
    QCOMPARE(list.Count(), expected.size());
    QVERIFY(list.ToStringList() == expected);
  }
}

void TestItemList::fromStringsKeepsTheTexts() {
  const QStringList texts{"one", "", "t;w\"o"};
  const TItemList list = TItemList::FromStrings(texts);
  QCOMPARE(list.ToStringList(), texts);
  QVERIFY(list.IsNarrow());
  const QStringList wide{"é", "€", ""};
  const TItemList held = TItemList::FromStrings(wide);
  QCOMPARE(held.ToStringList(), wide);
  QVERIFY(!held.IsNarrow());
  QCOMPARE(TItemList().Count(), 0);
}

void TestItemList::placesHoldEveryStartAndLength_data() {
  QTest::addColumn<qsizetype>("limit");
  QTest::addColumn<qsizetype>("largest");
  // Four bytes a place up to 2^31 - 1 characters, eight beyond: the largest start and
  // length of each kind, in the source and in the extra text.
  QTest::newRow("short") << qsizetype(0x7FFFFFFF) << qsizetype(0x7FFFFFFE);
  QTest::newRow("long") << (qsizetype(1) << 40) << (qsizetype(1) << 39) + 7;
}

void TestItemList::placesHoldEveryStartAndLength() {
  QFETCH(qsizetype, limit);
  QFETCH(qsizetype, largest);
  TItemPlaces places;
  places.Reset(limit);
  const std::vector<std::tuple<bool, qsizetype, qsizetype>> kept{{false, 0, 0},
                                                                 {true, 0, 1},
                                                                 {false, largest, 1},
                                                                 {true, largest, largest},
                                                                 {false, 5, largest}};
  for (const auto &[extra, start, length] : kept)
    places.Append(extra, start, length);
  QCOMPARE(places.Count(), qsizetype(kept.size()));
  for (qsizetype i = 0; i < places.Count(); ++i) {
    const auto &[extra, start, length] = kept[size_t(i)];
    const TItemPlaces::TPlace place = places.At(i);
    QCOMPARE(place.Extra, extra);
    QCOMPARE(place.Start, start);
    QCOMPARE(place.Length, length);
  }
}

QTEST_GUILESS_MAIN(TestItemList)
#include "tst_itemlist.moc"
