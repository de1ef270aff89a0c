// Descriptions of script classes and their text.
#include "core/appservices/scripting/ClassInfo.h"

#include <gtest/gtest.h>

#include "core/appservices/scripting/DispatchWrapper.h"

namespace ql {
namespace citest {

// Checks how class descriptions are built, rendered and cached, using one class with methods and
// properties and one with neither. The first test declares a method table, registers the methods
// for scripts in two steps and compares the descriptions fetched in between. It depends on each
// registration dropping the cached description. The second test covers empty sections and a null
// class.
class TCalculator : public TObject {
  QL_CLASS(TCalculator)
 public:
  int32_t Sum(int32_t a, int32_t b) const { return a + b; }
  void Clear() {}
  // The non-const reference has to come out as a var parameter and the const reference as a const
  // one.
  void Scale(double& value, const String& unit) const { (void)value, (void)unit; }
  double FTotal = 0;
  String FName;
  int FPrecision = 2;
};
QL_DEFINE_CLASS(TCalculator, TObject) {
  b.Float(u"Total", &TCalculator::FTotal);
  b.String(u"Name", &TCalculator::FName);
  // The non-zero default value is what makes Precision the default property, as checked further
  // down.
  b.Integer(u"Precision", &TCalculator::FPrecision).Default(2);
}

class TEmpty : public TObject {
  QL_CLASS(TEmpty)
};
QL_DEFINE_CLASS(TEmpty, TObject) {}

TEST(ClassInfo, ARegisteredMethodRendersWithItsTypes) {
  // Declaring the table does not yet show the methods to scripts. Three are declared here, but the
  // first description contains only Sum, the one registered by then.
  TRttiMethodTables::Declare<TCalculator>([](TMethodTableBuilder<TCalculator>& m) {
    m.Method(u"Sum", &TCalculator::Sum, {u"A", u"B"});
    m.Method(u"Clear", &TCalculator::Clear);
    m.Method(u"Scale", &TCalculator::Scale, {u"Value", u"Unit"});
  });
  const TClassInfo& cls = TCalculator::StaticClassInfo();
  TDispatchWrapperRegistry::RegisterMethod(cls, u"Sum", String());
  IClassInfoPtr before = ClassInfoCache()->GetClassInfo(&cls);
  EXPECT_EQ(before, ClassInfoCache()->GetClassInfo(&cls));  // cached
  ASSERT_EQ(before->GetMethods().size(), 1u);
  EXPECT_EQ(before->GetMethods()[0]->ToString(), u"function Sum(const A : Int32, const B : Int32) : Int32;");

  // A further registration makes the next description include it.
  TDispatchWrapperRegistry::RegisterMethod(cls, u"Clear", String());
  TDispatchWrapperRegistry::RegisterMethod(cls, u"Scale", String());
  IClassInfoPtr after = ClassInfoCache()->GetClassInfo(&cls);
  // Holding on to the first description keeps its address in use, so a different pointer proves
  // that a new object was built.
  EXPECT_NE(after, before);
  EXPECT_EQ(after->ToString(),
            u"type\r\n TCalculator = class\r\n public\r\n"
            u"  function Sum(const A : Int32, const B : Int32) : Int32;\r\n"
            u"  procedure Clear;\r\n"
            u"  procedure Scale(var Value : Double, const Unit : String);\r\n"
            u" published\r\n"
            u"  Property Total : Double;\r\n"
            u"  Property Name : String;\r\n"
            u"  Property Precision : Int32;\r\n"
            u" end;\r\n");
  EXPECT_EQ(after->GetDefaultPropName(), u"Precision");
  // The lower-case name checks that the search ignores letter case.
  ASSERT_NE(after->FindProperty(u"total"), nullptr);
  EXPECT_TRUE(after->FindProperty(u"total")->GetCanSet());
  const IParameterInfoPtr& value = after->GetMethods()[2]->GetParameters()[0];
  EXPECT_TRUE(value->GetIn());
  EXPECT_TRUE(value->GetOut());
}

TEST(ClassInfo, AClassWithoutMembersRendersEmptySections) {
  IClassInfoPtr info = ClassInfoCache()->GetClassInfo(&TEmpty::StaticClassInfo());
  EXPECT_EQ(info->ToString(), u"type\r\n TEmpty = class\r\n public\r\n published\r\n end;\r\n");
  EXPECT_EQ(ClassInfoCache()->GetClassInfo(nullptr), nullptr);
}

}  // namespace citest
}  // namespace ql
