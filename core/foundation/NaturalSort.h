// Natural text order: embedded numbers order by value, so "file2" sorts before "file10".
#pragma once

#include "base/Text.h"

namespace ql {

// Negative when s1 sorts before s2, 0 when equal in this order, positive after. Digit runs sort
// before other runs, other runs compare without ASCII case, and a text that ends while the other
// goes on sorts after it. Pure function; safe from any thread.
int XPSortCompareStrings(StringView s1, StringView s2);
// The same over null-terminated texts (nullptr counts as the empty text).
int XPSortCompareStrings(const Char* s1, const Char* s2);

}  // namespace ql
