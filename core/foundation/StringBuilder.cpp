// ReplaceNoCase of the growable text.
#include "core/foundation/StringBuilder.h"

#include "base/Format.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

TOrvelStringBuilder& TOrvelStringBuilder::ReplaceNoCase(StringView OldValue, StringView NewValue) {
  return ReplaceNoCase(OldValue, NewValue, 0, Length());
}

TOrvelStringBuilder& TOrvelStringBuilder::ReplaceNoCase(StringView OldValue, StringView NewValue, int32_t StartIndex,
                                                        int32_t Count) {
  // Comes before the range checks, so a count of 0 is accepted with any StartIndex, and an empty
  // text passes through the short form.
  if (Count == 0) return *this;
  if (StartIndex < 0) throw ERangeError(Format(u"Parameter %s cannot be a negative value", u"StartIndex"));
  if (Count < 0) throw ERangeError(Format(u"Parameter %s cannot be a negative value", u"Count"));
  // Added in 64 bits, since a StartIndex of 2147483647 with a Count of 1 would overflow 32.
  if (static_cast<int64_t>(StartIndex) + Count > Length())
    throw ERangeError(
        Format(u"Input buffer exceeded for %s = %d, %s = %d", u"StartIndex", StartIndex, u"Count", Count));
  if (OldValue.empty()) return *this;

  // One pass into a new text: the same result as replacing in place, without moving the tail
  // once per match.
  const size_t start = static_cast<size_t>(StartIndex);
  const size_t end = start + static_cast<size_t>(Count);
  const size_t len = OldValue.size();
  const Char first = UpCaseChar(OldValue[0]);
  String out;
  out.reserve(FData.size());
  out.append(FData, 0, start);
  size_t i = start;
  // A match must lie wholly inside the range: in "abcabc" with start 0 and count 3, "ca" at index
  // 2 is left alone.
  while (i + len <= end) {
    if (UpCaseChar(FData[i]) == first && SameText(StringView(FData).substr(i, len), OldValue)) {
      out.append(NewValue);
      // Continues behind the match in the old text, so NewValue is not searched, even if it
      // contains OldValue.
      i += len;
    } else {
      out.push_back(FData[i++]);
    }
  }
  out.append(FData, i, String::npos);
  // FData is unchanged up to here, so OldValue and NewValue may be views into this same text while
  // the loop runs.
  FData.swap(out);
  return *this;
}

}  // namespace ql
