#include "app/displaychoice.h"

#include <QByteArray>
#include <QtGlobal>

void ChooseDisplayPlatform() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  // Qt itself would prefer Wayland beside the X server that the desktop provides, and lose
  // the stacking and the centring there. Wayland stays the second choice, for an X display
  // that cannot be reached.
  const bool x = !qEnvironmentVariableIsEmpty("DISPLAY");
  const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (x)
    qputenv("QT_QPA_PLATFORM", wayland ? "xcb;wayland" : "xcb");
  else if (wayland)
    qputenv("QT_QPA_PLATFORM", "wayland");
#endif
}
