/*
 * Holds each line's text in one of two widths and finds values by key without converting the lines
 * it passes over. FWide says which buffer counts. LookupValuePlace scans from the first line, and
 * LookupValue copies out just the value at that place.
 */
#include "exchange/request.h"

#include "platform/textkernels.h"

TRequestLine::TRequestLine(const QString &text) {
  const auto *data = reinterpret_cast<const char16_t *>(text.constData());
  // One character beyond U+00FF makes the whole line wide, since toLatin1 would lose it.
  if (FirstBeyondLatin1(data, text.size()) < text.size()) {
    FUtf16 = text;
    FWide = true;
    return;
  }
  FLatin1 = text.toLatin1();
}

TRequestLine TRequestLine::FromLatin1(QByteArray latin1) {
  TRequestLine line;
  line.FLatin1 = std::move(latin1);
  return line;
}

TRequestLine TRequestLine::FromUtf16(QString text) {
  TRequestLine line;
  line.FUtf16 = std::move(text);
  line.FWide = true;
  return line;
}

QString TRequestLine::ToString() const {
  return FWide ? FUtf16 : QString::fromLatin1(FLatin1);
}

bool operator==(const TRequestLine &a, const TRequestLine &b) {
  // FromUtf16 does not narrow its text, so equal lines can differ in width and are compared by
  // character.
  if (a.FWide != b.FWide)
    return a.FWide ? a.FUtf16 == QLatin1StringView(b.FLatin1)
                   : b.FUtf16 == QLatin1StringView(a.FLatin1);
  return a.FWide ? a.FUtf16 == b.FUtf16 : a.FLatin1 == b.FLatin1;
}

TRequest::TRequest(const QStringList &lines) {
  FLines.reserve(size_t(lines.size()));
  for (const QString &line : lines)
    FLines.emplace_back(line);
}

QStringList TRequest::ToStringList() const {
  QStringList lines;
  lines.reserve(Count());
  for (const TRequestLine &line : FLines)
    lines.append(line.ToString());
  return lines;
}

TValuePlace LookupValuePlace(const TRequest &request, QStringView key) {
  for (qsizetype i = 0; i < request.Count(); ++i) {
    const TRequestLine &line = request.Line(i);
    if (line.IsNarrow()) {
      const QByteArray &text = line.Latin1();
      // The first "=" ends the name: "Title=a=b" gives "a=b" at offset 6, and a line without "="
      // never matches.
      const qsizetype equals = text.indexOf('=');
      if (equals >= 0 &&
          QLatin1StringView(text.constData(), equals).compare(key, Qt::CaseInsensitive) == 0)
        return {i, equals + 1};
    } else {
      const QString &text = line.Utf16();
      const qsizetype equals = text.indexOf(u'=');
      if (equals >= 0 && QStringView(text).first(equals).compare(key, Qt::CaseInsensitive) == 0)
        return {i, equals + 1};
    }
  }
  return {};
}

QString LookupValue(const TRequest &request, QStringView key) {
  const TValuePlace place = LookupValuePlace(request, key);
  // A line "Key=" (offset 4, its size) gives an empty value too; only LookupValuePlace tells it
  // from no match.
  if (place.Line < 0) return {};
  const TRequestLine &line = request.Line(place.Line);
  if (line.IsNarrow())
    return QString::fromLatin1(QByteArrayView(line.Latin1()).sliced(place.Offset));
  return line.Utf16().sliced(place.Offset);
}
