#pragma once
// What the program tells a window manager about its windows beyond what the toolkit's flags
// can say: the frame of the Selector window (a title and a border, no buttons, no menu).
// On a platform other than X11 these calls do nothing.

class QWindow;

// Declares a frame with a title bar and a border and nothing else: no window menu, no
// minimise, maximise or close button. The window can be moved, and resized when resizable.
// Call it once the native window exists and again whenever the toolkit rewrites its flags.
void DeclareTitleAndBorderFrame(QWindow *window, bool resizable);
