// Start-up and shut-down over the whole process: this binary registers nothing before the test.
#include "core/startup/CoreStartup.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "core/interfaces/HalyardContext.h"
#include "core/interfaces/Project.h"
#include "core/interfaces/Targets.h"
#include "core/interfaces/Validation.h"
#include "core/engine/AntiRecursionStack.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "platform/com/Dispatch.h"
#include "core/actions/Service.h"
#include "core/appservices/ioc/IoC.h"
#include "core/customactions/Service.h"
#include "core/appservices/options/Def.h"
#include "core/appservices/options/Interfaces.h"
#include "core/appservices/packages/LoaderService.h"
#include "core/variables/GlobalNamespaceManager.h"
#include "core/variables/filesets/Interfaces.h"
#include "core/variables/propertysets/Interfaces.h"
#include "core/appservices/scripting/DispatchWrapper.h"
#include "core/scripting/CLRHost.h"
#include "core/scripting/DotNetFrameWork.h"
#include "core/scripting/Functions.h"
#include "core/scripting/Helper.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

// Resolves a service from each stage of start-up; raises when one is missing.
void ResolveStartupServices() {
  TCoreIoC::Resolve<IOptionsService>();                  // load time
  TCoreIoC::Resolve<ICorePackageLoaderService>();        // load time
  TCoreIoC::Resolve<IGlobalVariableNameSpaceManager>();  // load time
  TCoreIoC::Resolve<ICoreActionService>();               // step 2
  TCoreIoC::Resolve<IVariable>();                        // step 3
  TCoreIoC::Resolve<IVariableNameSpace>();               // step 5
  TCoreIoC::Resolve<IQLAntiRecursionStack>();            // step 8
  TCoreIoC::Resolve<IQLFileSetFilterList>();             // step 9
  TCoreIoC::Resolve<IQLPropertySetTypeRegistry>();       // step 10
  TCoreIoC::Resolve<ITargetCollection>();                // step 12
  TCoreIoC::Resolve<IQLProject>();                       // step 13
  TCoreIoC::Resolve<IQLUserActionPackageDef>();          // step 14
  TCoreIoC::Resolve<IQLCustomActionServices>();          // load time
  TCoreIoC::Resolve<IQLActionValidateErrorList>();       // step 16
}

class CoreStartup : public testsupport::TTempFolderTest {
 protected:
  void SetUp() override { UseTempProductFolders(); }
};

TEST_F(CoreStartup, RunsOncePerContainerLifeAndAgainAfterTheContainerIsReleased) {
  EXPECT_FALSE(GetCoreInitialised());
  ShutDownCore();  // before InitCore: nothing
  EXPECT_THROW(TCoreIoC::Resolve<ICoreActionService>(), EIoCResolutionException);

  InitCore();
  EXPECT_TRUE(GetCoreInitialised());
  EXPECT_NO_THROW(ResolveStartupServices());
  EXPECT_NO_THROW(InitCore());  // a second call registers nothing, so nothing is taken twice

  ShutDownCore();
  EXPECT_TRUE(GetCoreInitialised());  // shut down, not released: InitCore stays a no-op
  EXPECT_NO_THROW(InitCore());

  TCoreIoC::ReleaseSingletons();
  EXPECT_FALSE(GetCoreInitialised());
  EXPECT_THROW(TCoreIoC::Resolve<ICoreActionService>(), EIoCResolutionException);

  InitCore();  // the same process brings the core up again
  EXPECT_TRUE(GetCoreInitialised());
  EXPECT_NO_THROW(ResolveStartupServices());
  ShutDownCore();
  TCoreIoC::ReleaseSingletons();
}

// The script global of the last start-up step, and a fresh one each time the core comes up again.
TEST_F(CoreStartup, RegistersTheCiContextAsScriptGlobal) {
  auto registered = [] {
    return std::dynamic_pointer_cast<TCoreScriptingService>(CoreScriptingService())->FindGlobalObject(u"Halyard");
  };
  InitCore();
  auto first = HalyardContext();
  EXPECT_EQ(registered(), std::dynamic_pointer_cast<IDispatch>(first));
  EXPECT_FALSE(DispatchGet(*registered(), u"IsRunningUnderHalyard").AsBoolean());

  ShutDownCore();
  TCoreIoC::ReleaseSingletons();
  InitCore();
  EXPECT_NE(HalyardContext(), first);
  EXPECT_EQ(registered(), std::dynamic_pointer_cast<IDispatch>(HalyardContext()));
  ShutDownCore();
  TCoreIoC::ReleaseSingletons();
}

// A language that only frames scripts, to see the helper answer from the registered classes.
class TFramingLanguage final : public TQLScriptEngineClass {
 public:
  std::shared_ptr<TQLScriptEngine> Create() const override { return nullptr; }
  String EngineLanguage() const override { return u"Framing"; }
  bool CanBeCached() const override { return false; }
  String GetScriptFooter() const override { return u"end"; }
  String GetScriptFunctionFooter() const override { return String(); }
  String GetScriptHeader(const String& procName, const IQLActionScriptParamsPtr&, bool) const override {
    return u"begin " + procName;
  }
  String GetActionDefScriptProcHeader(const String&, const String&, const TStringList&) const override { return {}; }
  String GetActionDefScriptFunctionHeader(const String&, const String&, const TStringList&) const override {
    return {};
  }
  String GetCommentToken() const override { return u"#"; }
};

bool ScriptFunctionsRegistered() {
  auto scripting = std::dynamic_pointer_cast<TCoreScriptingService>(CoreScriptingService());
  Variant value;
  return scripting && scripting->FindConstant(u"mrYES", value) &&
         scripting->IsGlobalWrapper(TGlobalScriptFunctionsWrapper::StaticClassInfo());
}

TEST_F(CoreStartup, ScriptLanguagesComeBackWithTheCore) {
  InitCore();
  std::shared_ptr<IQLScriptEngineProvider> provider = TCoreScripting::Provider();
  EXPECT_EQ(provider, TCoreScripting::Provider());  // one for the process
  EXPECT_NE(provider->GetScriptEngine(u"JavaScript", false), nullptr);
  EXPECT_NE(provider->GetScriptEngine(u"Python", false), nullptr);  // the embedded interpreter runs
  EXPECT_THROW(provider->GetScriptEngine(u"PowerShell", false), Exception);  // left out: no engine here
  EXPECT_THROW(provider->GetScriptEngine(u"NoSuchLanguage", false), Exception);  // no class registers it
  TStringList languages;
  TCoreScripting::EngineClasses()->GetScriptLanguages(languages);
  EXPECT_EQ(languages.CommaText(), u"VBScript,JavaScript,Python");
  EXPECT_EQ(TCoreScripting::Helper()->GetScriptFooter(u"JavaScript"), u"};");
  TCoreScripting::EngineClasses()->RegisterScriptEngineClass(std::make_shared<TFramingLanguage>());
  EXPECT_EQ(TCoreScripting::Helper()->GetScriptFooter(u"framing"), u"end");
  EXPECT_EQ(TCoreScripting::Helper()->GetScriptHeader(u"Framing", u"OnRun", nullptr, false), u"begin OnRun");
  EXPECT_THROW(provider->GetScriptEngine(u"Framing", false), Exception);  // its class made no engine
  EXPECT_TRUE(ScriptFunctionsRegistered());
  EXPECT_TRUE(TDispatchWrapperData::HasWrapper(typeid(TStringList)));
  // The .NET custom action is offered once the hosted framework is known, without starting its runtime.
  const bool framework = DotNetFrameWorkInfoService()->GetFrameWorkByVersion(u"v4.0") != nullptr;
  EXPECT_EQ(CustomActionClasses[atDotNet] != nullptr, framework);
  EXPECT_FALSE(CLRHost()->GetIsStarted());

  ShutDownCore();
  EXPECT_FALSE(TDispatchWrapperData::HasWrapper(typeid(TStringList)));
  TCoreIoC::ReleaseSingletons();

  InitCore();
  EXPECT_TRUE(ScriptFunctionsRegistered());
  EXPECT_TRUE(TDispatchWrapperData::HasWrapper(typeid(TStringList)));
  EXPECT_EQ(TCoreScripting::Helper()->GetScriptFooter(u"Framing"), u"");  // a new provider, no classes
  ShutDownCore();
  TCoreIoC::ReleaseSingletons();
}

// ---- options of every package --------------------------------------------------------------

// A value of each published property that differs from what the object holds, by kind; nothing
// for the kinds an option page does not keep as a value of its own.
bool ChangeProperty(TObject& object, const TPropInfo& property) {
  switch (property.Kind()) {
    case TPropKind::String:
      property.SetString(object, property.GetString(object) + u"v " + property.Name() + u" \u00e9\\x/");
      return true;
    case TPropKind::Integer:
    case TPropKind::Int64:
      property.SetOrdinal(object, property.GetOrdinal(object) + 7);
      return true;
    case TPropKind::Enumeration: {
      const int64_t count = property.EnumType() ? property.EnumType()->Count() : 2;
      property.SetOrdinal(object, (property.GetOrdinal(object) + 1) % count);
      return true;
    }
    case TPropKind::Float:
    case TPropKind::DateTime:
      property.SetFloat(object, property.GetFloat(object) + 1.5);
      return true;
    case TPropKind::Strings:
      if (TStringList* lines = property.GetStrings(object)) lines->Add(u"line of " + property.Name());
      return true;
    default:
      return false;
  }
}

String PropertyText(const TObject& object, const TPropInfo& property) {
  switch (property.Kind()) {
    case TPropKind::String: return property.GetString(object);
    case TPropKind::Float:
    case TPropKind::DateTime: return FloatToStr(property.GetFloat(object));
    case TPropKind::Strings: {
      const TStringList* lines = property.GetStrings(object);
      return lines ? lines->Text() : String();
    }
    default: return IntToStr(property.GetOrdinal(object));
  }
}

// Published properties that are deliberately not kept: the releases offer no such platform.
const std::pair<const char16_t*, const char16_t*> kNotKept[] = {
    {u"Compilers/Embarcadero Delphi", u"D12LibraryPathOSX32"},
    {u"Compilers/Embarcadero Delphi", u"D13LibraryPathOSX32"},
};

bool NotKept(const String& page, const String& property) {
  for (const auto& [p, name] : kNotKept)
    if (page == p && property == name) return true;
  return false;
}

class PackageOptions : public testsupport::TTempFolderTest {
 protected:
  void SetUp() override { UseTempProductFolders(); }
  void TearDown() override {
    ShutDownCore();
    TCoreIoC::ReleaseSingletons();
  }
};

// Whatever an options object holds in its published properties is there again after a save and
// a restart (a new list loaded from the files), for every object of the core and of every package.
TEST_F(PackageOptions, EveryPublishedPropertySurvivesASaveAndAReload) {
  InitCore();
  TCoreIoC::Resolve<ICorePackageLoaderService>()->LoadPackages(false, false, nullptr, String());
  IQLOptionsListPtr list = OptionsList();
  ASSERT_NE(list, nullptr);
  std::map<String, std::map<String, String>> expected;  // page key, property, text
  int changed = 0;
  for (int i = 0; i < list->GetCount(); ++i) {
    IQLOptionsObjectPtr page = list->GetItem(i);
    TObject* object = page->GetImplementation();
    if (!object) continue;  // a custom package's page has no class of its own
    auto& values = expected[page->GetOptionsCategory() + u"/" + page->GetOptionsName()];
    std::vector<const TPropInfo*> set;
    for (const TPropInfo* property : object->ClassInfo().Properties())
      if (property->IsReadable() && property->IsWritable() && ChangeProperty(*object, *property))
        set.push_back(property);
    changed += static_cast<int>(set.size());
    // What the object holds once every setter ran (a setter may refuse a value, mend it or
    // derive another property from it) is what must come back.
    for (const TPropInfo* property : set)
      if (!NotKept(page->GetOptionsCategory() + u"/" + page->GetOptionsName(), property->Name()))
        values[property->Name()] = PropertyText(*object, *property);
  }
  // The core's pages and those of the packages that bring any: a lost package shows here.
  EXPECT_GE(expected.size(), 12u);
  EXPECT_GT(changed, 60);
  list->SaveOptions(true, false);

  ShutDownOptionsService();
  ReleaseOptionDocuments();
  IQLOptionsListPtr reloaded = OptionsList();
  ASSERT_NE(reloaded, list);
  for (int i = 0; i < reloaded->GetCount(); ++i) {
    IQLOptionsObjectPtr page = reloaded->GetItem(i);
    TObject* object = page->GetImplementation();
    if (!object) continue;
    const String key = page->GetOptionsCategory() + u"/" + page->GetOptionsName();
    const auto found = expected.find(key);
    ASSERT_NE(found, expected.end()) << ToUtf8(key);
    for (const auto& [name, text] : found->second) {
      const TPropInfo* property = object->ClassInfo().FindProperty(name);
      ASSERT_NE(property, nullptr);
      EXPECT_EQ(PropertyText(*object, *property), text) << ToUtf8(key) << " " << ToUtf8(name);
    }
    expected.erase(found);
  }
  for (const auto& [key, values] : expected) ADD_FAILURE() << "not reloaded: " << ToUtf8(key);
}

}  // namespace
}  // namespace ql
