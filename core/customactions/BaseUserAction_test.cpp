// The user action base: binding to a definition, custom properties in project files (also for a
// missing definition), time-out switches, descriptions, and the info, environment and message objects.
#include "core/customactions/BaseUserAction.h"

#include <gtest/gtest.h>

#include "core/actions/TestSupport.h"
#include "core/actions/Validation.ErrorList.h"
#include "core/appservices/ioc/IoC.h"
#include "core/appservices/options/TestSupport.h"
#include "core/customactions/ScriptBasedAction.h"
#include "core/customactions/Service.h"
#include "core/customactions/Types.h"
#include "core/customactions/UserActionInfo.h"
#include "core/scripting/UserScript.h"
#include "core/variables/propertysets/Registry.h"

namespace ql {
namespace {

// These tests run script-based actions against a small package that the fixture writes to disk and
// loads before each test. The package defines a standard and a program kind with the same three
// properties and one event, so a test picks its case by the id it hands to Bound. Saved properties
// are checked through a recorder that stands in for a project file writer. The tests at the end,
// on descriptions, script positions and the environment block, use the plain test macro and need
// neither the package nor the services.
struct TWritten {
  String Name;
  TCustomPropType Type;
  String Value;
};

// Entries stay in call order, so tests can check them by position; for a bound action that is the
// order of the definition: 0 Label, 1 On, 2 Count.
class TRecorder final : public ICustomPropertyWriter {
 public:
  void WriteProperty(const String& name, TCustomPropType type, const String& value) override {
    Written.push_back({name, type, value});
  }
  std::vector<TWritten> Written;
};

constexpr const char16_t* kStandardID = u"{D1000000-0000-4000-8000-000000000001}";
constexpr const char16_t* kProgramID = u"{D1000000-0000-4000-8000-000000000002}";

class UserAction : public testsupport::TOptionsTest {
 protected:
  // Registration and service start-up come before LoadPackages, which is reached through the
  // running services. The definitions are saved to a file first because loading takes a file name,
  // and TearDown unloads by that same name.
  void SetUp() override {
    TOptionsTest::SetUp();
    CustomActionTypes::RegisterTypes();
    PropertySetsRegistry::RegisterTypes();
    RegisterCustomActionServices();
    InitCustomActionServices();
    TQLUserActionPackageDef package;
    package.SetName(u"Unit");
    for (const auto& [id, base] :
         {std::pair{kStandardID, StandardAction}, std::pair{kProgramID, ExecuteProgramAction}}) {
      // The id is part of the name and of the serialised name, which keeps the two kinds apart in
      // one package.
      IQLUserActionDefPtr action = package.AddAction(String(u"Kind ") + id);
      action->SetActionID(id);
      action->SetActionImplType(atScript);
      action->SetBaseType(base);
      action->SetSerializeAs(String(u"unit.") + id);
      // The order of these three calls matters to the tests: Count comes third, so it is entry 2
      // in the recorder and id 2 in the info object. Only On has no default.
      action->AddProperty(u"Label", TQLUserActionPropertyType::ptString, false)->SetDefaultValue(u"default");
      action->AddProperty(u"On", TQLUserActionPropertyType::ptBoolean, false);
      action->AddProperty(u"Count", TQLUserActionPropertyType::ptInteger, false)->SetDefaultValue(u"3");
      // Scripts see this parameter at index 2, because Action and ActionProperties come before it.
      action->AddEvent(u"OnStamp")->AddParameter(u"Stamp", ptInOut);
    }
    FFile = FromUtf8(dir_ + "/unit.qlap");
    package.SaveToFile(FFile, false);
    TCoreCustomActions::Services()->LoadPackages(String(), false, true, FFile);
  }
  // Runs in the reverse order of SetUp: the package is unloaded while the services still exist,
  // then they are shut down.
  void TearDown() override {
    TCoreCustomActions::Services()->UnloadPackage(FFile);
    CustomActionService::Shutdown();
    // Taken by reference, so the loop blanks the table's own entries and not copies of them.
    for (TQLActionClass& cls : CustomActionClasses) cls = nullptr;
    TOptionsTest::TearDown();
  }
  // Setting the type id is what binds the action. An id with no loaded definition still gives a
  // usable object, just an unbound one, and the missing-definition tests build on that.
  static std::shared_ptr<TQLScriptBasedAction> Bound(const String& id) {
    auto action = std::make_shared<TQLScriptBasedAction>();
    action->SetActionTypeID(id);
    return action;
  }

  String FFile;
};

TEST_F(UserAction, BindingBuildsTheStoreAndCustomPropertiesRoundTrip) {
  auto action = Bound(kStandardID);
  ASSERT_TRUE(action->GetIsValid());
  EXPECT_EQ(action->GetSerializeAs(), String(u"unit.") + kStandardID);
  EXPECT_EQ(action->GetPropertyStore()->ValueAsText(u"Label"), u"default");
  // The names are given in lower case on purpose: they have to match "Label", "Count" and "On"
  // whatever their case.
  action->UpdateProperty(u"label", u"read");
  action->UpdateProperty(u"count", u"many");  // does not convert: the default stays
  action->UpdateProperty(u"on", u"True");
  action->UpdateProperty(u"unknown", u"x");

  TRecorder recorder;
  action->WriteProperties(recorder);
  // Four updates but three entries: a bound action writes what its definition declares, so
  // "unknown" leaves no trace.
  ASSERT_EQ(recorder.Written.size(), 3u);
  EXPECT_EQ(recorder.Written[0].Value, u"read");
  EXPECT_EQ(recorder.Written[1].Type, ptString);  // a boolean is written as a text
  EXPECT_EQ(recorder.Written[2].Value, u"3");
  EXPECT_EQ(recorder.Written[2].Type, ptInteger);

  // What was written reads back into a new action.
  auto again = Bound(kStandardID);
  // The type is not passed along, so the text written for the boolean has to convert back to true
  // by itself.
  for (const TWritten& w : recorder.Written) again->UpdateProperty(w.Name, w.Value);
  EXPECT_EQ(again->GetPropertyStore()->ValueAsText(u"Label"), u"read");
  EXPECT_TRUE(again->GetPropertyStore()->ValueAsBoolean(u"On"));
}

// A project file may give properties before the type id. Such early values are held until the
// binding creates the store and then moved into it.
TEST_F(UserAction, ValuesReadBeforeTheTypeIdReachTheStore) {
  auto action = std::make_shared<TQLScriptBasedAction>();
  action->UpdateProperty(u"label", u"first");
  action->SetActionTypeID(kStandardID);
  EXPECT_EQ(action->GetPropertyStore()->ValueAsText(u"Label"), u"first");
  TRecorder recorder;
  action->WriteProperties(recorder);
  EXPECT_EQ(recorder.Written.size(), 3u);  // the store's, not the early one again
}

TEST_F(UserAction, AnActionWithoutItsDefinitionKeepsWhatItRead) {
  auto action = Bound(u"{00000000-0000-0000-0000-00000000FFFF}");
  EXPECT_FALSE(action->GetIsValid());
  // The id that was asked for is not reported back once the binding fails.
  EXPECT_TRUE(action->GetActionTypeID().empty());
  action->SetCustomActionName(u"Stored Name");
  EXPECT_EQ(action->InternalGetActionName(), u"Stored Name");
  // Nothing has been read yet, and still the name is accepted: without a definition there is no
  // list to check a name against.
  ASSERT_TRUE(action->HasProperty(u"label"));
  action->UpdateProperty(u"label", ptString, u"kept");
  action->UpdateProperty(u"count", ptInteger, u"12");
  TRecorder recorder;
  action->WriteProperties(recorder);
  // Entries come back in the order they were read and with the type they were read with, so "12"
  // remains an integer entry although its value is held as text.
  ASSERT_EQ(recorder.Written.size(), 2u);
  EXPECT_EQ(recorder.Written[0].Value, u"kept");
  EXPECT_EQ(recorder.Written[1].Type, ptInteger);
  EXPECT_EQ(recorder.Written[1].Value, u"12");
}

// Validate gathers messages in the object passed to it, and the missing definition adds exactly
// one. A message added after Validate has returned must leave that count at 1.
TEST_F(UserAction, AnUnboundActionFailsValidationNamingTheMissingDefinition) {
  auto action = Bound(u"{00000000-0000-0000-0000-00000000FFFF}");
  auto errors = std::make_shared<TQLActionValidationError>(u"id", u"desc", u"list", u"name", 0);
  EXPECT_FALSE(action->Validate(errors));
  ASSERT_EQ(errors->GetErrors().Count(), 1);
  EXPECT_NE(errors->GetErrors()[0].find(u"Action Definition (qlap) Missing for this action."), String::npos);
  // Outside a validation nothing is collected.
  action->AddValidationErrorMessage(u"Late", u"ignored");
  EXPECT_EQ(errors->GetErrors().Count(), 1);
}

TEST_F(UserAction, ReloadKeepsAnUnchangedBindingAndDropsAMissingOne) {
  auto action = Bound(kStandardID);
  // A value that differs from the default shows whether the reload rebuilt the store: a rebuilt
  // one would answer "default" again.
  action->GetPropertyStore()->SetValue(u"Label", Variant(u"mine"));
  action->ReloadFromActionDef();  // the package is not newer than the binding
  EXPECT_TRUE(action->GetIsValid());
  EXPECT_EQ(action->GetPropertyStore()->ValueAsText(u"Label"), u"mine");

  // TearDown unloads the same file once more, so this test also needs a second unload to do no
  // harm.
  TCoreCustomActions::Services()->UnloadPackage(FFile);
  action->ReloadFromActionDef();
  EXPECT_FALSE(action->GetIsValid());
  // No custom name was set here, so the general text appears where the earlier test got "Stored
  // Name".
  EXPECT_EQ(action->InternalGetActionName(), u"Invalid Action (Action Definition Not Found)");
}

TEST_F(UserAction, OnlyProgramKindsTimeOut) {
  auto standard = Bound(kStandardID);
  // The setter raises no error for a standard action; the request simply has no effect, and the
  // property is listed as hidden.
  standard->SetEnableTimeout(true);
  EXPECT_FALSE(standard->GetEnableTimeout());
  auto program = Bound(kProgramID);
  program->SetEnableTimeout(true);
  EXPECT_TRUE(program->GetEnableTimeout());
  TStringList hidden;
  standard->GetHiddenProperties(hidden);
  EXPECT_GE(hidden.IndexOf(u"EnableTimeout"), 0);
}

// Ids come from two ranges: the object's own members have fixed numbers, such as 997 for the
// description, while store properties use their position, so "count" is 2. Both lookups ignore
// case.
TEST_F(UserAction, TheInfoObjectMapsItsOwnNamesBeforeTheStore) {
  auto action = Bound(kStandardID);
  action->SetDescription(u"the action");
  TQLUserActionInfo info(*action, action->GetPropertyStore());
  std::vector<DISPID> ids;
  ASSERT_EQ(info.GetIDsOfNames({u"DESCRIPTION"}, ids), S_OK);
  EXPECT_EQ(ids[0], 997);
  ASSERT_EQ(info.GetIDsOfNames({u"count"}, ids), S_OK);
  EXPECT_EQ(ids[0], 2);
  // The member can be called from C++, as the end of this test does with a similar one, but
  // scripts cannot find it by name.
  EXPECT_EQ(info.GetIDsOfNames({u"PrivateSendLogMessage"}, ids), DISP_E_UNKNOWNNAME);

  Variant value;
  EXPECT_EQ(info.Invoke(997, DISPATCH_PROPERTYGET, {}, &value, nullptr, nullptr), S_OK);
  EXPECT_EQ(value.AsString(), u"the action");
  EXPECT_EQ(info.Invoke(2, DISPATCH_PROPERTYPUT, {Variant(7)}, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(action->GetPropertyStore()->ValueAsText(u"Count"), u"7");
  // Three failures that must stay distinct: a method call on a property id, an id past the three
  // store properties, and the reserved unknown id.
  EXPECT_EQ(info.Invoke(2, DISPATCH_METHOD, {}, &value, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(info.Invoke(50, DISPATCH_PROPERTYGET, {}, &value, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(info.Invoke(DISPID_UNKNOWN, DISPATCH_PROPERTYGET, {}, &value, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);

  // Blank event scripts succeed without running; a name without a script does not.
  EXPECT_FALSE(info.PrivateExecuteScriptEvent(u"NoSuchEvent"));
  EXPECT_TRUE(info.PrivateExecuteScriptEvent(u"OnStamp"));
}

// The action has no scripts of its own here, so the event from the definition takes index 0 and
// index 1 is already past the end, which gives null and not an error. An unknown parameter name
// likewise reads as Null.
TEST_F(UserAction, EventsCountAfterTheActionsOwnScripts) {
  auto action = Bound(kStandardID);
  TQLCustomActionEventsWrapper events(*action);
  ASSERT_EQ(events.Get_Count(), 1);
  const std::shared_ptr<IDispatch> first = events.Get_ActionEvents(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(DispatchGet(*first, u"EventName").AsString(), u"OnStamp");
  EXPECT_EQ(DispatchGet(*first, u"ParameterCount").AsInteger(), 3);  // Action, ActionProperties, Stamp
  EXPECT_EQ(DispatchGet(*first, u"ParameterNames", {Variant(2)}).AsString(), u"Stamp");
  EXPECT_TRUE(DispatchGet(*first, u"ParameterValues", {Variant(u"None")}).IsNull());
  EXPECT_FALSE(events.Get_ActionEvents(1));
  EXPECT_TRUE(events.Get_ActionEventsByName(u"OnStamp"));
}

// Unlike the other info object, this one matches names by exact case. An action without time-outs
// answers 0 and swallows the set call, while the program action at the end really stores the 9.
TEST_F(UserAction, TheOutsideInfoObjectAnswersExactNamesAndActionsWithoutTimeOuts) {
  auto plain = std::make_shared<acttest::TTestCommentAction>();
  TQLActionInfo info(*plain, nullptr);
  std::vector<DISPID> ids;
  ASSERT_EQ(info.GetIDsOfNames({u"Get_TimeoutLength"}, ids), S_OK);
  EXPECT_EQ(ids[0], 226);
  EXPECT_EQ(info.GetIDsOfNames({u"get_timeoutlength"}, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(DispatchCall(info, u"Get_TimeoutLength").AsInteger(), 0);
  DispatchCall(info, u"Set_TimeoutLength", {Variant(9)});
  EXPECT_EQ(DispatchCall(info, u"Get_TimeoutLength").AsInteger(), 0);
  EXPECT_FALSE(DispatchCall(info, u"Get_CanTimeout").AsBoolean());
  // Only the pages of action-definition packages are handed out.
  EXPECT_TRUE(DispatchCall(info, u"PrivateGetOptionsObject", {Variant(u"General"), Variant(u"None")}).IsEmpty());
  TQLCustomOptionsObjectWrapper page(CoPropertyStoreImpl::Create(), u"Tools", u"Packages", u"");
  // The options page wrapper does ignore case, as the two spellings here show.
  EXPECT_EQ(DispatchGet(page, u"NAME").AsString(), u"Tools");
  EXPECT_EQ(DispatchGet(page, u"category").AsString(), u"Packages");
  EXPECT_TRUE(DispatchGet(page, u"Properties").AsDispatch());

  auto program = Bound(kProgramID);
  TQLActionInfo programInfo(*program, program->GetPropertyStore());
  DispatchCall(programInfo, u"Set_TimeoutLength", {Variant(9)});
  EXPECT_EQ(program->GetTimeoutLength(), 9);
}

TEST(UserActionDescription, FormatsFollowTheTagRules) {
  IPropertyStorePtr store = CoPropertyStoreImpl::Create();
  auto builder = std::dynamic_pointer_cast<IPropertyStoreBuilder>(store);
  builder->AddProperty(u"Path", pstString, Variant(u"/opt/out"));
  builder->AddProperty(u"Empty", pstString, Variant(u""));
  builder->AddProperty(u"Flag", pstBoolean, Variant(false));
  builder->AddProperty(u"N", pstInteger, Variant(4));
  // An encrypted value must not show up in a description, so "{Secret}" comes out empty, just as
  // an absent property does.
  builder->AddProperty(u"Secret", pstString, Variant(u"s3"))->Set_Encrypted(true);
  // A conditional tag reads {?Name:text if set:text if not?}. Path has a value, so its first text
  // is taken and {Path} inside it is filled in, giving "to /opt/out"; Empty takes "nowhere". A
  // false Flag without a second text gives nothing, and a tag without texts gives the property's
  // name. An empty format falls back to the action name, and a line break turns into one space.
  const struct {
    const char16_t* Format;
    const char16_t* Expected;
  } kCases[] = {
      {u"", u"Stamp"},
      {u"{Action Name}", u"Stamp"},
      {u"{Action Name} {?Path:to {Path}:nowhere?}", u"Stamp to /opt/out"},
      {u"{Action Name} {?Empty:to {Empty}:nowhere?}", u"Stamp nowhere"},
      {u"x{?Flag:on?}y", u"xy"},
      {u"{?N:count {N}?}", u"count 4"},
      {u"{?Path?}", u"Path"},
      {u"[{Secret}][{Missing}]", u"[][]"},
      {u"two\r\nlines", u"two lines"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(FormatUserActionDescription(c.Format, u"Stamp", *store), c.Expected) << ToUtf8(c.Format);
}

TEST(UserScriptPosition, EachSegmentCountsItsOwnLines) {
  const struct {
    int32_t Line, Char, Action, Package, Global;
    const char16_t* Expected;
  } kCases[] = {
      {0, 0, 3, 6, 9, u""},
      {2, 5, 3, 6, 9, u"Line: 2\r\nChar : 5"},
      {5, 0, 3, 6, 9, u"In Action CommonScript, Line: 2"},
      {8, 0, 3, 6, 9, u"In Package Common Script, Line: 2"},
      {8, 0, -1, 6, 9, u"In Package Common Script, Line: 2"},
      {4, 0, -1, -1, 3, u"In Project Global Script, Line: 0"},
      {7, 1, -1, -1, -1, u"Line: 7\r\nChar : 1"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(UserScriptPositionText(c.Line, c.Char, c.Action, c.Package, c.Global), c.Expected) << c.Line;
}

TEST(CustomEnvironmentBlock, OnlyTheCodesChangesCountAsAltered) {
  TCustomEnvironmentBlock block;
  EXPECT_FALSE(block.PrivateGetIsAltered());
  std::shared_ptr<IStringsObject> lines = CoStringsImpl::Create();
  lines->Set_Text(u"QL_UNIT_A=1");
  // Loading a whole environment sets the starting point and does not count as a change.
  block.SetEnvironment(*lines);
  EXPECT_FALSE(block.PrivateGetIsAltered());
  EXPECT_NE(block.PrivateGetEnvironmentVars().find(u"QL_UNIT_A=1"), String::npos);
  // Removing a name that is not there changes nothing, so the flag stays down; the new variable
  // below is what raises it.
  block.RemoveVariable(u"QL_UNIT_NOT_THERE");
  EXPECT_FALSE(block.PrivateGetIsAltered());
  block.AddOrSet(u"QL_UNIT_B", u"2");
  EXPECT_TRUE(block.PrivateGetIsAltered());

  TQLCustomActionMessageImpl message(u"build");
  EXPECT_EQ(message.Get_Params(), u"");
  message.Set_Params(u"a=1;b=2");
  EXPECT_EQ(message.Get_Params(), u"a=1;b=2");
}

}  // namespace
}  // namespace ql
