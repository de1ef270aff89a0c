// Tests of the digests against the published test vectors.
#include "core/foundation/Hash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/Exception.h"
#include "platform/rtl/Classes.h"

namespace ql {
namespace {

using H = THashAlgorithm;

// Checks the digests against known hex strings, through streams, memory and files. The plain tests
// cover the published vectors, the stream position, the hex form and bad algorithm values. The
// HashFile tests write real files into a directory that the fixture creates before each test and
// removes after it. Text is turned into bytes here for the in-memory streams.
std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// FIPS 180 / RFC 1321 vectors.
TEST(Hash, PublishedVectorsThroughStreams) {
  const struct {
    H algorithm;
    const char* data;
    const char16_t* hex;
  } cases[] = {
      {H::MD5, "abc", u"900150983cd24fb0d6963f7d28e17f72"},
      {H::MD5, "", u"d41d8cd98f00b204e9800998ecf8427e"},
      {H::SHA1, "abc", u"a9993e364706816aba3e25717850c26c9cd0d89d"},
      {H::SHA256, "abc", u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {H::SHA256, "", u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {H::SHA384, "abc",
       u"cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
      {H::SHA512, "abc",
       u"ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
       u"454d4423643ce80e2a9ac94fa54ca49f"},
  };
  for (const auto& c : cases) {
    TBytesStream stream(Bytes(c.data));
    EXPECT_EQ(THash::GetHashString(stream, c.algorithm), c.hex) << c.data;
    const std::string_view d(c.data);
    // The memory form must agree with the stream form. For "" the size is 0, so the result is the
    // digest of a context that was only initialised.
    EXPECT_EQ(THash::GetHashString(d.data(), d.size(), c.algorithm), c.hex);
  }
}

TEST(Hash, StreamFromItsPosition) {
  TBytesStream stream(Bytes("xyzabc"));
  stream.SetPosition(3);
  // Skipping three of the six bytes leaves "abc", so the expected text is the MD5 vector of "abc".
  EXPECT_EQ(THash::GetHashString(stream, H::MD5), u"900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(THash::GetHashBytes(stream, H::MD5).size(), 16u);  // at the end now: digest of nothing
  EXPECT_EQ(THash::DigestAsString(THash::GetHashBytes(stream, H::MD5)), u"d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Hash, DigestAsString) {
  EXPECT_EQ(THash::DigestAsString({}), u"");
  // 0x00 and 0x0f show that leading zeros are kept, and 0xa0 shows the order of the two digits.
  EXPECT_EQ(THash::DigestAsString({0x00, 0x0f, 0xa0, 0xff}), u"000fa0ff");
}

TEST(Hash, UnsupportedAlgorithm) {
  TBytesStream stream(Bytes("abc"));
  // These are the nearest values below and above the valid range 0 to 4.
  for (int bad : {-1, 5}) {
    EXPECT_THROW(THash::GetHashBytes(stream, static_cast<H>(bad)), EArgumentException);
    try {
      // The path names no file, so getting EArgumentException here shows that the algorithm is
      // checked before the open.
      THash::GetHashStringFromFile(u"/nonexistent", static_cast<H>(bad));
      ADD_FAILURE();
    } catch (const EArgumentException& e) {
      EXPECT_EQ(e.Message(), u"Unsupported hash algorithm");
    }
  }
  EXPECT_EQ(stream.Position(), 0);  // refused before reading
}

class HashFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("QL_TEST_TMP");
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = std::filesystem::path(root ? root : ::testing::TempDir()) / ("hash_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  String Write(const std::string& name, const std::string& data) {
    const auto path = dir_ / name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    return FromUtf8(path.string());
  }
  std::filesystem::path dir_;
};

TEST_F(HashFile, EmptyAndLargeFiles) {
  EXPECT_EQ(THash::GetHashStringFromFile(Write("empty", ""), H::SHA256),
            u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Published vector: one million 'a'.
  EXPECT_EQ(THash::GetHashStringFromFile(Write("million", std::string(1000000, 'a')), H::SHA256),
            u"cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // Larger than one read chunk: same digest as hashing the bytes in one piece.
  std::string big(1048576 * 2 + 77, '\0');
  // i * 31 alone repeats every 256 bytes; i >> 12 adds one more for each 4096 bytes, so byte 0 is
  // 0 and byte 4096 is 1.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + (i >> 12));
  for (H h : {H::MD5, H::SHA1, H::SHA512}) {
    // The file has 2097229 bytes, two full chunks and 77 more. Each pass writes the same name
    // again, which replaces the previous file.
    EXPECT_EQ(THash::GetHashBytesFromFile(Write("big", big), h), THash::GetHashBytes(big.data(), big.size(), h));
  }
}

TEST_F(HashFile, MissingFileIsOpenError) {
  // The directory exists and MD5 is valid, so the open is the step that fails.
  EXPECT_THROW(THash::GetHashBytesFromFile(FromUtf8((dir_ / "missing").string()), H::MD5), EFOpenError);
}

}  // namespace
}  // namespace ql
