#pragma once
// The window's own colours for every role, in every state: the design's light window with
// dark text, whatever palette the desktop gives the application.

#include <QPalette>

// Every text on its background keeps a contrast of at least 4.5:1.
QPalette DesignPalette();
