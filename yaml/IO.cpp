// String, stream and file readers for the YAML lexer.
#include "yaml/IO.h"

#include <algorithm>

#include "base/Exception.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace ql::yaml {

namespace {

constexpr size_t kChunk = 8192;  // bytes per read; the tests cut characters at this edge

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

// ---- shared state

void TBufferedInputReader::Start() {
  while (FStart >= FData.size() && FillBuffer()) {
  }
  if (FStart >= FData.size()) return;
  FPosition = FLine = FColumn = 1;
  FAtEnd = false;
  FCurrentChar = FData[FStart++];
}

void TBufferedInputReader::Advance() {
  const Char c = FCurrentChar;
  FPreviousChar = c;
  while (FStart >= FData.size() && FillBuffer()) {
  }
  if (FStart >= FData.size()) {
    FAtEnd = true;
    FCurrentChar = 0;
    // The string reader moves past the last character; the stream reader stays on it.
    if (!FStream) {
      ++FPosition;
      Step(c);
    }
    return;
  }
  FCurrentChar = FData[FStart++];
  ++FPosition;
  Step(c);
}

Char TBufferedInputReader::AheadSlow(int offset) {
  while (FData.size() - FStart < static_cast<size_t>(offset) && FillBuffer()) {
  }
  if (FData.size() - FStart < static_cast<size_t>(offset)) return 0;
  return FData[FStart + offset - 1];
}

Char TBufferedInputReader::Read(int count) {
  if (count < 0) RaiseBackwards();
  Char c = 0;
  for (int i = 0; i < count; ++i) {
    c = Next();
    if (c == 0) break;
  }
  return c;
}

void TBufferedInputReader::SavePosition() {
  if (FStream && FSavedPosition != -1) throw Exception(u"Nested save detected - not supported");
  FSavedPosition = FPosition;
  FSavedLine = FLine;
  FSavedColumn = FColumn;
  FSavedCurrentChar = FCurrentChar;
  FSavedPreviousChar = FPreviousChar;
  FSavedAtEnd = FAtEnd;
  FSavedStart = FStart;
}

void TBufferedInputReader::RestorePosition() {
  if (FSavedPosition == -1) RaiseNoSaved();
  FPosition = FSavedPosition;
  FLine = FSavedLine;
  FColumn = FSavedColumn;
  FCurrentChar = FSavedCurrentChar;
  FPreviousChar = FSavedPreviousChar;
  FAtEnd = FSavedAtEnd;
  FStart = FSavedStart;
  FSavedPosition = -1;
}

// ---- string reader

TStringInputReader::TStringInputReader(String input) : TBufferedInputReader(false) {
  FData = std::move(input);
  Start();
}

// ---- stream reader

TStreamInputReader::TStreamInputReader(TStream* stream, bool ownsStream)
    : TBufferedInputReader(true), FStream(stream), FOwnsStream(ownsStream), FEncoding(TEncoding::UTF8()) {
  if (!stream) throw EArgumentNilException(u"Argument must not be nil: Stream");
  FData.reserve(kChunk * 2);
  FBytes.resize(kChunk + 4);
  Start();
}

TStreamInputReader::~TStreamInputReader() {
  if (FOwnsStream) delete FStream;
}

bool TStreamInputReader::FillBuffer() {
  if (FNoDataInStream) return false;
  const size_t have = FCarry;
  const int64_t got = FStream->Read(FBytes.data() + have, static_cast<int64_t>(kChunk));
  if (got <= 0) FNoDataInStream = true;
  size_t size = have + static_cast<size_t>(got > 0 ? got : 0);
  const uint8_t* bytes = FBytes.data();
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
      tail = IncompleteUtf8Tail(bytes + skip, size - skip);
    else
      tail = (size - skip) % 2;
  }
  size -= tail;
  String text;
  if (size > skip)
    text = FEncoding == TEncoding::UTF8()
               ? FromUtf8(std::string_view(reinterpret_cast<const char*>(bytes + skip), size - skip))
               : FEncoding->GetString(bytes + skip, size - skip);
  // The cut character's bytes lead the next chunk.
  std::copy(FBytes.begin() + static_cast<std::ptrdiff_t>(size),
            FBytes.begin() + static_cast<std::ptrdiff_t>(size + tail), FBytes.begin());
  FCarry = tail;
  if (size <= skip) return got > 0;
  // Consumed characters go once the buffer is large, unless a mark still needs them.
  if (!HasMark() && FStart > kChunk) {
    FData.erase(0, FStart);
    FStart = 0;
  }
  FData += text;
  return true;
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
