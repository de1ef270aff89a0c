// The reference scan in each vector width: a '%' or '$' anywhere (inside a block, on a block edge,
// in the tail) is found, and neighbours that differ in one bit or in the high byte are not.
#include "core/variables/expressions/Scan.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

TEST(ReferenceScan, FindsEveryPositionInEveryVariant) {
  const auto scans = AvailableReferenceScans();
  for (size_t length : {0, 1, 31, 32, 63, 64, 127, 128, 255, 256, 257, 600}) {
    // '#' and '&' sit beside '$' and '%'; U+0124/U+0125 share their low byte.
    String text(length, u'x');
    for (size_t i = 0; i < length; ++i) text[i] = u"#&\u0124\u0125x"[i % 5];
    for (auto scan : scans) {
      EXPECT_FALSE(scan(text.data(), text.size())) << length;
      for (size_t at = 0; at < length; ++at)
        for (Char c : {u'%', u'$'}) {
          String marked = text;
          marked[at] = c;
          ASSERT_TRUE(scan(marked.data(), marked.size())) << length << " at " << at;
          // Within a longer buffer, the scan must not look past its length.
          ASSERT_FALSE(scan(marked.data(), at)) << length << " at " << at;
        }
    }
  }
  EXPECT_TRUE(MayHoldReference(u"100%"));
  EXPECT_FALSE(MayHoldReference(u"plain"));
}

}  // namespace
}  // namespace ql
