#include "setup/selectorsetup.h"

#include "exchange/request.h"
#include "exchange/valueforms.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Above the maximum a size becomes the maximum; otherwise below the minimum, the minimum.
// The maximum is tested first, so a minimum above the maximum leaves the maximum.
qint64 Limited(qint64 size, qint64 minimum, qint64 maximum) {
  if (size > maximum) return maximum;
  if (size < minimum) return minimum;
  return size;
}

// Sizes are summed in 64 bits and held within the range of a window's size, so that no
// panel height or text width, however large, overflows a sum.
int Saturated(qint64 size) {
  return int(
      std::clamp<qint64>(size, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void SetUpList(TSelectorSetup &setup, const TRequest &request, const TSetupWindow &window,
               const TTextMeasure &measure, bool multiSelect) {
  setup.Section = TSection::List;
  setup.SingleBorder = false;
  setup.HasLimits = true;
  setup.LimitMinWidth = window.MinWidth;
  setup.LimitMinHeight = window.MinHeight;
  setup.LimitMaxWidth = window.MaxWidth;
  setup.LimitMaxHeight = window.MaxHeight;
  if (setup.LimitMaxWidth < setup.LimitMinWidth) setup.LimitMinWidth = setup.LimitMaxWidth;

  // The items are spans of the request line itself: a list of millions of items is not
  // copied. An absent key reads as the empty value, which gives one empty item.
  const TValuePlace place = LookupValuePlace(request, u"list");
  setup.Items = place.Line >= 0 ? TItemList::FromListValue(request.Line(place.Line), place.Offset)
                                : TItemList::FromListValue(TRequestLine());
  setup.MultiSelect = multiSelect;

  // Without starting selections, or when none names an item, the first item starts
  // selected. The key is optional: an empty value counts as no key, as for every key.
  const TValuePlace selected = LookupValuePlace(request, u"list.selected");
  if (selected.Line >= 0 && selected.Offset < request.Line(selected.Line).Size())
    setup.SelectedItems = MatchSelectedItems(
        setup.Items, TItemList::FromListValue(request.Line(selected.Line), selected.Offset),
        multiSelect);
  if (setup.SelectedItems.empty()) setup.SelectedItems.push_back(0);
  setup.CurrentItem = setup.SelectedItems.front();

  const int widest = WidestItemWidth(setup.Items, measure);
  setup.ScrollWidth = multiSelect ? widest : Saturated(qint64(widest) + 5);
  setup.Height = int(
      Limited(17 * qint64(setup.Items.Count()) + 100, setup.LimitMinHeight, setup.LimitMaxHeight));
  if (window.AutoWidth)
    setup.Width = int(Limited(qint64(widest) + 25, setup.LimitMinWidth, setup.LimitMaxWidth));
}

// A window with a single border is as high as its parts: the section, the title panel,
// the button bar and 30 pixels of frame and margins.
int SingleBorderHeight(int sectionHeight, const TSetupWindow &window) {
  return Saturated(qint64(sectionHeight) + window.TitleHeight + window.BottomHeight + 30);
}

} // namespace

std::vector<qsizetype> MatchSelectedItems(const TItemList &items, const TItemList &wanted,
                                          bool multiSelect) {
  // How many items of each text are still wanted; one walk over the items then picks, for
  // every text, the first items equal to it.
  // The two lists may be held in different forms, so texts are compared in UTF-16.
  const QStringList wantedTexts = wanted.ToStringList();
  QHash<QStringView, qsizetype> open;
  for (const QString &text : wantedTexts)
    ++open[text];
  // Most items differ from every wanted text in their length or their first or last
  // character: a bit per hash of those three, set for the wanted texts, turns them away
  // before their text is looked up.
  constexpr unsigned SignatureBits = 1u << 16;
  auto signature = [](auto text) -> unsigned {
    const qsizetype n = text.size();
    const unsigned first = n > 0 ? unsigned(text.front().unicode()) : 0;
    const unsigned last = n > 0 ? unsigned(text.back().unicode()) : 0;
    return (unsigned(n) * 0x9E3779B1u ^ first * 0x85EBCA77u ^ last * 0xC2B2AE3Du) >> 16;
  };
  std::vector<bool> candidate(SignatureBits, false);
  for (const QString &text : wantedTexts)
    candidate[signature(QStringView(text))] = true;
  qsizetype remaining = wanted.Count();
  std::vector<qsizetype> result;
  QString buffer;
  for (qsizetype i = 0; i < items.Count() && remaining > 0; ++i) {
    if (!candidate[items.Visit(i, signature)]) continue;
    const auto it = open.find(items.Utf16At(i, buffer));
    if (it == open.end() || it.value() == 0) continue;
    --it.value();
    --remaining;
    result.push_back(i);
    if (!multiSelect) break;
  }
  return result;
}

int WidestItemWidth(const TItemList &items, const TTextMeasure &measure) {
  if (measure.Widest) return measure.Widest(items);
  if (!measure.Width) return 0;
  const qsizetype count = items.Count();
  // The measure takes UTF-16 texts: an item held in 8 bits is widened for it.
  const auto measured = [&](const std::function<int(QStringView)> &f, qsizetype i) {
    return items.Visit(i, [&](auto text) {
      if constexpr (std::is_same_v<decltype(text), QStringView>)
        return f(text);
      else
        return f(QString(text));
    });
  };
  const auto isEmpty = [&](qsizetype i) {
    return items.Visit(i, [](auto text) { return text.isEmpty(); });
  };
  int best = 0;
  if (!measure.WidthBound) {
    for (qsizetype i = 0; i < count; ++i)
      if (!isEmpty(i)) best = std::max(best, measured(measure.Width, i));
    return best;
  }

  // One cheap bound per item; the item with the highest bound is measured first, and then
  // only items whose bound lies above the best exact width can still be wider.
  std::vector<int> bounds(size_t(count), -1);
  qsizetype first = -1;
  for (qsizetype i = 0; i < count; ++i) {
    if (isEmpty(i)) continue;
    bounds[size_t(i)] = measured(measure.WidthBound, i);
    if (first < 0 || bounds[size_t(i)] > bounds[size_t(first)]) first = i;
  }
  if (first < 0) return 0;
  best = std::max(best, measured(measure.Width, first));

  std::vector<std::pair<int, qsizetype>> candidates;
  for (qsizetype i = 0; i < count; ++i)
    if (i != first && bounds[size_t(i)] > best) candidates.emplace_back(bounds[size_t(i)], i);
  bounds = {};
  std::sort(candidates.begin(), candidates.end(),
            [](const auto &a, const auto &b) { return a.first > b.first; });
  for (const auto &[bound, index] : candidates) {
    if (bound <= best) break;
    best = std::max(best, measured(measure.Width, index));
  }
  return best;
}

TSelectorSetup ComputeSelectorSetup(const TRequest &request, const TSetupWindow &window,
                                    const TTextMeasure &measure) {
  TSelectorSetup setup;
  const QString type = LookupValue(request, u"type");
  switch (SectionOfType(type)) {
  case TSection::List:
    SetUpList(setup, request, window, measure, type == QLatin1String(SelectorTypes::MultiList));
    break;
  case TSection::Period:
    setup.Section = TSection::Period;
    setup.SingleBorder = true;
    setup.Height = SingleBorderHeight(window.PeriodHeight, window);
    setup.FromDate = StrToRequestDate(LookupValue(request, u"period.from"));
    setup.ToDate = StrToRequestDate(LookupValue(request, u"period.to"));
    break;
  case TSection::Date:
    setup.Section = TSection::Date;
    setup.SingleBorder = true;
    setup.Height = SingleBorderHeight(window.DateHeight, window);
    setup.SingleDate = StrToRequestDate(LookupValue(request, u"date"));
    break;
  case TSection::Range:
    setup.Section = TSection::Range;
    setup.SingleBorder = true;
    setup.Height = SingleBorderHeight(window.RangeHeight, window);
    setup.Fractional = LookupValue(request, u"range.type") == u"1";
    setup.LowBound = StrToFloat(LookupValue(request, u"range.min"));
    setup.HighBound = StrToFloat(LookupValue(request, u"range.max"));
    // Optional: read only when given, and then a number text like the bounds.
    for (const auto &[key, value] : {std::pair{u"range.value.min", &setup.LowValue},
                                     std::pair{u"range.value.max", &setup.HighValue}}) {
      const QString text = LookupValue(request, key);
      if (!text.isEmpty()) *value = StrToFloat(text);
    }
    break;
  case TSection::Memo:
    setup.Section = TSection::Memo;
    setup.SingleBorder = true;
    setup.Height = SingleBorderHeight(window.MemoHeight, window);
    setup.MemoText = LookupValue(request, u"memo");
    break;
  case TSection::None:
    break;
  }
  return setup;
}

TSection SectionOfType(QStringView type) {
  // Exact, case-sensitive comparisons, in this order.
  if (type == QLatin1String(SelectorTypes::MultiList)) return TSection::List;
  if (type == QLatin1String(SelectorTypes::List)) return TSection::List;
  if (type == QLatin1String(SelectorTypes::Period)) return TSection::Period;
  if (type == QLatin1String(SelectorTypes::Date)) return TSection::Date;
  if (type == QLatin1String(SelectorTypes::Range)) return TSection::Range;
  if (type == QLatin1String(SelectorTypes::Memo)) return TSection::Memo;
  return TSection::None;
}
