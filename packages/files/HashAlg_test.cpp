/*
 * Checks the digests and the CRC against known values, using small files written to a temporary
 * folder. The first test hashes files and texts with one THashAlgMD5 object and so also shows that
 * nothing is carried over from one message to the next. The second calls the free functions for
 * digests, CRC and CRC text. Both end their file digests with a missing file, which must be
 * reported as a failure.
 */
#include "packages/files/HashAlg.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "tests/support/TempFolder.h"

namespace ql::filepack {
namespace {

class HashAlgTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.Str() + "/" + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed to a reader.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  testsupport::TTempFolder dir_;
};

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
  // This compares all 64 bytes, so it also relies on HashString clearing the part the digest does
  // not fill; both arrays start uninitialised.
  EXPECT_EQ(wide, narrow);
  EXPECT_FALSE(md5.HashFile(FromUtf8(dir_.Str() + "/missing"), digest));
}

TEST_F(HashAlgTest, FileDigestsAndCrcs) {
  const std::string empty = Write("empty", "");
  struct Case {
    TFileDigest algorithm;
    const char* hex;
  };
  for (const Case& c : {Case{TFileDigest::MD5, "d41d8cd98f00b204e9800998ecf8427e"},
                        Case{TFileDigest::SHA1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
                        Case{TFileDigest::SHA256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}}) {
    std::string hex;
    int error = 0;
    ASSERT_TRUE(FileDigestHex(empty, c.algorithm, hex, error));
    EXPECT_EQ(hex, c.hex);
  }
  std::string hex;
  int error = 0;
  ASSERT_TRUE(FileDigestHex(empty, TFileDigest::SHA512, hex, error));
  // Two digits per byte: 64 bytes for SHA-512 here, 48 bytes and so 96 digits for SHA-384 below.
  EXPECT_EQ(hex.size(), 128u);
  ASSERT_TRUE(FileDigestHex(empty, TFileDigest::SHA384, hex, error));
  EXPECT_EQ(hex.size(), 96u);
  EXPECT_FALSE(FileDigestHex(dir_.Str() + "/missing", TFileDigest::MD5, hex, error));
  EXPECT_EQ(error, ENOENT);

  uint32_t crc = 0;
  ASSERT_TRUE(FileCRC32(Write("ones", std::string(4, '\xff')), crc, error));
  EXPECT_EQ(crc, 0xFFFFFFFFu);
  // The largest 32-bit value shows that the number is formatted as unsigned; a signed one would
  // read -1.
  EXPECT_EQ(CRCText(crc, true), u"4294967295");
  EXPECT_EQ(CRCText(crc, false), u"$FFFFFFFF");
  ASSERT_TRUE(FileCRC32(Write("text", "123456789"), crc, error));
  EXPECT_EQ(CRCText(crc, false), u"$CBF43926");
  EXPECT_EQ(CRCText(0x1A, false), u"$0000001A");
}

}  // namespace
}  // namespace ql::filepack
