// A shim that plays a system refusing threads, loaded with LD_PRELOAD: pthread_create
// fails with EAGAIN, as under a process limit, from its QUILLON_REFUSE_THREADS_FROM-th call
// on, counting from 1. With QUILLON_REFUSE_THREADS_OF set, only calls whose thread starts in
// a library whose file name holds that text count and fail ("libstdc++": the threads of
// std::thread, not those the toolkit starts for itself). Without either every call passes.

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using TCreate = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

std::atomic<long> Calls{0};

const char *Setting(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Whether a thread that starts at start counts.
bool Counts(void *(*start)(void *)) {
  static const char *const of = Setting("QUILLON_REFUSE_THREADS_OF");
  if (of == nullptr) return true;
  Dl_info info{};
  return ::dladdr(reinterpret_cast<void *>(start), &info) != 0 && info.dli_fname != nullptr &&
         std::strstr(info.dli_fname, of) != nullptr;
}

} // namespace

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes,
                              void *(*start)(void *), void *argument) {
  static const auto next = reinterpret_cast<TCreate>(::dlsym(RTLD_NEXT, "pthread_create"));
  static const long from = [] {
    const char *value = Setting("QUILLON_REFUSE_THREADS_FROM");
    return value != nullptr ? std::atol(value) : 0L;
  }();
  if (next == nullptr) return EAGAIN;
  if (from > 0 && Counts(start) && Calls.fetch_add(1) + 1 >= from) return EAGAIN;
  return next(thread, attributes, start, argument);
}
