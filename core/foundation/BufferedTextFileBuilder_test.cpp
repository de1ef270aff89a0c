/*
 * Checks the text-file builder by comparing the file's raw bytes with the expected encoding. The
 * tests cover the UTF-8 mark and the state after Close, the ANSI default together with deletion on
 * release, and a flush that fails on /dev/full.
 */
#include "core/foundation/BufferedTextFileBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/Exception.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

class BufferedTextFileBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("QL_TEST_TMP");
    fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string tmpl = (root / "tfb_XXXXXX").string();
    // Fills in the X characters of tmpl, hence the copy into dir_ afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  String Path(const char* name) const { return FromUtf8((fs::path(dir_) / name).string()); }
  std::string Bytes(const String& path) const {
    std::ifstream in(ToUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

TEST_F(BufferedTextFileBuilderTest, WritesPiecesAfterTheMark) {
  const String path = Path("log.txt");
  auto b = CreateBufferedTextFileBuilder(path, fmCreate, 4096, false, TEncoding::UTF8());
  EXPECT_TRUE(b->IsEmpty());
  // The UTF-8 mark EF BB BF takes three bytes, yet the builder still counts as empty.
  EXPECT_EQ(b->GetPosition(), 3);
  b->WriteLine(u"");
  EXPECT_FALSE(b->IsEmpty());
  b->Write(u"caf\u00E9");
  b->WriteChar(u'!');
  // The bytes are read back while the builder is open, so they must leave the window first.
  b->Flush();
  EXPECT_EQ(Bytes(path), "\xEF\xBB\xBF\r\ncaf\xC3\xA9!");
  b->Close();
  b->Close();
  // 3 for the mark, 2 for CR LF, 5 for the word, whose last letter takes two bytes, and 1 for the
  // exclamation mark.
  EXPECT_EQ(b->GetSize(), 11);
  EXPECT_EQ(b->GetFileName(), path);
  try {
    b->GetPosition();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"File is Closed!");
  }
  EXPECT_THROW(b->SetPosition(0), Exception);
  EXPECT_THROW(b->IsEmpty(), Exception);
}

TEST_F(BufferedTextFileBuilderTest, DefaultIsAnsiAndDeleteOnRelease) {
  const String path = Path("tmp.txt");
  {
    auto b = CreateBufferedTextFileBuilder(path, fmCreate, 16, true, nullptr);
    EXPECT_TRUE(b->IsEmpty());  // ANSI has no mark
    // In Windows-1252 the two escaped characters become the single bytes E9 and 80. The 36 bytes
    // in all exceed the 16-byte window.
    b->Write(u"\u00E9\u20AC and a text longer than the window");
    b->Close();
    EXPECT_EQ(Bytes(path), "\xE9\x80 and a text longer than the window");
  }
  // Close left the file in place; it disappears when b, the only owner, goes out of scope.
  EXPECT_FALSE(fs::exists(ToUtf8(path)));
}

TEST_F(BufferedTextFileBuilderTest, CloseReportsAFailedFlush) {
  if (!fs::exists("/dev/full")) GTEST_SKIP();
  auto b = CreateBufferedTextFileBuilder(u"/dev/full", fmOpenWrite, 4096, false, nullptr);
  // One byte stays in the window, so the failure waits for Close.
  b->Write(u"x");
  EXPECT_THROW(b->Close(), EOSError);
  b.reset();  // release after the failure is quiet
}

}  // namespace
}  // namespace ql
