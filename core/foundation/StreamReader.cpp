// The buffered text reader.
#include "core/foundation/StreamReader.h"

#include <algorithm>
#include <vector>

#include "base/Exception.h"
#include "base/Format.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace ql {

namespace {

// How many bytes at the end of data start a character that is not complete yet.
size_t IncompleteTail(const TEncoding* encoding, const uint8_t* data, size_t size) {
  const int cp = encoding->CodePage();
  if (cp == 65001) {
    // Looks back for the lead byte of the last character, at most three bytes, as a UTF-8
    // character has up to four. For an end of E2 82 the lead is found at back 2 and announces 3
    // bytes, so 2 are held back; with E2 82 AC the character is whole and the result is 0.
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
      const uint8_t b = data[size - back];
      if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      return len > back ? back : 0;
    }
    // The last three bytes are all continuation bytes, as at the end of a whole four-byte
    // character, or the data is shorter and has no lead byte; nothing is held back.
    return 0;
  }
  if (cp == 1200 || cp == 1201) {
    // An odd byte is half a code unit. If the last whole unit before it is a high surrogate, that
    // unit is held back too, so the tail is 0 to 3 bytes.
    size_t tail = size % 2;
    if (size - tail >= 2) {
      const uint8_t* last = data + size - tail - 2;
      const Char unit = cp == 1200 ? Char(last[0] | (last[1] << 8)) : Char((last[0] << 8) | last[1]);
      if (IsHighSurrogate(unit)) tail += 2;  // keep a surrogate pair together
    }
    return tail;
  }
  return 0;  // single-byte code pages
}

}  // namespace

TStreamReader::TStreamReader(TStream* Stream) { Init(Stream, TEncoding::UTF8(), true, 4096); }
TStreamReader::TStreamReader(TStream* Stream, bool DetectBOM) { Init(Stream, TEncoding::UTF8(), DetectBOM, 4096); }
TStreamReader::TStreamReader(TStream* Stream, const TEncoding* Encoding, bool DetectBOM, int32_t BufferSize) {
  Init(Stream, Encoding, DetectBOM, BufferSize);
}
TStreamReader::TStreamReader(const String& Filename) : TStreamReader(Filename, TEncoding::UTF8(), true, 4096) {}
TStreamReader::TStreamReader(const String& Filename, bool DetectBOM)
    : TStreamReader(Filename, TEncoding::UTF8(), DetectBOM, 4096) {}
TStreamReader::TStreamReader(const String& Filename, const TEncoding* Encoding, bool DetectBOM, int32_t BufferSize) {
  if (!Encoding) throw EArgumentException(Format(u"Parameter %s cannot be nil", u"Encoding"));
  // The destructor does not run when this constructor throws, so the unique_ptr holds the file
  // until Init has succeeded. Only then does ownership pass to the reader.
  auto file = std::make_unique<TFileStream>(Filename, fmOpenRead | fmShareDenyWrite);
  Init(file.get(), Encoding, DetectBOM, BufferSize);
  file.release();
  FOwnsStream = true;
}

TStreamReader::~TStreamReader() { Close(); }

void TStreamReader::Init(TStream* stream, const TEncoding* encoding, bool detectBOM, int32_t bufferSize) {
  if (!stream) throw EArgumentException(Format(u"Parameter %s cannot be nil", u"Stream"));
  if (!encoding) throw EArgumentException(Format(u"Parameter %s cannot be nil", u"Encoding"));
  FStream = stream;
  FEncoding = encoding;
  FDetectBOM = detectBOM;
  // Without detection a leading mark is still skipped, but it does not change the encoding. At
  // most one of the two flags is set, and the first block read clears both.
  FSkipPreamble = !detectBOM;
  FBufferSize = std::max(bufferSize, 128);
}

// May be called again, as the destructor does after an explicit call: the stream pointer is null
// by then. Reading from a closed reader behaves as at the end of the stream.
void TStreamReader::Close() {
  if (FOwnsStream) delete FStream;
  FStream = nullptr;
  FOwnsStream = false;
  FBuffer.clear();
  FStart = 0;
}

// Does not move the stream, so reading goes on behind the last block taken in, and characters
// decoded but not yet read are lost.
void TStreamReader::DiscardBufferedData() {
  FBuffer.clear();
  FStart = 0;
  FNoDataInStream = false;
}

void TStreamReader::OwnStream() { FOwnsStream = true; }

bool TStreamReader::FillBuffer() {
  if (!FStream) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(FBufferSize));
  int64_t n = FStream->Read(bytes.data(), FBufferSize);
  if (n <= 0) {
    FNoDataInStream = true;
    return false;
  }
  bytes.resize(static_cast<size_t>(n));
  size_t skip = 0;
  if (FDetectBOM) {
    const TEncoding* found = nullptr;
    // The current encoding is passed as the fallback for a stream without a mark; a mark that is
    // found replaces it, for this block and all later ones.
    skip = TEncoding::GetBufferEncoding(bytes.data(), bytes.size(), found, FEncoding);
    FEncoding = found;
    FDetectBOM = false;
  } else if (FSkipPreamble) {
    const TEncoding* given = FEncoding;
    skip = TEncoding::GetBufferEncoding(bytes.data(), bytes.size(), given);
  }
  FSkipPreamble = false;

  size_t tail = IncompleteTail(FEncoding, bytes.data() + skip, bytes.size() - skip);
  // Only part of a character came in: take more, a byte at a time, until it is whole.
  while (tail > 0 && tail == bytes.size() - skip) {
    // Without this a block holding nothing but a partial character would be put back and read
    // again without progress. A block of just E2 grows by 82 and AC, then the tail is 0.
    uint8_t more;
    if (FStream->Read(&more, 1) <= 0) {
      tail = 0;  // the stream ends inside a character: decode what there is
      break;
    }
    bytes.push_back(more);
    tail = IncompleteTail(FEncoding, bytes.data() + skip, bytes.size() - skip);
  }
  // Moves the stream back over the cut character, so the stream must be able to seek when a block
  // ends inside one.
  if (tail > 0) FStream->Seek(-static_cast<int64_t>(tail), soCurrent);  // read again next time
  FBuffer += FEncoding->GetString(bytes.data() + skip, bytes.size() - skip - tail);
  // True means that bytes were read, not that characters were added: a block holding only a
  // byte-order mark yields no text. Callers that need a character therefore loop.
  return true;
}

// The caller must not pass more than Buffered(). Consumed text is erased once it exceeds the
// buffer size, not at each call, so reading single characters does not move the rest each time.
void TStreamReader::Consume(size_t count) {
  FStart += count;
  if (FStart > static_cast<size_t>(FBufferSize)) {
    FBuffer.erase(0, FStart);
    FStart = 0;
  }
}

int TStreamReader::Peek() {
  while (Buffered() == 0)
    if (!FillBuffer()) return -1;
  return FBuffer[FStart];
}

int TStreamReader::Read() {
  const int c = Peek();
  if (c >= 0) Consume(1);
  return c;
}

int TStreamReader::Read(Char* Buffer, int Index, int Count) {
  if (Count <= 0) return 0;
  // Reads on until Count characters are there or the stream ends, so a smaller result means that
  // the end was reached.
  while (Buffered() < static_cast<size_t>(Count) && FillBuffer()) {
  }
  if (Buffered() == 0) return -1;
  const size_t n = std::min(Buffered(), static_cast<size_t>(Count));
  std::copy_n(FBuffer.begin() + static_cast<std::ptrdiff_t>(FStart), n, Buffer + Index);
  Consume(n);
  return static_cast<int>(n);
}

String TStreamReader::ReadLine() {
  // Offsets count from FStart and FillBuffer only appends, so the characters already searched need
  // no second look after a refill.
  size_t scanned = 0;
  for (;;) {
    const size_t avail = Buffered();
    for (size_t i = scanned; i < avail; ++i) {
      const Char c = FBuffer[FStart + i];
      if (c != u'\r' && c != u'\n') continue;
      String line = FBuffer.substr(FStart, i);
      size_t used = i + 1;
      if (c == u'\r') {
        // The CR is the last character held, so the next block is needed to tell whether an LF
        // belongs to it. If the stream has ended, the CR alone closes the line.
        if (used == Buffered()) FillBuffer();
        if (used < Buffered() && FBuffer[FStart + used] == u'\n') ++used;
      }
      Consume(used);
      return line;
    }
    scanned = avail;
    if (!FillBuffer()) {
      String line = FBuffer.substr(FStart);
      Consume(Buffered());
      return line;
    }
  }
}

String TStreamReader::ReadToEnd() {
  while (FillBuffer()) {
  }
  String rest = FBuffer.substr(FStart);
  FBuffer.clear();
  FStart = 0;
  return rest;
}

void TStreamReader::Rewind() {
  DiscardBufferedData();
  // Once a block has been read, detection is off, so the encoding found then is kept and its mark
  // skipped again. If nothing has been read yet, detection is still pending and stays on.
  FSkipPreamble = !FDetectBOM;
  if (FStream) FStream->SetPosition(0);
}

bool TStreamReader::EndOfStream() {
  while (Buffered() == 0)
    if (!FillBuffer()) return true;
  return false;
}

}  // namespace ql
