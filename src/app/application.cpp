#include "app/application.h"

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
int &NotifyDepth() {
  static int depth = 0;
  return depth;
}
} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

TApplication::~TApplication() = default;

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

void TApplication::HandleException(const std::exception &error) { HandleException(error, false); }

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
  if (defer || NotifyDepth() > 0) {
    // Raised inside a nested event (a focus change) or a paint: show the box once the
    // outer event has finished, so that no modal loop runs inside the toolkit's own work.
    QTimer::singleShot(0, qApp, [caption, text] { ShowErrorBox(caption, text); });
    return;
  }
  ShowErrorBox(caption, text);
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
  struct TDepth {
    TDepth() { ++NotifyDepth(); }
    ~TDepth() { --NotifyDepth(); }
  };
  try {
    TDepth depth;
    return QApplication::notify(receiver, event);
  } catch (const std::exception &error) {
    HandleException(error, event->type() == QEvent::Paint);
  }
  return true;
}
