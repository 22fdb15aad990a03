#include "desktop/windowframe.h"

#include <QGuiApplication>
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
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    return nullptr;
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t *connection, const char *name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, std::uint16_t(qstrlen(name)), name);
  xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  free(reply);
  return atom;
}
} // namespace

void DeclareTitleAndBorderFrame(QWindow *window, bool resizable) {
  xcb_connection_t *connection = X11Connection();
  if (connection == nullptr || window == nullptr || window->winId() == 0)
    return;
  // The toolkit declares the functions only for a title bar without buttons, which leaves a
  // window manager free to draw every button; both parts are declared here.
  const std::array<std::uint32_t, 5> hints{
      HintsFunctions | HintsDecorations,
      FunctionMove | (resizable ? FunctionResize : 0u),
      DecorationBorder | DecorationTitle,
      0u,
      0u,
  };
  const xcb_atom_t atom = Atom(connection, "_MOTIF_WM_HINTS");
  if (atom == XCB_ATOM_NONE)
    return;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom, atom, 32,
                      std::uint32_t(hints.size()), hints.data());
  xcb_flush(connection);
}
