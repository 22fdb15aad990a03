#include "platform/errors.h"

#include <QHash>

EException::EException(const char *className, QString message)
    : FClassName(QString::fromLatin1(className)), FMessage(std::move(message)),
      FUtf8(FMessage.toUtf8()),
      // Stable per class, so a caller that reports the address sees the same one each run.
      FAddress(0x00400000u | (qHash(FClassName) & 0x000FFFF0u)) {}

QString MessageWithFullStop(const QString &message) {
  if (message.isEmpty() || message.back().unicode() <= u'.') return message;
  return message + u'.';
}
