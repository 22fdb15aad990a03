#pragma once
// UTF-8 text that mixes ASCII with two-byte characters (accented Latin, Greek, Cyrillic),
// and into UTF-16 with three-byte ones too (CJK, symbols), decoded 16 bytes at a time with
// no branch on where the next longer character lies: a word with an accent every few
// letters costs no more than plain ASCII.

#include <QtGlobal>

// Where a decoding stopped: the next byte to read and the next unit to write.
struct TBlocksEnd {
  qsizetype In;
  qsizetype Out;
  // Into UTF-16: how the next blocks are to be read (see below); handed to the next call.
  int Spell = 0;
};

// Both decode from p[i] (the start of a character) into out[o...] while at least 17 bytes
// (into UTF-16: 18) are left and the next 16 bytes hold nothing but ASCII from U+000E on and
// well-formed forms of two bytes (into UTF-16: of three bytes too), and stop at the first
// block that holds anything else (a line end, a control, a longer form, a stray byte),
// which the caller's own decoding then reads. out
// needs room for n - i + 16 units from o. Where the processor cannot do it, nothing is
// decoded. The places go in and out by value: a store of a char may alias anything, and a
// place held by reference would be reloaded after every block.

// Into Latin-1: the two-byte forms of U+0080 to U+00FF only.
TBlocksEnd DecodeLatin1Blocks(const uchar *p, qsizetype i, qsizetype n, char *out, qsizetype o);
// Into UTF-16: every form of two or three bytes (U+0080 to U+FFFF but the surrogates).
// Blocks of two-byte forms take a cheaper step than blocks with three-byte ones, and after
// a three-byte form the dearer step is kept for some blocks (the spell): a call that goes
// on where the last one stopped, after a character the caller read itself, takes the
// spell that that call gave back.
TBlocksEnd DecodeUtf16Blocks(const uchar *p, qsizetype i, qsizetype n, char16_t *out, qsizetype o,
                             int spell = 0);
