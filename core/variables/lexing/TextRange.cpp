// A span of 1-based offsets into a text.
#include "core/variables/lexing/TextRange.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {
// Builds, measures and compares spans held as a start and an end offset, where the end may lie
// before the start and an end of -1 marks an open range without extent. The offsets are stored as
// given. OrderedStart and OrderedEnd put another range in order through its getters, while First()
// and Last() do the same for the object's own fields. Normalise() is the one operation that
// changes the object, by swapping those fields in place.
int32_t OrderedStart(const ITextRange& r) {
  return std::min(r.GetStartOffset(), r.GetEndOffset() == -1 ? r.GetStartOffset() : r.GetEndOffset());
}
int32_t OrderedEnd(const ITextRange& r) {
  return r.GetEndOffset() == -1 ? -1 : std::max(r.GetStartOffset(), r.GetEndOffset());
}
}  // namespace

// Equal offsets leave the flag false, so (5,5) does not count as normalised until Normalise() has
// run.
TTextRange::TTextRange(int32_t startOffset, int32_t endOffset)
    : FStartOffset(startOffset), FEndOffset(endOffset), FIsNormalised(startOffset < endOffset) {}
TTextRange::TTextRange(int32_t startOffset) : FStartOffset(startOffset), FEndOffset(-1), FIsNormalised(false) {}
TTextRange::TTextRange() : FStartOffset(-1), FEndOffset(-1), FIsNormalised(false) {}

std::shared_ptr<TTextRange> TTextRange::CreateWithLength(int32_t startOffset, int32_t length) {
  return std::make_shared<TTextRange>(startOffset, startOffset + length);
}
std::shared_ptr<TTextRange> TTextRange::FromSpan(int32_t startOffset, int32_t length) {
  return CreateWithLength(startOffset, length);
}
std::shared_ptr<TTextRange> TTextRange::Union(const ITextRange& range1, const ITextRange& range2) {
  return std::make_shared<TTextRange>(std::min(OrderedStart(range1), OrderedStart(range2)),
                                      std::max(OrderedEnd(range1), OrderedEnd(range2)));
}

int32_t TTextRange::GetAbsoluteLength() const { return FEndOffset == -1 ? 0 : Last() - First(); }
int32_t TTextRange::GetFirstOffset() const { return std::min(FStartOffset, FEndOffset); }
int32_t TTextRange::GetLastOffset() const { return std::max(FStartOffset, FEndOffset); }
// The sign shows the stored direction: (7,3) gives 3 - 7 = -4, where GetAbsoluteLength gives 7 - 3
// = 4.
int32_t TTextRange::GetLength() const { return FEndOffset == -1 ? 0 : FEndOffset - FStartOffset; }

bool TTextRange::BordersOn(const ITextRange& range) const {
  return range.GetStartOffset() == FEndOffset || range.GetEndOffset() == FStartOffset;
}
bool TTextRange::BordersOn(int32_t offset) const { return offset == FStartOffset || offset == FEndOffset; }

ITextRangePtr TTextRange::Clone() const { return std::make_shared<TTextRange>(FStartOffset, FEndOffset); }

// A result of 1 means this range starts before the other, the reverse of the usual sign. Ends play
// no part, so (2,6) and (2,9) compare as 0.
int TTextRange::CompareTo(const ITextRange& range) const {
  const int32_t other = OrderedStart(range);
  if (FStartOffset == other) return 0;
  return FStartOffset < other ? 1 : -1;
}

// Last() itself counts as inside here, unlike in IntersectsWith(int32_t): for (3,7), Contains(7)
// is true and IntersectsWith(7) is false.
bool TTextRange::Contains(int32_t offset) const {
  if (FEndOffset == -1) return offset == FStartOffset;
  return First() <= offset && offset <= Last();
}

// Direction is ignored, so (2,6) equals (6,2).
bool TTextRange::IsEqualTo(const ITextRange& range) const {
  return (FStartOffset == range.GetStartOffset() && FEndOffset == range.GetEndOffset()) ||
         (FStartOffset == range.GetEndOffset() && FEndOffset == range.GetStartOffset());
}

bool TTextRange::IntersectsWith(const ITextRange& range) const {
  if (FEndOffset == -1 || range.GetEndOffset() == -1) return false;
  // Both comparisons are strict, so ranges that only touch do not intersect: (2,6) and (6,8) fail
  // on 6 < 6.
  return OrderedStart(range) < Last() && First() < OrderedEnd(range);
}
bool TTextRange::IntersectsWith(int32_t offset) const {
  if (FEndOffset == -1) return offset == FStartOffset;
  return First() <= offset && offset < Last();
}
bool TTextRange::OverlapsWith(const ITextRange& range) const { return IntersectsWith(range); }

ITextRange& TTextRange::Normalise() {
  if (FEndOffset < FStartOffset) std::swap(FStartOffset, FEndOffset);
  FIsNormalised = true;
  return *this;
}

ITextRangePtr TTextRange::NormalisedTextRange() const {
  // The swap is done on a copy, which keeps this method const and the stored order intact.
  auto r = std::make_shared<TTextRange>(FStartOffset, FEndOffset);
  r->Normalise();
  return r;
}

String TTextRange::ToString() const { return u"(" + IntToStr(FStartOffset) + u"," + IntToStr(FEndOffset) + u")"; }

}  // namespace ql
