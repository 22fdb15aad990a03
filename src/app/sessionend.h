#pragma once
// The end of the user's session: on POSIX systems SIGTERM, SIGHUP and SIGINT end the
// program at once, without running the window's close event and without an answer.

#include <QObject>

class QSocketNotifier;

class TSessionEnd : public QObject {
  Q_OBJECT
public:
  explicit TSessionEnd(QObject *parent = nullptr);
  ~TSessionEnd() override;

  // True once a session-end signal has arrived.
  bool Ended() const { return FEnded; }

private:
  void OnSignal();

  QSocketNotifier *FNotifier = nullptr;
  bool FEnded = false;
};
