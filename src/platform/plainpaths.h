#pragma once
// The switch to the plain paths: with QUILLON_PLAIN=1 in the environment every fast path
// takes its plain fallback (one thread, the scalar text kernels, no prefaulting), so that
// the tests hold the fallbacks to the same results as the fast paths.

// Whether QUILLON_PLAIN=1 (any non-zero number) was set when the program started; read once.
bool PlainPaths();
