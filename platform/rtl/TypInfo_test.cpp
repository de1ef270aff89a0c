/*
 * Tests the runtime type tables through two small classes, one derived from the other and also
 * implementing an interface. The class definitions bind property names to getters, setters or
 * fields, and the first two tests reach them through the class info. The first test checks the
 * tables themselves, the second reads and writes a live object through them, and the third covers
 * enumeration names and set bits.
 */
#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

#include "base/Exception.h"
#include "platform/rtl/Classes.h"

namespace ql {
namespace demo {

// The values count from 0, so clRed, clGreen and clBlue are 0, 1 and 2; the set masks and ValueOf
// results below depend on this order.
QL_ENUM(TColour, clRed, clGreen, clBlue)

class IGreeter {
 public:
  virtual ~IGreeter() = default;
  virtual String Greet() const = 0;
};

class TBase : public TObject {
  QL_CLASS(TBase)
 public:
  int Count() const { return count_; }
  void SetCount(int v) { count_ = v; }
  String FName;
  bool FEnabled = true;
  bool NameStored() const { return !FName.empty(); }

 private:
  // Must equal the Default(3) registered for Count, or a new object would not report its default
  // value.
  int count_ = 3;
};

class TDerived : public TBase, public IGreeter {
  QL_CLASS(TDerived)
 public:
  String Greet() const override { return u"hi"; }
  TColour FColour = clGreen;
  TEnumSet<TColour> FColours{clRed};
  double FRatio = 0.5;
  int64_t FBig = 1;
  Char FSep = u',';
  TStringList FLines;
  String FScript;
  String FPassword;
  // Hides the base field without replacing it: each TDerived holds two separate strings.
  String FName;  // redeclares the base's Name
};

QL_DEFINE_CLASS(TBase, TObject) {
  b.SerializeAs(u"base");
  b.Integer(u"Count", &TBase::Count, &TBase::SetCount).Default(3);
  b.String(u"Name", &TBase::FName).Stored(&TBase::NameStored);
  b.Bool(u"Enabled", &TBase::FEnabled).Default(true);
}

QL_DEFINE_CLASS(TDerived, TBase) {
  b.SerializeAs(u"derived").SerializeAsAlias(u"olddemo").SerializeClassAlias(u"TOldDemo");
  b.Implements<IGreeter>();
  b.Enum<TColour>(u"Colour", &TDerived::FColour).Default(clGreen);
  b.Set<TColour>(u"Colours", u"TColours", &TDerived::FColours);
  b.Float(u"Ratio", &TDerived::FRatio);
  b.Int64(u"Big", &TDerived::FBig);
  b.Char(u"Sep", &TDerived::FSep);
  b.Strings(u"Lines", &TDerived::FLines);
  b.Script(u"Script", &TDerived::FScript);
  b.String(u"Password", &TDerived::FPassword).Encrypted(u"k");
  // Differs from the base's Name only in case, and lookup ignores case, so this declaration
  // overrides the inherited one.
  b.String(u"name", &TDerived::FName);
}

}  // namespace demo

using namespace demo;

TEST(TypInfo, TablesDescribeClassAndProperties) {
  const TClassInfo& ci = TDerived::StaticClassInfo();
  EXPECT_EQ(ci.ClassName(), u"TDerived");
  EXPECT_EQ(ci.Parent(), &TBase::StaticClassInfo());
  EXPECT_TRUE(ci.InheritsFrom(TObject::StaticClassInfo()));
  EXPECT_EQ(ci.SerializeAs(), u"derived");
  EXPECT_EQ(ci.SerializeAsAliases(), std::vector<String>{u"olddemo"});
  EXPECT_EQ(ci.SerializeClassAlias(), u"TOldDemo");
  EXPECT_TRUE(ci.Supports<IGreeter>());
  EXPECT_FALSE(TBase::StaticClassInfo().Supports<IGreeter>());

  std::vector<String> names;
  for (auto* p : ci.Properties()) names.push_back(p->Name());
  // Base properties come first, and the redeclared name keeps the base's second place but takes
  // the derived spelling.
  EXPECT_EQ(names, (std::vector<String>{u"Count", u"name", u"Enabled", u"Colour", u"Colours", u"Ratio", u"Big", u"Sep",
                                        u"Lines", u"Script", u"Password"}));
  // Three from TBase plus nine from TDerived; the merged list above has 11 because the two names
  // share one entry.
  EXPECT_EQ(ci.PropertiesOwnFirst().size(), 12u);  // both Name declarations
  EXPECT_EQ(&ci.FindProperty(u"NAME")->Owner(), &ci);
  EXPECT_EQ(ci.FindProperty(u"missing"), nullptr);
  EXPECT_EQ(ci.FindProperty(u"Script")->TypeName(), u"TScriptProperty");
  EXPECT_TRUE(ci.FindProperty(u"Password")->IsEncrypted());
  EXPECT_EQ(ci.FindProperty(u"Password")->EncryptionKey(), u"k");
}

TEST(TypInfo, AccessByKindDefaultsAndStoredConditions) {
  auto obj = TDerived::StaticClassInfo().NewInstance();
  ASSERT_TRUE(obj);
  TObject& o = *obj;
  const TClassInfo& ci = o.ClassInfo();
  EXPECT_EQ(o.ClassName(), u"TDerived");

  const TPropInfo* count = ci.FindProperty(u"Count");
  EXPECT_TRUE(count->IsDefaultValue(o));
  count->SetOrdinal(o, 7);
  EXPECT_EQ(static_cast<TDerived&>(o).Count(), 7);
  EXPECT_FALSE(count->IsDefaultValue(o));

  const TPropInfo* colour = ci.FindProperty(u"Colour");
  EXPECT_EQ(colour->EnumType()->NameOf(colour->GetOrdinal(o)), u"clGreen");
  colour->SetOrdinal(o, colour->EnumType()->ValueOf(u"CLBLUE"));
  EXPECT_EQ(static_cast<TDerived&>(o).FColour, clBlue);

  const TPropInfo* colours = ci.FindProperty(u"Colours");
  // Bits 0 and 2, so the ordinal written is 1 + 4 = 5.
  colours->SetOrdinal(o, (1 << clRed) | (1 << clBlue));
  EXPECT_TRUE(static_cast<TDerived&>(o).FColours.Contains(clBlue));

  // The list returned is the object's own, so adding to it changes FLines directly.
  ci.FindProperty(u"Lines")->GetStrings(o)->Add(u"x");
  EXPECT_EQ(static_cast<TDerived&>(o).FLines.Count(), 1);
  ci.FindProperty(u"Ratio")->SetFloat(o, 2.5);
  EXPECT_EQ(static_cast<TDerived&>(o).FRatio, 2.5);
  ci.FindProperty(u"Sep")->SetOrdinal(o, u';');
  EXPECT_EQ(static_cast<TDerived&>(o).FSep, u';');

  // Looked up through TBase because the derived table would return the redeclared property, which
  // has no stored condition. The base's FName is still empty, so NameStored returns false.
  const TPropInfo* baseName = TBase::StaticClassInfo().FindProperty(u"Name");
  EXPECT_FALSE(baseName->IsStored(o));
  // Without a stored condition a property counts as stored, even though FScript is empty.
  EXPECT_TRUE(ci.FindProperty(u"Script")->IsStored(o));
  EXPECT_TRUE(ci.FindProperty(u"Enabled")->IsDefaultValue(o));

  // An accessor of the wrong kind throws instead of converting: Count is an integer and Name a
  // string.
  EXPECT_THROW(count->GetString(o), EInvalidCast);
  EXPECT_THROW(ci.FindProperty(u"Name")->SetOrdinal(o, 1), EInvalidCast);
}

TEST(TypInfo, EnumerationAndSetIdentifiers) {
  const TEnumInfo& e = EnumTypeInfo<TColour>();
  EXPECT_EQ(e.TypeName(), u"TColour");
  EXPECT_EQ(e.Names(), (std::vector<String>{u"clRed", u"clGreen", u"clBlue"}));
  EXPECT_EQ(e.ValueOf(u"clgreen"), 1);
  // An unknown identifier gives -1, and an out-of-range value gives an empty name; neither throws.
  EXPECT_EQ(e.ValueOf(u"nothing"), -1);
  EXPECT_EQ(e.NameOf(9), u"");
  EXPECT_TRUE(EnumTypeInfo<bool>().IsBool());
  TEnumSet<TColour> s{clRed, clBlue};
  EXPECT_EQ(s.ToBits(), 5u);
  s.Exclude(clRed);
  EXPECT_EQ(s, TEnumSet<TColour>{clBlue});
}

}  // namespace ql
