// Tests of "Scripting.Dictionary": keys by kind, order, renaming, compare modes and the run-time
// errors of its members, driven through its dispatch interface as a script drives it.
#include <gtest/gtest.h>

#include "platform/activescript/ScriptRuntime.h"
#include "platform/com/ObjectFactory.h"

#include "tests/support/DispatchCalls.h"

namespace ql {
namespace {

using testsupport::Enumerate;
using testsupport::Get;
using testsupport::Put;
using testsupport::Utf8;

// Elements print by their text alone, so the number 1 and the text "1" look the same: the keys a,
// 1, "1", z come out as "a,1,1,z".
std::string Joined(const Variant& array) {
  std::string out;
  for (const Variant& v : array.AsArray()) out += (out.empty() ? "" : ",") + Utf8(v);
  return out;
}

// All steps run on one dictionary, and each expects what the steps before it left. The count goes
// 3 after the first adds, 4 once "z" is put, 3 after the number 1 is removed and 4 again when
// reading "new" adds it. Inserting or moving a step shifts the expected results of those after it.
TEST(DictionaryTest, MembersFollowTheirDocumentedResultsAndErrors) {
  auto d = NewDictionary();
  struct TStep {
    const char* What;
    bool IsPut;
    const char16_t* Member;
    std::vector<Variant> Args;
    int Error;             // expected run-time error, 0 for none
    const char* Expected;  // the result as text (arrays joined with commas); null: not checked
  };
  // A step that expects an error also checks that nothing was changed: the refused duplicate "a"
  // leaves the count at 3, and the refused rename of "b" onto "z" leaves "b" to be looked at by
  // later steps.
  const TStep steps[] = {
      {"add a text key", false, u"Add", {Variant(u"a"), Variant(1)}, 0, nullptr},
      {"add a number key", false, u"Add", {Variant(1), Variant(u"one")}, 0, nullptr},
      {"the text \"1\" is another key than 1", false, u"Add", {Variant(u"1"), Variant(u"text one")}, 0, nullptr},
      {"1.0 is the key 1", false, u"Exists", {Variant(1.0)}, 0, "True"},
      {"a duplicate key", false, u"Add", {Variant(u"a"), Variant(2)}, 457, nullptr},
      {"keys are exact by default", false, u"Exists", {Variant(u"A")}, 0, "False"},
      {"count", false, u"Count", {}, 0, "3"},
      {"item through the default member", false, u"Item", {Variant(1)}, 0, "one"},
      {"item put replaces", true, u"Item", {Variant(u"a"), Variant(10)}, 0, nullptr},
      {"item put adds at the end", true, u"Item", {Variant(u"z"), Variant(26)}, 0, nullptr},
      {"keys in the order they came", false, u"Keys", {}, 0, "a,1,1,z"},
      {"items alike", false, u"Items", {}, 0, "10,one,text one,26"},
      {"rename a key, keeping its place", true, u"Key", {Variant(u"a"), Variant(u"b")}, 0, nullptr},
      {"the renamed key", false, u"Keys", {}, 0, "b,1,1,z"},
      {"rename onto a key that exists", true, u"Key", {Variant(u"b"), Variant(u"z")}, 457, nullptr},
      {"rename a missing key", true, u"Key", {Variant(u"nope"), Variant(u"x")}, 32811, nullptr},
      {"remove", false, u"Remove", {Variant(1)}, 0, nullptr},
      {"remove a missing key", false, u"Remove", {Variant(1)}, 32811, nullptr},
      {"reading a missing key adds it empty", false, u"Item", {Variant(u"new")}, 0, ""},
      {"which counts", false, u"Count", {}, 0, "4"},
      {"an array is no key", false, u"Add", {Variant::Array({Variant(1)}), Variant(1)}, 13, nullptr},
      {"the mode cannot change with items in it", true, u"CompareMode", {Variant(1)}, 5, nullptr},
      {"remove all", false, u"RemoveAll", {}, 0, nullptr},
      {"empty", false, u"Count", {}, 0, "0"},
      {"text mode on the empty dictionary", true, u"CompareMode", {Variant(1)}, 0, nullptr},
      {"the mode", false, u"CompareMode", {}, 0, "1"},
      {"add in text mode", false, u"Add", {Variant(u"Key"), Variant(1)}, 0, nullptr},
      {"other case finds it", false, u"Exists", {Variant(u"KEY")}, 0, "True"},
      {"other case collides", false, u"Add", {Variant(u"kEy"), Variant(2)}, 457, nullptr},
      {"the key keeps its spelling", false, u"Keys", {}, 0, "Key"},
      {"too few arguments", false, u"Add", {Variant(u"x")}, 450, nullptr},
      {"a member not built", false, u"HashVal", {Variant(u"x")}, 438, nullptr},
      {"Count cannot be written", true, u"Count", {Variant(3)}, 438, nullptr},
  };
  // The loop goes on after a failed expectation, so one wrong step may bring down later ones. The
  // trace names the step, and the first one reported is the one to look at.
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.What);
    auto out = s.IsPut ? Put(*d, s.Member, s.Args) : Get(*d, s.Member, s.Args);
    EXPECT_EQ(out.Error, s.Error) << ToUtf8(out.Text);
    if (s.Expected) {
      // Utf8 takes a single value, so the array results of Keys and Items are joined first.
      EXPECT_EQ(out.Value.IsArray() ? Joined(out.Value) : Utf8(out.Value), s.Expected);
    }
  }
}

// Object keys are compared by pointer, so the two empty dictionaries used as keys here stay apart
// although their contents are equal.
TEST(DictionaryTest, ObjectsAreKeysByIdentityAndEnumerationGivesTheKeys) {
  auto d = NewDictionary();
  auto first = NewDictionary(), second = NewDictionary();
  EXPECT_EQ(Get(*d, u"Add", {Variant(first), Variant(1)}).Error, 0);
  EXPECT_EQ(Get(*d, u"Add", {Variant(second), Variant(2)}).Error, 0);
  EXPECT_EQ(Utf8(Get(*d, u"Item", {Variant(second)}).Value), "2");
  EXPECT_EQ(Get(*d, u"Add", {Variant(u"c"), Variant(3)}).Error, 0);

  const std::vector<Variant> keys = Enumerate(Variant(d));
  ASSERT_EQ(keys.size(), 3u);
  // Comparing the pointers shows that enumeration gives back the very object passed to Add, in the
  // order of adding.
  EXPECT_EQ(keys[0].AsDispatch(), first);
  EXPECT_EQ(keys[1].AsDispatch(), second);
  EXPECT_EQ(Utf8(keys[2]), "c");
  // The enumeration is a snapshot: changing the dictionary afterwards does not disturb it.
  auto e = GetEnumerator(Variant(d));
  // The enumerator was made from a copied list of the three keys, so it still counts to 3 after
  // the dictionary is emptied.
  EXPECT_EQ(Get(*d, u"RemoveAll").Error, 0);
  Variant item;
  int count = 0;
  while (e->Next(item)) ++count;
  EXPECT_EQ(count, 3);
}

// The numbers are chosen to reach compaction. The 3000 adds leave 8192 index slots, and the
// removals leave 750 live entries among 3000. After 1096 new keys there are 4096 entries and the
// index is half full. The live ones are 1846, and 4096 exceeds 2 * 1846 + 16 = 3708, so the next
// add closes the gaps instead of doubling the index.
TEST(DictionaryTest, ManyKeysKeepTheirOrderThroughRemovalsAndRenames) {
  // Enough keys to grow the index several times, and enough removed to compact the gaps.
  auto d = NewDictionary();
  auto text = [](const char* prefix, int i) { return Variant(FromUtf8(prefix + std::to_string(i))); };
  constexpr int kKeys = 3000, kNew = 1200;
  for (int i = 0; i < kKeys; ++i) ASSERT_EQ(Get(*d, u"Add", {text("k", i), Variant(i)}).Error, 0);
  // Keeps k1, k5, k9 and so on up to k2997, which is 750 keys with gaps of three between them.
  for (int i = 0; i < kKeys; ++i)
    if (i % 4 != 1) {
      ASSERT_EQ(Get(*d, u"Remove", {text("k", i)}).Error, 0);
    }
  // The key changes from text to number, so its hash and index slot change while its entry stays
  // first in the order.
  ASSERT_EQ(Put(*d, u"Key", {text("k", 1), Variant(7.5)}).Error, 0);
  for (int i = 0; i < kNew; ++i) ASSERT_EQ(Put(*d, u"Item", {text("new", i), Variant(i)}).Error, 0);
  // These keys exist already: their items are replaced, and neither the count nor the order may
  // change.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(Put(*d, u"Item", {text("new", i), Variant(-i)}).Error, 0);
  // 750 kept keys and 1200 new ones make 1950.
  EXPECT_EQ(Utf8(Get(*d, u"Count").Value), std::to_string(kKeys / 4 + kNew));
  std::vector<std::string> expected;
  for (int i = 1; i < kKeys; i += 4) expected.push_back(i == 1 ? "7.5" : "k" + std::to_string(i));
  for (int i = 0; i < kNew; ++i) expected.push_back("new" + std::to_string(i));
  const Variant keys = Get(*d, u"Keys").Value;
  ASSERT_EQ(keys.AsArray().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Utf8(keys.AsArray()[i]), expected[i]) << i;
  EXPECT_EQ(Utf8(Get(*d, u"Exists", {text("k", 4)}).Value), "False");
  // The last of the old keys: compaction moves its entry from position 2997 to 749, so finding it
  // shows that the index was rebuilt to match.
  EXPECT_EQ(Utf8(Get(*d, u"Item", {text("k", 2997)}).Value), "2997");
  EXPECT_EQ(Utf8(Get(*d, u"Item", {Variant(7.5)}).Value), "1");
  EXPECT_EQ(Utf8(Get(*d, u"Item", {text("new", 7)}).Value), "-7");
  // This key was added after the compaction, the one before it in the checks ahead of it.
  EXPECT_EQ(Utf8(Get(*d, u"Item", {text("new", 1100)}).Value), "1100");
}

// The registered name is looked up without regard to case, and the two ways of creating must give
// separate objects: a key added to one leaves the other at 0.
TEST(DictionaryTest, TheFactoryMakesANewDictionaryPerCall) {
  RegisterScriptRuntimeObjects();
  auto a = TObjectFactory::Create(u"scripting.dictionary");
  auto b = CreateObjectByName(u"Scripting.Dictionary");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(Get(*a, u"Add", {Variant(u"k"), Variant(1)}).Error, 0);
  EXPECT_EQ(Utf8(Get(*b, u"Count").Value), "0");
}

}  // namespace
}  // namespace ql
