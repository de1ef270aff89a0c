// Tests of the descriptor frame, the value and function descriptors, and the root, variable and
// namespace descriptors.
#include "core/variables/expressions/Descriptors.h"
#include "core/variables/AntiRecursion.h"

#include <gtest/gtest.h>

#include "base/Exception.h"
#include "core/variables/TestSupport.h"
#include "core/variables/expressions/RootDescriptors.h"
#include "core/variables/expressions/ValueDescriptors.h"
#include "platform/rtl/DateUtils.h"

namespace ql {
namespace {

// Reads descriptors as an expression would: a member is looked up by name, given its parameters if
// it is a function, and only then asked for its value or text. Member does the first two steps and
// returns null for an unknown name; Call runs them on a fresh text descriptor and takes the text.
// The tests go from the dynamic descriptor through text, number and date values to the root,
// variable and namespace descriptors. Root member providers outlive the call that registers them,
// so the test that adds one also removes it.
IDescriptorPtr Member(const IDescriptorPtr& d, StringView name, const std::vector<String>& params = {}) {
  IDescriptorPtr m;
  if (!d->TryGetMember(name, m)) return nullptr;
  if (auto f = std::dynamic_pointer_cast<IFunctionDescriptor>(m)) f->SetParameters(params);
  return m;
}

String Call(const String& text, StringView name, const std::vector<String>& params = {}) {
  auto m = Member(std::make_shared<TTextDescriptor>(text), name, params);
  return m ? m->ToString() : u"<none>";
}

TEST(DynamicDescriptor, MembersWithoutCaseAndDefaultMember) {
  // The default member is named before any such member exists, so the value stays empty until
  // "Name" is registered further down; the match ignores case.
  auto d = std::make_shared<TDynamicDescriptor>(u"name");
  auto a = std::make_shared<TTextDescriptor>(u"a");
  auto b = std::make_shared<TTextDescriptor>(u"b");
  d->RegisterMember(u"Path", a);
  d->RegisterMember(u"PATH", b);
  // The second registration replaced the descriptor but added no name, and the first spelling
  // stays.
  EXPECT_EQ(d->GetMemberNames(), std::vector<String>{u"Path"});
  IDescriptorPtr got;
  ASSERT_TRUE(d->TryGetMember(u"path", got));
  EXPECT_EQ(got, b);
  EXPECT_TRUE(d->HasMember(u"PATH"));
  EXPECT_FALSE(d->TryGetMember(u"Other", got));
  EXPECT_TRUE(d->GetValue().IsEmpty());
  EXPECT_EQ(d->ToString(), u"Empty TDynamicDescriptor descriptor");
  d->RegisterMember(u"Name", std::make_shared<TIntegerDescriptor>(7));
  EXPECT_EQ(d->ToString(), u"7");
  // The base scan.
  EXPECT_TRUE(std::make_shared<TTextDescriptor>(u"")->HasMember(u"LENGTH"));
  EXPECT_FALSE(std::make_shared<TIntegerDescriptor>(1)->HasMember(u"length"));
  EXPECT_FALSE(std::make_shared<TNumericDescriptor>(1)->HasMember(u"length"));
}

TEST(ValueDescriptors, TextMembers) {
  struct Case {
    const char16_t* text;
    const char16_t* member;
    std::vector<String> params;
    const char16_t* expected;
  };
  // SubString counts from 1; a start of 0 or one that is no number acts as 1, so {"x", "2"} gives
  // "He". A count past the end is cut, a negative one gives nothing, and with a single parameter
  // the whole text comes back. Lengths are in UTF-16 units: the emoji takes two, so "a", emoji,
  // "b" has length 4, and two units from position 2 are the whole emoji. The hidden "dummy"
  // appends its parameter, but not to an empty text.
  const Case cases[] = {
      {u"Hello", u"Length", {}, u"5"},
      {u"Hello", u"SubString", {u"2", u"3"}, u"ell"},
      {u"Hello", u"substring", {u"0", u"2"}, u"He"},
      {u"Hello", u"SubString", {u"4", u"10"}, u"lo"},
      {u"Hello", u"SubString", {u"x", u"2"}, u"He"},
      {u"Hello", u"SubString", {u"2"}, u"Hello"},
      {u"Hello", u"SubString", {u"9", u"2"}, u""},
      {u"Hello", u"SubString", {u"2", u"-1"}, u""},
      {u"Hello", u"Contains", {u"ell"}, u"True"},
      {u"Hello", u"Contains", {u"ELL"}, u"False"},
      {u"Hello", u"Contains", {}, u"False"},
      {u"Hello", u"Contains", {u""}, u"False"},
      {u" a b ", u"Trim", {}, u"a b"},
      {u" a b ", u"TrimLeft", {}, u"a b "},
      {u" a b ", u"TrimRight", {}, u" a b"},
      {u"stra\u00dfe", u"ToUpper", {}, u"STRA\u00dfE"},
      {u"ABC", u"ToLower", {}, u"abc"},
      {u"ab", u"dummy", {u"c"}, u"abc"},
      {u"", u"dummy", {u"c"}, u""},
      {u"a\U0001F600b", u"Length", {}, u"4"},
      {u"a\U0001F600b", u"SubString", {u"2", u"2"}, u"\U0001F600"},
      {u"Hello", u"Missing", {}, u"<none>"},
  };
  // The member's name is printed on failure, because all rows share this one line.
  for (const auto& c : cases) EXPECT_EQ(Call(c.text, c.member, c.params), c.expected) << ToUtf8(c.member);
  auto length = Member(std::make_shared<TTextDescriptor>(u"Hello"), u"Length");
  EXPECT_EQ(length->GetObjectTypeName(), u"integer");
  EXPECT_EQ(std::make_shared<TTextDescriptor>(u"x")->GetMemberNames().size(), 8u);  // "dummy" is hidden
}

TEST(ValueDescriptors, FloatRounding) {
  struct Case {
    double v;
    int64_t round, floor, ceil;
  };
  // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. The negative
  // rows also tell Floor from cutting off the fraction: -2.5 goes down to -3.
  const Case cases[] = {{2.5, 2, 2, 3}, {3.5, 4, 3, 4}, {-2.5, -2, -3, -2}, {1.4, 1, 1, 2}, {-0.6, -1, -1, 0}};
  for (const auto& c : cases) {
    auto f = std::make_shared<TNumericDescriptor>(c.v);
    EXPECT_EQ(Member(f, u"Round")->GetValue().AsInteger(), c.round) << c.v;
    EXPECT_EQ(Member(f, u"Floor")->GetValue().AsInteger(), c.floor) << c.v;
    EXPECT_EQ(Member(f, u"Ceil")->GetValue().AsInteger(), c.ceil) << c.v;
  }
  auto round = Member(std::make_shared<TNumericDescriptor>(2.5), u"Round");
  EXPECT_EQ(round->GetObjectTypeName(), u"integer");
  IDescriptorPtr none;
  EXPECT_FALSE(round->TryGetMember(u"Length", none));  // its value is not a text
  // A value too large for the result is held at the largest 32-bit signed integer instead of
  // wrapping.
  EXPECT_EQ(Member(std::make_shared<TNumericDescriptor>(1e300), u"Floor")->GetValue().AsInteger(), 2147483647);
}

TEST(ValueDescriptors, DateTimeMembers) {
  auto d = std::make_shared<TDateTimeDescriptor>(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
  const std::pair<const char16_t*, double> parts[] = {{u"Day", 5},   {u"Month", 3},  {u"Year", 2024},
                                                      {u"Hour", 14}, {u"Minute", 7}, {u"Second", 9}};
  for (const auto& [name, value] : parts) {
    auto m = Member(d, name);
    // The parts are whole numbers but are presented as floats, so they are compared as doubles.
    EXPECT_EQ(m->GetObjectTypeName(), u"float");
    EXPECT_EQ(m->GetValue().AsDouble(), value) << ToUtf8(name);
  }
  EXPECT_EQ(Member(d, u"Format", {u"yyyy"})->ToString(), u"2024");
  EXPECT_EQ(Member(d, u"Format", {u"dd mmm yyyy hh:nn:ss"})->ToString(), u"05 Mar 2024 14:07:09");
  // The function descriptor keeps its parameters, so both members below work on the formatted text
  // "March". Length is a float here, whereas on a plain text descriptor it is an integer.
  auto format = Member(d, u"Format", {u"mmmm"});
  EXPECT_EQ(Member(format, u"ToUpper")->ToString(), u"MARCH");
  auto length = Member(format, u"Length");
  EXPECT_EQ(length->GetObjectTypeName(), u"float");
  EXPECT_EQ(length->GetValue().AsDouble(), 5);
  // Round trip through the machine's zone.
  const double back = Member(Member(d, u"ToUTC"), u"ToLocal")->GetValue().AsDouble();
  // Converting there and back may lose the last bits of the double, so a difness of up to 1e-9
  // day, less than 0.1 ms, is allowed.
  EXPECT_NEAR(back, d->DateTimeValue(), 1e-9);
}

TEST(RootDescriptors, RootProvidersAndHierarchy) {
  // Without a context object and with no provider registered by this test the root is empty, which
  // is the starting point for the checks below.
  EXPECT_TRUE(TRootDescriptorFactory::For_Runtime(nullptr)->GetMemberNames().empty());
  EXPECT_EQ(TRootDescriptorFactory::For_Runtime(nullptr)->ToString(), u"Empty TRootDescriptor descriptor");

  const int provider =
      TRootDescriptorFactory::RegisterRootMemberProvider([](const ISerializablePtr&, IRootDescriptor& root) {
        root.RegisterMember(u"QL", std::make_shared<TTextDescriptor>(u"project"));
      });
  auto project = std::make_shared<TVariableNamespace>();  // any serializable object
  auto root = TRootDescriptorFactory::For_Runtime(project);
  // The provider is removed as soon as the root is made. The root still has the member afterwards,
  // so it does not depend on the provider staying registered.
  TRootDescriptorFactory::UnregisterRootMemberProvider(provider);
  EXPECT_TRUE(root->HasMember(u"ql"));
  EXPECT_TRUE(TRootDescriptorFactory::For_Runtime(nullptr)->GetMemberNames().empty());

  // A minimal hierarchical descriptor: a name for AddInHierarchy to place it by, and the dynamic
  // descriptor's members to be merged.
  struct Hier : TDynamicDescriptor, IHierarchicalDescriptor {
    explicit Hier(String n) : name(std::move(n)) {}
    String GetName() const override { return name; }
    void SetName(const String& v) override { name = v; }
    String name;
  };
  auto a1 = std::make_shared<Hier>(u"A");
  a1->RegisterMember(u"x", std::make_shared<TTextDescriptor>(u"1"));
  auto a2 = std::make_shared<Hier>(u"a");
  a2->RegisterMember(u"y", std::make_shared<TTextDescriptor>(u"2"));
  // The names "A" and "a" are the same without case, so the second descriptor is merged into the
  // first and one member answers for both x and y.
  root->AddInHierarchy(a1);
  root->AddInHierarchy(a2);
  IDescriptorPtr a;
  ASSERT_TRUE(root->TryGetMember(u"A", a));
  EXPECT_TRUE(a->HasMember(u"x"));
  EXPECT_TRUE(a->HasMember(u"y"));
  auto q = std::make_shared<Hier>(u"QL");
  // "QL" is already taken by a text descriptor, which is not hierarchical, so there is nothing to
  // merge into and the call throws.
  EXPECT_THROW(root->AddInHierarchy(q), EInvalidCast);
}

TEST(RootDescriptors, VariableAndNamespaceDescriptors) {
  vartest::EnsureVariableTypes();
  auto ns = vartest::NewNamespace(u"Local", vtLocal);
  auto pwd = ns->AddVariable(u"Pwd", u"", btPassword, u"", u"", false, false, false, u"", u"the secret");
  pwd->SetAsString(u"s3cret");
  auto n = ns->AddVariable(u"N", u"", btInteger, u"", u"5", false, false, false, u"", u"");
  auto guard = std::make_shared<TVariableAntiRecursion>();

  // The last argument decides on masking: the same variable gives asterisks here and its stored
  // text through the next descriptor.
  EXPECT_EQ(TVariableDescriptor(pwd, guard, true).ToString(), u"****");
  TVariableDescriptor clear(pwd, guard, false);
  EXPECT_EQ(clear.ToString(), u"s3cret");
  EXPECT_EQ(clear.GetReturnTypeName(), u"password");
  EXPECT_EQ(clear.GetDescription(), u"the secret");
  TVariableDescriptor number(n, guard, false);
  EXPECT_EQ(number.GetReturnTypeName(), u"integer");
  EXPECT_EQ(number.GetValue().Kind(), TTypedValue::TKind::Double);  // presented as a float
  // Round belongs to numeric values, so the variable's descriptor also offers the members of its
  // value.
  EXPECT_TRUE(number.HasMember(u"Round"));

  auto nsd = std::make_shared<TVariableNamespaceDescriptor>(ns, guard, true);
  EXPECT_EQ(nsd->GetMemberNames(), (std::vector<String>{u"N", u"Pwd"}));  // the namespace keeps its list sorted
  IDescriptorPtr m;
  ASSERT_TRUE(nsd->TryGetMember(u"pwd", m));
  // The namespace descriptor was made with masking on and passes that on to the descriptors of its
  // variables.
  EXPECT_EQ(m->ToString(), u"****");
  EXPECT_FALSE(nsd->TryGetMember(u"Nope", m));
  try {
    // Unlike a dynamic descriptor without a default member, which gives an empty value, a
    // namespace throws when its value is read.
    nsd->GetValue();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Namespace does not have a value.");
  }
  IVariableNameSpacePtr got;
  // TryGetValue gets the namespace back out of its descriptor; it returns false for m, which holds
  // no namespace descriptor.
  EXPECT_TRUE(TVariableNamespaceDescriptor::TryGetValue(nsd, got));
  EXPECT_EQ(got, ns);
  EXPECT_FALSE(TVariableNamespaceDescriptor::TryGetValue(m, got));
}

}  // namespace
}  // namespace ql
