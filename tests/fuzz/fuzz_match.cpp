// The list filter's matcher against a plain search: items and a run of filters typed one
// after another come from the input (UTF-8, one per line: the items up to an empty line,
// then the filters). Each result must be what folding every item and searching it on its
// own finds, whether the matcher narrowed an earlier result or searched its whole index.

#include "fuzzcheck.h"

#include "match/itemmatcher.h"

#include <QString>
#include <QStringList>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
  const QStringList lines = text.split(u'\n');
  const qsizetype split = lines.indexOf(QString());
  const QStringList items = split < 0 ? lines : lines.mid(0, split);
  const QStringList filters = split < 0 ? QStringList() : lines.mid(split + 1);

  TItemMatcher matcher(items.size(), [&items](qsizetype i) { return QStringView(items.at(i)); });
  TTextFolder folder;
  QStringList folded;
  for (const QString &item : items)
    folded << folder.Fold(item);

  for (const QString &filter : filters) {
    const QString needle = folder.Fold(filter);
    const std::shared_ptr<const TMatchRows> rows = matcher.Match(filter);
    if (needle.isEmpty()) {
      FUZZ_CHECK(!rows, "a filter that folds to nothing hides items");
      continue;
    }
    FUZZ_CHECK(rows, "a filter with letters to match hides nothing");
    TMatchRows expected;
    for (qsizetype i = 0; i < folded.size(); ++i)
      if (folded.at(i).contains(needle)) expected.push_back(int(i));
    FUZZ_CHECK(*rows == expected, "the matcher's rows differ from a plain search");
  }
  return 0;
}
