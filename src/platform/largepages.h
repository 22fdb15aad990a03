#pragma once
// Room for a very long text, faulted in by the system in large pages where it offers them:
// a request of a million items fills tens of megabytes at once, and page by page each
// first touch of 4 KB costs a trap into the system.

#include <QtGlobal>

// Asks for large pages for the whole large-page-aligned part of [start, start + bytes).
// Only a hint: nothing changes where the system has no such pages or the room is small.
void AdviseLargePages(void *start, qsizetype bytes);
