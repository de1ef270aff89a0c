// A token of a lexer run: its kind, sequence number, position range and a view of its source text.
#pragma once

#include "core/variables/lexing/TextPosition.h"
#include "core/variables/lexing/TextRange.h"

namespace ql {

// Immutable after construction. Its text points into the reader's content, so the reader (or the
// parse result that keeps it) must outlive the token.
template <class T>
class TToken final : public IToken<T> {
 public:
  // `value` is the first character of the source text; `displayString` must be a literal or
  // otherwise outlive the token.
  TToken(int32_t index, const TTextPosition& start, const TTextPosition& end, T tokenKind, const Char* value,
         StringView displayString)
      : FTokenIndex(index),
        FTokenKind(tokenKind),
        FString(value),
        FDisplayString(displayString),
        FStart(start),
        FEnd(end) {}

  int32_t GetStartOffset() const override { return FStart.GetOffset(); }
  int32_t GetEndOffset() const override { return FEnd.GetOffset(); }
  int32_t GetLength() const override {
    const int32_t d = FEnd.GetOffset() - FStart.GetOffset();
    return d < 0 ? -d : d;
  }
  T GetTokenKind() const override { return FTokenKind; }
  String GetText() const override { return String(GetTextView()); }
  StringView GetTextView() const override {
    const int32_t len = GetLength();
    if (len == 0 || FString == nullptr) return StringView();
    const int32_t first = FStart.GetOffset() < FEnd.GetOffset() ? FStart.GetOffset() : FEnd.GetOffset();
    return StringView(FString + (first - 1), static_cast<size_t>(len));
  }
  int32_t GetTokenIndex() const override { return FTokenIndex; }
  int32_t GetLine() const override { return FStart.GetLine(); }
  int32_t GetCharacter() const override { return FStart.GetCharacter(); }
  ITextRangePtr GetTextRange() const override {
    return std::make_shared<TTextRange>(FStart.GetOffset(), FEnd.GetOffset());
  }
  ITextPositionRangePtr GetTextPositionRange() const override {
    return std::make_shared<TTextPositionRange>(FStart, FEnd);
  }
  String ToString() const override { return GetText(); }
  String ToDisplayString() const override { return FDisplayString.empty() ? ToString() : String(FDisplayString); }
  bool IsTokenKind(T kind) const override { return FTokenKind == kind; }
  ITextPositionPtr GetStartPosition() const override { return FStart.Clone(); }
  ITextPositionPtr GetEndPosition() const override { return FEnd.Clone(); }

  const TTextPosition& Start() const { return FStart; }
  const TTextPosition& End() const { return FEnd; }

 private:
  int32_t FTokenIndex;
  T FTokenKind;
  const Char* FString;
  StringView FDisplayString;
  TTextPosition FStart;
  TTextPosition FEnd;
};

}  // namespace ql
