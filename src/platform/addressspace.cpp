#include "platform/addressspace.h"

#include <algorithm>
#include <cstdio>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

qint64 AddressSpaceLeft() {
#if defined(__linux__)
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  // The first number of statm is the size of every mapping of the process, in pages: what
  // the limit is held against.
  std::FILE *statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  unsigned long long pages = 0;
  const bool read = std::fscanf(statm, "%llu", &pages) == 1;
  std::fclose(statm);
  if (!read) return -1;
  const qint64 used = qint64(pages) * qint64(::sysconf(_SC_PAGESIZE));
  const qint64 most = qint64(std::min<rlim_t>(limit.rlim_cur, rlim_t(1) << 62));
  return std::max<qint64>(0, most - used);
#else
  return -1;
#endif
}
