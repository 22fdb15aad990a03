#include "match/itemmatcher.h"

#include <QChar>
#include <algorithm>
#include <type_traits>

namespace {

constexpr quint32 Known = 0x80000000u;
constexpr int LengthShift = 24;
constexpr quint32 PayloadMask = 0x00FFFFFFu;

// No item's fold holds it: the folder drops it from the items and from filters alike.
constexpr char16_t Separator = 0;

} // namespace

TTextFolder::TTextFolder() = default;

// An entry: Known, the length of the fold (0 to 127) from bit 24 on, and below either the
// one character of the fold or the fold's offset in FExpanded.
quint32 TTextFolder::Entry(char16_t c) {
  // Made on first use: every window has a list box, few lists are ever filtered.
  if (FTable.empty()) FTable.assign(0x10000, 0);
  quint32 &entry = FTable[c];
  if (entry != 0) return entry;
  std::u16string fold;
  if (c != Separator) {
    if (QChar::isSurrogate(c)) {
      fold.push_back(c);
    } else {
      const QString decomposed = QString(QChar(c)).normalized(QString::NormalizationForm_D);
      QString kept;
      for (const QChar d : decomposed)
        if (d.category() != QChar::Mark_NonSpacing) kept.append(d);
      const QString folded = kept.toCaseFolded();
      for (const QChar d : folded)
        if (d.unicode() != Separator) fold.push_back(d.unicode());
    }
  }
  const quint32 length = quint32(std::min<size_t>(fold.size(), 127));
  if (length == 1) {
    entry = Known | (1u << LengthShift) | fold[0];
  } else {
    entry = Known | (length << LengthShift) | (quint32(FExpanded.size()) & PayloadMask);
    FExpanded.append(fold, 0, length);
  }
  return entry;
}

void TTextFolder::Append(QAnyStringView text, std::u16string &out) {
  text.visit([&](auto view) {
    if constexpr (std::is_same_v<decltype(view), QLatin1StringView>) {
      AppendChars(reinterpret_cast<const uchar *>(view.data()), view.size(), out);
    } else if constexpr (std::is_same_v<decltype(view), QStringView>) {
      AppendChars(view.utf16(), view.size(), out);
    } else {
      const QString utf16 = view.toString();
      AppendChars(reinterpret_cast<const char16_t *>(utf16.constData()), utf16.size(), out);
    }
  });
}

template <typename TChar>
void TTextFolder::AppendChars(const TChar *text, qsizetype n, std::u16string &out) {
  for (qsizetype i = 0; i < n; ++i) {
    const quint32 entry = Entry(char16_t(text[i]));
    const quint32 length = (entry >> LengthShift) & 0x7F;
    if (length == 1)
      out.push_back(char16_t(entry & PayloadMask));
    else if (length > 1)
      out.append(FExpanded, entry & PayloadMask, length);
  }
}

QString TTextFolder::Fold(QAnyStringView text) {
  std::u16string out;
  Append(text, out);
  return QString(reinterpret_cast<const QChar *>(out.data()), qsizetype(out.size()));
}

TItemMatcher::TItemMatcher(qsizetype count, TItemText text)
    : FCount(count), FText(std::move(text)) {}

void TItemMatcher::BuildIndex() {
  FIndexed = true;
  // Most characters fold to one: the items' own length, plus the separators, is the size.
  size_t length = size_t(FCount);
  for (qsizetype i = 0; i < FCount; ++i)
    length += size_t(FText(i).size());
  FFolded.reserve(length);
  FStarts.reserve(size_t(FCount) + 1);
  for (qsizetype i = 0; i < FCount; ++i) {
    FStarts.push_back(qsizetype(FFolded.size()));
    FFolder.Append(FText(i), FFolded);
    FFolded.push_back(Separator);
  }
  FStarts.push_back(qsizetype(FFolded.size()));
  FFolded.shrink_to_fit();
}

std::shared_ptr<const TMatchRows> TItemMatcher::Match(QStringView filter) {
  std::u16string needle;
  FFolder.Append(filter, needle);
  if (needle.empty()) {
    FLastNeedle.clear();
    FLastRows.reset();
    return nullptr;
  }
  if (!FIndexed) BuildIndex();
  if (FLastRows && needle == FLastNeedle) return FLastRows;
  std::shared_ptr<TMatchRows> rows;
  if (FLastRows && needle.find(FLastNeedle) != std::u16string::npos)
    rows = SearchWithin(*FLastRows, needle);
  else
    rows = SearchAll(needle);
  FLastNeedle = std::move(needle);
  FLastRows = rows;
  return rows;
}

std::shared_ptr<TMatchRows> TItemMatcher::SearchAll(const std::u16string &needle) const {
  auto rows = std::make_shared<TMatchRows>();
  const QStringView haystack(FFolded.data(), qsizetype(FFolded.size()));
  const QStringView what(needle.data(), qsizetype(needle.size()));
  qsizetype from = 0;
  auto itemEnd = FStarts.begin();
  for (;;) {
    const qsizetype at = haystack.indexOf(what, from);
    if (at < 0) break;
    // The item that holds the match: the last one that starts at or before it.
    itemEnd = std::upper_bound(itemEnd, FStarts.end(), at);
    const auto item = (itemEnd - FStarts.begin()) - 1;
    rows->push_back(int(item));
    from = *itemEnd; // the rest of this item can add nothing
  }
  return rows;
}

std::shared_ptr<TMatchRows> TItemMatcher::SearchWithin(const TMatchRows &rows,
                                                       const std::u16string &needle) const {
  auto result = std::make_shared<TMatchRows>();
  const QStringView what(needle.data(), qsizetype(needle.size()));
  for (const int row : rows) {
    const qsizetype start = FStarts[size_t(row)];
    const QStringView item(FFolded.data() + start, FStarts[size_t(row) + 1] - start - 1);
    if (item.size() >= what.size() && item.indexOf(what) >= 0) result->push_back(row);
  }
  return result;
}
