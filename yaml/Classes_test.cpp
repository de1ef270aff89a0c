// Values, collections, documents and option records.
#include "yaml/Classes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "yaml/TagInfo.h"

namespace ql::yaml {
namespace {

// Checks the YAML value classes by building values in memory and comparing kinds, raw texts and
// exact error messages, without parsing a document. Scalar makes values with no parent, and
// ErrorOf turns a raised Exception into its message, so failures are compared like ordinary
// results. The tests move from scalars to sequences, sets and mappings, then to documents,
// directives and emit options. Each test builds its own objects, so they can run in any order.
PYAMLValue Scalar(TYAMLValueType kind, const String& raw, const String& tag = {}) {
  return TYAMLValue::Make(nullptr, kind, raw, tag);
}

// Returns "(no error)" when f completes, so a failure that does not happen shows up as a text
// mismatch. Exceptions of other types are not caught and fail the test in gtest.
String ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"(no error)";
}

TEST(YAMLValue, TagConversion) {
  EXPECT_EQ(Scalar(vtString, u"42", u"!!int")->AsInteger(), 42);
  // The lambda calls no accessor, so the message must come from construction: the tag is applied
  // when the value is made, not when it is read.
  EXPECT_EQ(ErrorOf([] { Scalar(vtString, u"4x", u"!!int"); }), u"Invalid integer value \"4x\" for !!int tag");
  const PYAMLValue inf = Scalar(vtString, u".inf", u"!!float");
  EXPECT_TRUE(std::isinf(inf->AsFloat()));
  // Infinity has no currency amount; it reads as the default TCurrency instead of raising.
  EXPECT_EQ(inf->AsCurrency(), TCurrency{});
  EXPECT_TRUE(Scalar(vtString, u"oFF", u"!!bool")->IsBoolean());
  // Without a tag the kind passed in decides, and on/off are matched in any letter case.
  EXPECT_TRUE(Scalar(vtBoolean, u"On")->AsBoolean());
  EXPECT_FALSE(Scalar(vtBoolean, u"off")->AsBoolean());
  EXPECT_EQ(ErrorOf([] { Scalar(vtString, u"maybe", u"!!bool"); }), u"Invalid boolean value \"maybe\" for !!bool tag");
  EXPECT_EQ(ErrorOf([] { Scalar(vtString, u"soon", u"!!timestamp"); }),
            u"Invalid timestamp value \"soon\" for !!timestamp tag");
  const PYAMLValue null = Scalar(vtString, u"x", u"!!null");
  EXPECT_TRUE(null->IsNull());
  EXPECT_EQ(null->AsString(), u"");
  // The tag wins over the kind passed in: vtInteger with !!str ends up as a string.
  EXPECT_TRUE(Scalar(vtInteger, u"7", u"!!str")->IsString());
  // Tag information works the same way.
  EXPECT_TRUE(TYAMLValue::Make(nullptr, vtString, u"1", TYAMLTagInfoFactory::CreateStandardTag(u"int"))->IsInteger());
  // Changing the tag later does not convert.
  const PYAMLValue s = Scalar(vtString, u"5");
  s->SetTag(u"!!int");
  EXPECT_TRUE(s->IsString());
  // The tag information follows the new tag although the value stays a string, so tag and kind can
  // disagree after SetTag.
  EXPECT_EQ(s->GetTagInfo()->GetTagType(), ytStandard);
  s->ClearTag();
  EXPECT_EQ(s->GetTag(), u"");
}

TEST(YAMLValue, AsInteger) {
  // Numbers above INT64_MAX keep their 64 bits and come back signed: 18446744073709551615 is
  // 2^64-1, all bits set, hence -1, and 9223372036854775808 is 2^63, hence INT64_MIN. 0xFFFFFFFF
  // fits and stays positive, so nothing is sign-extended from 32 bits. Surrounding spaces are
  // ignored and empty text reads as 0.
  const struct {
    const Char* Raw;
    int64_t Value;
  } cases[] = {{u"0x1F", 31},
               {u"0xFFFFFFFF", 4294967295},
               {u"0o17", 15},
               {u"0b101", 5},
               {u" 12 ", 12},
               {u"", 0},
               {u"-9", -9},
               {u"+9", 9},
               {u"18446744073709551615", -1},
               {u"9223372036854775808", INT64_MIN},
               {u"0XffffFFFFffffFFFF", -1},
               {u"0o1777777777777777777777", -1}};
  for (const auto& c : cases) EXPECT_EQ(Scalar(vtInteger, c.Raw)->AsInteger(), c.Value) << ToUtf8(c.Raw);
  // Prefixed numbers name the first digit outside their base, here the 8 in 0o18, while bad
  // decimal text is quoted whole.
  EXPECT_EQ(ErrorOf([] { Scalar(vtInteger, u"0o18")->AsInteger(); }), u"Invalid octal digit \"8\" in value \"0o18\"");
  EXPECT_EQ(ErrorOf([] { Scalar(vtInteger, u"0b12")->AsInteger(); }), u"Invalid binary digit \"2\" in value \"0b12\"");
  EXPECT_EQ(ErrorOf([] { Scalar(vtInteger, u"12a")->AsInteger(); }), u"'12a' is not a valid integer value");
  // Accessors do not convert between kinds: even an integer 1 is refused as a float.
  EXPECT_EQ(ErrorOf([] { Scalar(vtInteger, u"1")->AsFloat(); }), u"Value is not a float");
  EXPECT_EQ(ErrorOf([] { Scalar(vtString, u"1")->AsInteger(); }), u"Value is not an integer");
  EXPECT_EQ(ErrorOf([] { Scalar(vtString, u"1")->AsMapping(); }), u"Value is not a mapping : ");
}

TEST(YAMLValue, ToStringAndKinds) {
  // A tag is written before the text, an alias gets an asterisk, and a collection prints only a
  // placeholder instead of its items.
  EXPECT_EQ(Scalar(vtTimestamp, u"2024-01-05", u"!!timestamp")->ToString(), u"!!timestamp 2024-01-05");
  EXPECT_EQ(Scalar(vtAlias, u"a")->ToString(), u"*a");
  EXPECT_EQ(Scalar(vtNull, u"")->ToString(), u"null");
  EXPECT_EQ(Scalar(vtString, u"x", u"!!str")->ToString(), u"!!str x");
  EXPECT_EQ(TYAMLMapping::Create()->ToString(), u"[Mapping]");
  EXPECT_FALSE(TYAMLSet::Create()->IsSequence());
  EXPECT_FALSE(Scalar(vtAlias, u"a")->IsScalar());
  EXPECT_TRUE(Scalar(vtTimestamp, u"2024-01-05")->IsScalar());
  EXPECT_EQ(ErrorOf([] { Scalar(vtString, u"")->GetValue(u"k"); }), u"Cannot access Values on non-mapping type");
  EXPECT_EQ(ErrorOf([] { Scalar(vtString, u"")->GetNodes(0); }), u"Cannot access Nodes on non-sequence type");
}

TEST(YAMLValue, ParentLinkIsWeak) {
  // Declared outside the block so that the item outlives the sequence that holds it.
  PYAMLValue child;
  {
    auto seq = TYAMLSequence::Create();
    child = seq->AddValue(u"x");
    EXPECT_EQ(child->GetParent(), PYAMLValue(seq));
    EXPECT_EQ(dynamic_cast<TYAMLValue&>(*child).FindRoot(), PYAMLValue(seq));
  }
  // seq held the last strong reference, so the sequence died with the block; the child's link then
  // reads as null instead of dangling.
  EXPECT_EQ(child->GetParent(), nullptr);
}

TEST(YAMLSequence, ItemsAndTypedAccess) {
  auto seq = TYAMLSequence::Create();
  seq->AddValue(true);
  seq->AddValue(0.1f);
  seq->AddCurrencyValue(TCurrency::FromDouble(2.50));
  EXPECT_EQ(seq->GetItem(0)->GetRawValue(), u"true");
  // The float is widened to double, about 0.10000000149011612, and written with 15 significant
  // digits, which exposes the rounding of 0.1f.
  EXPECT_EQ(seq->GetItem(1)->GetRawValue(), u"0.100000001490116");
  EXPECT_EQ(seq->GetItem(2)->GetRawValue(), u"2.5");
  // Reading past the end yields a null value that names the sequence as its parent but is not
  // added, so the count stays 3. The typed getter GetString raises for the same index, with the
  // count in its message.
  const PYAMLValue missing = seq->GetItem(5);
  EXPECT_TRUE(missing->IsNull());
  EXPECT_EQ(missing->GetParent(), PYAMLValue(seq));
  EXPECT_EQ(seq->GetCount(), 3);
  EXPECT_EQ(ErrorOf([&] { seq->GetString(5); }), u"Index > 3");
  // Replaces the boolean in slot 0, so an item's kind may change. GetULong then reads the same
  // bits unsigned: -4 becomes 2^64-4.
  seq->SetInt(0, -4);
  EXPECT_EQ(seq->GetLong(0), -4);
  EXPECT_EQ(seq->GetULong(0), static_cast<uint64_t>(-4));
  EXPECT_EQ(ErrorOf([&] { seq->AddValue(PYAMLValue()); }), u"cannot add nil to sequence");
  EXPECT_EQ(ErrorOf([&] { seq->AddValue(seq); }), u"A collection cannot contain itself");
  EXPECT_EQ(ErrorOf([&] { seq->GetValue(u"k"); }), u"Cannot access Values on sequence type. Use Nodes[index] instead.");
  EXPECT_THROW(seq->AddValue(u"x", u"!!int"), Exception);
  EXPECT_EQ(seq->GetCount(), 3);  // a failed tag adds nothing
  seq->SetComment(u"kept");
  seq->AddComment(u"line");
  // Clear drops the items and the added comment lines but keeps the sequence's own comment; a
  // mapping's Clear drops that too.
  seq->Clear();
  EXPECT_EQ(seq->GetCount(), 0);
  EXPECT_FALSE(seq->GetHasComments());
  EXPECT_EQ(seq->GetComment(), u"kept");
}

TEST(YAMLSet, RefusesTheSameTextIgnoringCase) {
  auto set = TYAMLSet::Create();
  set->AddValue(u"x");
  const PYAMLValue refused = set->AddValue(u"X");
  EXPECT_EQ(refused->GetRawValue(), u"X");  // built and returned all the same
  set->AddValue(u"y");
  EXPECT_EQ(set->GetCount(), 2);
  // Null, the empty string and both empty mappings count as the same entry, so only the first of
  // these five calls adds anything.
  auto other = TYAMLSet::Create();
  other->AddValue(TYAMLValue::CreateNull());
  other->AddValue(String());
  other->AddValue(TYAMLMapping::Create());
  other->AddValue(TYAMLMapping::Create());
  other->AddValue(PYAMLValue());  // ignored
  EXPECT_EQ(other->GetCount(), 1);
}

TEST(YAMLMapping, OrderAndTypedAccess) {
  auto m = TYAMLMapping::Create();
  m->AddOrSetValue(u"b", int64_t{1}, u"");
  m->AddOrSetValue(u"a", int64_t{2}, u"");
  // Overwriting b changes its value but not its place, so the order stays b, a, A. Unlike set
  // entries, mapping keys are case-sensitive.
  m->AddOrSetValue(u"b", int64_t{3}, u"");
  m->AddOrSetValue(u"A", int64_t{4}, u"");
  ASSERT_EQ(m->GetCount(), 3);
  EXPECT_EQ(m->GetKey(0), u"b");
  EXPECT_EQ(m->GetKey(1), u"a");
  EXPECT_EQ(m->GetKey(2), u"A");
  EXPECT_EQ(m->GetValue(u"b")->AsInteger(), 3);
  auto e = TYAMLMapping::Create();
  // A typed getter on a missing key inserts a default of its kind and returns it, so a plain read
  // raises the count from 0 to 1.
  EXPECT_EQ(e->GetObjectInt(u"n"), 0);
  EXPECT_EQ(e->GetCount(), 1);
  EXPECT_TRUE(e->GetValue(u"n")->IsInteger());
  EXPECT_EQ(e->GetObjectFloat(u"f"), 0.0);
  EXPECT_TRUE(e->GetValue(u"f")->IsFloat());
  EXPECT_FALSE(e->GetObjectBool(u"b"));
  e->SetObjectString(u"list", u"x");
  // GetArray creates a sequence only for a missing key; an existing entry of another kind raises
  // and is not replaced.
  EXPECT_EQ(ErrorOf([&] { e->GetArray(u"list"); }), u"Value is not a sequence");
  EXPECT_EQ(e->GetArray(u"new")->GetCount(), 0);
  // The empty string becomes null through AddOrSetValue but stays a string through AddOrSetText,
  // so the choice of call decides the kind.
  EXPECT_TRUE(e->AddOrSetValue(u"t", String(), u"")->IsNull());
  EXPECT_TRUE(dynamic_cast<TYAMLMapping&>(*e).AddOrSetText(u"u", String())->IsString());
  EXPECT_EQ(ErrorOf([&] { e->GetNodes(0); }), u"Cannot access Nodes on mapping type. Use Values[\"key\"] instead.");
  PYAMLValue v;
  EXPECT_FALSE(e->TryGetValue(u"zz", v));
  // A failed lookup still sets v, to a null value without a parent, and leaves the mapping
  // unchanged.
  EXPECT_TRUE(v->IsNull());
  EXPECT_EQ(v->GetParent(), nullptr);
  EXPECT_FALSE(e->ContainsKey(u"zz"));
  e->SetComment(u"c");
  e->Clear();
  EXPECT_EQ(e->GetComment(), u"");
  EXPECT_EQ(e->GetCount(), 0);
}

// Past a few keys the mapping looks keys up through an index: order, overwrites and Clear hold.
TEST(YAMLMapping, LargeMappingKeepsOrderAndLookups) {
  auto m = TYAMLMapping::Create();
  // 37 and 101 share no factor, so i from 0 to 100 gives 101 distinct keys in scrambled order: k0,
  // k37, k74, then k10, since 111 % 101 = 10. An order sorted by key would therefore be noticed.
  const auto key = [](int i) { return u"k" + IntToStr((i * 37) % 101); };
  for (int i = 0; i < 101; ++i) m->AddOrSetValue(key(i), int64_t{i}, u"");
  // Rewrites eleven existing keys with negated values; count and order must not change.
  for (int i = 0; i < 101; i += 10) m->AddOrSetValue(key(i), int64_t{-i}, u"");
  ASSERT_EQ(m->GetCount(), 101);
  for (int i = 0; i < 101; ++i) {
    EXPECT_EQ(m->GetKey(i), key(i));
    EXPECT_EQ(m->GetValue(key(i))->AsInteger(), i % 10 == 0 ? -i : i);
  }
  EXPECT_FALSE(m->ContainsKey(u"k101"));
  // A prefix of the stored keys must not match.
  EXPECT_FALSE(m->ContainsKey(u"k"));
  m->Clear();
  // The lookup index has to be emptied along with the entries, or k37 would still be found here.
  EXPECT_FALSE(m->ContainsKey(key(1)));
  // Refills the cleared mapping with keys in falling order, x19 first and x0 last with value 19,
  // so leftover positions from the first fill would show.
  for (int i = 0; i < 20; ++i) m->AddOrSetValue(u"x" + IntToStr(19 - i), int64_t{i}, u"");
  EXPECT_EQ(m->GetKey(0), u"x19");
  EXPECT_EQ(m->GetValue(u"x0")->AsInteger(), 19);
  EXPECT_EQ(m->GetCount(), 20);
}
TEST(YAMLMapping, MergeKeepsPresentKeys) {
  auto src = TYAMLMapping::Create();
  src->AddOrSetValue(u"a", int64_t{1}, u"");
  src->AddOrSetValue(u"b", true, u"");
  auto list = src->AddOrSetSequence(u"l");
  auto dst = TYAMLMapping::Create();
  dst->AddOrSetValue(u"a", int64_t{2}, u"");
  dynamic_cast<IYAMLMappingPrivate&>(*dst).MergeMapping(src);
  EXPECT_EQ(dst->GetValue(u"a")->AsInteger(), 2);
  // A mapping writes booleans as "True", while a sequence writes "true".
  EXPECT_EQ(dst->GetValue(u"b")->GetRawValue(), u"True");
  EXPECT_EQ(dst->GetValue(u"b")->GetParent(), PYAMLValue(dst));
  // Both mappings hold the same list object, so a change made through one is visible through the
  // other.
  EXPECT_EQ(dst->GetValue(u"l"), PYAMLValue(list));  // shared, not copied
}

TEST(YAMLDocument, DocumentsDirectivesAndOptions) {
  TYAMLDocument doc;
  EXPECT_TRUE(doc.GetIsSequence());
  EXPECT_EQ(doc.GetRoot()->GetCount(), 0);
  EXPECT_EQ(doc.GetVersion()->ToString(), u"1.2");
  TYAMLTagDirectives none;
  TYAMLDocument withList(TYAMLValue::CreateNull(), nullptr, &none);
  EXPECT_TRUE(withList.GetTagDirectives().empty());
  // GetTagDirectives hands out the document's own list, so the push is seen by the next call.
  withList.GetTagDirectives().push_back(std::make_shared<TYAMLTagDirective>(u"!!", u"tag:yaml.org,2002:"));
  EXPECT_EQ(withList.GetTagDirectives().size(), 1u);
  EXPECT_EQ(withList.GetTagDirectives()[0]->ToString(), u"!! tag:yaml.org,2002:");
  const auto v11 = TYAMLVersionDirective::YAML_1_1();
  // 1.1 is compatible with 1.2, but another major version is not, nor is a higher minor version on
  // the left, as 1.3 against 1.2 shows.
  EXPECT_TRUE(v11->IsCompatible(TYAMLVersionDirective::YAML_1_2()));
  EXPECT_FALSE(TYAMLVersionDirective::YAML_1_2()->IsCompatible(std::make_shared<TYAMLVersionDirective>(2, 0)));
  EXPECT_FALSE(std::make_shared<TYAMLVersionDirective>(1, 3)->IsCompatible(TYAMLVersionDirective::YAML_1_2()));
  TYAMLEmitOptions o;
  o.SetIndentSize(0);
  EXPECT_EQ(o.GetIndentSize(), 1u);
  // A value with only the top bit set also ends as 1, not as a huge indent.
  o.SetIndentSize(0x80000000u);
  EXPECT_EQ(o.GetIndentSize(), 1u);
  // 80 is the smallest line length: 40 is raised to it, while 120 is kept.
  o.SetMaxLineLength(40);
  EXPECT_EQ(o.GetMaxLineLength(), 80u);
  o.SetMaxLineLength(120);
  EXPECT_EQ(o.GetMaxLineLength(), 120u);
  o.SetQuoteStrings(true);
  const PYAMLEmitOptions copy = o.Clone();
  EXPECT_TRUE(copy->GetQuoteStrings());
  EXPECT_EQ(copy->GetMaxLineLength(), 120u);
}

}  // namespace
}  // namespace ql::yaml
