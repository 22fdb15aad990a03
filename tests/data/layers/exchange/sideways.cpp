#include "exchange/sideways.h"
#include "platform/errors.h"
#include "settings/settings.h"
