// The node arena under AddressSanitizer: freed and unused arena memory is poisoned, so that a
// use after free inside a live block is reported. Without the sanitizer there is nothing to see.
#include "yaml/NodeArena.h"

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include "base/Sanitizers.h"
#include "yaml/Classes.h"

namespace ql::yaml {
namespace {

#if QL_ASAN

TEST(YAMLNodeArena, FreedAndUnusedMemoryIsPoisoned) {
  TNodeArena arena;
  const TNodeArena::TScope scope(arena);
  char* first = static_cast<char*>(arena.Allocate(40));
  char* second = static_cast<char*>(arena.Allocate(40));
  EXPECT_EQ(__asan_region_is_poisoned(first, 40), nullptr);
  EXPECT_EQ(__asan_region_is_poisoned(second, 40), nullptr);
  EXPECT_TRUE(__asan_address_is_poisoned(second + 40));  // not handed out yet
  TNodeArena::Release(first, 40);
  EXPECT_TRUE(__asan_address_is_poisoned(first));
  EXPECT_TRUE(__asan_address_is_poisoned(first + 39));
  EXPECT_EQ(__asan_region_is_poisoned(second, 40), nullptr);  // its neighbour lives on
  TNodeArena::Release(second, 40);
}

TEST(YAMLNodeArenaDeathTest, UseOfAFreedNodeIsReported) {
  EXPECT_DEATH(
      {
        TNodeArena arena;
        const TNodeArena::TScope scope(arena);
        PYAMLValue keep = TYAMLValue::Make(nullptr, vtString, u"kept");
        PYAMLValue gone = TYAMLValue::Make(nullptr, vtString, u"gone");
        const IYAMLValue* stale = gone.get();
        gone.reset();  // the block lives on for `keep`
        volatile auto type = stale->GetValueType();
        (void)type;
      },
      "use-after-poison");
}

#else

TEST(YAMLNodeArena, FreedAndUnusedMemoryIsPoisoned) { GTEST_SKIP() << "an AddressSanitizer build shows it"; }

#endif

}  // namespace
}  // namespace ql::yaml
