// The set-up plan with extreme sizes: the window's limits and panel heights, the text
// measure and the number of items all come from the input, anywhere in the range of an
// int. Besides sanitizer reports (an overflowing sum is one), the plan is held to its rules:
// a limited size lies within its limits by the maximum-first rule, a single-border height
// is the sum of its parts held within the range of an int, and sizes are never negative
// where the parts are not.

#include "fuzzcheck.h"

#include "setup/selectorsetup.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr std::array<const char *, 7> Types{
    SelectorTypes::MultiList, SelectorTypes::List, SelectorTypes::Period, SelectorTypes::Date,
    SelectorTypes::Range,     SelectorTypes::Memo, "none of them"};

// Reads the input front to back; past its end every value is 0.
class TInput {
public:
  TInput(const uint8_t *data, size_t size) : FData(data), FSize(size) {}
  int Int() {
    int32_t value = 0;
    const size_t n = std::min(sizeof value, FSize - FAt);
    std::memcpy(&value, FData + FAt, n);
    FAt += n;
    return value;
  }
  uint8_t Byte() { return FAt < FSize ? FData[FAt++] : 0; }
  QByteArrayView Rest() const {
    return {reinterpret_cast<const char *>(FData + FAt), qsizetype(FSize - FAt)};
  }

private:
  const uint8_t *FData;
  size_t FSize;
  size_t FAt = 0;
};

qint64 Limited(qint64 size, qint64 minimum, qint64 maximum) {
  return size > maximum ? maximum : size < minimum ? minimum : size;
}

qint64 Clamped(qint64 size) {
  return std::clamp<qint64>(size, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TInput input(data, size);
  TSetupWindow window;
  window.AutoWidth = (input.Byte() & 1) != 0;
  window.MinWidth = input.Int();
  window.MinHeight = input.Int();
  window.MaxWidth = input.Int();
  window.MaxHeight = input.Int();
  window.TitleHeight = input.Int();
  window.PeriodHeight = input.Int();
  window.DateHeight = input.Int();
  window.RangeHeight = input.Int();
  window.MemoHeight = input.Int();
  window.BottomHeight = input.Int();
  // A measure that gives each character the same width, which may be huge.
  const qint64 perChar = std::max(0, input.Int());
  const char *type = Types[input.Byte() % Types.size()];

  // The rest gives the items: one per byte, as long as the byte says, at most 4,096 items.
  const QByteArrayView rest = input.Rest().first(std::min<qsizetype>(input.Rest().size(), 4096));
  QStringList items;
  for (const char c : rest)
    items << QString(quint8(c) % 8, u'w');
  TTextMeasure measure;
  measure.Width = [perChar](QStringView text) { return int(Clamped(perChar * text.size())); };
  if (perChar % 2 == 0) measure.WidthBound = measure.Width;

  const QStringList request{QStringLiteral("type=") + QLatin1String(type),
                            QStringLiteral("list=") + items.join(u';'),
                            QStringLiteral("period.from=NA"),
                            QStringLiteral("period.to=NA"),
                            QStringLiteral("date=NA"),
                            QStringLiteral("range.min=0"),
                            QStringLiteral("range.max=1")};
  const TSelectorSetup setup = ComputeSelectorSetup(request, window, measure);

  switch (setup.Section) {
  case TSection::List: {
    FUZZ_CHECK(setup.HasLimits && !setup.SingleBorder, "a list window without its limits");
    FUZZ_CHECK(setup.LimitMinWidth == std::min(window.MinWidth, window.MaxWidth),
               "the minimum width is not lowered to the maximum");
    FUZZ_CHECK(setup.LimitMaxWidth == window.MaxWidth && setup.LimitMinHeight == window.MinHeight &&
                   setup.LimitMaxHeight == window.MaxHeight,
               "the limits are not the window's");
    const qint64 count = setup.Items.Count();
    FUZZ_CHECK(setup.Height ==
                   Limited(17 * count + 100, setup.LimitMinHeight, setup.LimitMaxHeight),
               "the list height breaks the limiting rule");
    qint64 widest = 0;
    for (qsizetype i = 0; i < setup.Items.Count(); ++i)
      widest = std::max<qint64>(
          widest, Clamped(perChar * setup.Items.Visit(i, [](auto text) { return text.size(); })));
    const qint64 scroll = setup.MultiSelect ? widest : Clamped(widest + 5);
    FUZZ_CHECK(setup.ScrollWidth == scroll, "the scroll extent is not the widest item's");
    FUZZ_CHECK(setup.ScrollWidth >= 0, "a negative scroll extent");
    if (window.AutoWidth)
      FUZZ_CHECK(setup.Width == Limited(widest + 25, setup.LimitMinWidth, setup.LimitMaxWidth),
                 "the list width breaks the limiting rule");
    else
      FUZZ_CHECK(!setup.Width, "a width without automatic width");
    break;
  }
  case TSection::Period:
  case TSection::Date:
  case TSection::Range:
  case TSection::Memo: {
    const int section = setup.Section == TSection::Period  ? window.PeriodHeight
                        : setup.Section == TSection::Date  ? window.DateHeight
                        : setup.Section == TSection::Range ? window.RangeHeight
                                                           : window.MemoHeight;
    FUZZ_CHECK(setup.SingleBorder && !setup.HasLimits && !setup.Width,
               "a single-border window is set up otherwise");
    FUZZ_CHECK(setup.Height ==
                   Clamped(qint64(section) + window.TitleHeight + window.BottomHeight + 30),
               "the height is not the sum of its parts");
    break;
  }
  case TSection::None:
    FUZZ_CHECK(!setup.Height && !setup.Width && !setup.HasLimits, "no section, yet sizes");
    break;
  }
  return 0;
}
