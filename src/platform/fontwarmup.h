#pragma once
// The system's font configuration, read on a helper thread while the program starts. On a
// desktop that configures its fonts through configuration files (fontconfig), reading them
// and the font caches is most of the first font look-up, which the window's first text
// would otherwise wait for; the toolkit's own start needs no font and runs beside it.

#include "platform/helperthreads.h"

#include <memory>

class TFontConfigWarmUp {
public:
  TFontConfigWarmUp();
  ~TFontConfigWarmUp();
  TFontConfigWarmUp(const TFontConfigWarmUp &) = delete;
  TFontConfigWarmUp &operator=(const TFontConfigWarmUp &) = delete;
  // Waits until the configuration is read (at once where there is none to read).
  void Wait();

private:
  std::unique_ptr<THelperThread> FHelper;
};
