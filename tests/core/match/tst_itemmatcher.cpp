// Matching list items against a filter text: case and accents ignored, no match across
// items, and a filter typed letter by letter giving what a search from scratch gives.

#include "match/itemmatcher.h"

#include <QTest>

#include <algorithm>

namespace {

// The lambda holds its own copy of the list, so the views it hands out stay valid after the
// caller's list is gone. The matcher reads items lazily, so a captured reference could dangle by
// the time the first filter asks.
TItemMatcher MatcherOver(const QStringList &items) {
  return TItemMatcher(items.size(), [items](qsizetype i) { return QStringView(items.at(i)); });
}

// A null result means that no filter applies, which differs from an empty result where no row
// matches. Mapping null to {-1}, which is never a row number, keeps the two apart in comparisons.
QList<int> Rows(const std::shared_ptr<const TMatchRows> &rows) {
  return rows ? QList<int>(rows->begin(), rows->end()) : QList<int>{-1};
}

} // namespace

class TestItemMatcher : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void matches_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<int>>("rows"); // {-1}: nothing hidden

    const QStringList towns{QStringLiteral("Brest"), QStringLiteral("Saint-Brévin"),
                            QStringLiteral("Rennes"), QStringLiteral("BREST-BELLEVUE")};
    QTest::newRow("case and accents") << towns << QStringLiteral("bre") << QList<int>{0, 1, 3};
    QTest::newRow("accent in the filter") << towns << QStringLiteral("BRÉV") << QList<int>{1};
    QTest::newRow("no match") << towns << QStringLiteral("quimper") << QList<int>{};
    QTest::newRow("empty filter") << towns << QString() << QList<int>{-1};
    QTest::newRow("a lone combining mark") << towns << QStringLiteral("\u0301") << QList<int>{-1};
    QTest::newRow("blanks count") << QStringList{QStringLiteral("a b"), QStringLiteral("ab")}
                                  << QStringLiteral(" ") << QList<int>{0};

    const QStringList accents{QStringLiteral("É"),     QStringLiteral("e\u0301t\u00E9"),
                              QStringLiteral("ÉTÉ"),   QStringLiteral("Ångström"),
                              QStringLiteral("Ωmega"), QStringLiteral("x")};
    QTest::newRow("e finds É") << accents << QStringLiteral("e") << QList<int>{0, 1, 2, 4};
    QTest::newRow("decomposed and composed")
        << accents << QStringLiteral("été") << QList<int>{1, 2};
    QTest::newRow("ring and umlaut") << accents << QStringLiteral("angstrom") << QList<int>{3};
    QTest::newRow("other scripts fold case") << accents << QStringLiteral("ωM") << QList<int>{4};

    const QStringList edges{QStringLiteral("ab"), QStringLiteral("cd"), QString(),
                            QStringLiteral("abcd"), QStringLiteral("d")};
    QTest::newRow("never across two items") << edges << QStringLiteral("bc") << QList<int>{3};
    QTest::newRow("last item, one letter") << edges << QStringLiteral("d") << QList<int>{1, 3, 4};
    QTest::newRow("filter longer than items") << edges << QStringLiteral("abcde") << QList<int>{};

    // Characters of U+0080 to U+00FF whose folds leave that range or grow.
    const QStringList latin1{QStringLiteral("Straße"), QStringLiteral("ÿes"), QStringLiteral("µm"),
                             QStringLiteral("Æther")};
    QTest::newRow("sharp s stays itself") << latin1 << QStringLiteral("ß") << QList<int>{0};
    QTest::newRow("micro sign folds to mu") << latin1 << QStringLiteral("μ") << QList<int>{2};
    QTest::newRow("y with diaeresis") << latin1 << QStringLiteral("Ÿ") << QList<int>{1};
    QTest::newRow("ae is a letter of its own") << latin1 << QStringLiteral("ae") << QList<int>{};

    // A Hangul syllable decomposes into two or three letters (jamo): the whole fold counts,
    // not its first or its last letter alone.
    const QStringList hangul{QStringLiteral("가나"), QStringLiteral("다"), QStringLiteral("고")};
    QTest::newRow("syllable folds to two letters")
        << hangul << QStringLiteral("가") << QList<int>{0};
    QTest::newRow("second syllable") << hangul << QStringLiteral("나") << QList<int>{0};
    QTest::newRow("syllable of three letters")
        << QStringList{QStringLiteral("간"), QStringLiteral("가")} << QStringLiteral("간")
        << QList<int>{0};
  }
  void matches() {
    QFETCH(QStringList, items);
    QFETCH(QString, filter);
    QFETCH(QList<int>, rows);
    TItemMatcher matcher = MatcherOver(items);
    QCOMPARE(Rows(matcher.Match(filter)), rows);
    // The same items held in 8 bits, as a list of Latin-1 text gives them.
    const bool fit = std::all_of(items.cbegin(), items.cend(), [](const QString &item) {
      return std::all_of(item.cbegin(), item.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    });
    if (fit) {
      QList<QByteArray> narrow;
      for (const QString &item : items)
        narrow << item.toLatin1();
      TItemMatcher held(narrow.size(),
                        [&narrow](qsizetype i) { return QLatin1StringView(narrow.at(i)); });
      QCOMPARE(Rows(held.Match(filter)), rows);
    }
  }

  // Typing, deleting and replacing the filter: each result is what a matcher that sees the
  // filter for the first time finds.
  void typedLetterByLetter() {
    QStringList items;
    const QStringList words{QStringLiteral("Brest"),  QStringLiteral("Saint-Brévin"),
                            QStringLiteral("Bréal"),  QStringLiteral("Arbres"),
                            QStringLiteral("Éréac"),  QStringLiteral("Rennes"),
                            QStringLiteral("Berric"), QString()};
    for (int i = 0; i < 40; ++i)
      items << words.at(i % words.size()) + QString::number(i % 7);
    TItemMatcher typed = MatcherOver(items);
    const QStringList steps{QStringLiteral("b"),    QStringLiteral("br"),
                            QStringLiteral("bré"),  QStringLiteral("bre3"),
                            QStringLiteral("bre"),  QStringLiteral("re"),
                            QStringLiteral("ré"),   QStringLiteral("rea"),
                            QStringLiteral("e"),    QString(),
                            QStringLiteral("es"),   QStringLiteral("est"),
                            QStringLiteral("rest"), QStringLiteral("st")};
    for (const QString &filter : steps) {
      TItemMatcher fresh = MatcherOver(items);
      QCOMPARE(Rows(typed.Match(filter)), Rows(fresh.Match(filter)));
    }
  }

  // The items are read only when a filter first asks, so a list that is never filtered
  // costs nothing at start-up, and later filters search the index, not the items.
  void indexBuiltOnFirstFilter() {
    int reads = 0;
    const QStringList items{QStringLiteral("a"), QStringLiteral("b")};
    TItemMatcher matcher(items.size(), [&](qsizetype i) {
      ++reads;
      return QStringView(items.at(i));
    });
    QCOMPARE(Rows(matcher.Match(QString())), QList<int>{-1});
    QCOMPARE(reads, 0);
    QCOMPARE(Rows(matcher.Match(QStringLiteral("B"))), QList<int>{1});
    // Only some reading is required here, not an exact count, so the index may read an item more
    // than once while it is built.
    QVERIFY(reads > 0);
    const int readsToBuild = reads;
    // "A" does not extend "B", so the earlier result cannot be narrowed and both items must be
    // searched again, still without another read.
    QCOMPARE(Rows(matcher.Match(QStringLiteral("A"))), QList<int>{0});
    QCOMPARE(reads, readsToBuild);
  }

  void folds() {
    TTextFolder folder;
    // Œ is lowercased but stays one letter, since it is not an o with an accent; É and é lose
    // theirs.
    QCOMPARE(folder.Fold(QStringLiteral("Saint-Brévin ÉTÉ Œuvre")),
             QStringLiteral("saint-brevin ete œuvre"));
    QCOMPARE(folder.Fold(QStringLiteral("e\u0301")), QStringLiteral("e"));
  }
};

QTEST_GUILESS_MAIN(TestItemMatcher)
#include "tst_itemmatcher.moc"
