// Tests of the automation-object base and the enumerators: errors as results, members not
// built, and walking arrays and collections.
#include "platform/com/AutoObject.h"

#include <gtest/gtest.h>

#include "tests/support/DispatchCalls.h"

namespace ql {
namespace {

using testsupport::Get;
using testsupport::Put;
using testsupport::Utf8;

// A small collection: Item(i) and its enumeration over three texts.
class TSample final : public TAutoObject {
 protected:
  const TAutoMemberTable& Members() const override {
    // One member for each path through Invoke: a normal call, a plain exception, a member marked
    // not built, and the enumerator.
    static const TAutoMemberTable kMembers{
        {u"Item", DISPID_VALUE}, {u"Fails", 1}, {u"Later", 2, true}, {u"_NewEnum", DISPID_NEWENUM}};
    return kMembers;
  }
  String ErrorSource() const override { return u"Sample"; }
  Variant Call(DISPID id, uint16_t flags, const std::vector<Variant>& args) override {
    // Comes before the argument checks, so writing Item with an index and a value gives 438, not
    // the 450 that two arguments would otherwise cause.
    CheckReadOnly(id, flags);
    if (id == 1) throw Exception(u"plain failure");
    if (id == DISPID_NEWENUM) return Variant(NewListEnumerator({Variant(u"x"), Variant(u"y"), Variant(u"z")}));
    CheckArgs(args, 1, 1);
    // Indexes above 2 are refused: 5 raises 9, while "abc" already fails in AsInteger and surfaces
    // as 13.
    if (Arg(args, 0).AsInteger() > 2) RaiseScriptError(kErrSubscript);
    return Variant(u"item" + Arg(args, 0).AsString());
  }
};

TEST(AutoObjectTest, FailuresBecomeResultsThatCarryTheirNumberAndText) {
  TSample s;
  struct TCase {
    const char* What;
    bool IsPut;
    const char16_t* Member;
    std::vector<Variant> Args;
    int Error;
    const char* Text;
  } cases[] = {
      {"a call that works", false, u"item", {Variant(1)}, 0, ""},
      {"its own error", false, u"Item", {Variant(5)}, 9, "Subscript out of range"},
      {"a failed conversion", false, u"Item", {Variant(u"abc")}, 13, "Type mismatch"},
      {"too many arguments",
       false,
       u"Item",
       {Variant(1), Variant(2)},
       450,
       "Wrong number of arguments or invalid property assignment"},
      {"a member not built", false, u"LATER", {}, 438, "Object doesn't support this property or method: 'Later'"},
      {"writing what can only be read",
       true,
       u"Item",
       {Variant(1), Variant(2)},
       438,
       "Object doesn't support this property or method: 'Item'"},
      {"any other exception", false, u"Fails", {}, 0, "plain failure"},
  };
  // LATER and item are spelled unlike the table to show that case is ignored; the 438 text still
  // uses the table's "Later". The plain exception expects 0 because E_FAIL lies outside the
  // control facility.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto out = c.IsPut ? Put(s, c.Member, c.Args) : Get(s, c.Member, c.Args);
    EXPECT_EQ(out.Error, c.Error);
    EXPECT_EQ(ToUtf8(out.Text), c.Text);
  }
  std::vector<DISPID> ids;
  EXPECT_EQ(s.GetIDsOfNames({u"Unknown"}, ids), DISP_E_UNKNOWNNAME);
  // The id list is filled even though the lookup failed, so reading its first element is valid.
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
}

TEST(AutoObjectTest, EnumeratorsWalkArraysAndCollectionsAndRefuseOtherValues) {
  auto sample = std::make_shared<TSample>();
  EXPECT_EQ(testsupport::Enumerate(Variant(std::shared_ptr<IDispatch>(sample))).size(), 3u);
  // The inner array is flattened in place, giving 1, 2, 3; the last element shows that the order
  // is kept.
  const Variant nested = Variant::Array({Variant(1), Variant::Array({Variant(2), Variant(3)})});
  const std::vector<Variant> flat = testsupport::Enumerate(nested);
  ASSERT_EQ(flat.size(), 3u);
  EXPECT_EQ(flat[2].AsInteger(), 3);
  for (const Variant& bad : {Variant(1), Variant(u"text")}) {
    try {
      GetEnumerator(bad);
      // Reached only if GetEnumerator returns; without it a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const EScriptRuntimeError& e) {
      EXPECT_EQ(e.Number(), 451);
    }
  }

  // The script-side enumerator: atEnd, item, moveNext, moveFirst.
  auto e = NewEnumeratorObject(Variant(std::shared_ptr<IDispatch>(sample)));
  std::string seen;
  // The guard ends the loop after ten rounds should atEnd never become true; three are expected.
  for (int guard = 0; guard < 10 && !Get(*e, u"atEnd").Value.AsBoolean(); ++guard) {
    seen += Utf8(Get(*e, u"item").Value);
    Get(*e, u"moveNext");
  }
  EXPECT_EQ(seen, "xyz");
  // The walk has passed z, so item must give an empty value and not repeat the last text.
  EXPECT_TRUE(Get(*e, u"item").Value.IsEmpty());
  // Restarts an exhausted enumerator, which must load x again without a moveNext.
  Get(*e, u"moveFirst");
  EXPECT_EQ(Utf8(Get(*e, u"item").Value), "x");
  EXPECT_TRUE(Get(*NewEnumeratorObject(Variant()), u"atEnd").Value.AsBoolean());
}

}  // namespace
}  // namespace ql
