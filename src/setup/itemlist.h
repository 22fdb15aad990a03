#pragma once
// The items of a list selector, held as spans over the request's own text so that a list
// of millions of items costs no copy of their characters.

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

class TItemList {
public:
  TItemList() = default;

  // Cuts a list value into items by the wrap-and-read rule of the list text: the value is
  // wrapped in double quotes with every ";" turned into "\";\"", then read as delimited
  // text with '"' as quote and ";" as delimiter. source must hold the value from offset on
  // to its end; it is shared, not copied.
  static TItemList FromListValue(const QString &source, qsizetype offset = 0);

  // A list of the given texts, in order (for tests and small lists).
  static TItemList FromStrings(const QStringList &items);

  qsizetype Count() const { return qsizetype(FStarts.size()); }
  // The text of item i, valid as long as this list lives.
  QStringView At(qsizetype i) const;
  QString String(qsizetype i) const { return At(i).toString(); }

  // Whether the items are held in 8 bits, every character of the list being at most U+00FF;
  // NarrowAt then gives an item's text, else WideAt does.
  bool IsNarrow() const { return false; }
  QLatin1StringView NarrowAt(qsizetype) const { return {}; }
  QStringView WideAt(qsizetype i) const { return At(i); }
  // Calls f with the text of item i in the form it is held in (QLatin1StringView or
  // QStringView), without a copy.
  template <typename F> decltype(auto) Visit(qsizetype i, F &&f) const {
    if (IsNarrow())
      return f(NarrowAt(i));
    return f(WideAt(i));
  }
  QStringList ToStringList() const;

  // Whether item i is a span of the source text rather than a text of its own.
  bool IsSpanOfSource(qsizetype i) const { return FStarts[size_t(i)] >= 0; }
  // Characters held for items whose text differs from the source.
  qsizetype ExtraLength() const { return FExtra.size(); }

private:
  friend class TItemListReader;
  static bool CutAtDelimiters(TItemList &list, const char16_t *data, qsizetype offset,
                              qsizetype end);
  void Append(bool extra, qsizetype start, qsizetype length);

  QString FSource;  // shared with the request line
  QString FExtra;   // items whose text differs from the source (quote pairs undone)
  std::vector<qint64> FStarts; // top bit set: the item lies in FExtra
  std::vector<qint32> FLengths;
};
