#include "app/application.h"

#include "controls/boundary.h"
#include "platform/errors.h"

#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {
QString &TitleText() {
  static QString title;
  return title;
}
TApplication::TErrorPresenter &Presenter() {
  static TApplication::TErrorPresenter presenter;
  return presenter;
}
} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {
  SetErrorHandler([](const std::exception &error, TReportTiming timing) {
    HandleException(error, timing == TReportTiming::AfterEvent);
  });
}

TApplication::~TApplication() { SetErrorHandler(nullptr); }

QString TApplication::Title() { return TitleText(); }

void TApplication::SetTitle(const QString &title) { TitleText() = title; }

void TApplication::SetErrorPresenter(TErrorPresenter presenter) { Presenter() = std::move(presenter); }

void TApplication::ShowErrorBox(const QString &caption, const QString &text) {
  if (Presenter()) {
    Presenter()(caption, text);
    return;
  }
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
  box.exec();
}

void TApplication::HandleException(const std::exception &error, bool defer) {
  QString message;
  if (const auto *own = dynamic_cast<const EException *>(&error))
    message = own->Message();
  else
    message = QString::fromLocal8Bit(error.what());
  if (message.isEmpty())
    return; // an error with an empty text ends the event silently
  const QString text = MessageWithFullStop(message);
  const QString caption = Title();
  if (defer) {
    // Raised inside a focus change or a paint: show the box once the event has finished,
    // so that no modal loop runs inside the toolkit's own work.
    QTimer::singleShot(0, qApp, [caption, text] { ShowErrorBox(caption, text); });
    return;
  }
  ShowErrorBox(caption, text);
}

// The last resort: every handler of the program's guards its own body (controls/boundary.h),
// so an error reaches this point only from a handler that forgot to.
bool TApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception &error) {
    HandleException(error, TimingFor(event) == TReportTiming::AfterEvent);
  }
  return true;
}
