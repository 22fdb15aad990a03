// Micro-benchmarks of the core steps whose cost grows with the request: loading a large
// request, cutting a long list into items, finding the widest item, and composing and
// writing the answer of a large selection. Run with the usual QtTest options, for example
// -iterations 5 or -callgrind.

#include "exchange/answer.h"
#include "exchange/requestdecoder.h"
#include "requests.h"
#include "setup/itemlist.h"
#include "setup/selectorsetup.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

constexpr qsizetype MillionItems = 1000000;

// A list request of at least the given size, with generated items.
QByteArray ListRequestOfSize(qsizetype bytes) {
  const std::string sample = bench::GenerateListValue(10000);
  const double perItem = double(sample.size()) / 10000.0;
  const auto count = std::size_t(double(bytes) / perItem) + 1;
  const std::string request = bench::ListRequestBytes("multi.list", count);
  return QByteArray(request.data(), qsizetype(request.size()));
}

// Widths of a plain font: capitals wider than the rest, never more than 9 pixels.
int FakeWidth(QStringView text) {
  int width = 0;
  for (const QChar c : text)
    width += c.isUpper() ? 9 : c == u' ' ? 3 : 6;
  return width;
}

} // namespace

class TBenchCore : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void loadRequest_data();
  void loadRequest();
  void fromListValue();
  void widestItemWidth_data();
  void widestItemWidth();
  void appendListAnswer_data();
  void appendListAnswer();
  void writeAnswerFile();

private:
  QTemporaryDir FDir;
  TRequestLine FListLine; // "list=..." with a million items
  TItemList FItems;       // the same, cut
};

void TBenchCore::initTestCase() {
  QVERIFY(FDir.isValid());
  for (const auto &[name, size] :
       {std::pair{"1mb.data", 1 << 20}, std::pair{"100mb.data", 100 << 20}}) {
    QFile f(FDir.filePath(QString::fromLatin1(name)));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write(ListRequestOfSize(size)) >= size);
  }
  // Lists of a million items decoded into UTF-16: emoji (four-byte forms among words) and
  // ideographs (three-byte forms).
  for (const auto &[name, corpus] : {std::pair{"emoji.data", bench::TCorpus::Emoji},
                                     std::pair{"cjk.data", bench::TCorpus::Cjk}}) {
    const std::string bytes =
        bench::ListRequestBytes("list", std::size_t(MillionItems), false, corpus);
    QFile f(FDir.filePath(QString::fromLatin1(name)));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()));
  }
  FListLine =
      TRequestLine(QStringLiteral("list=") +
                   QString::fromStdString(bench::GenerateListValue(std::size_t(MillionItems))));
  FItems = TItemList::FromListValue(FListLine, 5);
  QCOMPARE(FItems.Count(), MillionItems);
}

// size: the list's least length, in bytes of (mostly one-byte) characters; 0 for the lists
// beyond Latin-1, whose list line is held to the one of Qt's own decoding.
void TBenchCore::loadRequest_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<qsizetype>("size");
  QTest::newRow("1 MB") << QStringLiteral("1mb.data") << qsizetype(1 << 20);
  QTest::newRow("100 MB") << QStringLiteral("100mb.data") << qsizetype(100 << 20);
  QTest::newRow("1,000,000 emoji items") << QStringLiteral("emoji.data") << qsizetype(0);
  QTest::newRow("1,000,000 CJK items") << QStringLiteral("cjk.data") << qsizetype(0);
}

void TBenchCore::loadRequest() {
  QFETCH(QString, file);
  QFETCH(qsizetype, size);
  const QString path = FDir.filePath(file);
  TRequest request;
  QBENCHMARK {
    request = LoadRequest(path);
  }
  QCOMPARE(request.Count(), 3);
  const TValuePlace list = LookupValuePlace(request, u"list");
  QVERIFY(list.Line >= 0);
  if (size > 0) {
    // The whole list is one line of (mostly one-byte) characters: a request cut anywhere
    // else was not read right.
    QVERIFY(request.Line(list.Line).Size() - list.Offset > size * 9 / 10);
  } else {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u"\r\n"_qs);
    const auto listLine = std::find_if(lines.cbegin(), lines.cend(), [](const QString &line) {
      return line.startsWith(u"list=");
    });
    QVERIFY(listLine != lines.cend());
    QVERIFY(request.Line(list.Line).ToString() == *listLine);
  }
}

void TBenchCore::fromListValue() {
  TItemList items;
  QBENCHMARK {
    items = TItemList::FromListValue(FListLine, 5);
  }
  QCOMPARE(items.Count(), MillionItems);
}

void TBenchCore::widestItemWidth_data() {
  QTest::addColumn<bool>("withBound");
  QTest::newRow("every item measured") << false;
  QTest::newRow("with a cheap bound") << true;
}

void TBenchCore::widestItemWidth() {
  QFETCH(bool, withBound);
  TTextMeasure measure;
  measure.Width = FakeWidth;
  if (withBound) measure.WidthBound = [](QStringView text) { return int(text.size()) * 9; };
  int widest = 0;
  QBENCHMARK {
    widest = WidestItemWidth(FItems, measure);
  }
  int expected = 0;
  for (qsizetype i = 0; i < FItems.Count(); ++i)
    expected = std::max(expected, FakeWidth(FItems.String(i)));
  QCOMPARE(widest, expected);
}

void TBenchCore::appendListAnswer_data() {
  QTest::addColumn<bool>("indexes");
  QTest::newRow("every item asked") << false;
  QTest::newRow("selected indexes") << true;
}

void TBenchCore::appendListAnswer() {
  QFETCH(bool, indexes);
  const auto text = [this](qsizetype i) { return FItems.String(i); };
  std::vector<qsizetype> selected(std::size_t(FItems.Count()));
  for (qsizetype i = 0; i < FItems.Count(); ++i)
    selected[std::size_t(i)] = i;
  TListAnswerSource source{FItems.Count(), text, [](qsizetype) { return true; }};
  qsizetype lines = 0;
  QBENCHMARK {
    QStringList answer;
    if (indexes)
      AppendListAnswer(answer, text, selected);
    else
      AppendListAnswer(answer, source);
    lines = answer.size();
  }
  QCOMPARE(lines, MillionItems);
}

void TBenchCore::writeAnswerFile() {
  const QStringList answer = FItems.ToStringList();
  const QString path = FDir.filePath(QStringLiteral("in.data"));
  QBENCHMARK {
    WriteAnswerFile(answer, path);
  }
  QVERIFY(QFileInfo(path).size() > MillionItems * 7);
}

QTEST_GUILESS_MAIN(TBenchCore)
#include "bench_core.moc"
