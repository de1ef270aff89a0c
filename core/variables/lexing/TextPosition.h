// Positions in a text (offset, 1-based line and column in UTF-16 units) and ranges of two positions.
#pragma once

#include "core/variables/lexing/Interfaces.h"

namespace ql {

// Immutable once made, so it may be shared and read from any thread.
class TTextPosition final : public ITextPosition {
 public:
  TTextPosition(int32_t offset, int32_t line, int32_t character)
      : FLine(line), FCharacter(character), FOffset(offset) {}
  TTextPosition() : TTextPosition(-1, -1, -1) {}

  // The earlier (First: position1 on a tie) or later (Last: position2 on a tie) by line, then column.
  static ITextPositionPtr First(const ITextPositionPtr& position1, const ITextPositionPtr& position2);
  static ITextPositionPtr Last(const ITextPositionPtr& position1, const ITextPositionPtr& position2);
  static ITextPositionPtr Empty() { return std::make_shared<TTextPosition>(-1, -1, -1); }
  static ITextPositionPtr Zero() { return std::make_shared<TTextPosition>(0, 0, 0); }

  int32_t GetCharacter() const override { return FCharacter; }
  int32_t GetLine() const override { return FLine; }
  bool GetIsEmpty() const override { return FLine == -1; }
  int32_t GetOffset() const override { return FOffset; }
  ITextPositionPtr Clone() const override { return std::make_shared<TTextPosition>(*this); }
  int CompareTo(const ITextPosition& position) const override;
  bool IsEqualTo(const ITextPosition& position) const override;
  String ToString() const override;

 private:
  int32_t FLine;
  int32_t FCharacter;
  int32_t FOffset;
};

// Two private position copies. Not thread-safe.
class TTextPositionRange final : public ITextPositionRange {
 public:
  explicit TTextPositionRange(const ITextPosition& startPosition);
  TTextPositionRange(const ITextPosition& startPosition, const ITextPosition& endPosition);
  TTextPositionRange(int32_t startOffset, int32_t startLine, int32_t startChar, int32_t endOffset, int32_t endLine,
                     int32_t endChar);
  // Two empty positions.
  TTextPositionRange() = default;

  // From the start of range1 to the end of range2, each normalised.
  static ITextPositionRangePtr Union(const ITextPositionRange& range1, const ITextPositionRange& range2);

  ITextPositionPtr GetEndPosition() const override { return FEndPosition.Clone(); }
  void SetEndPosition(const ITextPositionPtr& value) override;
  ITextPositionPtr GetFirstPosition() const override;
  bool GetIsEmpty() const override { return FStartPosition.GetIsEmpty() && FEndPosition.GetIsEmpty(); }
  bool GetIsNormalised() const override { return FIsNormalised; }
  bool GetIsZeroLength() const override { return FStartPosition.IsEqualTo(FEndPosition); }
  ITextPositionPtr GetLastPosition() const override;
  int32_t GetLines() const override;
  ITextPositionPtr GetStartPosition() const override { return FStartPosition.Clone(); }
  void SetStartPosition(const ITextPositionPtr& value) override;
  int32_t GetLength() const override;
  ITextPositionRangePtr NormalisedTextPositionRange() const override;
  bool BordersOn(const ITextPositionRange& range) const override;
  bool BordersOn(const ITextPosition& position) const override;
  ITextPositionRangePtr Clone() const override { return std::make_shared<TTextPositionRange>(*this); }
  bool Contains(const ITextPositionRange& range) const override;
  bool Contains(const ITextPosition& position) const override;
  bool Contains(int32_t offset) const override;
  bool EqualTo(const ITextPositionRange& range) const override;
  bool IntersectsWith(const ITextPositionRange& range) const override;
  bool IntersectsWith(const ITextPosition& position) const override;
  ITextPositionRange& Normalise() override;
  bool OverlapsWith(const ITextPositionRange& range) const override;
  String ToString() const override;

  // Allocation-free access for the kit's own hot paths.
  const TTextPosition& Start() const { return FStartPosition; }
  const TTextPosition& End() const { return FEndPosition; }
  void SetStart(const TTextPosition& value) {
    FStartPosition = value;
    FIsNormalised = false;
  }
  void SetEnd(const TTextPosition& value) {
    FEndPosition = value;
    FIsNormalised = false;
  }

 private:
  TTextPosition FStartPosition;
  TTextPosition FEndPosition;
  bool FIsNormalised = false;
};

// A copy of any position as the concrete value type.
TTextPosition ToTextPosition(const ITextPosition& position);

}  // namespace ql
