#pragma once
// Work spread over the processor's cores: the caller's thread does its share, and helper
// threads do the others.

#include <functional>

// How many helpers work beside the caller's thread on this machine: one for each further
// core, at most `most`; 0 on a single core.
int HelperThreadCount(int most);

// Calls work(0) on this thread and work(1) to work(parts - 1) on helper threads at once,
// and returns when all have returned. The helpers take no signal (the program's handlers
// expect them on its own threads). A part whose helper the system cannot start runs on
// this thread afterwards. work must not throw.
void RunOnHelpers(int parts, const std::function<void(int)> &work);
