#include "platform/rtl/LazyLibrary.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace ql {
namespace {

#define QL_TEST_ZLIB_FUNCTIONS(X) \
  X(zlibVersion)                  \
  X(crc32)

struct TZlibApi {
  QL_TEST_ZLIB_FUNCTIONS(QL_LAZY_FIELD)
};

TEST(LazyLibrary, ResolvesATableOfTypedFunctionsThatCallTheRealLibrary) {
  std::string error;
  void* library = LoadLazyLibrary("libz.so.1", error);
  ASSERT_NE(library, nullptr) << error;
  TZlibApi api;
  QL_TEST_ZLIB_FUNCTIONS(QL_LAZY_RESOLVE)
  ASSERT_EQ(error, "");
  EXPECT_STREQ(api.zlibVersion(), ZLIB_VERSION);
  const char check[] = "123456789";  // the standard check value of CRC-32
  EXPECT_EQ(api.crc32(0, reinterpret_cast<const Bytef*>(check), sizeof check - 1), 0xCBF43926u);
}

TEST(LazyLibrary, AMissingLibraryOrSymbolGivesTheLoadersReasonNamingIt) {
  std::string error;
  EXPECT_EQ(LoadLazyLibrary("libql-no-such-library.so.0", error), nullptr);
  EXPECT_NE(error.find("libql-no-such-library.so.0"), std::string::npos) << error;

  error.clear();
  void* library = LoadLazyLibrary("libz.so.1", error);
  ASSERT_NE(library, nullptr) << error;
  EXPECT_EQ(LazySymbol(library, "qlNoSuchFunction", error), nullptr);
  EXPECT_NE(error.find("qlNoSuchFunction"), std::string::npos) << error;

  // The first miss stands; later entries of the table are not looked up.
  TZlibApi api;
  QL_TEST_ZLIB_FUNCTIONS(QL_LAZY_RESOLVE)
  EXPECT_EQ(api.zlibVersion, nullptr);
  EXPECT_NE(error.find("qlNoSuchFunction"), std::string::npos) << error;
}

}  // namespace
}  // namespace ql
