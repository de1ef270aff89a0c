/*
 * Runs the lazy loading against real libraries: zlib for function tables, and the test packages'
 * folder for parts opened beside the library that asks. Successful loads are proved by calling the
 * functions or by a non-null entry. Failures are proved by null members together with a message
 * naming the library or symbol at fault. The last test follows such a failure through TLazyPart,
 * where it becomes an exception.
 */
#include "platform/rtl/LazyLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

namespace ql {
namespace {

#define QL_TEST_ZLIB_FUNCTIONS(X) \
  X(zlibVersion)                  \
  X(crc32)

// Member types come from zlib.h through decltype, so the calls below are checked by the compiler
// like direct ones.
QL_LAZY_API(TZlibApi, QL_TEST_ZLIB_FUNCTIONS)

TEST(LazyLibrary, FillsATableOfTypedFunctionsThatCallTheRealLibrary) {
  const TLazyApi<TZlibApi> zlib = LoadLazyApi<TZlibApi>("libz.so.1");
  ASSERT_EQ(zlib.Problem, u"");
  EXPECT_STREQ(zlib.Api.zlibVersion(), ZLIB_VERSION);
  const char check[] = "123456789";  // the standard check value of CRC-32
  // The size less one leaves out the terminating zero: 9 of the 10 bytes are summed.
  EXPECT_EQ(zlib.Api.crc32(0, reinterpret_cast<const Bytef*>(check), sizeof check - 1), 0xCBF43926u);
}

TEST(LazyLibrary, AMissingLibraryOrSymbolIsAProblemThatNamesIt) {
  const TLazyApi<TZlibApi> missing = LoadLazyApi<TZlibApi>("libql-no-such-library.so.0");
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(missing.Problem.rfind(u"the library libql-no-such-library.so.0 cannot be loaded (", 0), 0u)
      << ToUtf8(missing.Problem);
  // Without a library the resolver is not run, so the members keep their null defaults.
  EXPECT_EQ(missing.Api.zlibVersion, nullptr);

  // The first miss stands; later entries are not looked up.
  const TLazyApi<TZlibApi> partial =
      LoadLazyApi<TZlibApi>("libz.so.1", [](TZlibApi& api, void* library, std::string& error) {
        EXPECT_EQ(LazySymbol(library, "qlNoSuchFunction", error), nullptr);
        // zlib has both functions, so their staying null shows that the error set above stopped
        // the look-ups.
        QL_TEST_ZLIB_FUNCTIONS(QL_LAZY_RESOLVE)
      });
  EXPECT_NE(partial.Problem.find(u"qlNoSuchFunction"), String::npos) << ToUtf8(partial.Problem);
  EXPECT_EQ(partial.Api.zlibVersion, nullptr);
}

TEST(LazyLibrary, APartIsOpenedFromTheFolderOfTheLibraryThatAsksForIt) {
  // The asking library lies in the test packages' folder, and so do the parts it opens.
  void* package = dlopen(QL_TEST_PACKAGES "/qltestpackage_ok.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(package, nullptr) << dlerror();
  const void* anchor = dlsym(package, "Initialize");
  ASSERT_NE(anchor, nullptr);

  const TLazyModule part = LoadModuleBeside(anchor, "qltestobjects.so", "QLRegister");
  EXPECT_EQ(part.Problem, u"");
  EXPECT_NE(part.Entry, nullptr);

  const TLazyModule missing = LoadModuleBeside(anchor, "qlnosuchpart.so", "QLRegister");
  EXPECT_EQ(missing.Entry, nullptr);
  EXPECT_NE(
      missing.Problem.find(u"the library " + FromUtf8(QL_TEST_PACKAGES "/qlnosuchpart.so") + u" cannot be loaded ("),
      String::npos)
      << ToUtf8(missing.Problem);

  // The file opens but lacks the entry, so the problem has to name the function.
  const TLazyModule noEntry = LoadModuleBeside(anchor, "qltestobjects.so", "QLNoSuchEntry");
  EXPECT_EQ(noEntry.Entry, nullptr);
  EXPECT_NE(noEntry.Problem.find(u"QLNoSuchEntry"), String::npos) << ToUtf8(noEntry.Problem);

  // A part the program links is taken wherever the program found it.
  const TLazyModule linked = LoadModuleBeside(anchor, "libqljavascript.so", "QLNewJavaScriptEngine");
  EXPECT_EQ(linked.Problem, u"");
  EXPECT_NE(linked.Entry, nullptr);
}

TEST(LazyLibrary, AMissingPartRaisesOnEveryAskWithWhatCannotRunAndWhy) {
  struct TThing {};
  // The part is tried once, here; construction does not throw but keeps the reason.
  const TLazyPart<TThing> part(reinterpret_cast<const void*>(&LoadModuleBeside), "qlnosuchpart.so", "QLThing");
  // The second ask must raise the same message from the kept reason.
  for (int ask = 0; ask < 2; ++ask) {
    try {
      part.Required(u"The thing actions");
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message().rfind(u"The thing actions cannot run: the library ", 0), 0u) << ToUtf8(e.Message());
      EXPECT_NE(e.Message().find(u"qlnosuchpart.so"), String::npos) << ToUtf8(e.Message());
    }
  }

  // A caller's own error type gets the message and its further arguments.
  struct TCodedError : Exception {
    TCodedError(const String& message, int code) : Exception(message), Code(code) {}
    int Code;
  };
  try {
    part.Required<TCodedError>(u"The thing actions", 42);
    ADD_FAILURE() << "no exception";
  } catch (const TCodedError& e) {
    EXPECT_EQ(e.Code, 42);
  }
}

}  // namespace
}  // namespace ql
