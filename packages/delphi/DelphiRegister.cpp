// The Delphi package's entry points: the global options, the release constants scripts see, the
// stored classes, and the installations found (system variables, IDE variables, EurekaLog).
#include "core/appservices/packages/Context.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "packages/delphi/discovery/DelphiVariables.h"
#include "packages/delphi/eurekalog/EurekaLogPaths.h"
#include "packages/delphi/options/BuildDelphiOpt.h"
#include "packages/delphi/options/DelphiOptions.h"
#include "packages/delphi/versions/DelphiTypes.h"
#include "platform/com/Variant.h"

namespace ql::delphipack {

namespace {

void RegisterPackage(IPackageLoadContext& context) {
  RegisterOptions(context.GetIsIDE());
  auto scripting = CoreScriptingService();
  for (const TCompilerVersionInfo& row : CompilerVersionTable())
    scripting->RegisterConstant(row.ScriptConstant, Variant::OfType(varByte, &row - CompilerVersionTable().data()));
  RegisterCompilerOptionsClass();
  InitEurekaLogPaths();
  InitSystemVariables(context);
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
