// Arbitrary bytes as a request file: decoded and cut into lines, every key looked up,
// every value read in every value form, the set-up plan computed for every selector type,
// and a confirmation and a cancellation composed and encoded as the answer file's bytes.
// Besides crashes and sanitizer reports, the readers are held to what their callers rely
// on; a broken promise aborts with a message.

#include "fuzzcheck.h"

#include "exchange/answer.h"
#include "exchange/requestdecoder.h"
#include "exchange/valueforms.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "setup/selectorsetup.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr std::array<QStringView, 13> Keys{u"title", u"title.width", u"title.height", u"lang",
                                           u"type",  u"list",        u"period.from",  u"period.to",
                                           u"date",  u"range.type",  u"range.min",    u"range.max",
                                           u"memo"};

constexpr std::array<const char *, 7> Types{
    SelectorTypes::MultiList, SelectorTypes::List, SelectorTypes::Period, SelectorTypes::Date,
    SelectorTypes::Range,     SelectorTypes::Memo, "none of them"};

// The lines the reader must give: the whole text decoded at once, then cut.
void CheckLinesAgainstWholeDecoding(QByteArrayView bytes, const QStringList &lines) {
  QString text;
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    // The text ends at the first NUL, a zero byte in UTF-8; nothing after it is read.
    QByteArrayView rest = bytes.sliced(3);
    if (const qsizetype nul = rest.indexOf('\0'); nul >= 0) rest = rest.first(nul);
    if (!rest.isValidUtf8()) {
      FUZZ_CHECK(lines.isEmpty(), "a request marked UTF-8 with invalid UTF-8 gave lines");
      return;
    }
    // A second marker after the first is text, so the decoder must not drop it.
    text = QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom)
               .decode(rest);
  } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                        : QStringConverter::Utf16BE,
                           QStringConverter::Flag::ConvertInitialBom);
    text = decoder.decode(bytes.sliced(2));
    // A last byte without its partner is one character that cannot be decoded.
    if (bytes.size() % 2 != 0) text += QChar(QChar::ReplacementCharacter);
  } else {
    return; // the code page's decoding is checked by its own tests
  }
  FUZZ_CHECK(SplitRequestLines(text).ToStringList() == lines,
             "piecewise decoding differs from whole decoding");
}

void CheckLines(const TRequest &request) {
  for (qsizetype i = 0; i < request.Count(); ++i) {
    const QString line = request.Line(i).ToString();
    bool fits = true;
    for (const QChar c : line) {
      FUZZ_CHECK(c != u'\r' && c != u'\n' && c != u'\0', "a line holds a line end or a NUL");
      fits = fits && c.unicode() <= 0xFF;
    }
    FUZZ_CHECK(request.Line(i).IsNarrow() == fits,
               "a line is not held in 8 bits exactly when its characters fit");
  }
}

void CheckLookups(const TRequest &held, const QStringList &request) {
  for (const QStringView key : Keys) {
    const QString view = LookupValue(held, key);
    const TValuePlace place = LookupValuePlace(held, key);
    if (place.Line < 0) {
      FUZZ_CHECK(view.isEmpty(), "a value was found without a place");
      continue;
    }
    const QString &line = request.at(place.Line);
    FUZZ_CHECK(place.Offset >= 1 && place.Offset <= line.size() && line[place.Offset - 1] == u'=',
               "a value's place does not follow an \"=\"");
    FUZZ_CHECK(QStringView(line).sliced(place.Offset) == view, "a value's place is not its value");
    FUZZ_CHECK(QStringView(line).first(place.Offset - 1).compare(key, Qt::CaseInsensitive) == 0,
               "the line found does not carry the key");
  }
}

void CheckFloatText(double value) {
  // From here up, 15 digits round to a text above the largest double: the answer is right,
  // but no double reads it back.
  if (!std::isfinite(value) || std::fabs(value) >= 1.797693134862315e308) return;
  const QString text = FloatToAnswerText(value);
  double back = 0;
  FUZZ_CHECK(TryStrToFloat(text, back), "an answer number does not read back as a number");
  FUZZ_CHECK(std::fabs(back - value) <= 1e-14 * std::fabs(value),
             "an answer number is not the value to 15 digits");
}

void CheckDateText(const QDate &date) {
  const QStringList parts = DateToAnswerText(date).split(u'/');
  FUZZ_CHECK(parts.size() == 3 && parts[0].toInt() == date.day() &&
                 parts[1].toInt() == date.month() && parts[2].toInt() == date.year() &&
                 parts[2].size() == 4,
             "an answer date is not d/m/yyyy of the date");
}

// Every key's value in every value form: the raising and the reporting forms must agree.
void CheckValueForms(const TRequest &request) {
  for (const QStringView key : Keys) {
    const QString value = LookupValue(request, key);
    int whole = 0;
    const bool isWhole = TryStrToInt(value, whole);
    FUZZ_CHECK(StrToIntDef(value, -7) == (isWhole ? whole : -7),
               "StrToIntDef and TryStrToInt disagree");

    double number = 0;
    const bool isNumber = TryStrToFloat(value, number);
    try {
      const double raised = StrToFloat(value);
      FUZZ_CHECK(isNumber && (raised == number || (std::isnan(raised) && std::isnan(number))),
                 "StrToFloat and TryStrToFloat disagree");
      CheckFloatText(raised);
    } catch (const EConvertError &) {
      FUZZ_CHECK(!isNumber, "StrToFloat raised for a number TryStrToFloat read");
    }

    try {
      const std::optional<QDate> date = StrToRequestDate(value);
      FUZZ_CHECK(date.has_value() == (value != u"NA"), "only \"NA\" gives no date");
      if (date) {
        FUZZ_CHECK(date->isValid() && date->year() >= 1 && date->year() <= 9999,
                   "a request date outside the years 1 to 9999");
        CheckDateText(*date);
      }
    } catch (const EConvertError &) {
    }
  }
}

// The widest item, measured item by item without the bound.
int WidestByHand(const TItemList &items, const TTextMeasure &measure) {
  int widest = 0;
  for (qsizetype i = 0; i < items.Count(); ++i)
    if (const QString item = items.String(i); !item.isEmpty())
      widest = std::max(widest, measure.Width(item));
  return widest;
}

qint64 RoundedToInt(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded >= 9.2e18) return std::numeric_limits<qint64>::max();
  if (rounded <= -9.2e18) return std::numeric_limits<qint64>::min();
  return qint64(rounded);
}

// The lines a confirmation of this plan composes, as the window would from untouched fields.
QStringList Confirmation(const TSelectorSetup &setup, quint32 pick) {
  QStringList answer;
  switch (setup.Section) {
  case TSection::List: {
    // A single choice picks one item; a multiple choice every item whose bit is set.
    std::vector<qsizetype> selected;
    for (qsizetype i = 0; i < setup.Items.Count(); ++i)
      if (setup.MultiSelect ? ((pick >> (i % 32)) & 1) != 0
                            : i == qsizetype(pick % quint32(setup.Items.Count())))
        selected.push_back(i);
    AppendListAnswer(
        answer, [&](qsizetype i) { return setup.Items.String(i); }, selected);
    FUZZ_CHECK(answer.size() == qsizetype(selected.size()), "not one line per selected item");
    for (size_t k = 0; k < selected.size(); ++k)
      FUZZ_CHECK(setup.Items.String(selected[k]) == answer[qsizetype(k)],
                 "a list line is not its item");
    TListAnswerSource source;
    source.Count = setup.Items.Count();
    source.Text = [&](qsizetype i) { return setup.Items.String(i); };
    source.Selected = [&](qsizetype i) {
      return std::binary_search(selected.begin(), selected.end(), i);
    };
    QStringList again;
    AppendListAnswer(again, source);
    FUZZ_CHECK(again == answer, "the two list answers differ");
    break;
  }
  case TSection::Period:
    AppendPeriodAnswer(answer, setup.FromDate, setup.ToDate);
    FUZZ_CHECK(answer.size() == 2, "a period answers two lines");
    break;
  case TSection::Date:
    AppendDateAnswer(answer, setup.SingleDate);
    FUZZ_CHECK(answer.size() == 1, "a date answers one line");
    break;
  case TSection::Range:
    if (setup.Fractional) {
      AppendRangeAnswer(answer, setup.LowBound, setup.HighBound);
      CheckFloatText(setup.LowBound);
      CheckFloatText(setup.HighBound);
    } else {
      AppendRangeAnswer(answer, RoundedToInt(setup.LowBound), RoundedToInt(setup.HighBound));
    }
    FUZZ_CHECK(answer.size() == 2, "a range answers two lines");
    break;
  case TSection::Memo:
    AppendMemoAnswer(answer, setup.MemoText);
    break;
  case TSection::None:
    break;
  }
  return answer;
}

void CheckEncoded(const QStringList &answer) {
  const QByteArray bytes = EncodeAnswer(answer);
  FUZZ_CHECK(bytes.count('\n') == answer.size() && bytes.count('\r') == answer.size(),
             "not one CR LF per answer line");
  if (!answer.isEmpty()) FUZZ_CHECK(bytes.endsWith("\r\n"), "the answer does not end with CR LF");
  if (AnsiIsUtf8()) {
    QString joined;
    for (const QString &line : answer)
      joined += line + QStringLiteral("\r\n");
    if (joined.isValidUtf16())
      FUZZ_CHECK(QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom)
                         .decode(bytes) == joined,
                 "the UTF-8 answer does not decode to its lines");
  }
}

quint32 PickFrom(QByteArrayView bytes) {
  quint32 pick = 2166136261u;
  for (const char c : bytes.first(std::min<qsizetype>(bytes.size(), 64)))
    pick = (pick ^ quint8(c)) * 16777619u;
  return pick;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The code page follows the locale the fuzzer was started in.
  std::setlocale(LC_ALL, "");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  const TRequest held = DecodeRequestLines(bytes);
  const QStringList request = held.ToStringList();
  CheckLines(held);
  CheckLinesAgainstWholeDecoding(bytes, request);
  CheckLookups(held, request);
  CheckValueForms(held);

  // The window's limits as the window derives them from the request.
  TSetupWindow window;
  const int titleWidth = StrToIntDef(LookupValue(held, u"title.width"), 0);
  if (titleWidth > 0) {
    window.AutoWidth = false;
    window.MaxWidth = titleWidth;
  }
  const int titleHeight = StrToIntDef(LookupValue(held, u"title.height"), 0);
  if (titleHeight > 0) window.TitleHeight = titleHeight;

  // A measure of the list's font: 7 pixels a character, wider for characters outside ASCII.
  TTextMeasure measure;
  measure.Width = [](QStringView text) {
    qint64 width = 0;
    for (const QChar c : text)
      width += c.unicode() < 0x80 ? 7 : 12;
    return int(std::min<qint64>(width, 1 << 30));
  };
  measure.WidthBound = [](QStringView text) {
    return int(std::min<qint64>(12 * qint64(text.size()), 1 << 30));
  };

  const quint32 pick = PickFrom(bytes);
  for (const char *type : Types) {
    // The first line with a name wins, so a line in front sets the type.
    QStringList typed = request;
    typed.prepend(QStringLiteral("type=") + QLatin1String(type));
    try {
      const TSelectorSetup setup = ComputeSelectorSetup(typed, window, measure);
      FUZZ_CHECK(setup.Section == SectionOfType(QString::fromLatin1(type)),
                 "the plan shows another section");
      if (setup.Section == TSection::List) {
        FUZZ_CHECK(setup.Items.Count() >= 1, "a list without items");
        FUZZ_CHECK(WidestItemWidth(setup.Items, measure) == WidestByHand(setup.Items, measure),
                   "the bounded search missed the widest item");
      }
      const QStringList answer = Confirmation(setup, pick);
      CheckEncoded(answer);
    } catch (const EConvertError &) {
      // A date or number that cannot be read: the window is never shown.
    }
  }

  QStringList cancelled;
  AppendCancellation(cancelled);
  FUZZ_CHECK(EncodeAnswer(cancelled).endsWith("Cancel\r\n"), "a cancellation is not \"Cancel\"");
  return 0;
}
