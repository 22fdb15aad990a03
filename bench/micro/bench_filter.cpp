// The filter's keystrokes at 100,000 and 1,000,000 items: what one keystroke costs from
// the typed text to the rows to show (the matcher alone), and to the list box painted with
// them (the matcher, the rows, the selection of the rows shown, the view's layout and a
// paint, offscreen). make bench prints the table; each figure is the median of several
// rounds, and every result is checked against a plain search.
//
//   bench_filter [--rounds N]

#include "controls/listbox.h"
#include "match/itemmatcher.h"
#include "requests.h"
#include "setup/itemlist.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

struct TRow {
  const char *What;
  double TargetAt100k; // milliseconds; ten times as much at 1,000,000 items
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Milliseconds of one call of step, as the median of rounds calls, each after set-up.
double Time(int rounds, const std::function<void()> &setUp, const std::function<void()> &step) {
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    setUp();
    QElapsedTimer timer;
    timer.start();
    step();
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  return Median(times);
}

// The rows a plain search finds: every item folded and searched on its own.
std::vector<int> PlainSearch(const TItemList &items, const QString &filter) {
  TTextFolder folder;
  const QString needle = folder.Fold(filter);
  std::vector<int> rows;
  for (qsizetype i = 0; i < items.Count(); ++i)
    if (folder.Fold(items.String(i)).contains(needle)) rows.push_back(int(i));
  return rows;
}

bool Check(const std::shared_ptr<const TMatchRows> &rows, const TItemList &items,
           const QString &filter) {
  if (!rows || *rows != PlainSearch(items, filter)) {
    std::fprintf(stderr, "bench_filter: wrong rows for \"%s\"\n", qPrintable(filter));
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int rounds = 7;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

  std::printf("## Filter keystrokes (median of %d rounds, milliseconds)\n\n", rounds);
  std::printf("| Keystroke | 100,000 items | target | 1,000,000 items | target |\n");
  std::printf("|---|---:|---:|---:|---:|\n");

  // Typing "saint-q" letter by letter, as a user looking for a town does.
  const QString typed = QStringLiteral("saint-q");
  struct TFigures {
    double First, Narrow, Backspace, Dense, ListFirst, ListNarrow, ListAll;
  };
  std::vector<TFigures> figures;
  bool ok = true;
  for (const std::size_t count : {std::size_t(100000), std::size_t(1000000)}) {
    const QString line =
        QStringLiteral("list=") + QString::fromStdString(bench::GenerateListValue(count));
    const TItemList items = TItemList::FromListValue(line, 5);
    const auto text = [&items](qsizetype i) {
      return items.Visit(i, [](auto item) { return QAnyStringView(item); });
    };
    TItemMatcher matcher;
    TFigures f{};

    // The first letter builds the folded index, then searches it whole.
    f.First = Time(
        rounds, [&] { matcher = TItemMatcher(items.Count(), text); },
        [&] { matcher.Match(typed.left(1)); });
    ok &= Check(matcher.Match(typed.left(1)), items, typed.left(1));

    // Each further letter narrows the previous result; the slowest letter counts.
    f.Narrow = 0;
    for (qsizetype n = 2; n <= typed.size(); ++n) {
      const double t = Time(
          rounds, [&] { matcher.Match(typed.left(n - 1)); }, [&] { matcher.Match(typed.left(n)); });
      f.Narrow = std::max(f.Narrow, t);
    }
    ok &= Check(matcher.Match(typed), items, typed);

    // Backspace widens the filter: a search of the whole index.
    const QString shorter = typed.left(typed.size() - 1);
    f.Backspace = Time(
        rounds, [&] { matcher.Match(typed); }, [&] { matcher.Match(shorter); });
    ok &= Check(matcher.Match(shorter), items, shorter);

    // The worst whole search: a letter that most items hold, after another filter.
    f.Dense = Time(
        rounds, [&] { matcher.Match(QStringLiteral("x")); },
        [&] { matcher.Match(QStringLiteral("e")); });
    ok &= Check(matcher.Match(QStringLiteral("e")), items, QStringLiteral("e"));

    // The same keystrokes in a multi-choice list box with every hundredth item selected:
    // the filter, the selection of the rows shown, then the layout and a paint.
    TListBox list;
    list.resize(172, 450);
    list.SetMultiSelect(true);
    list.show();
    const auto update = [&](const QString &filter) {
      list.SetFilter(filter);
      QCoreApplication::processEvents();
      list.viewport()->repaint();
    };
    std::vector<qsizetype> chosen;
    for (qsizetype i = 0; i < items.Count(); i += 100)
      chosen.push_back(i);
    f.ListFirst = Time(
        rounds,
        [&] {
          list.SetItems(items);
          list.SetSelectedItems(chosen);
          update(QString());
        },
        [&] { update(typed.left(1)); });
    f.ListNarrow = Time(
        rounds, [&] { update(typed.left(1)); }, [&] { update(typed.left(2)); });
    f.ListAll = Time(
        rounds, [&] { update(typed.left(2)); }, [&] { update(QString()); });
    ok &= qsizetype(list.SelectedIndexes().size()) == qsizetype(chosen.size()) &&
          list.ShownCount() == items.Count();
    figures.push_back(f);
  }

  const auto line = [&](const char *what, double TFigures::*field) {
    std::printf("| %s | %.1f | 30 | %.1f | 300 |\n", what, figures[0].*field, figures[1].*field);
  };
  line("first letter (builds the folded index)", &TFigures::First);
  line("a further letter (narrows), slowest of six", &TFigures::Narrow);
  line("Backspace (searches the whole index)", &TFigures::Backspace);
  line("a letter most items hold (\"e\")", &TFigures::Dense);
  line("list box: first letter, painted", &TFigures::ListFirst);
  line("list box: a further letter, painted", &TFigures::ListNarrow);
  line("list box: Backspace to empty (every item again), painted", &TFigures::ListAll);
  std::printf("\n");
  return ok ? 0 : 1;
}
