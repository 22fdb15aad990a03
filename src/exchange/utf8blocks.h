#pragma once
// UTF-8 text that mixes ASCII with two-byte characters (accented Latin, Greek, Cyrillic),
// decoded 16 bytes at a time with no branch on where the next character of two bytes
// lies: a word with an accent every few letters costs no more than plain ASCII.

#include <QtGlobal>

// Where a decoding stopped: the next byte to read and the next unit to write.
struct TBlocksEnd {
  qsizetype In;
  qsizetype Out;
};

// Both decode from p[i] (the start of a character) into out[o...] while at least 17 bytes
// are left and the next 16 bytes hold nothing but ASCII from U+000E on and well-formed
// two-byte forms, and stop at the first block that holds anything else (a line end, a
// control, a longer form, a stray byte), which the caller's own decoding then reads. out
// needs room for n - i + 16 units from o. Where the processor cannot do it, nothing is
// decoded. The places go in and out by value: a store of a char may alias anything, and a
// place held by reference would be reloaded after every block.

// Into Latin-1: the two-byte forms of U+0080 to U+00FF only.
TBlocksEnd DecodeLatin1Blocks(const uchar *p, qsizetype i, qsizetype n, char *out, qsizetype o);
// Into UTF-16: every two-byte form (U+0080 to U+07FF).
TBlocksEnd DecodeUtf16Blocks(const uchar *p, qsizetype i, qsizetype n, char16_t *out, qsizetype o);
