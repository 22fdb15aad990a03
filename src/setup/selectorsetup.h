#pragma once
// The set-up plan: what the window becomes for the request's selector type, computed from
// the request, the window's limits and panel heights, and a text measure. No widgets.

#include "exchange/request.h"
#include "setup/itemlist.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>
#include <vector>

enum class TSection { None, List, Period, Date, Range, Memo };

struct TSelectorSetup {
  TSection Section = TSection::None;
  bool SingleBorder = false;
  bool HasLimits = false;
  int LimitMinWidth = 0;
  int LimitMinHeight = 0;
  int LimitMaxWidth = 0;
  int LimitMaxHeight = 0;
  std::optional<int> Height; // outer window height, limits applied
  std::optional<int> Width;  // outer window width, limits applied
  bool MultiSelect = false;
  TItemList Items;
  // The items that start selected, ascending, and the one the keyboard starts from.
  std::vector<qsizetype> SelectedItems;
  qsizetype CurrentItem = 0;
  int ScrollWidth = 0;
  std::optional<QDate> FromDate;
  std::optional<QDate> ToDate;
  std::optional<QDate> SingleDate;
  bool Fractional = false;
  double LowBound = 0;
  double HighBound = 0;
  // Starting values of the two spin fields, when the request gives them; the fields bring
  // them into their bounds.
  std::optional<double> LowValue;
  std::optional<double> HighValue;
  QString MemoText;
};

// What only the window knows: its limits and the current outer heights of its panels.
struct TSetupWindow {
  bool AutoWidth = true;
  int MinWidth = 150;
  int MinHeight = 200;
  int MaxWidth = 400;
  int MaxHeight = 550;
  int TitleHeight = 41;
  int PeriodHeight = 51;
  int DateHeight = 28;
  int RangeHeight = 50;
  int MemoHeight = 135;
  int BottomHeight = 28;
};

// The width of texts in the list's font.
struct TTextMeasure {
  // Exact width in pixels of a text.
  std::function<int(QStringView)> Width;
  // A cheap upper bound of Width, so that only items that can be the widest are measured
  // exactly; without it every item is measured.
  std::function<int(QStringView)> WidthBound;
  // The largest Width of the items in one call, when the measure can find it faster than
  // item by item; WidestItemWidth then asks nothing else.
  std::function<int(const TItemList &)> Widest;
};

// The items that start selected: each text of wanted picks the first item equal to it that
// no earlier text picked; texts that equal no item pick nothing. At most one item when not
// multiSelect, the first in list order. Ascending.
std::vector<qsizetype> MatchSelectedItems(const TItemList &items, const TItemList &wanted,
                                          bool multiSelect);

// The largest width the measure gives for any item (0 for none or all empty).
int WidestItemWidth(const TItemList &items, const TTextMeasure &measure);

// Computes the plan for the request's "type"; raises EConvertError for a date or number
// of the request that cannot be read. Changes nothing.
TSelectorSetup ComputeSelectorSetup(const TRequest &request, const TSetupWindow &window,
                                    const TTextMeasure &measure);

// The selector type names, compared exactly.
namespace SelectorTypes {
inline constexpr const char *MultiList = "multi.list";
inline constexpr const char *List = "list";
inline constexpr const char *Period = "period";
inline constexpr const char *Date = "date";
inline constexpr const char *Range = "range";
inline constexpr const char *Memo = "memo";
} // namespace SelectorTypes

// The section a selector type shows.
TSection SectionOfType(QStringView type);
