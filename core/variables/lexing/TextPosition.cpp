// Positions in a text and ranges of two positions.
#include "core/variables/lexing/TextPosition.h"

#include <cstdlib>

#include "base/Exception.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {
// true when a comes strictly before b by line, then character.
bool Before(const ITextPosition& a, const ITextPosition& b) {
  return a.GetLine() < b.GetLine() || (a.GetLine() == b.GetLine() && a.GetCharacter() < b.GetCharacter());
}
// The noreturn mark lets functions with a return type end in this call without a return statement.
[[noreturn]] void NotImplemented() { throw ENotImplemented(u"Not Implemented"); }
}  // namespace

// Reads through the interface, so any implementation can be turned into the value type. The
// constructor takes the offset first, then line and character.
TTextPosition ToTextPosition(const ITextPosition& position) {
  return TTextPosition(position.GetOffset(), position.GetLine(), position.GetCharacter());
}

// Returns one of the two pointers passed in, not a copy. Both are dereferenced, so neither may be
// null.
ITextPositionPtr TTextPosition::First(const ITextPositionPtr& position1, const ITextPositionPtr& position2) {
  return Before(*position2, *position1) ? position2 : position1;
}
ITextPositionPtr TTextPosition::Last(const ITextPositionPtr& position1, const ITextPositionPtr& position2) {
  return Before(*position2, *position1) ? position1 : position2;
}

int TTextPosition::CompareTo(const ITextPosition& position) const {
  if (IsEqualTo(position)) return 0;
  return Before(*this, position) ? 1 : -1;
}

bool TTextPosition::IsEqualTo(const ITextPosition& position) const {
  // The offset is left out, so two positions with the same line and character are equal even if
  // their offsets differ. GetIsZeroLength relies on this test too.
  return FLine == position.GetLine() && FCharacter == position.GetCharacter();
}

String TTextPosition::ToString() const {
  return u"( Char :" + IntToStr(FCharacter) + u", Line:" + IntToStr(FLine) + u", Offset:" + IntToStr(FOffset) + u") ";
}

// Start and end become separate copies of one place, so the range has zero length until a setter
// moves an end.
TTextPositionRange::TTextPositionRange(const ITextPosition& startPosition)
    : FStartPosition(ToTextPosition(startPosition)), FEndPosition(ToTextPosition(startPosition)) {}
TTextPositionRange::TTextPositionRange(const ITextPosition& startPosition, const ITextPosition& endPosition)
    : FStartPosition(ToTextPosition(startPosition)), FEndPosition(ToTextPosition(endPosition)) {}
TTextPositionRange::TTextPositionRange(int32_t startOffset, int32_t startLine, int32_t startChar, int32_t endOffset,
                                       int32_t endLine, int32_t endChar)
    : FStartPosition(startOffset, startLine, startChar), FEndPosition(endOffset, endLine, endChar) {}

ITextPositionRangePtr TTextPositionRange::Union(const ITextPositionRange& range1, const ITextPositionRange& range2) {
  // Normalising works on copies, so neither argument is changed even when its ends are stored out
  // of order.
  auto n1 = range1.NormalisedTextPositionRange();
  auto n2 = range2.NormalisedTextPositionRange();
  return std::make_shared<TTextPositionRange>(*n1->GetStartPosition(), *n2->GetEndPosition());
}

void TTextPositionRange::SetEndPosition(const ITextPositionPtr& value) {
  // Null clears the end to the empty position (-1, -1, -1). Going through SetEnd also resets the
  // normalised flag, as the new end may lie before the start.
  SetEnd(value ? ToTextPosition(*value) : TTextPosition());
}
void TTextPositionRange::SetStartPosition(const ITextPositionPtr& value) {
  SetStart(value ? ToTextPosition(*value) : TTextPosition());
}

int32_t TTextPositionRange::GetLines() const { return std::abs(FEndPosition.GetLine() - FStartPosition.GetLine()); }

int32_t TTextPositionRange::GetLength() const {
  const bool swapped = !FIsNormalised && Before(FEndPosition, FStartPosition);
  return swapped ? FStartPosition.GetOffset() - FEndPosition.GetOffset()
                 : FEndPosition.GetOffset() - FStartPosition.GetOffset();
}

ITextPositionRangePtr TTextPositionRange::NormalisedTextPositionRange() const {
  auto r = std::make_shared<TTextPositionRange>(*this);
  r->Normalise();
  return r;
}

bool TTextPositionRange::Contains(int32_t offset) const {
  // A const method must not reorder its own ends, so the test runs on a normalised local copy,
  // which needs no heap allocation.
  TTextPositionRange n(*this);
  n.Normalise();
  if (n.FEndPosition.GetOffset() == -1) return offset == n.FStartPosition.GetOffset();
  // Both ends count as inside: offsets 3 to 7 contain 3 and 7, but not 8.
  return n.FStartPosition.GetOffset() <= offset && offset <= n.FEndPosition.GetOffset();
}

ITextPositionRange& TTextPositionRange::Normalise() {
  if (!FIsNormalised) {
    // Whole positions are swapped, so each offset stays with its line and character. The flag
    // saves later calls the comparison until SetStart or SetEnd clears it.
    if (Before(FEndPosition, FStartPosition)) std::swap(FStartPosition, FEndPosition);
    FIsNormalised = true;
  }
  return *this;
}

String TTextPositionRange::ToString() const {
  // Prints the ends in stored order, so a range that was never normalised may show its later
  // position first.
  return u"[" + FStartPosition.ToString() + u"," + FEndPosition.ToString() + u")";
}

ITextPositionPtr TTextPositionRange::GetFirstPosition() const { NotImplemented(); }
ITextPositionPtr TTextPositionRange::GetLastPosition() const { NotImplemented(); }
bool TTextPositionRange::BordersOn(const ITextPositionRange&) const { NotImplemented(); }
bool TTextPositionRange::BordersOn(const ITextPosition&) const { NotImplemented(); }
bool TTextPositionRange::Contains(const ITextPositionRange&) const { NotImplemented(); }
bool TTextPositionRange::Contains(const ITextPosition&) const { NotImplemented(); }
bool TTextPositionRange::EqualTo(const ITextPositionRange&) const { NotImplemented(); }
bool TTextPositionRange::IntersectsWith(const ITextPositionRange&) const { NotImplemented(); }
bool TTextPositionRange::IntersectsWith(const ITextPosition&) const { NotImplemented(); }
bool TTextPositionRange::OverlapsWith(const ITextPositionRange&) const { NotImplemented(); }

}  // namespace ql
