#include "app/application.h"

#include "controls/boundary.h"
#include "desktop/windowframe.h"
#include "platform/errors.h"
#include "selector/fxmain.h"

#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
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

TApplication::~TApplication() {
  SetErrorHandler(nullptr);
}

QString TApplication::Title() {
  return TitleText();
}

void TApplication::SetTitle(const QString &title) {
  TitleText() = title;
}

void TApplication::SetErrorPresenter(TErrorPresenter presenter) {
  Presenter() = std::move(presenter);
}

void TApplication::ShowErrorBox(const QString &caption, const QString &text) {
  ShowBox(QMessageBox::Critical, caption, text);
}

void TApplication::ShowBox(QMessageBox::Icon icon, const QString &caption, const QString &text,
                           const QString &spoken) {
  if (Presenter()) {
    Presenter()(caption, text);
    return;
  }
  // While the Selector window is up a box belongs to it: transient for it (a window manager
  // keeps it with the window and above it), centred over it. Before the window exists a
  // box stands alone, centred on the screen. Either way it stays above other windows, as
  // the Selector window does, and takes the keyboard; afterwards the keyboard goes back
  // where it was.
  QWidget *owner = FrmMain != nullptr && FrmMain->isVisible() ? FrmMain : nullptr;
  const QPointer<QWidget> focus = QApplication::focusWidget();
  QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
  // A screen reader reads the text's label by its name.
  if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
      label && !spoken.isEmpty())
    label->setAccessibleName(spoken);
  if (owner != nullptr) {
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
  } else {
    // A window of its own: a dialog without a parent would be made transient for the
    // toolkit's hidden leader window, and a window manager then places it by that window
    // and may refuse to move it.
    box.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  }
  // Once shown, and wherever the window manager first puts it.
  QTimer::singleShot(0, &box, [&box, owner] {
    QRect area;
    if (owner != nullptr)
      area = owner->frameGeometry();
    else if (const QScreen *screen = box.screen())
      area = screen->availableGeometry();
    CentreFrameOn(box.windowHandle(), area);
    box.raise();
    box.activateWindow();
  });
  box.exec();
  if (owner != nullptr && owner->isVisible()) {
    owner->activateWindow();
    if (focus && focus->window() == owner) focus->setFocus(Qt::ActiveWindowFocusReason);
  }
}

void TApplication::HandleException(const std::exception &error, bool defer) {
  QString message;
  if (const auto *own = dynamic_cast<const EException *>(&error))
    message = own->Message();
  else
    message = QString::fromLocal8Bit(error.what());
  if (message.isEmpty()) return; // an error with an empty text ends the event silently
  const QString text = MessageWithFullStop(message);
  const QString caption = Title();
  QString spoken;
  if (const auto *rejected = dynamic_cast<const EEditValidateError *>(&error))
    spoken = rejected->Spoken();
  if (defer) {
    // Raised inside a focus change or a paint: show the box once the event has finished,
    // so that no modal loop runs inside the toolkit's own work.
    QTimer::singleShot(0, qApp, [caption, text, spoken] {
      ShowBox(QMessageBox::Critical, caption, text, spoken);
    });
    return;
  }
  ShowBox(QMessageBox::Critical, caption, text, spoken);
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
