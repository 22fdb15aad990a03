#include "desktop/windowframe.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QTimerEvent>
#include <QWindow>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>

namespace {
// The Motif window-manager hints: flags, functions, decorations, input mode, status.
constexpr std::uint32_t HintsFunctions = 1u << 0;
constexpr std::uint32_t HintsDecorations = 1u << 1;
constexpr std::uint32_t FunctionResize = 1u << 1;
constexpr std::uint32_t FunctionMove = 1u << 2;
constexpr std::uint32_t DecorationBorder = 1u << 1;
constexpr std::uint32_t DecorationTitle = 1u << 3;

xcb_connection_t *X11Connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

} // namespace

void DeclareTitleAndBorderFrame(QWindow *window, bool resizable) {
  TFrameDeclaration().Declare(window, resizable);
}

TFrameDeclaration::TFrameDeclaration() {
  xcb_connection_t *connection = X11Connection();
  if (connection == nullptr) return;
  // The toolkit interned the atom when it connected, so it exists; nothing is flushed here.
  static const char Name[] = "_MOTIF_WM_HINTS";
  FConnection = connection;
  FSequence = xcb_intern_atom(connection, 1, std::uint16_t(sizeof Name - 1), Name).sequence;
  FAsked = true;
}

TFrameDeclaration::~TFrameDeclaration() {
  if (FAsked) xcb_discard_reply(static_cast<xcb_connection_t *>(FConnection), FSequence);
}

void TFrameDeclaration::Declare(QWindow *window, bool resizable) {
  auto *connection = static_cast<xcb_connection_t *>(FConnection);
  if (connection == nullptr || window == nullptr || window->winId() == 0) return;
  if (FAsked) {
    FAsked = false;
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom_cookie_t{FSequence}, nullptr);
    FAtom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
  }
  if (FAtom == XCB_ATOM_NONE) return;
  // The toolkit declares the functions only for a title bar without buttons, which leaves a
  // window manager free to draw every button; both parts are declared here.
  const std::array<std::uint32_t, 5> hints{
      HintsFunctions | HintsDecorations,
      FunctionMove | (resizable ? FunctionResize : 0u),
      DecorationBorder | DecorationTitle,
      0u,
      0u,
  };
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), FAtom,
                      FAtom, 32, std::uint32_t(hints.size()), hints.data());
  xcb_flush(connection);
}

namespace {
// Watches a window during its first second on screen and puts its frame back on the area's
// centre whenever it lies elsewhere: the frame's size is known only once the window manager
// has framed the window.
class TCentring : public QObject {
public:
  TCentring(QWindow *window, const QRect &area) : QObject(window), FWindow(window), FArea(area) {
    FClock.start();
    window->installEventFilter(this);
    // The frame's size is learnt from a property, with no move of the window: look again
    // now and then too.
    FTimer.start(100, this);
    Place();
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == FWindow && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                               event->type() == QEvent::Expose)) {
      Check();
    }
    return false;
  }
  void timerEvent(QTimerEvent *event) override {
    if (event->timerId() == FTimer.timerId()) Check();
  }

private:
  void Check() {
    if (FClock.elapsed() > 1000 || FRequests > 8) {
      FTimer.stop();
      deleteLater();
    } else if (FWindow->isExposed() && Target() != FWindow->framePosition()) {
      Place();
    }
  }
  QPoint Target() const {
    const QRect frame = FWindow->frameGeometry();
    return {FArea.x() + (FArea.width() - frame.width()) / 2,
            FArea.y() + (FArea.height() - frame.height()) / 2};
  }
  void Place() {
    ++FRequests;
    FWindow->setFramePosition(Target());
  }

  QWindow *FWindow;
  QRect FArea;
  QElapsedTimer FClock;
  QBasicTimer FTimer;
  int FRequests = 0;
};
} // namespace

void CentreFrameOn(QWindow *window, const QRect &area) {
  if (window == nullptr) return;
  for (QObject *child : window->children())
    if (auto *earlier = dynamic_cast<TCentring *>(child)) earlier->deleteLater();
  new TCentring(window, area);
}
