#pragma once
// A file that outside input is read from, opened only when it is a regular file (or a link
// to one): a device could be read for ever and a pipe could block its open for good.

#include <QString>

class TRegularFile {
public:
  enum class TState {
    Open,    // a regular file, ready to read
    Missing, // nothing of that name (or a link that leads nowhere)
    Folder,  // a folder of that name
    Failed   // anything else: see Reason
  };

  explicit TRegularFile(const QString &fileName);
  ~TRegularFile();
  TRegularFile(const TRegularFile &) = delete;
  TRegularFile &operator=(const TRegularFile &) = delete;

  TState State() const { return FState; }
  // Why the file could not be opened or read, in the current language.
  const QString &Reason() const { return FReason; }
  // The size when it was opened.
  qint64 Size() const { return FSize; }
  // Reads up to size bytes; 0 at the end, -1 on failure (see Reason).
  qint64 Read(char *data, qint64 size);

private:
  TState FState = TState::Failed;
  QString FReason;
  qint64 FSize = 0;
  int FFd = -1;
};
