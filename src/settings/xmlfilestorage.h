#pragma once
// The settings storage: one XML document held in memory and kept in one file, with text
// values at paths of nested elements under the document's root element.

#include <QDomDocument>
#include <QObject>
#include <QString>

// Where the file name points: beside the executable, or used unchanged as the full path.
enum class TFileLocation { ExeDirectory, Custom };

class TXmlFileStorage : public QObject {
  Q_OBJECT

public:
  explicit TXmlFileStorage(QObject *parent = nullptr);
  ~TXmlFileStorage() override;

  // Each written value, and each end of a group of changes, writes the whole document
  // to the file at once. On by default.
  bool AutoFlush() const { return FAutoFlush; }
  void SetAutoFlush(bool value) { FAutoFlush = value; }

  // Each read of a value reads the file again first. Off by default.
  bool AutoReload() const { return FAutoReload; }
  void SetAutoReload(bool value) { FAutoReload = value; }

  // Destroying the storage writes the document to its file. Off by default.
  bool FlushOnDestroy() const { return FFlushOnDestroy; }
  void SetFlushOnDestroy(bool value) { FFlushOnDestroy = value; }

  // A read-only storage never writes its file. Off by default.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }

  // Reads and writes of the file hold a lock that other processes respect. Off by default.
  bool SynchronizeFlushReload() const { return FSynchronizeFlushReload; }
  void SetSynchronizeFlushReload(bool value) { FSynchronizeFlushReload = value; }

  // Changing the location switches files as SetFileName does.
  TFileLocation Location() const { return FLocation; }
  void SetLocation(TFileLocation value);

  // The file name as set (with ".xml" added to a name without an extension).
  const QString &FileName() const { return FFileName; }
  // Switches files: the same name does nothing; otherwise the document is first written to
  // the current file (creating its folder), then the new file is read, or the document
  // emptied when it does not exist. Raises EXmlStorageError when the new file cannot be read.
  void SetFileName(const QString &value);
  // The path the file is read from and written to; empty while there is no file.
  QString FullFileName() const;

  // The name of the document's root element ("Configuration" unless set); setting it
  // renames the root in memory, and every file read gets its root renamed the same way.
  const QString &RootNodeName() const { return FRootNodeName; }
  void SetRootNodeName(const QString &value);

  // Reads the file into the document, or empties it when the file does not exist.
  // Raises EXmlStorageError for a file that cannot be opened or is not well-formed XML.
  void Reload();
  // Writes the document to the file, creating its folder; a failed write is swallowed.
  // Returns whether the file was written.
  bool Flush();

  // Groups changes: written values are flushed once, when the outermost group ends.
  void BeginUpdate();
  void EndUpdate();

  // Values live at paths of element names separated by "/" or "\" ("Window/Left"),
  // below the root element. A name that is not an XML name raises EXmlStorageError.
  bool ValueExists(const QString &path);
  QString ReadString(const QString &path, const QString &defaultValue = QString());
  void WriteString(const QString &path, const QString &value);
  // A missing value, or one that is not a whole number, reads as the default.
  int ReadInteger(const QString &path, int defaultValue = 0);
  void WriteInteger(const QString &path, int value);
  // Stored as "True" or "False"; reads also accept "1"/"0" in any letter case.
  bool ReadBoolean(const QString &path, bool defaultValue = false);
  void WriteBoolean(const QString &path, bool value);
  // Removes the value's element with everything beneath it; nothing happens when it is missing.
  void DeleteValue(const QString &path);

  // The document in memory (its root element is always present and named RootNodeName).
  const QDomDocument &Document() const { return FDocument; }

private:
  QStringList SplitPath(const QString &path) const;
  QDomElement FindElement(const QString &path);
  void BeforeRead();
  void AfterWrite();
  void ClearDocument();
  void EnsureRoot();
  void LeaveCurrentFile();
  bool WriteTo(const QString &path);

  QDomDocument FDocument;
  QString FFileName;
  QString FRootNodeName;
  TFileLocation FLocation = TFileLocation::ExeDirectory;
  bool FAutoFlush = true;
  bool FAutoReload = false;
  bool FFlushOnDestroy = false;
  bool FReadOnly = false;
  bool FSynchronizeFlushReload = false;
  int FUpdateCount = 0;
};
