#include "web/webdialog.h"

#include "exchange/answer.h"
#include "exchange/valueforms.h"
#include "i18n/gnugettext.h"
#include "i18n/languagestep.h"
#include "platform/dateform.h"
#include "platform/errors.h"
#include "platform/platformtexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>

namespace {

// The window's frame around its client area: the plan's sizes are outer sizes.
constexpr int FrameWidth = 8;
constexpr int FrameHeight = 30;
// The design's client width and panel heights (selector/fxmain*.ui).
constexpr int DesignWidth = 174;
constexpr int DesignTitleHeight = 41;

// The texts of the window's design, looked up in the same catalogue.
QString Text(const char *source) {
  return GetText(QString::fromUtf8(source));
}

// The date form of the user's regional settings, as the window's date fields use it.
TDateForm DateForm() {
  return TDateForm(QLocale());
}

QString DateText(const std::optional<QDate> &date) {
  return date ? DateForm().Text(*date) : QString();
}

// Appends text as a JSON string in UTF-8. "<", ">" and "&" are escaped too, so that the
// state can stand in an HTML data block.
void AppendJsonString(QByteArray &out, QStringView text) {
  out += '"';
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == u'<' || c == u'>' || c == u'&' || c == 0x2028 || c == 0x2029 ||
               (QChar::isSurrogate(c) &&
                !(QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                  text[i + 1].isLowSurrogate()) &&
                !(QChar::isLowSurrogate(c) && i > 0 && text[i - 1].isHighSurrogate()))) {
      // A lone surrogate is kept as its escape; JSON readers take it as it is.
      static const char digits[] = "0123456789abcdef";
      out += "\\u";
      out += digits[(c >> 12) & 15];
      out += digits[(c >> 8) & 15];
      out += digits[(c >> 4) & 15];
      out += digits[c & 15];
    } else if (c < 0x80) {
      out += char(c);
    } else {
      qsizetype n = 1;
      if (QChar::isHighSurrogate(c) && i + 1 < text.size()) n = 2;
      out += text.mid(i, n).toUtf8();
      i += n - 1;
    }
  }
  out += '"';
}

void AppendJsonString(QByteArray &out, QLatin1StringView text) {
  bool plain = true;
  for (const char c : text)
    if (uchar(c) < 0x20 || uchar(c) >= 0x80 || c == '"' || c == '\\' || c == '<' || c == '>' ||
        c == '&') {
      plain = false;
      break;
    }
  if (!plain) {
    AppendJsonString(out, QStringView(QString(text)));
    return;
  }
  out += '"';
  out.append(text.data(), text.size());
  out += '"';
}

void AppendJsonValue(QByteArray &out, const QJsonObject &object) {
  QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
  // QJsonDocument leaves "<" as it is; an HTML data block must not meet "</script".
  json.replace("<", "\\u003c");
  json.replace(">", "\\u003e");
  json.replace("&", "\\u0026");
  out += json;
}

} // namespace

TWebDialog::TWebDialog(TRequest request) : FOut(std::move(request)) {
  // The window's order: the title and its sizes, the language, then the selector, whose
  // dates and numbers are read only now so that their errors come in the chosen language.
  const QString title = LookupValue(FOut, u"title");
  TSetupWindow window;
  const int titleWidth = StrToIntDef(LookupValue(FOut, u"title.width"), 0);
  if (titleWidth > 0) {
    FWidth = titleWidth;
    window.MaxWidth = titleWidth;
    window.AutoWidth = false;
  }
  const int titleHeight = StrToIntDef(LookupValue(FOut, u"title.height"), 0);
  FTitleHeight = titleHeight > 0 ? titleHeight : DesignTitleHeight;
  window.TitleHeight = FTitleHeight;

  FLanguage = LanguageForRequest(LookupValue(FOut, u"lang"));
  UseLanguage(FLanguage);
  // The window's title is translated with the rest of the window.
  FTitle = title.isEmpty() ? title : GetText(title);

  // The page measures no text on the server: a list is as wide as its limits allow, and
  // the browser lays its rows out.
  TTextMeasure measure;
  FSetup = ComputeSelectorSetup(FOut, window, measure);

  switch (FSetup.Section) {
  case TSection::Period:
    FDates[0] = FSetup.FromDate && FSetup.FromDate->isValid() ? FSetup.FromDate : std::nullopt;
    FDates[1] = FSetup.ToDate && FSetup.ToDate->isValid() ? FSetup.ToDate : std::nullopt;
    break;
  case TSection::Date:
    FDates[0] =
        FSetup.SingleDate && FSetup.SingleDate->isValid() ? FSetup.SingleDate : std::nullopt;
    break;
  case TSection::Range: {
    // The fields as the window sets them up: the lower one brings an entry into its bounds
    // and has its own check, the upper one refuses what lies outside.
    const double starts[2] = {FSetup.LowValue.value_or(FSetup.LowBound),
                              FSetup.HighValue.value_or(FSetup.HighBound)};
    for (int i = 0; i < 2; ++i) {
      FNumbers[i].Type =
          FSetup.Fractional ? TNumberEntry::TValueType::Float : TNumberEntry::TValueType::Integer;
      FNumbers[i].Min = FSetup.LowBound;
      FNumbers[i].Max = FSetup.HighBound;
      FNumbers[i].Raise = i == 1;
      TNumber n;
      n.Float = starts[i];
      n.Int = SaturatedInt(std::round(starts[i]));
      FValues[i] = FNumbers[i].Clamped(n);
    }
    break;
  }
  case TSection::List: {
    const TItemList &items = FSetup.Items;
    FMatcher = TItemMatcher(items.Count(), [&items](qsizetype i) {
      return items.Visit(i, [](auto text) { return QAnyStringView(text); });
    });
    break;
  }
  default:
    break;
  }
}

TWebDialog::~TWebDialog() = default;

int TWebDialog::FieldCount() const {
  switch (FSetup.Section) {
  case TSection::Period:
  case TSection::Range:
    return 2;
  case TSection::Date:
    return 1;
  default:
    return 0;
  }
}

QString TWebDialog::FieldText(int field) const {
  if (FSetup.Section == TSection::Range) return FNumbers[field].Format(FValues[field]);
  return DateText(FDates[field]);
}

QByteArray TWebDialog::StateJson() const {
  QJsonObject texts;
  texts[QStringLiteral("caption")] = Text("Selector");
  texts[QStringLiteral("ok")] = Text("&Ok");
  texts[QStringLiteral("okHint")] = Text("Confirm modification and close the dialog box");
  texts[QStringLiteral("cancel")] = Text("&Cancel");
  texts[QStringLiteral("cancelHint")] = Text("Cancel modification and close the dialog box");
  texts[QStringLiteral("boxOk")] = Text("OK");
  texts[QStringLiteral("from")] = Text("From:");
  texts[QStringLiteral("to")] = Text("To:");
  texts[QStringLiteral("date")] = Text("Date:");
  texts[QStringLiteral("between")] = Text("Between");
  texts[QStringLiteral("and")] = Text("and");
  texts[QStringLiteral("filter")] = Text("Type to filter the list");
  texts[QStringLiteral("count")] = Text("%1 selected");
  texts[QStringLiteral("openCalendar")] = LoadResString(PlatformTexts::SOpenCalendar);
  texts[QStringLiteral("stepUpFast")] = LoadResString(PlatformTexts::SStepUpFast);
  texts[QStringLiteral("stepUp")] = LoadResString(PlatformTexts::SStepUp);
  texts[QStringLiteral("stepDown")] = LoadResString(PlatformTexts::SStepDown);
  texts[QStringLiteral("stepDownFast")] = LoadResString(PlatformTexts::SStepDownFast);
  texts[QStringLiteral("datePattern")] = DateForm().Pattern();

  static const char *const sections[] = {"none", "list", "period", "date", "range", "memo"};
  QJsonObject state;
  state[QStringLiteral("lang")] = FLanguage;
  state[QStringLiteral("texts")] = texts;
  // The error boxes' caption, as the window's boxes carry it.
  state[QStringLiteral("boxCaption")] = QStringLiteral("Quillon");
  state[QStringLiteral("title")] = FTitle;
  state[QStringLiteral("titleHeight")] = FTitleHeight;
  state[QStringLiteral("section")] = QString::fromLatin1(sections[int(FSetup.Section)]);
  int width = FWidth > 0 ? FWidth : (FSetup.Width ? *FSetup.Width : DesignWidth + FrameWidth);
  if (FSetup.Section == TSection::List && FWidth <= 0) {
    // The page measures its items itself, in its own font, and takes the plan's limits.
    width = FSetup.LimitMaxWidth;
    state[QStringLiteral("autoWidth")] = true;
    state[QStringLiteral("minWidth")] = std::max(0, FSetup.LimitMinWidth - FrameWidth);
  }
  state[QStringLiteral("width")] = std::max(0, width - FrameWidth);
  if (FSetup.Height) state[QStringLiteral("height")] = std::max(0, *FSetup.Height - FrameHeight);

  QJsonArray fields;
  for (int i = 0; i < FieldCount(); ++i)
    fields.append(FieldText(i));
  state[QStringLiteral("fields")] = fields;
  if (FSetup.Section == TSection::Memo) state[QStringLiteral("memo")] = FSetup.MemoText;

  QByteArray out;
  if (FSetup.Section != TSection::List) {
    AppendJsonValue(out, state);
    return out;
  }
  state[QStringLiteral("multi")] = FSetup.MultiSelect;
  QJsonArray selected;
  for (const qsizetype i : FSetup.SelectedItems)
    selected.append(double(i));
  state[QStringLiteral("selected")] = selected;
  state[QStringLiteral("current")] = double(FSetup.CurrentItem);
  // The items are written by hand after the rest: a list of a million items would cost a
  // JSON value each.
  AppendJsonValue(out, state);
  out.chop(1);
  out += ",\"items\":[";
  const TItemList &items = FSetup.Items;
  out.reserve(out.size() + items.Count() * 12 + 16);
  for (qsizetype i = 0; i < items.Count(); ++i) {
    if (i > 0) out += ',';
    items.Visit(i, [&out](auto text) { AppendJsonString(out, text); });
  }
  out += "]}";
  return out;
}

TWebFieldResult TWebDialog::Commit(int field, const QString &text) {
  TWebFieldResult result;
  if (field < 0 || field >= FieldCount()) return {false, QString(), QString()};
  if (FSetup.Section == TSection::Range) {
    TNumberEntry::TValidateHandler hook;
    if (field == 0)
      hook = [this](const QString &display, QString &errorText, bool &error) {
        CheckLowerRangeEntry(FNumbers[0].Min, FNumbers[0].Max, display, errorText, error);
      };
    const TNumberEntry::TCheck check = FNumbers[field].Check(text, hook);
    if (!check.Taken) return {false, text, check.Message};
    FValues[field] = check.Value;
  } else {
    // Empty is no date; anything else must be a date.
    const QString typed = text.trimmed();
    if (typed.isEmpty()) {
      FDates[field] = std::nullopt;
    } else {
      const QDate date = DateForm().Read(typed);
      if (!date.isValid()) return {false, text, LoadResString(PlatformTexts::SInvalidDate)};
      FDates[field] = date;
    }
  }
  result.Text = FieldText(field);
  return result;
}

TWebFieldResult TWebDialog::Step(int field, const QString &text, bool modified, int steps) {
  if (FSetup.Section != TSection::Range || field < 0 || field > 1) return {false, text, QString()};
  const TNumberEntry &entry = FNumbers[field];
  TNumber base = FValues[field];
  if (modified) {
    TNumber typed;
    if (entry.Parse(text, typed)) base = typed;
  }
  const QString stepped = entry.Format(entry.Stepped(base, steps));
  return Commit(field, stepped);
}

std::shared_ptr<const TMatchRows> TWebDialog::Filter(const QString &text) {
  if (FSetup.Section != TSection::List) return nullptr;
  return FMatcher.Match(text);
}

TWebAnswerResult TWebDialog::Confirm(const std::vector<std::optional<QString>> &pending,
                                     std::vector<qsizetype> selected,
                                     const std::optional<QString> &memo) {
  if (FAnswered) return {};
  for (int i = 0; i < FieldCount() && i < int(pending.size()); ++i) {
    if (!pending[size_t(i)]) continue;
    const TWebFieldResult commit = Commit(i, *pending[size_t(i)]);
    if (!commit.Taken) return {false, i, commit.Text, commit.Message};
  }

  const qsizetype before = FIn.size();
  switch (FSetup.Section) {
  case TSection::List: {
    const qsizetype count = FSetup.Items.Count();
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    selected.erase(std::remove_if(selected.begin(), selected.end(),
                                  [count](qsizetype i) { return i < 0 || i >= count; }),
                   selected.end());
    // A single choice answers one item at most.
    if (!FSetup.MultiSelect && selected.size() > 1) selected.resize(1);
    AppendListAnswer(
        FIn, [this](qsizetype index) { return FSetup.Items.String(index); }, selected);
    break;
  }
  case TSection::Period:
    AppendPeriodAnswer(FIn, FDates[0], FDates[1]);
    break;
  case TSection::Date:
    AppendDateAnswer(FIn, FDates[0]);
    break;
  case TSection::Range:
    if (FSetup.Fractional)
      AppendRangeAnswer(FIn, FValues[0].Float, FValues[1].Float);
    else
      AppendRangeAnswer(FIn, FValues[0].Int, FValues[1].Int);
    break;
  case TSection::Memo: {
    // As the window's memo reads: the text given, its breaks made CR LF; once edited, every
    // line break (a paragraph or line separator too) as CR LF.
    QString text = memo.value_or(FSetup.MemoText);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (memo) {
      text.replace(QChar::ParagraphSeparator, u'\n');
      text.replace(QChar::LineSeparator, u'\n');
    }
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    AppendMemoAnswer(FIn, text);
    break;
  }
  case TSection::None:
    break;
  }
  TWebAnswerResult result = Write();
  if (!result.Answered) FIn.resize(before);
  return result;
}

TWebAnswerResult TWebDialog::Cancel() {
  if (FAnswered) return {};
  const qsizetype before = FIn.size();
  AppendCancellation(FIn);
  TWebAnswerResult result = Write();
  if (!result.Answered) FIn.resize(before);
  return result;
}

TWebAnswerResult TWebDialog::Write() {
  TWebAnswerResult result;
  try {
    WriteAnswerFile(FIn);
  } catch (const EException &error) {
    // As in the window, a failed write is shown and the dialog goes on.
    result.Message = error.Message();
    return result;
  }
  FAnswered = true;
  result.Answered = true;
  return result;
}
