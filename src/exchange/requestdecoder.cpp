#include "exchange/requestdecoder.h"

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/helperthreads.h"
#include "platform/modulepath.h"
#include "platform/platformtexts.h"
#include "platform/prefaulter.h"
#include "platform/regularfile.h"
#include "platform/textkernels.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// What a line reserves at most for the characters still to come: the file may hold far
// more after a NUL that ends the text.
constexpr qsizetype LargestReserve = qsizetype(1) << 28;

// How much of a line held in 8 bits is turned into UTF-16 at a time when a character
// beyond U+00FF comes: the 8-bit text is given back as it is converted, so that a long
// line is never held whole in both forms.
constexpr qsizetype WidenStep = qsizetype(1) << 20;

// Slack that the 16-character steps below may write beyond the characters they produce.
constexpr qsizetype StepSlack = 16;

// Large enough to read a big request in few calls, and small enough that a piece and what
// it decodes into stay in the processor's cache on their way into the lines.
constexpr qint64 ReadChunk = qint64(256) << 10;

// UTF-8 decoding into UTF-16, three times as costly per byte as into 8 bits, is spread over
// the cores for runs of at least two parts of this size, on at most this many helpers.
constexpr qsizetype SpreadPartBytes = qsizetype(128) << 10;
constexpr int SpreadMostHelpers = 7;

// Cuts text that arrives in pieces, in 8 bits (Latin-1) or in UTF-16, into lines, so that
// a large request never has to be held whole as well as cut up. A line is held in 8 bits
// until a character beyond U+00FF comes.
class TLineCutter {
public:
  bool Ended() const { return FEnded; }
  // As a NUL does: nothing fed afterwards is read.
  void End() { FEnded = true; }
  // At most this many characters are still to come: a line that goes on past its piece
  // reserves capacity for them at once instead of growing piece by piece.
  void Expect(qsizetype characters) { FExpected = characters; }
  // Whether the line being read holds a character beyond U+00FF.
  bool LineIsWide() const { return FWide; }

  template <typename TChar> void Feed(const TChar *data, qsizetype n) {
    Settle();
    FeedWith(data, n, [data, n](qsizetype start) { return NextLineEnd(data, start, n); });
  }

  // Text as the UTF-8 decoders hand it over: no NUL, and no CR or LF but perhaps its last
  // character, so that it need not be searched again.
  template <typename TChar> void FeedDecoded(const TChar *data, qsizetype n) {
    Settle();
    const bool ends = n > 0 && (data[n - 1] == '\r' || data[n - 1] == '\n');
    FeedWith(data, n, [ends, n](qsizetype start) { return ends && start < n ? n - 1 : n; });
  }

  // The same, with the piece handed over rather than lent: what goes to a long 8-bit line
  // may still be copied from data after this returns, until the next call of a member here
  // (or Settle). The caller writes its next piece elsewhere.
  void FeedDecodedHandedOver(const char *data, qsizetype n) {
    FHandedOver = true;
    FeedDecoded(data, n);
    FHandedOver = false;
  }

  // Space for n characters at the end of the line being read, when it is in UTF-16 and has
  // that capacity already: they are written there, and TakeWide(n) adds them to the line.
  // Null otherwise.
  char16_t *WideSpareCapacity(qsizetype n) {
    Settle();
    if (FEnded || !FWide || FUtf16.isEmpty() || FUtf16.size() + n > FUtf16.capacity())
      return nullptr;
    Growing(n);
    return reinterpret_cast<char16_t *>(FUtf16.data()) + FUtf16.size();
  }
  // Adds the n characters written into WideSpareCapacity(n), which hold no line end, to the line.
  void TakeWide(qsizetype n) {
    FUtf16.resize(FUtf16.size() + n);
    FExpected = std::max<qsizetype>(0, FExpected - n);
    if (n > 0) FAfterCR = false;
  }

  // Waits until every piece handed over is in its line.
  void Settle() {
    FCopier.Wait();
    if (FCopying > 0) {
      // Only now does the line take the size: its end mark falls on what the helper wrote,
      // and no fresh page of the buffer is touched on this thread.
      FLatin1.resize(FLatin1.size() + FCopying);
      FCopying = 0;
    }
  }

  TRequest Finish() {
    Settle();
    // A line end at the very end adds no empty line.
    if (FLatin1.size() > 0 || FUtf16.size() > 0) EndLine();
    return TRequest(std::move(FLines));
  }

private:
  // Cuts data[0, n) at the line ends that nextEnd(start) gives: the first CR, LF or NUL
  // from start on, or n.
  template <typename TChar, typename TNextEnd>
  void FeedWith(const TChar *data, qsizetype n, TNextEnd nextEnd) {
    if (FEnded) return;
    qsizetype start = 0;
    while (true) {
      const qsizetype end = nextEnd(start);
      if (end > start) {
        // A line that lies whole in the piece gets a text of its own size; one that goes on
        // past its piece reserves capacity for what is still to come.
        const qsizetype reserve = end == n && FExpected > n ? FExpected - start : 0;
        Append(data + start, end - start, end < n, reserve);
        FAfterCR = false;
      }
      if (end == n) {
        FExpected = std::max<qsizetype>(0, FExpected - n);
        return;
      }
      start = end + 1;
      if (data[end] == 0) {
        FEnded = true;
        return;
      }
      if (data[end] == '\r') {
        EndLine();
        FAfterCR = true;
      } else {
        if (!FAfterCR) EndLine();
        FAfterCR = false; // CR LF is one line end
      }
    }
  }

  void Reserve(qsizetype characters) {
    Settle();
    characters = std::min(characters, LargestReserve);
    if (FWide) {
      FUtf16.reserve(characters);
      FPrefaulter.Start(FUtf16.data(), FUtf16.capacity() * qsizetype(sizeof(QChar)),
                        FUtf16.size() * qsizetype(sizeof(QChar)));
    } else {
      FLatin1.reserve(characters);
      FPrefaulter.Start(FLatin1.data(), FLatin1.capacity(), FLatin1.size());
    }
  }

  // Before the line grows by n characters: the pages of its buffer are prefaulted ahead of
  // its new end, unless the line outgrows its capacity, and the buffer then moves.
  void Growing(qsizetype n) {
    const qsizetype size = FWide ? FUtf16.size() : FLatin1.size();
    const qsizetype capacity = FWide ? FUtf16.capacity() : FLatin1.capacity();
    if (size + n > capacity)
      FPrefaulter.Stop();
    else
      FPrefaulter.Reach((size + n) * (FWide ? qsizetype(sizeof(QChar)) : 1));
  }

  void Append(const char *data, qsizetype n, bool whole, qsizetype reserve) {
    Settle();
    if (FWide) {
      if (FUtf16.isEmpty() && reserve > 0) Reserve(reserve);
      Growing(n);
      FUtf16.append(QLatin1StringView(data, n));
      return;
    }
    if (FLatin1.isEmpty() && whole) {
      FLatin1 = QByteArray(data, n);
      return;
    }
    if (FLatin1.isEmpty() && reserve > 0) Reserve(reserve);
    Growing(n);
    if (FHandedOver && FLatin1.capacity() >= CopiedCapacity &&
        FLatin1.size() + n <= FLatin1.capacity() && TPieceCopier::Available()) {
      // Capacity that is there already: the characters go on their way, and the line takes
      // their size once they are there (Settle).
      FCopier.Copy(FLatin1.data() + FLatin1.size(), data, n);
      FCopying = n;
      return;
    }
    FLatin1.append(data, n);
  }

  void Append(const char16_t *data, qsizetype n, bool whole, qsizetype reserve) {
    Settle();
    if (!FWide) {
      if (FirstBeyondLatin1(data, n) == n) {
        if (FLatin1.isEmpty() && whole)
          FLatin1 = QByteArray(n, Qt::Uninitialized);
        else {
          if (FLatin1.isEmpty() && reserve > 0) Reserve(reserve);
          Growing(n);
          FLatin1.resize(FLatin1.size() + n);
        }
        NarrowToLatin1(data, n, FLatin1.data() + FLatin1.size() - n);
        return;
      }
      Widen();
    }
    if (FUtf16.isEmpty() && whole) {
      FUtf16 = QString(reinterpret_cast<const QChar *>(data), n);
      return;
    }
    if (FUtf16.isEmpty() && reserve > 0) Reserve(reserve);
    Growing(n);
    FUtf16.append(reinterpret_cast<const QChar *>(data), n);
  }

  // The line so far, from 8 bits into UTF-16, from its end backwards, giving back the 8-bit
  // text step by step; the new text keeps the capacity the old one had.
  void Widen() {
    Settle();
    FPrefaulter.Stop(); // the 8-bit buffer goes
    const qsizetype n = FLatin1.size();
    QString wide;
    wide.reserve(std::max(n, FLatin1.capacity()));
    FPrefaulter.Start(wide.data(), wide.capacity() * qsizetype(sizeof(QChar)),
                      n * qsizetype(sizeof(QChar)));
    wide.resize(n);
    QStringDecoder latin1(QStringDecoder::Latin1);
    for (qsizetype end = n; end > 0;) {
      const qsizetype begin = std::max<qsizetype>(0, end - WidenStep);
      latin1.appendToBuffer(wide.data() + begin,
                            QByteArrayView(FLatin1).sliced(begin, end - begin));
      FLatin1.truncate(begin);
      FLatin1.squeeze();
      end = begin;
    }
    FLatin1 = QByteArray();
    FUtf16 = std::move(wide);
    FWide = true;
  }

  void EndLine() {
    Settle();
    FPrefaulter.Stop();
    // Gives back what the expectation reserved beyond the line, when it is worth it.
    constexpr qsizetype worth = qsizetype(1) << 20;
    if (FWide) {
      if (FUtf16.capacity() - FUtf16.size() > worth) FUtf16.squeeze();
      FLines.push_back(TRequestLine::FromUtf16(std::move(FUtf16)));
    } else {
      if (FLatin1.capacity() - FLatin1.size() > worth) FLatin1.squeeze();
      FLines.push_back(TRequestLine::FromLatin1(std::move(FLatin1)));
    }
    FLatin1 = QByteArray();
    FUtf16 = QString();
    FWide = false;
  }

  std::vector<TRequestLine> FLines;
  // The line being read: in FLatin1 until a character beyond U+00FF comes, then in FUtf16.
  QByteArray FLatin1;
  QString FUtf16;
  bool FWide = false;
  qsizetype FExpected = 0;
  bool FAfterCR = false;
  bool FEnded = false;
  bool FHandedOver = false; // the piece being fed may be copied after the feed returns
  qsizetype FCopying = 0;   // characters of the 8-bit line on their way into its buffer
  // A line whose capacity is at least this large takes handed-over pieces on the helper.
  static constexpr qsizetype CopiedCapacity = qsizetype(8) << 20;
  TPrefaulter FPrefaulter; // the buffer of the line being read; stops before the line goes
  TPieceCopier FCopier;    // last: no piece is on its way once the lines go
};

// Why a run of UTF-8 decoding stopped.
enum class TStop {
  End,        // all bytes decoded
  Incomplete, // the bytes end inside a character, which starts at the stop
  Invalid,    // not UTF-8
  Wide,       // at a character beyond U+00FF (or a byte that is no UTF-8)
  LineEnd     // just after a CR or LF
};

// Decodes UTF-8 from p[i, n) into Latin-1 at out[o...] (which has space for n - i + 16
// characters), up to a character beyond U+00FF or up to and with the next CR or LF: ASCII
// 16 bytes at a time, the two-byte forms of U+0080 to U+00FF one by one.
TStop DecodeToLatin1(const uchar *p, qsizetype &from, qsizetype n, char *out, qsizetype &to) {
  // The places in locals, given back at the end (see TBlocksEnd).
  qsizetype i = from;
  qsizetype o = to;
  const auto stop = [&](TStop why) {
    from = i;
    to = o;
    return why;
  };
  const bool vector = UseVectorKernels();
  while (i < n) {
    const TBlocksEnd blocks = DecodeLatin1Blocks(p, i, n, out, o);
    i = blocks.In;
    o = blocks.Out;
    if (vector && n - i >= 16) {
      const int plain = VectorKernels::AsciiToLatin1(p + i, out + o);
      i += plain;
      o += plain;
      if (plain == 16) continue;
    }
    const uchar b = p[i];
    if (b < 0x80) {
      out[o++] = char(b);
      ++i;
      if (b == '\r' || b == '\n') return stop(TStop::LineEnd);
      continue;
    }
    if (b != 0xC2 && b != 0xC3) return stop(TStop::Wide);
    if (i + 1 == n) return stop(TStop::Incomplete);
    const uchar c = p[i + 1];
    if ((c & 0xC0) != 0x80) return stop(TStop::Invalid);
    out[o++] = char(((b & 0x03) << 6) | (c & 0x3F));
    i += 2;
  }
  return stop(TStop::End);
}

// Decodes UTF-8 from p[i, n) into UTF-16 at out[o...] (space for n - i + 16 units) up to
// and with the next CR or LF, strictly: an overlong form, a surrogate, a code point beyond
// U+10FFFF or a missing continuation byte is invalid.
Q_NEVER_INLINE TStop DecodeToUtf16(const uchar *p, qsizetype &from, qsizetype n, char16_t *out,
                                   qsizetype &to) {
  qsizetype i = from;
  qsizetype o = to;
  const auto stop = [&](TStop why) {
    from = i;
    to = o;
    return why;
  };
  int state = 0;
  const bool vector = UseVectorKernels();
  while (i < n) {
    const TBlocksEnd blocks = DecodeUtf16Blocks(p, i, n, out, o, state);
    i = blocks.In;
    o = blocks.Out;
    state = blocks.State;
    uchar b = p[i];
    if (b < 0x80) {
      // A run of ASCII, 16 bytes at a time; a text of another script does not come here
      // between its characters.
      if (vector && n - i >= 16) {
        const int plain = VectorKernels::AsciiToUtf16(p + i, out + o);
        i += plain;
        o += plain;
        if (plain == 16) continue;
        b = p[i]; // a line end, or the first byte beyond ASCII
      }
      if (b < 0x80) {
        out[o++] = b;
        ++i;
        if (b == '\r' || b == '\n') return stop(TStop::LineEnd);
        continue;
      }
    }
    if (b < 0xC2) return stop(TStop::Invalid); // a continuation byte, or an overlong lead
    if (b < 0xE0) {
      // A run of two-byte characters (a word of Greek or Cyrillic) in one loop.
      do {
        if (n - i < 2) return stop(TStop::Incomplete);
        const uchar c1 = p[i + 1];
        if ((c1 & 0xC0) != 0x80) return stop(TStop::Invalid);
        out[o++] = char16_t((b & 0x1F) << 6 | (c1 & 0x3F));
        i += 2;
      } while (i < n && uchar((b = p[i]) - 0xC2) < 0xE0 - 0xC2);
      continue;
    }
    if (b < 0xF0) {
      // A run of three-byte characters (CJK) in one loop.
      do {
        if (n - i < 3) return stop(TStop::Incomplete);
        const uchar c1 = p[i + 1];
        const uchar c2 = p[i + 2];
        if (((c1 | c2 << 8) & 0xC0C0) != 0x8080) return stop(TStop::Invalid);
        const char16_t code = char16_t((b & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F));
        if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)) return stop(TStop::Invalid);
        out[o++] = code;
        i += 3;
      } while (i < n && uchar((b = p[i]) - 0xE0) < 0xF0 - 0xE0);
      continue;
    }
    if (b >= 0xF5) return stop(TStop::Invalid);
    if (n - i < 4) return stop(TStop::Incomplete);
    const uchar c1 = p[i + 1];
    const uchar c2 = p[i + 2];
    const uchar c3 = p[i + 3];
    if (((c1 | c2 << 8 | c3 << 16) & 0xC0C0C0) != 0x808080) return stop(TStop::Invalid);
    const char32_t code = char32_t(b & 0x07) << 18 | char32_t(c1 & 0x3F) << 12 |
                          char32_t(c2 & 0x3F) << 6 | (c3 & 0x3F);
    if (code < 0x10000 || code > 0x10FFFF) return stop(TStop::Invalid);
    out[o++] = QChar::highSurrogate(code);
    out[o++] = QChar::lowSurrogate(code);
    i += 4;
  }
  return stop(TStop::End);
}

// The bytes of the UTF-8 character that starts with lead (a lead that DecodeToUtf16 lets
// stop as incomplete).
qsizetype Utf8Length(uchar lead) {
  return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// A decoder that tells whether it holds the start of a character it has not finished.
class TStreamDecoder : public QStringDecoder {
public:
  using QStringDecoder::QStringDecoder;
  bool HasPending() const { return state.remainingChars > 0; }
};

} // namespace

// Reads a request file's bytes as they come: picks the decoding from the first bytes,
// decodes piece by piece and cuts the text into lines.
class TRequestReader {
public:
  // True once the text has ended (at a NUL) or cannot be decoded: nothing more is read.
  bool Ended() const { return FInvalid || FLines.Ended(); }
  void Expect(qint64 bytes) { FExpectedBytes = bytes; }
  // A line of UTF-16 decoded on all cores takes larger pieces, so that each part of a
  // piece is worth a core.
  qint64 PieceBytes() const {
    return FPool && FLines.LineIsWide() ? qint64(SpreadPartBytes) * FPool->Parts() * 2 : ReadChunk;
  }

  void Feed(QByteArrayView bytes) {
    if (FMode == TMode::Undecided) {
      // The marker decides; wait until its longest form could be complete.
      FHead.append(bytes);
      if (FHead.size() < 3) return;
      Decide();
      const QByteArray head = std::move(FHead);
      Process(QByteArrayView(head).sliced(FMarkerLength), false);
      return;
    }
    Process(bytes, false);
  }

  TRequest Finish() {
    if (FMode == TMode::Undecided) {
      Decide();
      const QByteArray head = std::move(FHead);
      Process(QByteArrayView(head).sliced(FMarkerLength), true);
    } else {
      Process({}, true);
    }
    if (FInvalid) return {};
    return FLines.Finish();
  }
  qint64 InvalidAt() const { return FInvalidAt; }

private:
  enum class TMode { Undecided, Utf8, Utf16LE, Utf16BE, LocaleCodePage };

  void Decide() {
    const QByteArrayView head(FHead);
    if (head.startsWith("\xEF\xBB\xBF")) {
      FMode = TMode::Utf8;
      FMarkerLength = 3;
      FUtf8Offset = 3;
    } else if (head.startsWith("\xFF\xFE")) {
      FMode = TMode::Utf16LE;
      FMarkerLength = 2;
      FDecoder.emplace(QStringConverter::Utf16LE, QStringConverter::Flag::ConvertInitialBom);
    } else if (head.startsWith("\xFE\xFF")) {
      FMode = TMode::Utf16BE;
      FMarkerLength = 2;
      FDecoder.emplace(QStringConverter::Utf16BE, QStringConverter::Flag::ConvertInitialBom);
    } else {
      FMode = TMode::LocaleCodePage;
      FMarkerLength = 0;
    }
  }

  void Process(QByteArrayView bytes, bool last) {
    if (FExpectedBytes > 0) {
      // Each character takes at least one byte, two in UTF-16.
      const qint64 left = FExpectedBytes - FMarkerLength;
      const bool utf16 = FMode == TMode::Utf16LE || FMode == TMode::Utf16BE;
      FLines.Expect(qsizetype(std::max<qint64>(0, utf16 ? left / 2 + 1 : left)));
      FExpectedBytes = 0;
      // The thread pool starts before any buffer is prefaulted: the system makes new threads
      // wait while it does.
      if (FMode == TMode::Utf8 && left >= 2 * SpreadPartBytes) SpreadParts();
    }
    if (FMode == TMode::LocaleCodePage) {
      ProcessLocaleCodePage(bytes, last);
      return;
    }
    if (FInvalid || FLines.Ended()) return;
    if (FMode == TMode::Utf8) {
      ProcessUtf8(bytes, last);
      return;
    }
    FPiece.resize(bytes.size() + 4);
    QChar *end = FDecoder->appendToBuffer(FPiece.data(), bytes);
    FPiece.resize(end - FPiece.constData());
    if (last && FDecoder->HasPending()) FPiece += QChar(QChar::ReplacementCharacter);
    FLines.Feed(reinterpret_cast<const char16_t *>(FPiece.constData()), FPiece.size());
  }

  // UTF-8 after its marker is strict: the whole text must be valid. A zero byte is a NUL
  // in UTF-8 and nowhere part of another character, so the text ends at the first one.
  void ProcessUtf8(QByteArrayView bytes, bool last) {
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) bytes = bytes.first(nul);
    qint64 at = FUtf8Offset; // the file's offset of bytes[0]
    FUtf8Offset += bytes.size();
    if (!FCarry.isEmpty()) {
      // The character that the last piece ended inside of.
      const qsizetype length = Utf8Length(uchar(FCarry.front()));
      const qsizetype take = std::min(length - FCarry.size(), bytes.size());
      FCarry.append(bytes.first(take));
      bytes = bytes.sliced(take);
      at += take;
      if (FCarry.size() == length) {
        const QByteArray character = std::exchange(FCarry, QByteArray());
        qsizetype stop = 0;
        if (DecodeUtf8(character, stop) != length) return Fail(FCarryOffset);
      }
    }
    if (FCarry.isEmpty()) {
      qsizetype stop = 0;
      const qsizetype used = DecodeUtf8(bytes, stop);
      if (used < 0) return Fail(at + stop);
      FCarry = bytes.sliced(used).toByteArray();
      FCarryOffset = at + used;
    }
    if ((nul >= 0 || last) && !FCarry.isEmpty()) return Fail(FCarryOffset);
    if (nul >= 0) FLines.End();
  }

  // Decodes whole characters and hands them to the lines, in 8 bits while the line being
  // read is; the bytes used (all but a character cut off at the end), or -1 when they are
  // not UTF-8, with stopped at the first byte of the character that is not.
  qsizetype DecodeUtf8(QByteArrayView bytes, qsizetype &stopped) {
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (true) {
      TStop stop = TStop::Wide;
      if (!FLines.LineIsWide()) {
        // The two buffers take turns: the lines may still be copying from the other one.
        QByteArray &piece = FLatin1Pieces[FNextPiece];
        FNextPiece ^= 1;
        if (piece.size() < n + StepSlack) piece.resize(n + StepSlack);
        qsizetype o = 0;
        stop = DecodeToLatin1(p, i, n, piece.data(), o);
        FLines.FeedDecodedHandedOver(piece.constData(), o);
      }
      if (stop == TStop::Wide) {
        // Up to the end of this line, in UTF-16; the next line starts in 8 bits again.
        stop = DecodeWide(p, i, n);
      }
      switch (stop) {
      case TStop::End:
        return n;
      case TStop::Incomplete:
        return i;
      case TStop::Invalid:
        stopped = i;
        return -1;
      case TStop::Wide:
      case TStop::LineEnd:
        break;
      }
    }
  }

  // Decodes p[i, n) into UTF-16 up to and with the next line end, as DecodeToUtf16 does,
  // and hands it to the lines.
  TStop DecodeWide(const uchar *p, qsizetype &i, qsizetype n) {
    // The thread pool only for a run long enough to be spread: a short wide line (a title
    // with an emoji) starts no threads.
    const qsizetype shares = (n - i) / SpreadPartBytes;
    const int parts = shares >= 2 ? int(std::min<qsizetype>(SpreadParts(), shares)) : 1;
    if (parts >= 2) return DecodeWideOnCores(p, i, n, parts);
    if (FPiece.size() < n - i + StepSlack) FPiece.resize(n - i + StepSlack);
    qsizetype o = 0;
    auto *out = reinterpret_cast<char16_t *>(FPiece.data());
    const TStop stop = DecodeToUtf16(p, i, n, out, o);
    FLines.FeedDecoded(static_cast<const char16_t *>(out), o);
    return stop;
  }

  // The same in parts on all cores at once. The parts are cut before a byte that starts a
  // character, so that each is decoded as the whole would be; a part that ends inside a
  // character anywhere but at the end of the bytes holds invalid text, as the next part does
  // not go on with it. Parts after a line end are left to the next call.
  TStop DecodeWideOnCores(const uchar *p, qsizetype &i, qsizetype n, int parts) {
    FSpread.resize(size_t(parts));
    qsizetype from = i;
    for (int k = 0; k < parts; ++k) {
      TSpreadPart &part = FSpread[size_t(k)];
      // The last part ends with the bytes: p[n] is none of theirs (a stale byte of the
      // reader's buffer, or the rest of a larger one), and a character cut off there is left
      // for the next piece.
      qsizetype to = k + 1 == parts ? n : i + (n - i) / parts * (k + 1);
      for (int back = 0; back < 3 && to > from && to < n && (p[to] & 0xC0) == 0x80; ++back)
        --to;
      part.From = from;
      part.To = to;
      from = to;
      // The buffer here, where a failure to get it can be thrown: never more than a UTF-16 unit
      // a byte.
      if (part.Text.size() < to - part.From + StepSlack)
        part.Text.resize(to - part.From + StepSlack);
    }
    FPool->Run([&](int k) {
      if (k >= parts) return;
      TSpreadPart &part = FSpread[size_t(k)];
      part.In = part.From;
      part.Length = 0;
      part.Stop = DecodeToUtf16(p, part.In, part.To, reinterpret_cast<char16_t *>(part.Text.data()),
                                part.Length);
    });
    // The parts decoded whole go into the line's buffer at once, each from its own core,
    // where the line has the capacity; the part that stopped early after them as it comes.
    int whole = 0;
    qsizetype length = 0;
    for (; whole < parts && FSpread[size_t(whole)].Stop == TStop::End; ++whole)
      length += FSpread[size_t(whole)].Length;
    int k = 0;
    if (char16_t *space = whole >= 2 ? FLines.WideSpareCapacity(length) : nullptr) {
      for (int j = 0; j < whole; ++j) {
        FSpread[size_t(j)].Into = space;
        space += FSpread[size_t(j)].Length;
      }
      FPool->Run([&](int j) {
        if (j >= whole) return;
        const TSpreadPart &part = FSpread[size_t(j)];
        std::memcpy(part.Into, part.Text.constData(), size_t(part.Length) * sizeof(char16_t));
      });
      FLines.TakeWide(length);
      i = FSpread[size_t(whole - 1)].In;
      k = whole;
    }
    for (; k < parts; ++k) {
      TSpreadPart &part = FSpread[size_t(k)];
      FLines.FeedDecoded(reinterpret_cast<const char16_t *>(part.Text.constData()), part.Length);
      i = part.In;
      if (part.Stop == TStop::End) continue;
      if (part.Stop == TStop::Incomplete && k + 1 < parts) return TStop::Invalid;
      return part.Stop;
    }
    return TStop::End;
  }

  // How many parts a long run of UTF-16 decoding takes: one per core, with the thread pool made at
  // the first such run.
  int SpreadParts() {
    if (!FPool) {
      const int helpers = HelperThreadCount(SpreadMostHelpers);
      if (helpers == 0) return 1;
      FPool.emplace(helpers);
    }
    return FPool->Parts();
  }

  void Fail(qint64 at) {
    FInvalid = true;
    FInvalidAt = at;
    FCarry = QByteArray();
    FPiece = QString();
    FLines.Settle();
    FLatin1Pieces[0] = QByteArray();
    FLatin1Pieces[1] = QByteArray();
  }

  void ProcessLocaleCodePage(QByteArrayView bytes, bool last) {
    if (FLines.Ended()) return;
    // CR, LF and NUL are single bytes in every ASCII-compatible charset, so the bytes end
    // at the first NUL and the decoded text never has to be searched for one.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) {
      bytes = bytes.first(nul);
      last = true;
    }
    FPiece.clear();
    if (!FCarry.isEmpty()) {
      FCarry.append(bytes);
      const QByteArray carried = std::move(FCarry);
      FCarry = QByteArray();
      const qsizetype used = FCodec.DecodePart(carried, FPiece, last);
      FCarry = QByteArrayView(carried).sliced(used).toByteArray();
    } else {
      const qsizetype used = FCodec.DecodePart(bytes, FPiece, last);
      FCarry = bytes.sliced(used).toByteArray();
    }
    FLines.Feed(reinterpret_cast<const char16_t *>(FPiece.constData()), FPiece.size());
    if (nul >= 0) FLines.End();
  }

  TMode FMode = TMode::Undecided;
  QByteArray FHead;
  qsizetype FMarkerLength = 0;
  std::optional<TStreamDecoder> FDecoder; // UTF-16
  TAnsiCodec FCodec;
  // The start of a character cut off at the end of a piece (UTF-8 or the locale's code page).
  QByteArray FCarry;
  QString FPiece;              // decoded UTF-16
  QByteArray FLatin1Pieces[2]; // decoded UTF-8 in 8 bits, in turns
  int FNextPiece = 0;
  TLineCutter FLines;
  qint64 FExpectedBytes = 0;
  bool FInvalid = false;
  qint64 FInvalidAt = -1;  // the file's offset of the first character that is not UTF-8
  qint64 FUtf8Offset = 0;  // the file's offset of the next byte of UTF-8 to decode
  qint64 FCarryOffset = 0; // the file's offset of FCarry's first byte
  // A long run of UTF-16 decoding in parts, each on a core of its own.
  struct TSpreadPart {
    qsizetype From = 0;
    qsizetype To = 0;
    qsizetype In = 0;     // where its decoding stopped
    qsizetype Length = 0; // what it decoded into
    TStop Stop = TStop::End;
    QString Text;
    char16_t *Into = nullptr; // its place in the line's buffer
  };
  std::vector<TSpreadPart> FSpread;
  std::optional<THelperPool> FPool; // a thread pool
};

TRequestDecoder::TRequestDecoder() : FReader(std::make_unique<TRequestReader>()) {}
TRequestDecoder::~TRequestDecoder() = default;
bool TRequestDecoder::Ended() const {
  return FReader->Ended();
}
void TRequestDecoder::Expect(qint64 bytes) {
  FReader->Expect(bytes);
}
qint64 TRequestDecoder::PieceBytes() const {
  return FReader->PieceBytes();
}
void TRequestDecoder::Feed(QByteArrayView bytes) {
  FReader->Feed(bytes);
}
TRequest TRequestDecoder::Finish() {
  return FReader->Finish();
}
qint64 TRequestDecoder::InvalidUtf8At() const {
  return FReader->InvalidAt();
}

namespace {

[[noreturn]] void RaiseOpenError(const QString &path, const QString &reason) {
  throw EFOpenError(FormatResString(LoadResString(PlatformTexts::SFOpenErrorEx), {path, reason}));
}

} // namespace

TRequest LoadRequest(const QString &fileName) {
  TRegularFile file(fileName);
  switch (file.State()) {
  case TRegularFile::TState::Missing:
  case TRegularFile::TState::Folder: // a folder of that name is no request either
    return {};
  case TRegularFile::TState::Failed:
    RaiseOpenError(QFileInfo(fileName).absoluteFilePath(), file.Reason());
  case TRegularFile::TState::Open:
    break;
  }
  TRequestDecoder reader;
  reader.Expect(file.Size());
  QByteArray chunk;
  // Reading ends where the text ends, so zeros after it cost nothing, however many.
  while (!reader.Ended()) {
    const qint64 piece = reader.PieceBytes();
    chunk.resize(piece);
    const qint64 got = file.Read(chunk.data(), piece);
    if (got < 0) RaiseOpenError(QFileInfo(fileName).absoluteFilePath(), file.Reason());
    if (got == 0) break;
    reader.Feed(QByteArrayView(chunk.constData(), got));
  }
  TRequest request = reader.Finish();
  if (reader.InvalidUtf8At() >= 0) {
    // The request reads as having none of its lines: a caller can find out why.
    const QString line =
        QStringLiteral("%1: the request %2 is marked UTF-8 but is not valid UTF-8 at byte offset "
                       "%3; it is read as having no lines")
            .arg(QFileInfo(GetModuleFileName()).fileName(), QFileInfo(fileName).absoluteFilePath())
            .arg(reader.InvalidUtf8At());
    std::fprintf(stderr, "%s\n", QString(line).replace(u'\n', u' ').toLocal8Bit().constData());
    std::fflush(stderr);
  }
  return request;
}

TRequest DecodeRequestLines(QByteArrayView bytes) {
  TRequestDecoder reader;
  reader.Feed(bytes);
  return reader.Finish();
}

TRequest SplitRequestLines(QStringView text) {
  TLineCutter cutter;
  cutter.Feed(text.utf16(), text.size());
  return cutter.Finish();
}
