/*
 * Checks the MD5 digests of files and texts against fixed values, and the two text forms of a CRC.
 * File cases write their bytes into a temporary folder first, then hash them by path, so they also
 * cover opening and reading.
 */
#include "packages/files/hashdate/HashAlg.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "tests/support/TempFolder.h"

namespace ql::filepack {
namespace {

class HashAlgTest : public ::testing::Test {
 protected:
  // The stream is a temporary that is destroyed, and so flushed and closed, at the end of its
  // statement. The file is therefore complete before its path is returned.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.Str() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  testsupport::TTempFolder dir_;
};

// One object hashes several inputs in a row, which works because HashFile and HashString restart
// the engine before feeding it.
TEST_F(HashAlgTest, Md5OfFilesAndTextsIsTheRfcDigestInUpperCase) {
  THashAlgMD5 md5;
  THashAlg::TDigest digest;
  ASSERT_TRUE(md5.HashFile(FromUtf8(Write("empty", "")), digest));
  EXPECT_EQ(md5.HashToDisplay(digest), u"D41D8CD98F00B204E9800998ECF8427E");
  ASSERT_TRUE(md5.HashFile(FromUtf8(Write("abc", "abc")), digest));
  EXPECT_EQ(md5.HashToDisplay(digest), u"900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(md5.Title(), u"MD5");
  EXPECT_EQ(md5.HashToDataString(digest).size(), 16u);
  // Only the low byte of a code unit counts: U+0141 hashes as "A".
  THashAlg::TDigest wide, narrow;
  md5.HashString(u"\u0141bc", wide);
  md5.HashString(u"Abc", narrow);
  // Compares all 64 bytes of the buffers, not just the 16 used ones. It holds because HashString
  // clears the rest to zero.
  EXPECT_EQ(wide, narrow);
  EXPECT_FALSE(md5.HashFile(FromUtf8(dir_.Str() + "/missing"), digest));
}

TEST(CRCText, HexOrDecimal) {
  // The largest value shows that the number is treated as unsigned; a signed reading would give
  // -1.
  EXPECT_EQ(CRCText(0xFFFFFFFFu, true), u"4294967295");
  EXPECT_EQ(CRCText(0xFFFFFFFFu, false), u"$FFFFFFFF");
  EXPECT_EQ(CRCText(0xCBF43926u, false), u"$CBF43926");
  // Small values are padded with zeros to eight digits.
  EXPECT_EQ(CRCText(0x1A, false), u"$0000001A");
}

}  // namespace
}  // namespace ql::filepack
