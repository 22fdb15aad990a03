#pragma once
// The answer: the lines a confirmation or a cancellation appends to the answer list, the
// text of dates and numbers, and the writing of in.data.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>

// The answer file's name, relative to the working directory.
inline constexpr const char *AnswerFileName = "in.data";

// "d/m/yyyy", whatever the locale.
QString DateToAnswerText(const QDate &date);

// Plain decimal, "-" before a negative value.
QString IntToAnswerText(qint64 value);

// The general format with 15 significant digits and "." (platform/numbertext.h).
QString FloatToAnswerText(double value);

// The items of a list in list order: how many, the text of one, whether it is selected.
struct TListAnswerSource {
  qsizetype Count = 0;
  std::function<QString(qsizetype)> Text;
  std::function<bool(qsizetype)> Selected;
};

// "multi.list" and "list": the text of each selected item, first to last.
void AppendListAnswer(QStringList &answer, const TListAnswerSource &items);

// Same, for a list whose selected indexes are already known (ascending).
void AppendListAnswer(QStringList &answer, const std::function<QString(qsizetype)> &text,
                      const std::vector<qsizetype> &selectedAscending);

// "period": "NA" twice when either date is missing, else the earlier then the later date.
void AppendPeriodAnswer(QStringList &answer, const std::optional<QDate> &from,
                        const std::optional<QDate> &to);

// "date": the date, or "NA".
void AppendDateAnswer(QStringList &answer, const std::optional<QDate> &date);

// "range": the smaller then the larger value.
void AppendRangeAnswer(QStringList &answer, qint64 a, qint64 b);
void AppendRangeAnswer(QStringList &answer, double a, double b);

// "memo": the whole text as one line (its own CR LF line breaks stay inside it).
void AppendMemoAnswer(QStringList &answer, const QString &text);

// A cancellation: the line "Cancel".
void AppendCancellation(QStringList &answer);

// The bytes of an answer file: the preamble of the locale's code page, then each line
// followed by CR LF, encoded in that code page.
QByteArray EncodeAnswer(const QStringList &answer);

// Writes the answer list to the file so that a reader finds either the earlier file or
// the whole new answer. Raises EFCreateError when the file cannot be created (an earlier
// file stays as it was) and EWriteError when a write stops short.
void WriteAnswerFile(const QStringList &answer,
                     const QString &fileName = QString::fromLatin1(AnswerFileName));
