#pragma once
// The end of the user's session: on POSIX systems SIGTERM, SIGHUP and SIGINT end the
// program with exit code 0, without running the window's close event and without an answer,
// whenever they arrive and whatever the main thread is doing; the end of the process that
// started the program ends it the same way.

#include <QObject>

class QSocketNotifier;

// Installs the handlers and starts the watchdog thread; the program's first instruction.
// Until the event loop runs, a session-end signal ends the process at once: nothing can have
// been answered yet, and a start-up that waits (a fatal box, a long read) must not outlive
// the session.
void InstallSessionEndSignals();

// While it exists, a session-end signal ends the event loop instead, so that an answer
// being written is finished first and the window goes in order; a main thread that does not
// get back to the event loop within a second and a half is not waited for.
class TSessionEnd : public QObject {
  Q_OBJECT
public:
  explicit TSessionEnd(QObject *parent = nullptr);
  ~TSessionEnd() override;

private:
  void OnSignal();

  QSocketNotifier *FNotifier = nullptr;
};
