#pragma once
// The program's errors: one base that carries the class name the error boxes show,
// and the classes the platform layer raises.

#include <QByteArray>
#include <QString>
#include <exception>

// Base of every error the program raises.
class EException : public std::exception {
public:
  EException(const char *className, QString message);
  const QString &ClassName() const { return FClassName; }
  const QString &Message() const { return FMessage; }
  // A number that identifies where the error was raised, shown as eight hex digits.
  quint32 Address() const { return FAddress; }
  const char *what() const noexcept override { return FUtf8.constData(); }

private:
  QString FClassName;
  QString FMessage;
  QByteArray FUtf8;
  quint32 FAddress;
};

#define QUILLON_ERROR_CLASS(name)                                                                  \
  class name : public EException {                                                                 \
  public:                                                                                          \
    explicit name(QString message) : EException(#name, std::move(message)) {}                      \
                                                                                                   \
  protected:                                                                                       \
    name(const char *className, QString message) : EException(className, std::move(message)) {}    \
  };

QUILLON_ERROR_CLASS(EConvertError)    // a text that is not the number or date it should be
QUILLON_ERROR_CLASS(EFOpenError)      // a file that exists but cannot be opened or read
QUILLON_ERROR_CLASS(EFCreateError)    // a file that cannot be created
QUILLON_ERROR_CLASS(EWriteError)      // a write that stopped short
QUILLON_ERROR_CLASS(EIntfCastError)   // an object without the interface asked for
QUILLON_ERROR_CLASS(EXmlStorageError) // a settings file that cannot be read

#undef QUILLON_ERROR_CLASS

// An entry a field rejects; a screen reader may be told more than the box shows (the bounds
// an entry is outside of).
class EEditValidateError : public EException {
public:
  explicit EEditValidateError(QString message, QString spoken = QString())
      : EException("EEditValidateError", std::move(message)), FSpoken(std::move(spoken)) {}
  const QString &Spoken() const { return FSpoken; }

private:
  QString FSpoken;
};

// The text the error boxes show: the message with a full stop added unless it is empty
// or its last character's code is above that of "." (".", "!", ")" or a blank end it).
QString MessageWithFullStop(const QString &message);
