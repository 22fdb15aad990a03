#pragma once
// The application object: the title the error boxes carry, and the handling of an error
// that ended a handler (shown in a box; the dialog goes on). It takes the errors the
// handlers' guards report, and, as a last resort, one that escaped a handler unguarded.

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <exception>
#include <functional>

class TApplication : public QApplication {
  Q_OBJECT
public:
  TApplication(int &argc, char **argv);
  ~TApplication() override;

  bool notify(QObject *receiver, QEvent *event) override;

  // The application title: the caption of the event loop's error boxes.
  static QString Title();
  static void SetTitle(const QString &title);

  // Shows an error that ended a handler: a box captioned with the title, an error icon, OK,
  // and the message with its full stop. An empty message shows nothing. With defer, the
  // box comes once the current event is over.
  static void HandleException(const std::exception &error, bool defer = false);

  // Where the boxes go; tests record them instead of showing them.
  using TErrorPresenter = std::function<void(const QString &caption, const QString &text)>;
  static void SetErrorPresenter(TErrorPresenter presenter);
  static void ShowErrorBox(const QString &caption, const QString &text);
  // A box with an icon, a caption, a text and OK, placed as every box of the program is.
  // spoken: what a screen reader reads instead of the text, when it says more.
  static void ShowBox(QMessageBox::Icon icon, const QString &caption, const QString &text,
                      const QString &spoken = QString());
};
