// A span of 1-based offsets into a text, end exclusive, possibly stored out of order.
#pragma once

#include "core/variables/lexing/Interfaces.h"

namespace ql {

// A plain value; not thread-safe (the "put in order" operations use scratch fields).
class TTextRange final : public ITextRange {
 public:
  TTextRange(int32_t startOffset, int32_t endOffset);
  explicit TTextRange(int32_t startOffset);
  TTextRange();
  static std::shared_ptr<TTextRange> CreateWithLength(int32_t startOffset, int32_t length);
  static std::shared_ptr<TTextRange> FromSpan(int32_t startOffset, int32_t length);
  // From the smaller start to the larger end, each range taken in order.
  static std::shared_ptr<TTextRange> Union(const ITextRange& range1, const ITextRange& range2);

  int32_t GetAbsoluteLength() const override;
  int32_t GetEndOffset() const override { return FEndOffset; }
  int32_t GetFirstOffset() const override;
  bool GetIsNormalised() const override { return FIsNormalised; }
  bool GetIsZeroLength() const override { return GetAbsoluteLength() == 0; }
  int32_t GetLastOffset() const override;
  int32_t GetLength() const override;
  int32_t GetStartOffset() const override { return FStartOffset; }
  bool BordersOn(const ITextRange& range) const override;
  bool BordersOn(int32_t offset) const override;
  ITextRangePtr Clone() const override;
  int CompareTo(const ITextRange& range) const override;
  bool Contains(int32_t offset) const override;
  bool IsEqualTo(const ITextRange& range) const override;
  // The usual meaning: the ranges share at least one offset / the offset lies within.
  bool IntersectsWith(const ITextRange& range) const override;
  bool IntersectsWith(int32_t offset) const override;
  bool OverlapsWith(const ITextRange& range) const override;
  ITextRange& Normalise() override;
  ITextRangePtr NormalisedTextRange() const override;
  String ToString() const override;

 private:
  // The offsets in order without touching the stored ones.
  int32_t First() const { return FEndOffset != -1 && FEndOffset < FStartOffset ? FEndOffset : FStartOffset; }
  int32_t Last() const { return FEndOffset != -1 && FEndOffset < FStartOffset ? FStartOffset : FEndOffset; }

  int32_t FStartOffset;
  int32_t FEndOffset;
  bool FIsNormalised;
};

}  // namespace ql
