#include "settings/settingsintf.h"

#include "platform/errors.h"
#include "platform/platformtexts.h"

std::shared_ptr<ISettingsHandler> AsSettingsHandler(const TInterfaceRef &object) {
  auto handler = std::dynamic_pointer_cast<ISettingsHandler>(object);
  if (!handler) throw EIntfCastError(LoadResString(PlatformTexts::SIntfNotSupported));
  return handler;
}

bool SameObject(const IInterface *a, const IInterface *b) {
  // The most derived object's address, so different interface parts of one object match.
  const void *left = a ? dynamic_cast<const void *>(a) : nullptr;
  const void *right = b ? dynamic_cast<const void *>(b) : nullptr;
  return left == right;
}
