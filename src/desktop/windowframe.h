#pragma once
// What the program tells a window manager about its windows beyond what the toolkit's flags
// can say: the frame of the Selector window (a title and a border, no buttons, no menu).
// On a platform other than X11 these calls do nothing.

class QRect;
class QWindow;

// Declares a frame with a title bar and a border and nothing else: no window menu, no
// minimise, maximise or close button. The window can be moved, and resized when resizable.
// Call it once the native window exists and again whenever the toolkit rewrites its flags.
void DeclareTitleAndBorderFrame(QWindow *window, bool resizable);

// The same declaration, its one question to the X server (the hints' atom) asked when this
// is made and its answer read only at Declare: made with the window, the question goes out
// with the requests the toolkit waits on while it builds and shows the window, and Declare
// waits for nothing over a slow link.
class TFrameDeclaration {
public:
  TFrameDeclaration();
  ~TFrameDeclaration();
  TFrameDeclaration(const TFrameDeclaration &) = delete;
  TFrameDeclaration &operator=(const TFrameDeclaration &) = delete;

  void Declare(QWindow *window, bool resizable);

private:
  void *FConnection = nullptr; // the toolkit's X connection, null off X11
  unsigned FSequence = 0;      // the question's sequence number while its answer is unread
  bool FAsked = false;
  unsigned FAtom = 0;
};

// Centres a top-level window's frame on an area (in screen coordinates) and keeps it there
// while the window system frames and places it: a window manager may shift a new window by
// its frame, or place it by its own rule, after the program has placed it. The window is
// put back each time it lands elsewhere during its first second on screen.
void CentreFrameOn(QWindow *window, const QRect &area);
