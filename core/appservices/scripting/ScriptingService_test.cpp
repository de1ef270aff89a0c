/*
 * Runs the scripting service against the real registry: each case registers something or wraps an
 * object, then reads it back through the service's lookups or calls it through IDispatch as a
 * script would. The registry is shared by the whole process, so what one case registers stays
 * visible to the later ones, and new cases need names of their own. Methods must be declared in
 * the class's method table before they are registered for scripts. Object lifetime is checked by
 * letting the last outside reference go and then calling the wrapper.
 */
#include "core/appservices/scripting/ScriptingService.h"

#include <gtest/gtest.h>

#include "core/appservices/scripting/DispatchWrapper.h"
#include "core/reflection/InterfacedDispatchWrapper.h"
#include "platform/com/Dispatch.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

// The ordinals are 0, 1 and 2, which the constants case expects first as values and then as bits.
QL_ENUM(TServiceDemoKind, sdkFirst, sdkSecond, sdkThird)

class TScriptedDemo : public TObject {
  QL_CLASS(TScriptedDemo)
 public:
  int32_t FCount = 3;
  bool FEnabled = true;
  String FTitle;
  int32_t Doubled() const { return FCount * 2; }
  void Reset() { FCount = 0; }
  String Describe() const { return u"demo of " + FTitle; }
};

// Only properties are published here. Reset and Describe become known through the method table
// that the methods case declares.
QL_DEFINE_CLASS(TScriptedDemo, TObject) {
  b.Integer(u"Count", &TScriptedDemo::FCount);
  b.Bool(u"Enabled", &TScriptedDemo::FEnabled);
  b.String(u"Title", &TScriptedDemo::FTitle);
  // Bound to a getter alone, so scripts can read it but a put fails.
  b.Integer(u"Doubled", &TScriptedDemo::Doubled);
}

namespace {

// The cast reaches the Find methods, which the interface lacks. It gives null if the container
// resolves another implementation.
std::shared_ptr<TCoreScriptingService> Service() {
  return std::dynamic_pointer_cast<TCoreScriptingService>(CoreScriptingService());
}

// An object that is its own IDispatch, for telling the plain wrapper call from the one that wraps
// regardless.
class TOwnDispatch : public TObject, public TQLInterfacedDispatchWrapper {};

TEST(ScriptingService, ConstantsLastWinsAndMatchWithoutCase) {
  auto service = Service();
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service, Service());  // singleton
  service->RegisterConstant(u"svcDemoConstant", Variant(7));
  // Differs only in case, so it replaces the 7 instead of adding a second constant.
  service->RegisterConstant(u"SVCDEMOCONSTANT", Variant(8));
  Variant v;
  ASSERT_TRUE(service->FindConstant(u"svcdemoconstant", v));
  EXPECT_EQ(v, Variant(8));

  service->RegisterEnumConstants(EnumTypeInfo<TServiceDemoKind>());
  ASSERT_TRUE(service->FindConstant(u"sdkThird", v));
  EXPECT_EQ(v, Variant(2));
  service->RegisterSetConstants(EnumTypeInfo<TServiceDemoKind>());  // replaces the ordinals with bits
  std::vector<int> bits;
  for (const Char* name : {u"sdkFirst", u"sdkSecond", u"sdkThird"}) {
    ASSERT_TRUE(service->FindConstant(name, v));
    EXPECT_EQ(v.VarType(), varInteger);
    bits.push_back(v.AsInteger());
  }
  // Ordinals 0, 1 and 2 shift a one to 1, 2 and 4.
  EXPECT_EQ(bits, (std::vector<int>{1, 2, 4}));
}

TEST(ScriptingService, MethodsAreRegisteredUnderTheirScriptNames) {
  // Must come before the registrations below: RegisterMethod throws for a method the table does
  // not declare, as NoSuchMethod shows.
  TRttiMethodTables::Declare<TScriptedDemo>([](TMethodTableBuilder<TScriptedDemo>& m) {
    m.Method(u"Reset", &TScriptedDemo::Reset);
    m.Method(u"Describe", &TScriptedDemo::Describe);
  });
  auto service = Service();
  const TClassInfo& cls = TScriptedDemo::StaticClassInfo();
  // An empty script name means the method keeps its own.
  service->RegisterMethod(cls, u"Reset", u"");
  service->RegisterMethod(cls, u"Describe", u"Text");
  service->RegisterMethod(cls, u"Reset", u"Text");  // the first registration of a name stays
  EXPECT_EQ(service->FindMethod(cls, u"reset"), u"Reset");
  EXPECT_EQ(service->FindMethod(cls, u"Describe"), u"Text");
  // Still Describe, because the later attempt to give this name to Reset was ignored.
  EXPECT_EQ(service->FindScriptMethod(cls, u"TEXT"), u"Describe");
  EXPECT_THROW(service->RegisterMethod(cls, u"NoSuchMethod", u""), Exception);

  auto demo = std::make_shared<TScriptedDemo>();
  demo->FTitle = u"x";
  Variant wrapped = service->GetDispatchWrapper(demo, false);
  ASSERT_EQ(wrapped.VarType(), varDispatch);
  // A plain reference, so the variant has to stay in scope for as long as it is used.
  IDispatch& d = *wrapped.AsDispatch();
  EXPECT_EQ(DispatchCall(d, u"Text"), Variant(u"demo of x"));
  std::vector<DISPID> ids;
  EXPECT_EQ(d.GetIDsOfNames({u"Describe"}, ids), DISP_E_UNKNOWNNAME);  // only the script name is seen
  DispatchCall(d, u"Reset");
  EXPECT_EQ(demo->FCount, 0);
}

TEST(ScriptingService, WrapperReachesPublishedPropertiesByName) {
  auto demo = std::make_shared<TScriptedDemo>();
  Variant wrapped = CoreScriptingService()->GetDispatchWrapper(demo, false);
  IDispatch& d = *wrapped.AsDispatch();
  EXPECT_EQ(DispatchGet(d, u"count").AsInteger(), 3);
  // The text is converted to the property's integer type, and the name matches without case.
  // Doubled then reads 21 * 2 = 42 from the live object.
  DispatchPut(d, u"COUNT", Variant(u"21"));
  EXPECT_EQ(demo->FCount, 21);
  EXPECT_EQ(DispatchGet(d, u"Doubled").AsInteger(), 42);
  EXPECT_EQ(DispatchGet(d, u"Enabled").VarType(), varBoolean);
  DispatchPut(d, u"Title", Variant(u"x"));
  EXPECT_EQ(demo->FTitle, u"x");
  EXPECT_EQ(CoreScriptingService()->ObjectFromVar(wrapped), demo);
  EXPECT_EQ(CoreScriptingService()->ObjectFromVar(Variant::Null()), nullptr);

  std::vector<DISPID> ids;
  EXPECT_EQ(d.GetIDsOfNames({u"Missing"}, ids), DISP_E_UNKNOWNNAME);
  EXPECT_THROW(DispatchPut(d, u"Doubled", Variant(1)), EOleSysError);  // read-only
  // Unlike "21" above, this text has no integer value, so the put raises an error.
  EXPECT_THROW(DispatchPut(d, u"Count", Variant(u"abc")), EOleSysError);
}

TEST(ScriptingService, OwnershipDecidesTheObjectsLifetime) {
  std::weak_ptr<TScriptedDemo> watch;
  Variant owning, borrowing;
  {
    auto demo = std::make_shared<TScriptedDemo>();
    watch = demo;
    owning = CoreScriptingService()->GetDispatchWrapper2(demo, true);
  }
  // The local pointer went with the block, so the owning wrapper alone keeps the object alive.
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(DispatchGet(*owning.AsDispatch(), u"Count").AsInteger(), 3);
  {
    auto demo = std::make_shared<TScriptedDemo>();
    // This wrapper does not own the object, which is destroyed as the block ends.
    borrowing = CoreScriptingService()->GetDispatchWrapper3(demo, false);
  }
  // The object is gone: the call fails instead of reaching freed memory.
  try {
    DispatchGet(*borrowing.AsDispatch(), u"Count");
    FAIL();
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message(), u"object no longer exists");
  }
  EXPECT_TRUE(CoreScriptingService()->GetDispatchWrapper(nullptr, false).IsEmpty());
}

TEST(ScriptingService, AnObjectWithItsOwnDispatchIsWrappedOnlyWhenAsked) {
  auto object = std::make_shared<TOwnDispatch>();
  const Variant own = CoreScriptingService()->GetDispatchWrapper(object, false);
  // Same pointer as the object itself, so no wrapper was put in between.
  EXPECT_EQ(own.AsDispatch(), std::static_pointer_cast<IDispatch>(object));
  const Variant wrapped = CoreScriptingService()->GetDispatchWrapper2(object, false);
  EXPECT_NE(wrapped.AsDispatch(), std::static_pointer_cast<IDispatch>(object));
  // The forced wrapper is a different dispatch, yet it still leads back to the object it covers.
  EXPECT_EQ(CoreScriptingService()->ObjectFromVar(wrapped), object);
}

TEST(ScriptingService, FirstGlobalObjectOfANameStays) {
  auto service = Service();
  auto first = std::make_shared<TOwnDispatch>();
  auto second = std::make_shared<TOwnDispatch>();
  service->RegisterGlobalObject(u"SvcDemo", first);
  service->RegisterGlobalObject(u"SvcDemo", second);
  // A name in another case is a separate entry, so this one is accepted although the call before
  // it was ignored.
  service->RegisterGlobalObject(u"svcdemo", second);
  EXPECT_EQ(service->FindGlobalObject(u"SvcDemo"), first);
  EXPECT_EQ(service->FindGlobalObject(u"svcdemo"), second);  // names keep their case
  EXPECT_EQ(service->FindGlobalObject(u"SVCDEMO"), nullptr);
}

}  // namespace
}  // namespace ql
