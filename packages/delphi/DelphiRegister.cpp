// The Delphi package's entry points: the global options, the release constants scripts see, the
// stored classes, and the installations found (system variables, IDE variables, EurekaLog).
#include "core/actions/Service.h"
#include "core/appservices/options/Def.h"
#include "core/appservices/packages/Context.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "packages/delphi/actions/DelphiCompilerAction.h"
#include "packages/delphi/discovery/DelphiVariables.h"
#include "packages/delphi/eurekalog/EurekaLogPaths.h"
#include "packages/delphi/options/BuildDelphiOpt.h"
#include "packages/delphi/options/DelphiOptions.h"
#include "packages/delphi/pages/DelphiOptionPages.h"
#include "packages/delphi/pages/DelphiResPages.h"
#include "packages/delphi/versions/DelphiTypes.h"
#include "platform/com/Variant.h"

namespace ql::delphipack {

namespace {

// The compile action's script constants (map file, field alignment, linker output).
struct TConstantRow {
  const Char* Name;
  int Value;
};
constexpr TConstantRow kConstants[] = {{u"mfNone", 0},
                                       {u"mfSegments", 1},
                                       {u"mfPublics", 2},
                                       {u"mfDetailed", 3},
                                       {u"fa1", 0},
                                       {u"fa2", 1},
                                       {u"fa4", 2},
                                       {u"fa8", 3},
                                       {u"loGenerateDCU", 0},
                                       {u"loGenerateCOBJ", 1},
                                       {u"loGenerateCPlusObj", 2}};
constexpr const Char* kScriptMethods[] = {u"SetVersionInfoKey", u"GetVersionInfoKey", u"ReloadPackageList",
                                          u"SetDelphiVariable"};

// The pages exist only in the IDE: the compile action's eight, then the global options' seven.
void RegisterPages() {
  ActionService()->RegisterPropertyPages(
      ActionClassOf<TDelphiCompilerAction>(),
      {TDelphiProjectPage::StaticClassInfo().ClassName(), TDelphiCompilerFrame::StaticClassInfo().ClassName(),
       TDelphiLinkerFrame::StaticClassInfo().ClassName(), TDelphiDirFrame::StaticClassInfo().ClassName(),
       TDelphiVersionInfoFrame::StaticClassInfo().ClassName(),
       TDelphiResourceCompilerFrame::StaticClassInfo().ClassName(), TPlatformSDKFrame::StaticClassInfo().ClassName(),
       TCBuilderOutputFrame::StaticClassInfo().ClassName()});
  OptionsService()->RegisterOptionPages(
      OptionsClassOf<TQLDelphiOptions>(),
      {&TQLDelphiOptFrame::StaticClassInfo(), &TQLDelphiLibPathOptFrame1::StaticClassInfo(),
       &TQLDelphiLibPathOptFrame2::StaticClassInfo(), &TQLDelphiLibPathOptFrame3::StaticClassInfo(),
       &TQLDelphiLibPathOptFrame4::StaticClassInfo(), &TQLDelphiLibPathOptFrame5::StaticClassInfo(),
       &TQLDelphiLibPathOptFrame6::StaticClassInfo()});
}

void RegisterPackage(IPackageLoadContext& context) {
  RegisterOptions(context.GetIsIDE());
  auto scripting = CoreScriptingService();
  for (const TCompilerVersionInfo& row : CompilerVersionTable())
    scripting->RegisterConstant(row.ScriptConstant, Variant::OfType(varByte, &row - CompilerVersionTable().data()));
  RegisterCompilerOptionsClass();
  InitEurekaLogPaths();
  InitSystemVariables(context);
  ActionService()->RegisterActionType(u"Compilers", ActionClassOf<TDelphiCompilerAction>(), u"DELPHI");
  for (const TConstantRow& c : kConstants) scripting->RegisterConstant(c.Name, Variant::OfType(varInteger, c.Value));
  DeclareDelphiCompilerMethods();
  for (const Char* name : kScriptMethods)
    scripting->RegisterMethod(TDelphiCompilerAction::StaticClassInfo(), name, String());
  if (context.GetIsIDE()) RegisterPages();
}

}  // namespace

}  // namespace ql::delphipack

extern "C" {

__attribute__((visibility("default"))) void Initialize() {}

__attribute__((visibility("default"))) void QLRegister(ql::IPackageLoadContext& context) {
  ql::delphipack::RegisterPackage(context);
}

__attribute__((visibility("default"))) void Finalize() {
  ql::delphipack::ClearEurekaLogPaths();
  ql::delphipack::TDelphiVariables::Clear();
}

__attribute__((visibility("default"))) const char* const* GetPackageInfoTable() {
  static const char* const kUnits[] = {"QLDelphiReg",    "QLDelphiTypes",    "QLDelphiUtils", "QLDelphiOptions",
                                       "BuildDelphiOpt", "QLDelphiXMLUtils", nullptr};
  return kUnits;
}

}  // extern "C"
