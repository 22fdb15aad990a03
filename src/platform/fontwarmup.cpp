#include "platform/fontwarmup.h"

#if defined(QUILLON_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

TFontConfigWarmUp::TFontConfigWarmUp() {
#if defined(QUILLON_HAVE_FONTCONFIG)
  // The configuration is the library's own current one, which the toolkit uses: reading it
  // here only means that it is there when the toolkit first asks. The library guards its
  // start against two threads at once.
  FHelper = std::make_unique<THelperThread>([] { FcInit(); });
#endif
}

TFontConfigWarmUp::~TFontConfigWarmUp() = default;

void TFontConfigWarmUp::Wait() {
  if (FHelper) FHelper->Wait();
}
