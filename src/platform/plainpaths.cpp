/*
 * Caches an environment switch; unset or non-numeric text leaves it off.
 */
#include "platform/plainpaths.h"

#include <QtGlobal>

bool PlainPaths() {
  static const bool plain = qEnvironmentVariableIntValue("QUILLON_PLAIN") != 0;
  return plain;
}
