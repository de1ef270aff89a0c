// Tests of published properties as text: every kind out and back, defaults, stored-conditions,
// aliases, and the property list.
#include "core/reflection/Rtti.h"

#include <gtest/gtest.h>

#include <map>

#include "core/foundation/Sets.h"
#include "core/serialization/Common.h"
#include "platform/com/Variant.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

namespace ql {
namespace rttitest {

QL_ENUM(TShade, shNone, shLight, shDark)

class IMarker {
 public:
  virtual ~IMarker() = default;
};

// One published property of every kind.
class TSample : public TObject {
  QL_CLASS(TSample)
 public:
  // The initial values of Count, Active and Shade equal the Default() values declared below. A
  // writer that skips defaults relies on this, because a fresh object must already hold what was
  // left out.
  int FCount = 3;
  int64_t FBig = 0;
  Char FLetter = 0;
  bool FActive = true;
  TShade FShade = shLight;
  TEnumSet<TShade> FShades;
  double FRatio = 0;
  TDateTime FWhen = 0;
  String FName;
  String FPassword;
  String FScript;
  TStringList FLines;
  TStringList FHistory;
  Variant FExtra;
  std::shared_ptr<TObject> FChild;
  std::shared_ptr<IMarker> FMarker;

  // Bound to Name through Stored(), so IsStored answers from the object's current text: "(auto)"
  // means the name is not written, any other text that it is.
  bool NameStored() const { return FName != u"(auto)"; }
  void SetExtra(const Variant& v) { FExtra = v; }
};

// The order of these calls is the order GetPropertyList gives unsorted, and
// PropertyListAndBoolTypes checks positions and the total. Adding, removing or moving a property
// means adjusting its numbers.
QL_DEFINE_CLASS(TSample, TObject) {
  b.Integer(u"Count", &TSample::FCount).Default(3);
  b.Int64(u"Big", &TSample::FBig);
  b.Char(u"Letter", &TSample::FLetter);
  b.Bool(u"Active", &TSample::FActive).Default(true);
  b.Enum<TShade>(u"Shade", &TSample::FShade).Default(shLight);
  b.Set<TShade>(u"Shades", u"TShades", &TSample::FShades);
  b.Float(u"Ratio", &TSample::FRatio);
  b.DateTime(u"When", &TSample::FWhen);
  b.String(u"Name", &TSample::FName).Stored(&TSample::NameStored);
  b.String(u"Password", &TSample::FPassword).Encrypted(u"key");
  b.Script(u"Script", &TSample::FScript);
  b.Strings(u"Lines", &TSample::FLines);
  // Same storage as Lines, only the declared type name differs. SetPropAsString compares that name
  // with "TStrings", so text given to History is ignored.
  b.Strings(u"History", &TSample::FHistory).TypeName(u"TStringList");
  b.Variant<Variant>(u"Extra", &TSample::FExtra, &TSample::SetExtra);
  b.Object(u"Child", u"TObject", &TSample::FChild);
  b.Interface(u"Marker", u"IMarker", &TSample::FMarker);
}

class TSampleEx : public TSample {
  QL_CLASS(TSampleEx)
 public:
  int FExtraCount = 0;
};

// The name is chosen for the sort check: ignoring case, "Active" comes before "AExtraCount" since
// c precedes e, while an ordinal comparison would put the capital E first.
QL_DEFINE_CLASS(TSampleEx, TSample) { b.Integer(u"AExtraCount", &TSampleEx::FExtraCount); }

}  // namespace rttitest

namespace {

using namespace rttitest;

// EXPECT_NE records a failure but does not stop the test. With an unknown name the null goes on to
// the caller, where GetPropAsString returns empty text and SetPropAsString does nothing.
const TPropInfo* Prop(StringView name) {
  const TPropInfo* p = TSample::StaticClassInfo().FindProperty(name);
  EXPECT_NE(p, nullptr) << ToUtf8(name);
  return p;
}

// Values that differ from a fresh TSample, so that a property lost on the way shows up. Big does
// not fit in 32 bits, and Shades leaves out the middle member. History and Marker stay empty.
TSample Filled() {
  TSample s;
  s.FCount = -7;
  s.FBig = 9000000000LL;
  s.FLetter = u'Q';
  s.FActive = false;
  s.FShade = shDark;
  s.FShades = {shNone, shDark};
  s.FRatio = 2.5;
  // A TDateTime counts days, with the time as the fraction: 2 January 2024 is day 45293 and noon
  // adds 0.5, hence the text "45293.5".
  s.FWhen = EncodeDateTime(2024, 1, 2, 12, 0, 0, 0);
  s.FName = u"demo";
  s.FPassword = u"s3cret";
  s.FScript = u"x = 1";
  s.FLines.SetText(u"first\nsecond");
  s.FExtra = Variant(12);
  s.FChild = std::make_shared<TSample>();
  return s;
}

TEST(Rtti, GetPropAsStringOfEveryKind) {
  const TSample s = Filled();
  const std::map<String, String> expected = {
      {u"Count", u"-7"},
      {u"Big", u"9000000000"},
      {u"Letter", u"Q"},
      {u"Active", u"False"},
      {u"Shade", u"shDark"},
      {u"Shades", u"[shNone,shDark]"},
      {u"Ratio", u"2.5"},
      {u"When", u"45293.5"},
      {u"Name", u"demo"},
      {u"Password", u"s3cret"},  // encryption is the writers' job
      {u"Script", u"x = 1"},
      {u"Extra", u"12"},
      // Lists, objects and interfaces have no text here.
      {u"Lines", u""},
      {u"History", u""},
      {u"Child", u""},
      {u"Marker", u""},
  };
  for (const auto& [name, text] : expected) EXPECT_EQ(GetPropAsString(s, Prop(name)), text) << ToUtf8(name);
  EXPECT_EQ(GetPropAsString(s, nullptr), u"");
  EXPECT_EQ(GetPropAsString(TSample(), Prop(u"Letter")), u"");  // code 0 is no character
  EXPECT_EQ(GetPropAsString(TSample(), Prop(u"Shades")), u"[]");
}

// Writes name=text for what a project writer keeps (stored, not the default, not empty) and
// reads it back into a fresh object.
TEST(Rtti, WrittenAndReadBack) {
  TSample source = Filled();
  source.FCount = 3;      // the default: not written
  source.FActive = true;  // likewise
  std::map<String, String> written;
  const auto list = GetPropertyList(source, true);
  for (int i = 0; i < list->Count(); ++i) {
    const auto p = list->ObjectAs<const TPropInfo>(i);
    if (!p->IsStored(source) || p->IsDefaultValue(source)) continue;
    const String text = GetPropAsString(source, p.get());
    // Lines and Child are filled but GetPropAsString has no text for their kinds, so they are not
    // written, and in the final comparison both sides give empty text.
    if (!text.empty()) written[p->Name()] = text;
  }
  EXPECT_EQ(written.count(u"Count"), 0u);
  EXPECT_EQ(written.count(u"Active"), 0u);

  // Properties that were not written keep what target starts with, so the comparison below needs
  // target to begin with the declared defaults, Count 3 and Active true.
  TSample target;
  target.FCount = 3;
  for (const auto& [name, text] : written) SetPropAsString(target, Prop(name), text);
  for (const TPropInfo* p : TSample::StaticClassInfo().Properties())
    EXPECT_EQ(GetPropAsString(target, p), GetPropAsString(source, p)) << ToUtf8(p->Name());
  // The source holds the integer 12. SetPropAsString wraps the text in a Variant without guessing
  // a type, so "12" compares equal as text although the type has changed.
  EXPECT_EQ(target.FExtra.VarType(), varUString);  // read back as text

  // A stored-condition that says no keeps the value out.
  source.FName = u"(auto)";
  EXPECT_FALSE(Prop(u"Name")->IsStored(source));
}

TEST(Rtti, SetPropAsStringByKind) {
  struct Case {
    const Char* prop;
    const Char* text;
    // Differs from the input where the conversion changes or rejects it: "xyz" keeps only its
    // first character, and "1.5" does not parse as an integer, giving 0 rather than 1.
    const Char* after;  // GetPropAsString afterwards
  } cases[] = {
      {u"Count", u"12", u"12"},
      {u"Count", u"abc", u"0"},
      {u"Big", u"-9000000000", u"-9000000000"},
      {u"Big", u"1.5", u"0"},
      {u"Letter", u"xyz", u"x"},
      {u"Letter", u"", u""},
      {u"Active", u"1", u"True"},
      {u"Active", u"false", u"False"},
      {u"Active", u"maybe", u"True"},  // unchanged
      {u"Shade", u"SHDARK", u"shDark"},
      {u"Shade", u"shHuge", u"shLight"},  // unchanged
      {u"Shades", u"[shNone, shLight]", u"[shNone,shLight]"},
      {u"Shades", u"[]", u"[]"},
      {u"Ratio", u"0.125", u"0.125"},
      {u"Ratio", u"NAN", u"0"},
      {u"Ratio", u"inf", u"0"},
      {u"Ratio", u"-INF", u"0"},
      {u"When", u"45293.25", u"45293.25"},
      {u"Name", u"a b", u"a b"},
      {u"Script", u"line1\r\nline2", u"line1\r\nline2"},
      {u"Extra", u"hello", u"hello"},
  };
  for (const Case& c : cases) {
    // A new object for each row, so "unchanged" means the initial values: Active true and Shade
    // shLight.
    TSample s;
    SetPropAsString(s, Prop(c.prop), c.text);
    EXPECT_EQ(GetPropAsString(s, Prop(c.prop)), c.after) << ToUtf8(c.prop) << " = " << ToUtf8(c.text);
  }

  TSample s;
  // Without explicit settings the default decimal separator applies, and a comma is not part of a
  // number there.
  EXPECT_THROW(SetPropAsString(s, Prop(u"Ratio"), u"1,5"), EConvertError);
  // The text is converted before the ordinal is set, so the exception leaves the property as it
  // was.
  EXPECT_THROW(SetPropAsString(s, Prop(u"Shades"), u"[shNone,bogus]"), EPropertyConvertError);
  SetPropAsString(s, nullptr, u"x");  // nothing to do

  // Lists: only those declared as TStrings are read back; objects are ignored.
  SetPropAsString(s, Prop(u"Lines"), u"one\r\ntwo");
  EXPECT_EQ(s.FLines.Count(), 2);
  EXPECT_EQ(s.FLines[1], u"two");
  SetPropAsString(s, Prop(u"History"), u"one");
  EXPECT_EQ(s.FHistory.Count(), 0);
  SetPropAsString(s, Prop(u"Child"), u"x");
  EXPECT_EQ(s.FChild, nullptr);
}

TEST(Rtti, EnumerationAliasesAndDecimalSeparator) {
  const TEnumInfo& shade = EnumTypeInfo<TShade>();
  TSerializationRegistry::RegisterEnumValueAlias(shade, u"shBlack", u"shDark");
  TSample s;
  // The alias lookup runs first and turns "shblack" into shDark, matching without regard to case.
  // Without the alias the name would be unknown and Shade would stay shLight.
  SetPropAsString(s, Prop(u"Shade"), u"shblack");
  EXPECT_EQ(s.FShade, shDark);
  TSerializationRegistry::RegisterEnumValueAlias(shade, u"shBlack", u"");

  TFormatSettings comma = TFormatSettings::Default();
  comma.DecimalSeparator = u',';
  for (const Char* text : {u"1.5", u"1,5"}) {
    // "1.5" first becomes "1,5" in the settings' form, then both texts are turned back to "1.5"
    // for parsing.
    SetPropAsString(s, Prop(u"Ratio"), text, comma);
    EXPECT_EQ(s.FRatio, 1.5) << ToUtf8(text);
  }
  // Only the first dot is replaced, giving "1,2.3". The dot that remains makes the text invalid.
  EXPECT_THROW(SetPropAsString(s, Prop(u"Ratio"), u"1.2.3", comma), EConvertError);
}

TEST(Rtti, PropertyListAndBoolTypes) {
  TSampleEx s;
  const auto declared = GetPropertyList(s, false);
  // Sixteen properties of TSample plus the one TSampleEx adds, inherited ones first.
  ASSERT_EQ(declared->Count(), 17);
  EXPECT_EQ((*declared)[0], u"Count");
  EXPECT_EQ((*declared)[16], u"AExtraCount");
  // The entry points at the very TPropInfo that TSample's own table returns, so an inherited
  // property is shared and not copied.
  EXPECT_EQ(declared->ObjectAs<const TPropInfo>(0).get(), Prop(u"Count"));
  const auto sorted = GetPropertyList(s, true);
  EXPECT_EQ((*sorted)[0], u"Active");
  EXPECT_EQ((*sorted)[1], u"AExtraCount");
  EXPECT_EQ((*sorted)[16], u"When");
  EXPECT_EQ(sorted->ObjectAs<const TPropInfo>(16)->Kind(), TPropKind::DateTime);

  // Boolean properties are of the Enumeration kind too. This check is what sends their text to
  // TryStrToBool instead of the name lookup.
  EXPECT_TRUE(IsBoolType(Prop(u"Active")->EnumType()));
  EXPECT_FALSE(IsBoolType(Prop(u"Shade")->EnumType()));
  EXPECT_FALSE(IsBoolType(nullptr));
}

TEST(Rtti, ValueToString) {
  TSample s = Filled();
  EXPECT_EQ(TValueUtils::ValueToString(s, Prop(u"Shades")), u"[shNone,shDark]");
  EXPECT_EQ(TValueUtils::ValueToString(s, Prop(u"Ratio")), u"2.5");
  // Here lists do have a text, unlike in GetPropAsString.
  EXPECT_EQ(TValueUtils::ValueToString(s, Prop(u"Lines")), s.FLines.Text());
  EXPECT_EQ(TValueUtils::ValueToString(s, Prop(u"Child")), u"");
  EXPECT_EQ(TValueUtils::ValueToString(s, Prop(u"Marker")), u"");
  EXPECT_EQ(TValueUtils::ValueToString(s, Prop(u"Extra")), u"12");
  // An array variant cannot be converted to a string, so VarCanConvertToString turns it away
  // before VarToStr is called.
  s.FExtra = Variant::Array({Variant(1)});
  EXPECT_EQ(TValueUtils::ValueToString(s, Prop(u"Extra")), u"");
  EXPECT_EQ(TValueUtils::ValueToString(s, nullptr), u"");
}

}  // namespace
}  // namespace ql
