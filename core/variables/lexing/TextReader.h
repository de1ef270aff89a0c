// A character reader over one text with a stack of saved positions.
#pragma once

#include <vector>

#include "core/variables/lexing/Interfaces.h"

namespace ql {

class TStream;

// Belongs to one parse on one thread.
class TTextReader final : public ITextReader {
 public:
  explicit TTextReader(const String& theString);
  explicit TTextReader(String&& theString);
  TTextReader(const String& theString, int32_t lineIndex, int32_t offset);
  // Reads the stream from its position to its end and decodes it by its byte-order mark (UTF-8,
  // UTF-16 LE or BE); without one, as ANSI. The mark is dropped.
  explicit TTextReader(TStream& stream);

  bool GetHasStackEntries() const override { return !FStack.empty(); }
  bool GetIsAtEnd() const override { return FLength < FPosition; }
  bool GetIsAtStart() const override { return FPosition < 2; }
  int32_t GetLength() const override { return FLength; }
  int32_t GetOffset() const override { return FPosition; }
  void SetOffset(int32_t value) override { FPosition = value; }
  int32_t GetLine() const override { return FLine; }
  void SetLine(int32_t value) override { FLine = value; }
  const String& GetContent() const override { return FString; }
  void SetContent(const String& value) override;
  const Char* GetOrigin() const override { return FString.data(); }
  String SubString(int32_t index, int32_t count) const override;
  Char Peek() const override { return At(FPosition); }
  Char Peek(int32_t n) const override { return At(FPosition + n - 1); }
  Char PeekReverse() const override { return PeekReverse(1); }
  Char PeekReverse(int32_t n) const override { return At(FPosition - n - 1); }
  void Push() override { FStack.push_back({FPosition, FLine}); }
  bool Pop() override;
  void Drop() override;
  void PopAll() override;
  Char Current() const override { return At(FPosition); }
  Char Read() override;
  Char ReadReverse() override;
  bool ReadTo(Char c) override;
  bool ReadTo(Char c, bool inclusive) override;
  bool ReadReverseTo(Char c) override;
  bool ReadReverseTo(Char c, bool inclusive) override;

 private:
  struct TStackData {
    int32_t Position;
    int32_t Line;
  };
  // 0 outside the text.
  Char At(int32_t index) const {
    return index >= 1 && index <= FLength ? FString[static_cast<size_t>(index - 1)] : Char(0);
  }
  void Adopt();

  String FString;
  std::vector<TStackData> FStack;
  int32_t FPosition = 1;
  int32_t FLine = 1;
  int32_t FLength = 0;
};

}  // namespace ql
