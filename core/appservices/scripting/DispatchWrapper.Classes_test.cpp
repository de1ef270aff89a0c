// The string-list wrapper as a script engine calls it.
#include "core/appservices/scripting/DispatchWrapper.Classes.h"

#include <gtest/gtest.h>

#include "platform/rtl/Classes.h"

namespace ql {
namespace {

// Drives the string-list wrapper through IDispatch, the way a script engine would, and checks the
// effect on the real list. Each test starts with a fresh list of three lines and a wrapper that
// only borrows it, so the fixture's own pointer decides how long the list lives. The tests cover
// plain members, indexed properties with their error codes, ownership, and lists that come from a
// property or from a class object.
struct StringsWrapper : ::testing::Test {
  void SetUp() override {
    RegisterWrappers();
    RegisterWrappers();  // a second call does nothing
    // The third line has no separator on purpose: the tests use it for a search by whole text and
    // later overwrite it.
    list->SetText(u"a=1\r\nb=2\r\nc");
    Variant v = StringsDispatchWrapper(list, false);
    ASSERT_EQ(v.VarType(), varDispatch);
    d = v.AsDispatch();
  }
  DISPID Id(const String& name) {
    std::vector<DISPID> ids;
    EXPECT_EQ(d->GetIDsOfNames({name}, ids), S_OK);
    return ids.empty() ? DISPID_UNKNOWN : ids[0];
  }
  // A put with index arguments before the value, as engines pass `list.Strings(1) = "x"`.
  HRESULT Put(const String& name, std::vector<Variant> args) {
    // The arguments go in script order with the value last, so {1, "x"} writes "x" at index 1.
    return d->Invoke(Id(name), DISPATCH_PROPERTYPUT, args, nullptr, nullptr, nullptr);
  }
  std::shared_ptr<TStringList> list = std::make_shared<TStringList>();
  std::shared_ptr<IDispatch> d;
};

TEST_F(StringsWrapper, MethodsAndPropertiesForwardToTheList) {
  EXPECT_EQ(DispatchGet(*d, u"count").AsInteger(), 3);
  // Add returns the position of the new line, which is 3 after the three existing ones.
  EXPECT_EQ(DispatchCall(*d, u"Add", {u"d=4"}).AsInteger(), 3);
  EXPECT_EQ(DispatchCall(*d, u"IndexOfName", {u"b"}).AsInteger(), 1);
  EXPECT_EQ(DispatchCall(*d, u"IndexOf", {u"c"}).AsInteger(), 2);
  // Inserting at 0 gives z, a=1, b=2, c, d=4. Deleting index 1 then removes a=1, not the new line.
  DispatchCall(*d, u"Insert", {0, u"z"});
  DispatchCall(*d, u"Delete", {1});
  EXPECT_EQ(DispatchGet(*d, u"CommaText").AsString(), u"z,b=2,c,d=4");
  // Both separators have to be set before the text is assigned, because they decide that "x:1|y:2"
  // splits into two lines with the names x and y.
  DispatchPut(*d, u"LineBreak", Variant(u"|"));
  DispatchPut(*d, u"NameValueSeparator", Variant(u":"));
  EXPECT_EQ(list->LineBreak(), u"|");
  EXPECT_EQ(list->NameValueSeparator(), u':');
  DispatchPut(*d, u"Text", Variant(u"x:1|y:2"));
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Values(u"y"), u"2");
  EXPECT_THROW(DispatchPut(*d, u"Delimiter", Variant(u"ab")), EOleSysError);  // one character
  EXPECT_THROW(DispatchPut(*d, u"Count", Variant(5)), EOleSysError);          // read-only
  DispatchCall(*d, u"Clear");
  EXPECT_EQ(list->Count(), 0);
}

TEST_F(StringsWrapper, IndexedPropertiesWithStringsAsTheDefault) {
  // The default property gets id 0, the id engines use when a script names no member. The
  // lower-case name also shows that lookup ignores case.
  EXPECT_EQ(Id(u"strings"), 0);
  Variant line;
  ASSERT_EQ(d->Invoke(0, DISPATCH_PROPERTYGET, {Variant(1)}, &line, nullptr, nullptr), S_OK);
  EXPECT_EQ(line.AsString(), u"b=2");
  EXPECT_EQ(DispatchGet(*d, u"Values", {u"a"}).AsString(), u"1");
  EXPECT_EQ(DispatchGet(*d, u"Names", {1}).AsString(), u"b");
  EXPECT_EQ(DispatchGet(*d, u"ValueFromIndex", {1}).AsString(), u"2");

  // The writes hit different lines: index 2 turns c into c=3, the name a gets 10, and index 1 gets
  // 20. The text read back ends with a line break although the text set at the start did not.
  EXPECT_EQ(Put(u"Strings", {Variant(2), Variant(u"c=3")}), S_OK);
  EXPECT_EQ(Put(u"Values", {Variant(u"a"), Variant(u"10")}), S_OK);
  EXPECT_EQ(Put(u"ValueFromIndex", {Variant(1), Variant(u"20")}), S_OK);
  EXPECT_EQ(Put(u"Names", {Variant(0), Variant(u"renamed")}), S_OK);  // accepted, changes nothing
  EXPECT_EQ(list->Text(), u"a=10\r\nb=20\r\nc=3\r\n");

  // A single argument is taken as the value, which leaves the index empty, so FirstIndex raises
  // and the engine sees E_FAIL.
  EXPECT_EQ(Put(u"Strings", {Variant(u"x")}), E_FAIL);  // no index
  // Here an index is present, but "one" cannot be read as an integer, so the failure has its own
  // code.
  EXPECT_EQ(Put(u"Strings", {Variant(u"one"), Variant(u"x")}), DISP_E_TYPEMISMATCH);
  EXPECT_THROW(DispatchGet(*d, u"Strings", {9}), EOleException);  // out of range reaches the script as an error
}

TEST_F(StringsWrapper, OwnershipDecidesTheListsLifetime) {
  std::weak_ptr<TStringList> watch = list;
  Variant owning = StringsDispatchWrapper(list, true);
  // With the fixture's pointer gone, the owning wrapper holds the only strong reference.
  list.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(DispatchGet(*owning.AsDispatch(), u"Count").AsInteger(), 3);
  // Overwriting the variant releases the wrapper and the list with it.
  owning = Variant();
  EXPECT_TRUE(watch.expired());
  EXPECT_THROW(DispatchGet(*d, u"Count"), EOleException);  // the borrowing wrapper outlived its list
}

// A published string-list property reaches scripts as the list's wrapper, tied to its owner.
class TWithLines : public TObject {
  QL_CLASS(TWithLines)
 public:
  // The list is a plain member and not a shared object, so it lives exactly as long as its owner
  // and a wrapper cannot own it separately.
  TStringList FLines;
};
QL_DEFINE_CLASS(TWithLines, TObject) { b.Strings(u"Lines", &TWithLines::FLines); }

TEST_F(StringsWrapper, AStringListPropertyIsWrappedAndAClassObjectMakesLists) {
  auto owner = std::make_shared<TWithLines>();
  owner->FLines.SetText(u"a\r\nb");
  // The owner is wrapped without ownership too, so the reset further down really destroys it along
  // with its list.
  auto wrapper = TDispatchWrapperRegistry::GetDispatchWrapper(owner, false);
  const Variant lines = DispatchGet(*wrapper, u"Lines");
  ASSERT_EQ(lines.VarType(), varDispatch);
  DispatchCall(*lines.AsDispatch(), u"Add", {u"c"});
  // The count is read from the owner's field to show that the script changed the list itself and
  // not a copy.
  EXPECT_EQ(owner->FLines.Count(), 3);
  owner.reset();
  EXPECT_THROW(DispatchGet(*lines.AsDispatch(), u"Count"), EOleException);

  auto cls = TDispatchWrapperRegistry::GetClassDispatchWrapper(StringListClassInfo());
  ASSERT_NE(cls, nullptr);
  const Variant made = DispatchCall(*cls, u"Create");
  ASSERT_EQ(made.VarType(), varDispatch);
  // The test holds no pointer to the new list, so this call and the next succeed only if the
  // wrapper returned by Create owns it.
  DispatchCall(*made.AsDispatch(), u"Add", {u"kept alive by its wrapper"});
  EXPECT_EQ(DispatchGet(*made.AsDispatch(), u"Count"), Variant(1));
}

}  // namespace
}  // namespace ql
