#pragma once
// What the fuzz targets share: a check that stops the run with a message when a reader
// breaks a promise its callers rely on. libFuzzer keeps the input that caused it.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, message)                                                             \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, message);              \
      std::abort();                                                                                \
    }                                                                                              \
  } while (false)
