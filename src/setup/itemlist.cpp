#include "setup/itemlist.h"

#include "platform/helperthreads.h"
#include "platform/textkernels.h"

#include <algorithm>
#include <limits>

namespace {

constexpr char16_t Quote = u'"';
constexpr char16_t Delimiter = u';';

bool IsBlank(char16_t c) {
  return c >= 1 && c <= 32;
}

// The character of a list text held in 8 bits or in UTF-16.
char16_t CharOf(uchar c) {
  return c;
}
char16_t CharOf(char16_t c) {
  return c;
}

// A place in the wrapped text, which is never built: a double quote, the value with every
// ";" written as the three characters "\";\"", and a closing double quote.
// I runs over the value's indices in the source; I = begin - 1 is the opening quote,
// I = end the closing quote (Sub 0) and then the end of the text (Sub 1). At a ";" of the
// value, Sub 0, 1 and 2 are the inserted quote, the ";" itself and the second inserted quote.
struct TWrappedPos {
  qsizetype I;
  int Sub;
};

template <typename TChar> class TWrappedText {
public:
  TWrappedText(const TChar *data, qsizetype begin, qsizetype end)
      : FData(data), FBegin(begin), FEnd(end) {}

  TWrappedPos Start() const { return {FBegin - 1, 0}; }
  bool AtEnd(TWrappedPos p) const { return p.I == FEnd && p.Sub == 1; }

  char16_t Char(TWrappedPos p) const {
    if (p.I < FBegin || p.I >= FEnd) return Quote;
    const char16_t c = CharOf(FData[p.I]);
    return c == Delimiter && p.Sub != 1 ? Quote : c;
  }

  // The source index of the character at p, or -1 for a quote that only the wrapping adds.
  qsizetype SourceIndex(TWrappedPos p) const {
    if (p.I < FBegin || p.I >= FEnd) return -1;
    return FData[p.I] == Delimiter && p.Sub != 1 ? -1 : p.I;
  }

  void Next(TWrappedPos &p) const {
    if (p.I == FEnd) {
      p.Sub = 1;
    } else if (p.I >= FBegin && FData[p.I] == Delimiter && p.Sub < 2) {
      ++p.Sub;
    } else {
      ++p.I;
      p.Sub = 0;
    }
  }

  // From p, a plain character of the value: the index after the run of value characters
  // that are neither ";" nor stop; p itself when p is not such a character.
  template <typename TStop> qsizetype RunEnd(TWrappedPos p, TStop stop) const {
    if (p.I < FBegin || p.Sub != 0) return p.I;
    qsizetype j = p.I;
    while (j < FEnd && FData[j] != Delimiter && !stop(CharOf(FData[j])))
      ++j;
    return j;
  }

private:
  const TChar *FData;
  qsizetype FBegin;
  qsizetype FEnd;
};

// The number of ";" in [from, to), or -1 when the text holds a double quote.
template <typename TChar>
qsizetype CountDelimitersUnlessQuoted(const TChar *from, const TChar *to) {
  return CountUnless(from, to, Delimiter, Quote);
}

// Calls item(start, length) for each item that a ";" in [from, to) ends, the first of them
// starting at start; the start of the item after the last ";".
template <typename TChar, typename TItem>
qsizetype ItemsEndingIn(const TChar *data, qsizetype from, qsizetype to, qsizetype start,
                        TItem &&item) {
  ForEachOf(data, from, to, Delimiter, [&](qsizetype at) {
    item(at > start ? start : 0, at - start);
    start = at + 1;
  });
  return start;
}

// Lists from this many characters on are cut on several cores, in parts of at least
// SpreadCutChars / 2 characters, on at most SpreadCutMostHelpers helpers.
constexpr qsizetype SpreadCutChars = qsizetype(1) << 20;
constexpr int SpreadCutMostHelpers = 7;

} // namespace

// Appends the pieces between the ";" of data[offset, end), a text without double quotes,
// as items. 16 or 32 characters at a time where the processor can, since a list may run to
// hundreds of megabytes.
template <typename TChar>
void TItemList::CutAtDelimiters(const TChar *data, qsizetype offset, qsizetype end) {
  const qsizetype start =
      ItemsEndingIn(data, offset, end, offset,
                    [this](qsizetype at, qsizetype n) { FPlaces.Append(false, at, n); });
  FPlaces.Append(false, end > start ? start : 0, end - start);
}

template <typename TChar>
bool TItemList::CutAtDelimitersOnCores(const TChar *data, qsizetype offset, qsizetype end) {
  const int helpers = int(std::min<qsizetype>(HelperThreadCount(SpreadCutMostHelpers),
                                              2 * (end - offset) / SpreadCutChars - 1));
  if (helpers <= 0) return false;
  THelperPool pool(helpers);
  const int parts = pool.Parts();
  struct TShare {
    qsizetype From;
    qsizetype To;
    qsizetype Delimiters; // -1: a double quote
    qsizetype Last;       // of its ";", -1 for none
    qsizetype First;      // its first item's index
  };
  std::vector<TShare> shares(static_cast<size_t>(parts));
  for (int k = 0; k < parts; ++k)
    shares[size_t(k)] = {offset + (end - offset) / parts * k,
                         k + 1 == parts ? end : offset + (end - offset) / parts * (k + 1), 0, -1,
                         0};
  // First the count of each part, and where its last ";" lies.
  pool.Run([&](int k) {
    TShare &share = shares[size_t(k)];
    share.Delimiters = CountDelimitersUnlessQuoted(data + share.From, data + share.To);
    if (share.Delimiters > 0)
      for (qsizetype i = share.To - 1; share.Last < 0; --i)
        if (data[i] == TChar(Delimiter)) share.Last = i;
  });
  qsizetype items = 0;
  for (TShare &share : shares) {
    if (share.Delimiters < 0) return false;
    share.First = items;
    items += share.Delimiters;
  }
  // Then each part's items at their places; the item that a part's first ";" ends starts
  // after the last ";" before the part.
  FPlaces.Resize(items + 1);
  pool.Run([&](int k) {
    qsizetype start = offset;
    for (int j = k - 1; j >= 0; --j)
      if (shares[size_t(j)].Last >= 0) {
        start = shares[size_t(j)].Last + 1;
        break;
      }
    qsizetype index = shares[size_t(k)].First;
    ItemsEndingIn(data, shares[size_t(k)].From, shares[size_t(k)].To, start,
                  [&](qsizetype at, qsizetype n) { FPlaces.Set(index++, at, n); });
  });
  qsizetype start = offset;
  for (const TShare &share : shares)
    if (share.Last >= 0) start = share.Last + 1;
  FPlaces.Set(items, end > start ? start : 0, end - start);
  return true;
}

// Collects one item at a time: a span of the source while its characters are consecutive
// source characters, moved into the extra text as soon as they are not.
template <typename TChar> class TItemListReader {
public:
  TItemListReader(TItemList &list, const TChar *data) : FList(list), FData(data) {}

  void Put(char16_t c, qsizetype sourceIndex) {
    if (!FInExtra) {
      if (sourceIndex >= 0 && (FLength == 0 || sourceIndex == FStart + FLength)) {
        if (FLength == 0) FStart = sourceIndex;
        ++FLength;
        return;
      }
      MoveToExtra();
    }
    const TChar held = TChar(c); // a character of the list, or a quote
    FList.AppendExtra(&held, 1);
    ++FLength;
  }

  void PutRun(qsizetype sourceIndex, qsizetype count) {
    if (count == 0) return;
    if (!FInExtra) {
      if (FLength == 0 || sourceIndex == FStart + FLength) {
        if (FLength == 0) FStart = sourceIndex;
        FLength += count;
        return;
      }
      MoveToExtra();
    }
    FList.AppendExtra(FData + sourceIndex, count);
    FLength += count;
  }

  void Finish() {
    FList.Append(FInExtra, FInExtra ? FExtraStart : (FLength == 0 ? 0 : FStart), FLength);
    FInExtra = false;
    FStart = 0;
    FLength = 0;
  }

private:
  void MoveToExtra() {
    FExtraStart = FList.ExtraLength();
    FList.AppendExtra(FData + FStart, FLength);
    FInExtra = true;
  }

  TItemList &FList;
  const TChar *FData;
  bool FInExtra = false;
  qsizetype FStart = 0;
  qsizetype FLength = 0;
  qsizetype FExtraStart = 0;
};

TItemList TItemList::FromListValue(const TRequestLine &source, qsizetype offset) {
  TItemList list;
  offset = std::clamp<qsizetype>(offset, 0, source.Size());
  list.FNarrow = source.IsNarrow();
  if (list.FNarrow) {
    list.FLatin1Source = source.Latin1();
    list.Cut(reinterpret_cast<const uchar *>(list.FLatin1Source.constData()), offset,
             list.FLatin1Source.size());
  } else {
    list.FUtf16Source = source.Utf16();
    list.Cut(reinterpret_cast<const char16_t *>(list.FUtf16Source.constData()), offset,
             list.FUtf16Source.size());
  }
  return list;
}

template <typename TChar> void TItemList::Cut(const TChar *data, qsizetype offset, qsizetype end) {
  // Items lie in the source up to its end, or in the extra text, which is at most as long
  // as the wrapped text: three times the value and two quotes.
  FPlaces.Reset(std::max(end, 3 * (end - offset) + 3));
  // Without double quotes there is exactly one item per ";" plus one, and every item of the
  // wrapped text is quoted and ends at the quote that its ";" adds: the items are the pieces
  // between the ";", blanks and all. Reserving that count keeps the index at its final size.
  if (end - offset >= SpreadCutChars && CutAtDelimitersOnCores(data, offset, end)) return;
  const qsizetype delimiters = CountDelimitersUnlessQuoted(data + offset, data + end);
  if (delimiters >= 0) {
    FPlaces.Reserve(delimiters + 1);
    CutAtDelimiters(data, offset, end);
    return;
  }
  // Quotes join or split items, so the count is only a guide to the capacity.
  FPlaces.Reserve(std::count(data + offset, data + end, TChar(Delimiter)) + 1);

  const TWrappedText<TChar> text(data, offset, end);
  TItemListReader<TChar> item(*this, data);
  TWrappedPos p = text.Start();
  const auto isQuote = [](char16_t c) { return c == Quote; };
  const auto endsBare = [](char16_t c) { return IsBlank(c); };

  while (!text.AtEnd(p)) {
    if (text.Char(p) == Quote) {
      // Quoted: up to the next quote not followed by a second one; a pair stands for one.
      text.Next(p);
      bool closed = false;
      while (!text.AtEnd(p)) {
        const qsizetype runEnd = text.RunEnd(p, isQuote);
        if (runEnd > p.I) {
          item.PutRun(p.I, runEnd - p.I);
          p = {runEnd, 0};
          continue;
        }
        if (text.Char(p) == Quote) {
          TWrappedPos after = p;
          text.Next(after);
          if (!text.AtEnd(after) && text.Char(after) == Quote) {
            // Of a pair, keep the quote that the value holds, so that a value quote next
            // to an inserted one still reads as a span of the source.
            const qsizetype first = text.SourceIndex(p);
            item.Put(Quote, first >= 0 ? first : text.SourceIndex(after));
            p = after;
            text.Next(p);
            continue;
          }
          p = after;
          closed = true;
          break;
        }
        item.Put(text.Char(p), text.SourceIndex(p));
        text.Next(p);
      }
      item.Finish();
      if (!closed) break; // an unclosed quote takes the rest of the text
    } else {
      // Bare: up to a blank, a ";" or the end.
      while (!text.AtEnd(p)) {
        const qsizetype runEnd = text.RunEnd(p, endsBare);
        if (runEnd > p.I) {
          item.PutRun(p.I, runEnd - p.I);
          p = {runEnd, 0};
          continue;
        }
        const char16_t c = text.Char(p);
        if (IsBlank(c) || c == Delimiter) break;
        item.Put(c, text.SourceIndex(p));
        text.Next(p);
      }
      item.Finish();
    }
    while (!text.AtEnd(p) && IsBlank(text.Char(p)))
      text.Next(p);
    if (!text.AtEnd(p) && text.Char(p) == Delimiter) {
      text.Next(p);
      while (!text.AtEnd(p) && IsBlank(text.Char(p)))
        text.Next(p);
    }
  }
}

TItemList TItemList::FromStrings(const QStringList &items) {
  TItemList list;
  qsizetype total = 0;
  for (const QString &s : items)
    total += s.size();
  QString joined;
  joined.reserve(total);
  list.FPlaces.Reset(total + 1);
  list.FPlaces.Reserve(items.size());
  for (const QString &s : items) {
    list.Append(false, joined.size(), s.size());
    joined.append(s);
  }
  const TRequestLine held(joined);
  list.FNarrow = held.IsNarrow();
  list.FLatin1Source = held.Latin1();
  list.FUtf16Source = held.Utf16();
  return list;
}

QStringView TItemList::Utf16At(qsizetype i, QString &buffer) const {
  if (!FNarrow) return WideAt(i);
  buffer = NarrowAt(i); // reuses the buffer's capacity
  return buffer;
}

QStringList TItemList::ToStringList() const {
  QStringList result;
  result.reserve(Count());
  for (qsizetype i = 0; i < Count(); ++i)
    result.append(String(i));
  return result;
}

void TItemPlaces::Reset(qsizetype limit) {
  FLong = limit > qsizetype(ShortExtra - 1);
  FStarts = {};
  FLengths = {};
  FLongStarts = {};
  FLongLengths = {};
}

void TItemPlaces::Resize(qsizetype count) {
  if (FLong) {
    FLongStarts.resize(size_t(count));
    FLongLengths.resize(size_t(count));
  } else {
    FStarts.resize(size_t(count));
    FLengths.resize(size_t(count));
  }
}

void TItemPlaces::Reserve(qsizetype count) {
  if (FLong) {
    FLongStarts.reserve(size_t(count));
    FLongLengths.reserve(size_t(count));
  } else {
    FStarts.reserve(size_t(count));
    FLengths.reserve(size_t(count));
  }
}
