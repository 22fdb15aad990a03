#pragma once
// Which of the user's displays the window goes to: an X display where there is one, since
// a Wayland compositor lets no client keep its window on top or place it.

// Asks Qt for the X platform when an X display is present and for Wayland when only a
// compositor is; a QT_QPA_PLATFORM of the user's own is left alone. Call it before the
// application object is made.
void ChooseDisplayPlatform();
