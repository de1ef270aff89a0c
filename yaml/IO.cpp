// String, stream and file readers for the YAML lexer.
#include "yaml/IO.h"

#include "base/Exception.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace ql::yaml {

namespace {

constexpr size_t kChunk = 8192;

[[noreturn]] void RaiseBackwards() { throw EArgumentException(u"Input reader cannot read backwards"); }
[[noreturn]] void RaiseNoSaved() { throw Exception(u"No saved position"); }

// How many bytes at the end of a UTF-8 chunk start a character the chunk does not complete.
size_t IncompleteUtf8Tail(const uint8_t* data, size_t size) {
  for (size_t back = 1; back <= 3 && back <= size; ++back) {
    const uint8_t b = data[size - back];
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    size_t need = 1;
    if ((b & 0xE0) == 0xC0)
      need = 2;
    else if ((b & 0xF0) == 0xE0)
      need = 3;
    else if ((b & 0xF8) == 0xF0)
      need = 4;
    return need > back ? back : 0;
  }
  return 0;
}

}  // namespace

// ---- string reader

TStringInputReader::TStringInputReader(String input) : FInput(std::move(input)) {
  FLength = static_cast<int64_t>(FInput.size());
  const bool empty = FLength == 0;
  FPosition = FLine = FColumn = 0;
  FPosition = empty ? -1 : 1;
  FLine = FColumn = empty ? -1 : 1;
  FIsAtEnd = empty;
}

Char TStringInputReader::Read() {
  if (FPosition < 1 || FPosition > FLength) return 0;
  const Char c = FInput[FPosition - 1];
  ++FPosition;
  if (c == u'\n') {
    ++FLine;
    FColumn = 1;
  } else if (c != u'\r') {
    ++FColumn;
  }
  if (FPosition > FLength) FIsAtEnd = true;
  return c;
}

Char TStringInputReader::Read(int count) {
  if (count < 0) RaiseBackwards();
  Char c = 0;
  for (int i = 0; i < count; ++i) {
    c = Read();
    if (c == 0) break;
  }
  return c;
}

Char TStringInputReader::Peek(int offset) {
  if (offset < 0 || FPosition < 1) return 0;
  const int64_t at = FPosition - 1 + offset;
  return at < FLength ? FInput[at] : 0;
}

void TStringInputReader::SavePosition() {
  FSavedPosition = FPosition;
  FSavedLine = FLine;
  FSavedColumn = FColumn;
  FSavedIsAtEnd = FIsAtEnd;
}

void TStringInputReader::RestorePosition() {
  if (FSavedPosition == -1) RaiseNoSaved();
  FPosition = FSavedPosition;
  FLine = FSavedLine;
  FColumn = FSavedColumn;
  FIsAtEnd = FSavedIsAtEnd;
  FSavedPosition = -1;
}

// ---- stream reader

TStreamInputReader::TStreamInputReader(TStream* stream, bool ownsStream)
    : FStream(stream), FOwnsStream(ownsStream), FEncoding(TEncoding::UTF8()) {
  if (!stream) throw EArgumentNilException(u"Argument must not be nil: Stream");
  FBufferedData.Data.reserve(kChunk * 2);
  while (FBufferedData.Available() == 0 && FillBuffer()) {
  }
  if (FBufferedData.Available() == 0) return;
  FPosition = FLine = FColumn = 1;
  FAtEnd = false;
  FCurrentChar = FBufferedData.Data[FBufferedData.Start++];
}

TStreamInputReader::~TStreamInputReader() {
  if (FOwnsStream) delete FStream;
}

bool TStreamInputReader::FillBuffer() {
  if (FNoDataInStream) return false;
  std::vector<uint8_t> bytes(FCarry);
  const size_t have = bytes.size();
  bytes.resize(have + kChunk + 4);
  const int64_t got = FStream->Read(bytes.data() + have, static_cast<int64_t>(kChunk));
  if (got <= 0) FNoDataInStream = true;
  size_t size = have + static_cast<size_t>(got > 0 ? got : 0);
  size_t skip = 0;
  if (FDetectBOM && size > 0) {
    // Too few bytes to tell yet: wait for more unless the stream has ended.
    FDetectBOM = false;
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
      skip = 3;
    } else if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
      FEncoding = TEncoding::Unicode();
      skip = 2;
    } else if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
      FEncoding = TEncoding::BigEndianUnicode();
      skip = 2;
    }
  }
  size_t tail = 0;
  if (!FNoDataInStream) {
    if (FEncoding == TEncoding::UTF8())
      tail = IncompleteUtf8Tail(bytes.data() + skip, size - skip);
    else
      tail = (size - skip) % 2;
  }
  FCarry.assign(bytes.begin() + static_cast<std::ptrdiff_t>(size - tail),
                bytes.begin() + static_cast<std::ptrdiff_t>(size));
  size -= tail;
  if (size <= skip) return got > 0;
  String text = FEncoding == TEncoding::UTF8()
                    ? FromUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data() + skip), size - skip))
                    : FEncoding->GetString(bytes.data() + skip, size - skip);
  // Consumed characters go once the buffer is large, unless a mark still needs them.
  if (FSavedPosition == -1 && FBufferedData.Start > kChunk) {
    FBufferedData.Data.erase(0, FBufferedData.Start);
    FBufferedData.Start = 0;
  }
  FBufferedData.Data += text;
  return true;
}

void TStreamInputReader::Advance() {
  FPreviousChar = FCurrentChar;
  while (FBufferedData.Available() == 0 && FillBuffer()) {
  }
  if (FBufferedData.Available() == 0) {
    FAtEnd = true;
    FCurrentChar = 0;
    return;
  }
  FCurrentChar = FBufferedData.Data[FBufferedData.Start++];
  ++FPosition;
  Step();
}

Char TStreamInputReader::Read(int count) {
  if (count < 0) RaiseBackwards();
  Char c = 0;
  for (int i = 0; i < count; ++i) {
    c = Read();
    if (c == 0) break;
  }
  return c;
}

Char TStreamInputReader::Peek(int offset) {
  if (offset < 0 || FAtEnd) return 0;
  if (offset == 0) return FCurrentChar;
  while (FBufferedData.Available() < static_cast<size_t>(offset) && FillBuffer()) {
  }
  if (FBufferedData.Available() < static_cast<size_t>(offset)) return 0;
  return FBufferedData.Data[FBufferedData.Start + offset - 1];
}

void TStreamInputReader::SavePosition() {
  if (FSavedPosition != -1) throw Exception(u"Nested save detected - not supported");
  FSavedPosition = FPosition;
  FSavedLine = FLine;
  FSavedColumn = FColumn;
  FSavedCurrentChar = FCurrentChar;
  FSavedPreviousChar = FPreviousChar;
  FSavedAtEnd = FAtEnd;
  FSavedBufferStart = FBufferedData.Start;
}

void TStreamInputReader::RestorePosition() {
  if (FSavedPosition == -1) RaiseNoSaved();
  FPosition = FSavedPosition;
  FLine = FSavedLine;
  FColumn = FSavedColumn;
  FCurrentChar = FSavedCurrentChar;
  FPreviousChar = FSavedPreviousChar;
  FAtEnd = FSavedAtEnd;
  FBufferedData.Start = FSavedBufferStart;
  FSavedPosition = -1;
}

// ---- factory

PInputReader TInputReaderFactory::CreateFromString(const String& text) {
  return std::make_shared<TStringInputReader>(text);
}

PInputReader TInputReaderFactory::CreateFromStream(TStream* stream) {
  return std::make_shared<TStreamInputReader>(stream, false);
}

PInputReader TInputReaderFactory::CreateFromFile(const String& fileName) {
  auto* file = new TFileStream(fileName, fmOpenRead | fmShareDenyWrite);
  try {
    return std::make_shared<TStreamInputReader>(file, true);
  } catch (...) {
    delete file;
    throw;
  }
}

}  // namespace ql::yaml
