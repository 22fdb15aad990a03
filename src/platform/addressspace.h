#pragma once
// How much address space the process may still map under its limit (ulimit -v), for code
// that must not ask a library for more than there is: such a library may not survive a
// failed allocation.

#include <QtGlobal>

// The bytes the process may still map before it reaches its address-space limit; -1 when
// it has no limit (or the system does not tell).
qint64 AddressSpaceLeft();
