#include "exchange/request.h"

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/platformtexts.h"
#include "platform/regularfile.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <bit>
#include <optional>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// What a line reserves at most for the characters still to come: the file may hold far
// more after a NUL that ends the text.
constexpr qsizetype LargestReserve = qsizetype(1) << 28;

// The place of the first CR, LF or NUL in data[from, n), or n: a request line may run to
// hundreds of megabytes, so eight characters are looked at together where the processor
// can.
qsizetype NextLineEnd(const char16_t *data, qsizetype from, qsizetype n) {
  qsizetype i = from;
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi16(u'\r');
  const __m128i lf = _mm_set1_epi16(u'\n');
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chunk, cr), _mm_cmpeq_epi16(chunk, lf)),
                                     _mm_cmpeq_epi16(chunk, zero));
    if (const int mask = _mm_movemask_epi8(hit))
      return i + std::countr_zero(unsigned(mask)) / 2;
  }
#endif
  for (; i < n; ++i)
    if (data[i] == u'\r' || data[i] == u'\n' || data[i] == u'\0')
      return i;
  return n;
}

// Cuts text that arrives in pieces into lines, so that a large request never has to be
// held whole as well as cut up.
class TLineCutter {
public:
  bool Ended() const { return FEnded; }
  // As a NUL does: nothing fed afterwards is read.
  void End() { FEnded = true; }
  // At most this many characters are still to come: a line that goes on past its piece
  // takes room for them at once instead of growing piece by piece.
  void Expect(qsizetype characters) { FExpected = characters; }

  void Feed(QStringView piece) {
    if (FEnded) return;
    const qsizetype n = piece.size();
    const char16_t *data = piece.utf16();
    qsizetype start = 0;
    while (true) {
      const qsizetype end = NextLineEnd(data, start, n);
      if (end > start) {
        // A line that lies whole in the piece gets a text of its own size.
        if (FLine.isEmpty() && end < n)
          FLine = piece.sliced(start, end - start).toString();
        else {
          if (FLine.isEmpty() && FExpected > n)
            FLine.reserve(std::min(FExpected - start, LargestReserve));
          FLine.append(piece.sliced(start, end - start));
        }
        FAfterCR = false;
      }
      if (end == n) {
        FExpected = std::max<qsizetype>(0, FExpected - n);
        return;
      }
      start = end + 1;
      if (data[end] == u'\0') {
        FEnded = true;
        return;
      }
      if (data[end] == u'\r') {
        EndLine();
        FAfterCR = true;
      } else {
        if (!FAfterCR) EndLine();
        FAfterCR = false; // CR LF is one line end
      }
    }
  }

  QStringList Finish() {
    // A line end at the very end adds no empty line.
    if (!FLine.isEmpty()) {
      Squeeze();
      FLines.append(std::move(FLine));
    }
    FLine = QString();
    return std::move(FLines);
  }

private:
  void EndLine() {
    Squeeze();
    FLines.append(std::move(FLine));
    FLine = QString();
  }

  // Gives back what the expectation reserved beyond the line, when it is worth it.
  void Squeeze() {
    if (FLine.capacity() - FLine.size() > (qsizetype(1) << 20))
      FLine.squeeze();
  }

  QStringList FLines;
  QString FLine;
  qsizetype FExpected = 0;
  bool FAfterCR = false;
  bool FEnded = false;
};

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

  QStringList Finish() {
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

private:
  enum class TMode { Undecided, Utf8, Utf16LE, Utf16BE, StandIn };

  void Decide() {
    const QByteArrayView head(FHead);
    if (head.startsWith("\xEF\xBB\xBF")) {
      FMode = TMode::Utf8;
      FMarkerLength = 3;
      FDecoder.emplace(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    } else if (head.startsWith("\xFF\xFE")) {
      FMode = TMode::Utf16LE;
      FMarkerLength = 2;
      FDecoder.emplace(QStringConverter::Utf16LE, QStringConverter::Flag::ConvertInitialBom);
    } else if (head.startsWith("\xFE\xFF")) {
      FMode = TMode::Utf16BE;
      FMarkerLength = 2;
      FDecoder.emplace(QStringConverter::Utf16BE, QStringConverter::Flag::ConvertInitialBom);
    } else {
      FMode = TMode::StandIn;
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
    }
    if (FMode == TMode::StandIn) {
      ProcessStandIn(bytes, last);
      return;
    }
    if (FInvalid || FLines.Ended()) return;
    // UTF-8 after its marker is strict: the whole text must be valid. A zero byte is a NUL
    // in UTF-8 and nowhere part of another character, so the text ends at the first one.
    const bool strict = FMode == TMode::Utf8;
    if (strict) {
      if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) {
        FPiece.resize(nul + 4);
        QChar *end = FDecoder->appendToBuffer(FPiece.data(), bytes.first(nul));
        FPiece.resize(end - FPiece.constData());
        if (FDecoder->hasError() || FDecoder->HasPending()) {
          FInvalid = true;
          FPiece = QString();
          return;
        }
        FLines.Feed(FPiece);
        FLines.End();
        return;
      }
    }
    FPiece.resize(bytes.size() + 4);
    QChar *end = FDecoder->appendToBuffer(FPiece.data(), bytes);
    FPiece.resize(end - FPiece.constData());
    if (strict && (FDecoder->hasError() || (last && FDecoder->HasPending()))) {
      FInvalid = true;
      FPiece = QString();
      return;
    }
    if (last && FDecoder->HasPending()) FPiece += QChar(QChar::ReplacementCharacter);
    FLines.Feed(FPiece);
  }

  void ProcessStandIn(QByteArrayView bytes, bool last) {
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
    FLines.Feed(FPiece);
    if (nul >= 0) FLines.End();
  }

  TMode FMode = TMode::Undecided;
  QByteArray FHead;
  qsizetype FMarkerLength = 0;
  std::optional<TStreamDecoder> FDecoder;
  TAnsiCodec FCodec;
  QByteArray FCarry; // the start of a stand-in character cut off at the end of a piece
  QString FPiece;
  TLineCutter FLines;
  qint64 FExpectedBytes = 0;
  bool FInvalid = false;
};

TRequestDecoder::TRequestDecoder() : FReader(std::make_unique<TRequestReader>()) {}
TRequestDecoder::~TRequestDecoder() = default;
bool TRequestDecoder::Ended() const {
  return FReader->Ended();
}
void TRequestDecoder::Expect(qint64 bytes) {
  FReader->Expect(bytes);
}
void TRequestDecoder::Feed(QByteArrayView bytes) {
  FReader->Feed(bytes);
}
QStringList TRequestDecoder::Finish() {
  return FReader->Finish();
}

namespace {

[[noreturn]] void RaiseOpenError(const QString &path, const QString &reason) {
  throw EFOpenError(FormatResString(LoadResString(PlatformTexts::SFOpenErrorEx), {path, reason}));
}

// Large enough to read a big request quickly, small beside the lines it turns into.
constexpr qint64 ReadChunk = qint64(4) << 20;

} // namespace

QStringList LoadRequest(const QString &fileName) {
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
    chunk.resize(ReadChunk);
    const qint64 got = file.Read(chunk.data(), ReadChunk);
    if (got < 0) RaiseOpenError(QFileInfo(fileName).absoluteFilePath(), file.Reason());
    if (got == 0) break;
    reader.Feed(QByteArrayView(chunk.constData(), got));
  }
  return reader.Finish();
}

QStringList DecodeRequestLines(QByteArrayView bytes) {
  TRequestDecoder reader;
  reader.Feed(bytes);
  return reader.Finish();
}

QStringList SplitRequestLines(QStringView text) {
  TLineCutter cutter;
  cutter.Feed(text);
  return cutter.Finish();
}

TValuePlace LookupValuePlace(const QStringList &request, QStringView key) {
  for (qsizetype i = 0; i < request.size(); ++i) {
    const QString &line = request[i];
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0) continue;
    if (QStringView(line).first(equals).compare(key, Qt::CaseInsensitive) == 0)
      return {i, equals + 1};
  }
  return {};
}

QStringView LookupValueView(const QStringList &request, QStringView key) {
  const TValuePlace place = LookupValuePlace(request, key);
  if (place.Line < 0) return {};
  return QStringView(request[place.Line]).sliced(place.Offset);
}

QString LookupValue(const QStringList &request, QStringView key) {
  return LookupValueView(request, key).toString();
}
