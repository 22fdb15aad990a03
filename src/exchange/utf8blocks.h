#pragma once
// UTF-8 text that mixes ASCII with two-byte characters (accented Latin, Greek, Cyrillic),
// decoded 16 bytes at a time with no branch on where the next character of two bytes
// lies: a word with an accent every few letters costs no more than plain ASCII.

#include <QtGlobal>

// Both decode from p[i] (the start of a character) while at least 17 bytes are left and the
// next 16 bytes hold nothing but ASCII from U+000E on and well-formed two-byte forms, and
// stop at the first block that holds anything else (a line end, a control, a longer form, a
// stray byte), which the caller's own decoding then reads. i and o are left at the end of
// what was decoded; out needs room for n - i + 16 units from o. Where the processor cannot
// do it, nothing is decoded.

// Into Latin-1: the two-byte forms of U+0080 to U+00FF only.
void DecodeLatin1Blocks(const uchar *p, qsizetype &i, qsizetype n, char *out, qsizetype &o);
// Into UTF-16: every two-byte form (U+0080 to U+07FF).
void DecodeUtf16Blocks(const uchar *p, qsizetype &i, qsizetype n, char16_t *out, qsizetype &o);
