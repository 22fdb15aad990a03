#include "platform/largepages.h"

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

void AdviseLargePages(void *start, qsizetype bytes) {
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
  // The size of an x86-64 and AArch64 large page; a room below four of them gains little.
  constexpr quintptr large = quintptr(1) << 21;
  if (start == nullptr || bytes < qsizetype(4 * large)) return;
  const quintptr begin = (quintptr(start) + large - 1) & ~(large - 1);
  const quintptr end = (quintptr(start) + quintptr(bytes)) & ~(large - 1);
  if (end > begin) ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
  Q_UNUSED(start);
  Q_UNUSED(bytes);
#endif
}
