// Tests of image bytes to and from hexadecimal text.
#include "core/foundation/Bitmap.h"

#include <gtest/gtest.h>

#include "base/Exception.h"

namespace ql {
namespace {

TEST(BitmapUtils, HexRoundTrip) {
  const TBytes image{0x42, 0x4D, 0x00, 0x0F, 0xA5, 0xFF};
  EXPECT_EQ(TBitmapUtils::GetBitmapAsString(image), u"424D000FA5FF");
  EXPECT_EQ(TBitmapUtils::GetBitmapAsString({}), u"");
  TBytes back;
  TBitmapUtils::SetBitmapFromString(u"424d000fa5ff", back);
  EXPECT_EQ(back, image);
  TBitmapUtils::SetBitmapFromString(u"ABC", back);  // the odd last digit has no byte
  EXPECT_EQ(back, TBytes{0xAB});
}

TEST(BitmapUtils, BadDigitsLeaveImageAlone) {
  TBytes image{1, 2};
  EXPECT_THROW(TBitmapUtils::SetBitmapFromString(u"00G0", image), EConvertError);
  EXPECT_EQ(image, (TBytes{1, 2}));
}

}  // namespace
}  // namespace ql
