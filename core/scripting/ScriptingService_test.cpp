/*
 * Checks the scripting service from two sides: what it records and finds again, and how its
 * wrappers behave when a script-like caller uses them. A small demo class with published
 * properties stands behind the wrappers, and values are read and written by name through the
 * dispatch helpers. The first three tests use the shared singleton, so what they register stays
 * there for later tests; the last one builds its own service and starts with empty registries.
 */
#include "core/scripting/ScriptingService.h"

#include <gtest/gtest.h>

#include "core/scripting/RttiDispatch.h"
#include "platform/com/Dispatch.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

class TScriptedDemo : public TObject {
  QL_CLASS(TScriptedDemo)
 public:
  // The wrapper tests rely on this start value: they read 3 through the dispatch before changing
  // it.
  int32_t FCount = 3;
  bool FEnabled = true;
  String FTitle;
  int32_t Doubled() const { return FCount * 2; }
};

QL_DEFINE_CLASS(TScriptedDemo, TObject) {
  b.Integer(u"Count", &TScriptedDemo::FCount);
  b.Bool(u"Enabled", &TScriptedDemo::FEnabled);
  b.String(u"Title", &TScriptedDemo::FTitle);
  // Bound to a const method instead of a field, so there is nothing to write to and a put has to
  // fail.
  b.Integer(u"Doubled", &TScriptedDemo::Doubled);
}

namespace {

TEST(ScriptingService, RecordsRegistrations) {
  // The Find and Is lookups belong to the concrete class, not to the interface, hence the cast.
  auto service = std::dynamic_pointer_cast<TCoreScriptingService>(CoreScriptingService());
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service, std::dynamic_pointer_cast<TCoreScriptingService>(CoreScriptingService()));  // singleton
  service->RegisterConstant(u"fsDemoConstant", Variant(7));
  Variant v;
  ASSERT_TRUE(service->FindConstant(u"FSDEMOCONSTANT", v));
  EXPECT_EQ(v.AsInteger(), 7);
  service->RegisterMethod(TScriptedDemo::StaticClassInfo(), u"GetFile", u"File");
  service->RegisterMethod(TScriptedDemo::StaticClassInfo(), u"Clear", u"");
  EXPECT_EQ(service->FindMethod(TScriptedDemo::StaticClassInfo(), u"getfile"), u"File");
  EXPECT_EQ(service->FindMethod(TScriptedDemo::StaticClassInfo(), u"Clear"), u"Clear");
  EXPECT_EQ(service->FindMethod(TScriptedDemo::StaticClassInfo(), u"Other"), u"");
  service->RegisterGlobalWrapper(TScriptedDemo::StaticClassInfo());
  EXPECT_TRUE(service->IsGlobalWrapper(TScriptedDemo::StaticClassInfo()));
}

TEST(ScriptingService, WrapperReachesPublishedPropertiesByName) {
  auto demo = std::make_shared<TScriptedDemo>();
  Variant wrapped = CoreScriptingService()->GetDispatchWrapper(demo, false);
  ASSERT_EQ(wrapped.VarType(), varDispatch);
  IDispatch& d = *wrapped.AsDispatch();
  EXPECT_EQ(DispatchGet(d, u"count").AsInteger(), 3);
  // The string is converted to the property's integer type, and the name matches without case.
  DispatchPut(d, u"COUNT", Variant(u"21"));
  EXPECT_EQ(demo->FCount, 21);
  // 21 * 2 = 42 shows that the wrapper reads the live object, not a copy made when it was wrapped.
  EXPECT_EQ(DispatchGet(d, u"Doubled").AsInteger(), 42);
  EXPECT_EQ(DispatchGet(d, u"Enabled").VarType(), varBoolean);
  DispatchPut(d, u"Title", Variant(u"x"));
  EXPECT_EQ(demo->FTitle, u"x");
  EXPECT_EQ(RttiDispatchTarget(wrapped.AsDispatch()), demo);

  std::vector<DISPID> ids;
  EXPECT_EQ(d.GetIDsOfNames({u"Missing"}, ids), DISP_E_UNKNOWNNAME);
  EXPECT_THROW(DispatchPut(d, u"Doubled", Variant(1)), EOleSysError);  // read-only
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
  // The local pointer is gone, so only the owning wrapper can be keeping the object alive.
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(DispatchGet(*owning.AsDispatch(), u"Count").AsInteger(), 3);
  {
    auto demo = std::make_shared<TScriptedDemo>();
    borrowing = CoreScriptingService()->GetDispatchWrapper3(demo, false);
  }
  // The object is gone: the call fails instead of reaching freed memory.
  EXPECT_THROW(DispatchGet(*borrowing.AsDispatch(), u"Count"), EOleSysError);
  EXPECT_TRUE(CoreScriptingService()->GetDispatchWrapper(nullptr, false).IsEmpty());
}

TEST(ScriptingService, FirstGlobalObjectOfANameStays) {
  TCoreScriptingService service;
  auto first = std::make_shared<TRttiDispatch>(std::make_shared<TScriptedDemo>(), true);
  auto second = std::make_shared<TRttiDispatch>(std::make_shared<TScriptedDemo>(), true);
  service.RegisterGlobalObject(u"Demo", first);
  service.RegisterGlobalObject(u"Demo", second);
  // Differs from the first name only in case, so it is a new entry and not an ignored duplicate.
  service.RegisterGlobalObject(u"demo", second);
  EXPECT_EQ(service.FindGlobalObject(u"Demo"), first);
  EXPECT_EQ(service.FindGlobalObject(u"demo"), second);  // names keep their case
  EXPECT_EQ(service.FindGlobalObject(u"DEMO"), nullptr);
}

}  // namespace
}  // namespace ql
