#pragma once
// The items of a list selector, held as spans over the request's own text so that a list
// of millions of items costs no copy of their characters.

#include "exchange/request.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

// Where each item lies: its start, in the source or the extra text, and its length; four
// bytes each while the list's text is short enough (some 700 million characters), which
// keeps the index of a long list at two thirds of its capacity.
class TItemPlaces {
public:
  struct TPlace {
    qsizetype Start;
    qsizetype Length;
    bool Extra;
  };
  // For a list whose source and extra text together stay below limit characters.
  void Reset(qsizetype limit);
  void Reserve(qsizetype count);
  // Reserves capacity for count places, left as they are until Set gives them.
  void Resize(qsizetype count);
  void Set(qsizetype i, qsizetype start, qsizetype length) {
    if (FLong) {
      FLongStarts[size_t(i)] = qint64(start);
      FLongLengths[size_t(i)] = qint64(length);
    } else {
      FStarts[size_t(i)] = quint32(start);
      FLengths[size_t(i)] = quint32(length);
    }
  }
  qsizetype Count() const { return qsizetype(FLong ? FLongStarts.size() : FStarts.size()); }
  void Append(bool extra, qsizetype start, qsizetype length) {
    if (FLong) {
      FLongStarts.push_back(extra ? (qint64(start) | LongExtra) : qint64(start));
      FLongLengths.push_back(qint64(length));
    } else {
      FStarts.push_back(extra ? (quint32(start) | ShortExtra) : quint32(start));
      FLengths.push_back(quint32(length));
    }
  }
  TPlace At(qsizetype i) const {
    if (FLong) {
      const qint64 start = FLongStarts[size_t(i)];
      return {qsizetype(start & ~LongExtra), qsizetype(FLongLengths[size_t(i)]), start < 0};
    }
    const quint32 start = FStarts[size_t(i)];
    return {qsizetype(start & ~ShortExtra), qsizetype(FLengths[size_t(i)]),
            (start & ShortExtra) != 0};
  }

private:
  // Places that Resize adds are not cleared first: Set writes each of them, on the cores
  // that cut the list, which also spreads the first touch of the fresh pages over them.
  template <typename T> struct TUncleared : std::allocator<T> {
    template <typename U> struct rebind { using other = TUncleared<U>; };
    TUncleared() = default;
    template <typename U> TUncleared(const TUncleared<U> &) {}
    template <typename U> void construct(U *p) { ::new (static_cast<void *>(p)) U; }
    template <typename U, typename... A> void construct(U *p, A &&...a) {
      ::new (static_cast<void *>(p)) U(std::forward<A>(a)...);
    }
  };
  template <typename T> using TPlaceVector = std::vector<T, TUncleared<T>>;

  static constexpr quint32 ShortExtra = 0x80000000u;
  static constexpr qint64 LongExtra = std::numeric_limits<qint64>::min();
  bool FLong = false;
  TPlaceVector<quint32> FStarts; // top bit set: the item lies in the extra text
  TPlaceVector<quint32> FLengths;
  TPlaceVector<qint64> FLongStarts;
  TPlaceVector<qint64> FLongLengths;
};

class TItemList {
public:
  TItemList() = default;

  // Cuts a list value into items by the wrap-and-read rule of the list text: the value is
  // wrapped in double quotes with every ";" turned into "\";\"", then read as delimited
  // text with '"' as quote and ";" as delimiter. source must hold the value from offset on
  // to its end; it is shared, not copied, and the items are held in its form (8 bits or
  // UTF-16).
  static TItemList FromListValue(const TRequestLine &source, qsizetype offset = 0);

  // A list of the given texts, in order, held in 8 bits when they all fit (for tests and
  // small lists).
  static TItemList FromStrings(const QStringList &items);

  qsizetype Count() const { return FPlaces.Count(); }

  // Whether the items are held in 8 bits, every character of the list being at most U+00FF;
  // NarrowAt then gives an item's text, else WideAt does. Valid as long as this list lives.
  bool IsNarrow() const { return FNarrow; }
  QLatin1StringView NarrowAt(qsizetype i) const {
    Q_ASSERT(FNarrow);
    const TItemPlaces::TPlace place = FPlaces.At(i);
    return {(place.Extra ? FLatin1Extra : FLatin1Source).constData() + place.Start, place.Length};
  }
  QStringView WideAt(qsizetype i) const {
    Q_ASSERT(!FNarrow);
    const TItemPlaces::TPlace place = FPlaces.At(i);
    return {(place.Extra ? FUtf16Extra : FUtf16Source).constData() + place.Start, place.Length};
  }
  // Calls f with the text of item i in the form it is held in (QLatin1StringView or
  // QStringView), without a copy.
  template <typename F> decltype(auto) Visit(qsizetype i, F &&f) const {
    if (IsNarrow()) return f(NarrowAt(i));
    return f(WideAt(i));
  }
  QString String(qsizetype i) const {
    return Visit(i, [](auto text) { return text.toString(); });
  }
  // The text of item i in UTF-16: a view into the list, or for a list held in 8 bits into
  // buffer, which is reused; valid until buffer changes.
  QStringView Utf16At(qsizetype i, QString &buffer) const;
  QStringList ToStringList() const;

  // Whether item i is a span of the source text rather than a text of its own.
  bool IsSpanOfSource(qsizetype i) const { return !FPlaces.At(i).Extra; }
  // Characters held for items whose text differs from the source.
  qsizetype ExtraLength() const { return FNarrow ? FLatin1Extra.size() : FUtf16Extra.size(); }

private:
  template <typename TChar> friend class TItemListReader;
  template <typename TChar> void Cut(const TChar *data, qsizetype offset, qsizetype end);
  template <typename TChar>
  void CutAtDelimiters(const TChar *data, qsizetype offset, qsizetype end);
  // The same on all cores at once, for a long list; false, with nothing done, when the list
  // holds a double quote or the machine has one core.
  template <typename TChar>
  bool CutAtDelimitersOnCores(const TChar *data, qsizetype offset, qsizetype end);
  void Append(bool extra, qsizetype start, qsizetype length) {
    FPlaces.Append(extra, start, length);
  }
  void AppendExtra(const uchar *data, qsizetype n) {
    FLatin1Extra.append(reinterpret_cast<const char *>(data), n);
  }
  void AppendExtra(const char16_t *data, qsizetype n) {
    FUtf16Extra.append(reinterpret_cast<const QChar *>(data), n);
  }

  bool FNarrow = false;
  // The source is shared with the request line; the extra text holds items whose text
  // differs from the source (quote pairs undone). Only the pair of the list's form is used.
  QByteArray FLatin1Source;
  QByteArray FLatin1Extra;
  QString FUtf16Source;
  QString FUtf16Extra;
  TItemPlaces FPlaces;
};
