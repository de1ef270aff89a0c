// A character reader over one text with a stack of saved positions.
#include "core/variables/lexing/TextReader.h"

#include <limits>

#include "base/Exception.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace ql {

namespace {
// Walks one text by 1-based position, handing out characters and keeping a line count as it goes.
// Each way of supplying content, whether string or stream, ends in Adopt(), which sets the length
// and returns to the start. Reads move the position and line together, and the stack saves and
// restores them as a pair. A character of 0 signals that there is nothing to read.
[[noreturn]] void ReaderNotImplemented() { throw ENotImplemented(u"Not Implemented!"); }
}  // namespace

TTextReader::TTextReader(const String& theString) : FString(theString) { Adopt(); }
TTextReader::TTextReader(String&& theString) : FString(std::move(theString)) { Adopt(); }

TTextReader::TTextReader(const String& theString, int32_t lineIndex, int32_t offset) : FString(theString) {
  // Adopt() resets position and line, so it must run before the caller's values are stored.
  Adopt();
  FLine = lineIndex;
  FPosition = offset;
}

TTextReader::TTextReader(TStream& stream) {
  const TBytes bytes = stream.ReadToEnd();
  const TEncoding* encoding = nullptr;
  // Returns the size of the byte-order mark, which is skipped below. Without a mark the fallback
  // is used: Default() for bytes that form valid UTF-8, ANSI() for others.
  const size_t mark = TEncoding::GetBufferEncoding(
      bytes.data(), bytes.size(), encoding,
      IsValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) ? TEncoding::Default()
                                                                                               : TEncoding::ANSI());
  FString = encoding->GetString(bytes.data() + mark, bytes.size() - mark);
  Adopt();
}

void TTextReader::SetContent(const String& value) {
  FString = value;
  Adopt();
}

// Offsets are 32-bit; a longer text is cut to what they can address.
void TTextReader::Adopt() {
  // One below the largest int32_t, so that the position just past the end, FLength + 1, still
  // fits.
  constexpr size_t kMax = static_cast<size_t>(std::numeric_limits<int32_t>::max() - 1);
  if (FString.size() > kMax) FString.resize(kMax);
  FLength = static_cast<int32_t>(FString.size());
  FPosition = FLength == 0 ? -1 : 1;
  FLine = 1;
}

String TTextReader::SubString(int32_t index, int32_t count) const {
  if (index < 1 || index > FLength || count <= 0) return String();
  const size_t start = static_cast<size_t>(index - 1);
  // substr cuts the count at the end of the text: index 4, count 99 on "hello" gives "lo".
  return FString.substr(start, static_cast<size_t>(count));
}

bool TTextReader::Pop() {
  if (FStack.empty()) return false;
  FPosition = FStack.back().Position;
  FLine = FStack.back().Line;
  FStack.pop_back();
  return true;
}

// Forgets the newest saved position without moving the reader, unlike Pop().
void TTextReader::Drop() {
  if (!FStack.empty()) FStack.pop_back();
}

// Ends at the oldest saved position, since each Pop() overwrites the one before.
void TTextReader::PopAll() {
  while (Pop()) {
  }
}

Char TTextReader::Read() {
  const Char c = At(FPosition);
  if (FPosition < 1 || FPosition > FLength) return 0;
  ++FPosition;
  // Only CR raises the line, so a CR LF pair counts once; ReadReverse lowers it on LF for the same
  // reason.
  if (c == 13) ++FLine;
  return c;
}

Char TTextReader::ReadReverse() {
  if (FLength == 0 || FPosition < 1) return 0;
  const Char c = At(FPosition);
  --FPosition;
  if (c == 10) --FLine;
  return c;
}

bool TTextReader::ReadTo(Char c) {
  for (;;) {
    const Char r = Read();
    // Tested before the end check, so searching for 0 succeeds at the end. A match is consumed,
    // leaving the position just after it.
    if (r == c) return true;
    if (r == 0) return false;
  }
}

bool TTextReader::ReadTo(Char, bool) { ReaderNotImplemented(); }
bool TTextReader::ReadReverseTo(Char) { ReaderNotImplemented(); }
bool TTextReader::ReadReverseTo(Char, bool) { ReaderNotImplemented(); }

}  // namespace ql
