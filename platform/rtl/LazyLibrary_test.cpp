#include "platform/rtl/LazyLibrary.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace ql {
namespace {

#define QL_TEST_ZLIB_FUNCTIONS(X) \
  X(zlibVersion)                  \
  X(crc32)

QL_LAZY_API(TZlibApi, QL_TEST_ZLIB_FUNCTIONS)

TEST(LazyLibrary, FillsATableOfTypedFunctionsThatCallTheRealLibrary) {
  const TLazyApi<TZlibApi> zlib = LoadLazyApi<TZlibApi>("libz.so.1");
  ASSERT_EQ(zlib.Problem, u"");
  EXPECT_STREQ(zlib.Api.zlibVersion(), ZLIB_VERSION);
  const char check[] = "123456789";  // the standard check value of CRC-32
  EXPECT_EQ(zlib.Api.crc32(0, reinterpret_cast<const Bytef*>(check), sizeof check - 1), 0xCBF43926u);
}

TEST(LazyLibrary, AMissingLibraryOrSymbolIsAProblemThatNamesIt) {
  const TLazyApi<TZlibApi> missing = LoadLazyApi<TZlibApi>("libql-no-such-library.so.0");
  EXPECT_EQ(missing.Problem.rfind(u"the library libql-no-such-library.so.0 cannot be loaded (", 0), 0u)
      << ToUtf8(missing.Problem);
  EXPECT_EQ(missing.Api.zlibVersion, nullptr);

  // The first miss stands; later entries are not looked up.
  const TLazyApi<TZlibApi> partial =
      LoadLazyApi<TZlibApi>("libz.so.1", [](TZlibApi& api, void* library, std::string& error) {
        EXPECT_EQ(LazySymbol(library, "qlNoSuchFunction", error), nullptr);
        QL_TEST_ZLIB_FUNCTIONS(QL_LAZY_RESOLVE)
      });
  EXPECT_NE(partial.Problem.find(u"qlNoSuchFunction"), String::npos) << ToUtf8(partial.Problem);
  EXPECT_EQ(partial.Api.zlibVersion, nullptr);
}

}  // namespace
}  // namespace ql
