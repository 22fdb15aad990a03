#include "exchange/answer.h"

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/numbertext.h"
#include "platform/platformtexts.h"

#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

const QString NoDateText = QStringLiteral("NA");

} // namespace

QString DateToAnswerText(const QDate &date) {
  return QString::number(date.day()) + u'/' + QString::number(date.month()) + u'/' +
         QString::number(date.year()).rightJustified(4, u'0');
}

QString IntToAnswerText(qint64 value) {
  return QString::number(value);
}

QString FloatToAnswerText(double value) {
  return FloatToGeneralText(value, u'.');
}

void AppendListAnswer(QStringList &answer, const TListAnswerSource &items) {
  for (qsizetype i = 0; i < items.Count; ++i)
    if (items.Selected(i)) answer.append(items.Text(i));
}

void AppendListAnswer(QStringList &answer, const std::function<QString(qsizetype)> &text,
                      const std::vector<qsizetype> &selectedAscending) {
  answer.reserve(answer.size() + qsizetype(selectedAscending.size()));
  for (const qsizetype index : selectedAscending)
    answer.append(text(index));
}

void AppendPeriodAnswer(QStringList &answer, const std::optional<QDate> &from,
                        const std::optional<QDate> &to) {
  if (!from || !to || !from->isValid() || !to->isValid()) {
    answer.append(NoDateText);
    answer.append(NoDateText);
    return;
  }
  const QDate &earlier = *from <= *to ? *from : *to;
  const QDate &later = *from <= *to ? *to : *from;
  answer.append(DateToAnswerText(earlier));
  answer.append(DateToAnswerText(later));
}

void AppendDateAnswer(QStringList &answer, const std::optional<QDate> &date) {
  answer.append(date && date->isValid() ? DateToAnswerText(*date) : NoDateText);
}

void AppendRangeAnswer(QStringList &answer, qint64 a, qint64 b) {
  answer.append(IntToAnswerText(std::min(a, b)));
  answer.append(IntToAnswerText(std::max(a, b)));
}

void AppendRangeAnswer(QStringList &answer, double a, double b) {
  answer.append(FloatToAnswerText(std::min(a, b)));
  answer.append(FloatToAnswerText(std::max(a, b)));
}

void AppendMemoAnswer(QStringList &answer, const QString &text) {
  answer.append(text);
}

void AppendCancellation(QStringList &answer) {
  answer.append(QStringLiteral("Cancel"));
}

QByteArray EncodeAnswer(const QStringList &answer) {
  TAnsiCodec codec;
  QByteArray bytes = AnsiPreamble();
  qsizetype estimate = bytes.size();
  for (const QString &line : answer)
    estimate += line.size() + 2;
  bytes.reserve(estimate);
  // Line by line, so a long answer is never held as one joined text besides its bytes.
  for (const QString &line : answer) {
    codec.Encode(line, bytes);
    bytes.append("\r\n", 2);
  }
  return bytes;
}

namespace {

[[noreturn]] void RaiseCreateError(const QString &path, const QString &reason) {
  throw EFCreateError(
      FormatResString(LoadResString(PlatformTexts::SFCreateErrorEx), {path, reason}));
}

constexpr qsizetype WriteSlice = qsizetype(1) << 20;

[[noreturn]] void RaiseWriteError() {
  throw EWriteError(LoadResString(PlatformTexts::SWriteError));
}

// Why an existing file may not be replaced, or an empty text when it may. A save that
// renames a new file over the old one would replace a read-only file too; the caller
// relies on a read-only answer file staying as it is.
QString ReasonNotWritable(const QFileInfo &info) {
  if (info.isDir()) return qt_error_string(EISDIR);
  if (!info.exists()) return {};
#ifdef _WIN32
  if (!info.isWritable()) return qt_error_string(EACCES);
#else
  if (::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK) != 0)
    return qt_error_string(errno);
#endif
  return {};
}

} // namespace

void WriteAnswerFile(const QStringList &answer, const QString &fileName) {
  const QFileInfo info(fileName);
  const QString path = info.absoluteFilePath();
  if (const QString reason = ReasonNotWritable(info); !reason.isEmpty())
    RaiseCreateError(path, reason);

  QSaveFile file(fileName);
  // A folder that takes no new file may still hold an answer file that can be written.
  file.setDirectWriteFallback(true);
  if (!file.open(QIODevice::WriteOnly)) RaiseCreateError(path, file.errorString());
  // Encoded and written in slices, so a long answer is not held a second time as bytes.
  TAnsiCodec codec;
  QByteArray bytes = AnsiPreamble();
  auto flush = [&] {
    if (file.write(bytes) != bytes.size()) {
      file.cancelWriting();
      RaiseWriteError();
    }
    bytes.resize(0); // keeps the buffer for the next slice
  };
  for (const QString &line : answer) {
    codec.Encode(line, bytes);
    bytes.append("\r\n", 2);
    if (bytes.size() >= WriteSlice) flush();
  }
  flush();
  if (!file.commit()) {
    if (file.error() == QFileDevice::WriteError) RaiseWriteError();
    RaiseCreateError(path, file.errorString());
  }
}
