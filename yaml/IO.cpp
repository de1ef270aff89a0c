// String, stream and file readers for the YAML lexer.
#include "yaml/IO.h"

#include <algorithm>

#include "base/Exception.h"
#include "platform/rtl/Classes.h"
#include "base/Format.h"
#include "platform/rtl/Encoding.h"
#include "yaml/YAML.h"

namespace ql::yaml {

namespace {

// Feeds the lexer one UTF-16 code unit at a time from text held in FData. Start and Advance take
// characters from there and call FillBuffer when it runs out; the string reader fills FData once
// in its constructor, the stream reader decodes chunk by chunk. Bad input does not fail when
// decoded: the text is cut before it, SetBroken keeps the reason, and the exception comes when
// reading arrives there. A mark stores an index into FData, so consumed characters must stay while
// one is held.
constexpr size_t kChunk = 8192;  // bytes per read; the tests cut characters at this edge

[[noreturn]] void RaiseBackwards() { throw EArgumentException(u"Input reader cannot read backwards"); }
[[noreturn]] void RaiseNoSaved() { throw Exception(u"No saved position"); }

const Char* const kNulReason = u"NUL character in the input";

}  // namespace

// ---- shared state

void TBufferedInputReader::SetBroken(String reason) {
  FBroken = true;
  FBrokenReason = std::move(reason);
}

void TBufferedInputReader::RaiseBroken() const { throw EYAMLParseException(FBrokenReason, FLine, FColumn); }

void TBufferedInputReader::Start() {
  // FillBuffer may return true without adding a character, for example when a chunk held only part
  // of one, so it is called until text arrives or the input ends.
  while (FStart >= FData.size() && FillBuffer()) {
  }
  if (FStart >= FData.size()) {
    if (!FBroken) return;
    FLine = FColumn = 1;
    RaiseBroken();
  }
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
    if (FBroken) {  // the next character would be the bad one: it fails where it stands
      // Step looks at the next character in stream mode, so an ordinary one stands in for the bad
      // one: after a lone CR the error is then placed on the new line.
      FCurrentChar = 0xFFFD;
      ++FPosition;
      Step(c);
      RaiseBroken();
    }
    FAtEnd = true;
    FCurrentChar = 0;
    // The string reader moves past the last character; the stream reader stays on it.
    if (!FStream) {
      // After both characters of "ab" are read, the string reader reports position 3 and the
      // stream reader 2.
      ++FPosition;
      Step(c);
    }
    return;
  }
  FCurrentChar = FData[FStart++];
  ++FPosition;
  Step(c);
}

// Reaching past the text returns 0 even when it ends at a bad character; only reading onto that
// raises. FillBuffer may move FStart, so the index is computed after the loop.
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
    // Decoded text never contains NUL, so 0 can only mean the end. A count of 0 also returns 0.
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
  // This index stays valid only because FillBuffer does not erase consumed characters while a mark
  // is set.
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
  // Restoring uses up the mark; going back again needs a new SavePosition.
  FSavedPosition = -1;
}

// ---- string reader

TStringInputReader::TStringInputReader(String input) : TBufferedInputReader(false) {
  FData = std::move(input);
  const size_t nul = FData.find(Char(0));
  if (nul != String::npos) {
    // 0 is what Next and Ahead return at the end, so the text stops before a NUL and the rest is
    // dropped.
    FData.resize(nul);
    SetBroken(kNulReason);
  }
  Start();
}

// ---- stream reader

TStreamInputReader::TStreamInputReader(TStream* stream, bool ownsStream)
    : TBufferedInputReader(true), FStream(stream), FOwnsStream(ownsStream), FEncoding(TEncoding::UTF8()) {
  if (!stream) throw EArgumentNilException(u"Argument must not be nil: Stream");
  FData.reserve(kChunk * 2);
  // The extra bytes hold a character cut by the previous chunk, at most three: an unfinished UTF-8
  // sequence, or a high surrogate and half a unit.
  FBytes.resize(kChunk + 4);
  // Called here and not in the base constructor, where the virtual FillBuffer would still be the
  // base version that supplies nothing.
  Start();
}

TStreamInputReader::~TStreamInputReader() {
  if (FOwnsStream) delete FStream;
}

// Returns true when the caller should look again, which does not promise new characters. After the
// end or a bad character it returns false without reading.
bool TStreamInputReader::FillBuffer() {
  if (FNoDataInStream) return false;
  const size_t have = FCarry;
  const int64_t got = FStream->Read(FBytes.data() + have, static_cast<int64_t>(kChunk));
  const bool ended = got <= 0;
  const size_t size = have + static_cast<size_t>(ended ? 0 : got);
  const uint8_t* bytes = FBytes.data();
  size_t skip = 0;
  if (FDetectBOM && size > 0) {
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
  // Consumed characters go once the buffer is large, unless a mark still needs them.
  if (!HasMark() && FStart > kChunk) {
    FData.erase(0, FStart);
    FStart = 0;
  }
  // The text is decoded strictly: it ends before the first malformed character or NUL, which
  // fails once the reader gets there. A character the chunk cuts waits for the next chunk.
  const size_t old = FData.size();
  // Counts the bytes turned into kept text, byte-order mark included; what lies beyond is either
  // carried over or reported as bad.
  size_t used = skip;
  String reason;
  if (FEncoding == TEncoding::UTF8()) {
    // A UTF-8 byte yields at most one UTF-16 unit (four bytes give two), so this room is enough;
    // the excess is trimmed after decoding.
    FData.resize(old + size - skip);
    const Utf8Decoded r = DecodeUtf8Strict(std::string_view(reinterpret_cast<const char*>(bytes + skip), size - skip),
                                           FData.data() + old);
    used += r.consumed;
    FData.resize(old + r.produced);
    if (r.malformed || (ended && used < size))
      reason = Format(u"Invalid UTF-8 byte 0x%.2X", static_cast<int>(bytes[used]));
  } else {
    // An odd last byte is left out here and carried to the next chunk.
    const size_t units = (size - skip) / 2;
    FData += FEncoding->GetString(bytes + skip, units * 2);
    // Surrogates come in pairs; a high one that ends the chunk waits for its partner.
    size_t k = old;
    while (k < FData.size()) {
      const Char u = FData[k];
      if (u >= 0xDC00 && u <= 0xDFFF) break;
      if (u >= 0xD800 && u <= 0xDBFF) {
        if (k + 1 == FData.size()) break;
        if (FData[k + 1] < 0xDC00 || FData[k + 1] > 0xDFFF) break;
        ++k;
      }
      ++k;
    }
    // If the last unit is 0xD83D, for example, the scan stops on it and its two bytes are carried
    // over; it is an error only when the stream has ended.
    const bool cut = k + 1 == FData.size() && FData[k] >= 0xD800 && FData[k] <= 0xDBFF;
    if (k < FData.size() && (!cut || ended))
      reason = Format(u"Invalid UTF-16 code unit 0x%.4X", static_cast<int>(FData[k]));
    used += (k - old) * 2;
    FData.resize(k);
    if (reason.empty() && ended && used < size) reason = u"Incomplete UTF-16 code unit at the end of the input";
  }
  // The text is already cut at any malformed character, so a NUL found here comes earlier and its
  // reason replaces the other.
  const size_t nul = FData.find(Char(0), old);
  if (nul != String::npos) {
    FData.resize(nul);
    reason = kNulReason;
  }
  const bool appended = FData.size() > old;
  if (!reason.empty()) {
    SetBroken(std::move(reason));
    FNoDataInStream = true;
    FCarry = 0;
    // Good text before the fault is still delivered; the next call returns false and lets the
    // reader raise.
    return appended;
  }
  // The cut character's bytes lead the next chunk.
  FCarry = size - used;
  // The ranges may overlap, which a forward copy allows because the target starts first.
  std::copy(FBytes.begin() + static_cast<std::ptrdiff_t>(used), FBytes.begin() + static_cast<std::ptrdiff_t>(size),
            FBytes.begin());
  if (ended) FNoDataInStream = true;
  return appended || !ended;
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
    // A constructor that throws never runs its destructor, so the reader has not deleted the file;
    // this happens, for instance, when the first character is malformed.
    delete file;
    throw;
  }
}

}  // namespace ql::yaml
