// Natural text order.
#include "core/foundation/NaturalSort.h"

namespace ql {

namespace {

bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }

// Returns the end of the run of digits or non-digits that starts at from. In "ab12" the run from 0
// ends at 2 and the one from 2 ends at 4. from must be inside the text, as its character is read
// first.
size_t RunEnd(StringView s, size_t from) {
  const bool digits = IsDigit(s[from]);
  size_t i = from + 1;
  while (i < s.size() && IsDigit(s[i]) == digits) ++i;
  return i;
}

}  // namespace

// Compares run by run, and the first difference decides. "file2" comes before "file10": the text
// runs are equal, then one digit stands against two.
int XPSortCompareStrings(StringView s1, StringView s2) {
  size_t i1 = 0, i2 = 0;
  for (;;) {
    // The text that runs out first sorts after the other: "a" against "a1" gives 1.
    if (i1 >= s1.size()) return i2 >= s2.size() ? 0 : 1;
    if (i2 >= s2.size()) return -1;
    const bool d1 = IsDigit(s1[i1]), d2 = IsDigit(s2[i2]);
    if (d1 != d2) return d1 ? -1 : 1;
    const size_t e1 = RunEnd(s1, i1), e2 = RunEnd(s2, i2);
    if (!d1) {
      const size_t n1 = e1 - i1, n2 = e2 - i2;
      for (size_t k = 0; k < n1 && k < n2; ++k) {
        // The raw difference is returned, so callers may rely on the sign only.
        const int diff = static_cast<int>(AsciiUpper(s1[i1 + k])) - static_cast<int>(AsciiUpper(s2[i2 + k]));
        if (diff != 0) return diff;
      }
      if (n1 != n2) return n1 < n2 ? -1 : 1;
    } else {
      // Runs may be arbitrarily long, so they are compared as digit text, never as numbers.
      const int lengthDiff = static_cast<int>(e2 - i2) - static_cast<int>(e1 - i1);
      size_t z1 = i1, z2 = i2;
      while (z1 < e1 && s1[z1] == u'0') ++z1;
      while (z2 < e2 && s2[z2] == u'0') ++z2;
      const size_t r1 = e1 - z1, r2 = e2 - z2;
      // With leading zeros skipped, fewer digits mean a smaller number.
      if (r1 != r2) return r1 < r2 ? -1 : 1;
      for (size_t k = 0; k < r1; ++k)
        if (s1[z1 + k] != s2[z2 + k]) return s1[z1 + k] < s2[z2 + k] ? -1 : 1;
      // Equal numbers put the longer run first: "007" against "7" gives 1 - 3 = -2.
      if (lengthDiff != 0) return lengthDiff;
    }
    i1 = e1;
    i2 = e2;
  }
}

// A null pointer compares as empty text.
int XPSortCompareStrings(const Char* s1, const Char* s2) {
  return XPSortCompareStrings(s1 ? StringView(s1) : StringView(), s2 ? StringView(s2) : StringView());
}

}  // namespace ql
