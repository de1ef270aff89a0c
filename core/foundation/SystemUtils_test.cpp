// Tests of the system helpers.
#include "core/foundation/SystemUtils.h"

#include <gtest/gtest.h>

#include <set>

namespace ql {
namespace {

// Checks the system helpers against fixed formats and values where the result is known, and
// against loose bounds where it depends on the machine. Raw references are tested by counting live
// objects while shares are taken and dropped. The last test also changes the floating-point state
// of its thread and leaves it changed.
TEST(SystemUtils, GuidTextsAreRegistryFormAndFresh) {
  std::set<String> seen;
  for (int i = 0; i < 50; ++i) {
    const String g = TSystemUtils::NewGUIDString();
    ASSERT_EQ(g.size(), 38u);
    EXPECT_EQ(g[0], u'{');
    EXPECT_EQ(g[37], u'}');
    for (size_t k = 1; k < 37; ++k) {
      if (k == 9 || k == 14 || k == 19 || k == 24) {
        EXPECT_EQ(g[k], u'-');
      } else {
        EXPECT_TRUE((g[k] >= u'0' && g[k] <= u'9') || (g[k] >= u'A' && g[k] <= u'F')) << ToUtf8(g);
      }
    }
    EXPECT_EQ(g[15], u'4');  // version 4
    seen.insert(g);
  }
  // The set drops repeats, so 50 entries prove that all 50 texts differ.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(SystemUtils, Colours) {
  EXPECT_EQ(TSystemUtils::GetRGBColor(0x1FFFFFFF), 0xFFFFFFFFu);
  EXPECT_EQ(TSystemUtils::GetRGBColor(0x20000000), 0xFF000000u);
  EXPECT_EQ(TSystemUtils::GetRGBColor(0x00123456), 0x00123456u);
  EXPECT_EQ(TSystemUtils::GetRGBColor(static_cast<int32_t>(0x80000005u)), 0x00FFFFFFu);  // window
  EXPECT_EQ(TSystemUtils::GetRGBColor(static_cast<int32_t>(0x8000000Du)), 0x00FF9933u);  // highlight as BGR
}

// Counts live instances in the caller's integer, which must outlive them.
struct Counted {
  explicit Counted(int& alive) : alive_(alive) { ++alive_; }
  ~Counted() { --alive_; }
  int& alive_;
};

TEST(SystemUtils, RawReferencesKeepTheObjectAlive) {
  int alive = 0;
  auto obj = std::make_shared<Counted>(alive);
  Counted* raw = TSystemUtils::ReferenceIUnknown(obj);
  EXPECT_EQ(raw, obj.get());
  // From here the table holds the only share.
  obj.reset();
  EXPECT_EQ(alive, 1);
  // The temporary shared pointer dies with this statement, so it cannot keep the object alive past
  // the release below.
  EXPECT_EQ(TSystemUtils::RawIUnknown(raw).get(), raw);
  TSystemUtils::ReleaseIUnknown(raw);
  EXPECT_EQ(alive, 0);
  // raw now dangles and serves only as a lookup key.
  EXPECT_EQ(TSystemUtils::RawIUnknown(raw), nullptr);

  Counted* plain = new Counted(alive);
  TSystemUtils::FreeAndInvalidate(plain);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(plain), 1u);
}

TEST(SystemUtils, MachineFacts) {
  EXPECT_NE(TSystemUtils::GetSystemProcessorAffinity(), 0u);
  const String name = TSystemUtils::GetComputerName();
  EXPECT_FALSE(name.empty());
  EXPECT_LE(name.size(), 15u);
  EXPECT_EQ(name.find(u'.'), String::npos);
  const String ip = TSystemUtils::GetIPAddress();
  int dots = 0;
  for (Char c : ip) dots += c == u'.';
  EXPECT_TRUE(ip == u"Unable to detect." || dots == 3) << ToUtf8(ip);
  TSystemUtils::TurnOffFloatingPointExceptions();
  // volatile keeps the compiler from folding the division, so it really runs with the masks set.
  volatile double zero = 0.0;
  EXPECT_TRUE(1.0 / zero > 1e308);  // masked: infinity, no trap
}

}  // namespace
}  // namespace ql
