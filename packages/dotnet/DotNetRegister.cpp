// The .NET package's entry points: its action types, script constants and page lists, registered
// from the tables below in the package's order.
#include <vector>

#include "core/actions/Service.h"
#include "core/appservices/options/Def.h"
#include "core/appservices/packages/Context.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "packages/dotnet/DotNetTypes.h"
#include "packages/dotnet/assemblyinfo/AssemblyInfoActions.h"
#include "packages/dotnet/compilers/ProjectCompilers.h"
#include "packages/dotnet/msbuild/MSBuildAction.h"
#include "packages/dotnet/nant/NAntAction.h"
#include "packages/dotnet/ndoc/NDocAction.h"
#include "packages/dotnet/nunit/NUnitAction.h"
#include "packages/dotnet/tools/ResourceTools.h"

namespace ql::dotnetpack {

namespace {

// An action type: its palette category and image, and the property pages the IDE shows for it.
struct TActionRow {
  TQLActionClass Class;
  const Char* Category;
  const Char* Image;
  std::vector<TPropertyPageClass> Pages;
};

constexpr const Char* kCompilers = u"Compilers";
constexpr const Char* kNetTools = u".Net Tools";

std::vector<TActionRow> ActionRows() {
  const std::vector<TPropertyPageClass> kCSharpPages = {
      u"TCSharpCompilerMainFrame", u"TCSharpCompilerOptionsFrame", u"TCSharpCompilerDebuggingFrame",
      u"TCSharpCompilerAssembliesFrame", u"TCSharpCompilerResourcesFrame"};
  return {
      {ActionClassOf<TQLAssemblyInfoUpdaterAction>(),
       kCompilers,
       u"ASSEMBLYUPATER",
       {u"TAssemblyInfoUpdaterFrame", u"TAssemblyInfoUpdaterEntriesFrame"}},
      {ActionClassOf<TAssemblyInfoToPropSetAction>(),
       u"Property Sets",
       u"ASSEMBLYINFOPROPSET",
       {u"TAssemblyInfoToPropSetFrame"}},
      {ActionClassOf<TQLCSharpCompilerAction>(), kCompilers, u"CSHARP", kCSharpPages},
      {ActionClassOf<TQLCSProjCompilerAction>(), kCompilers, u"CSHARP", {u"TProjectCompilerFrame"}},
      {ActionClassOf<TQLVBDotNetCompilerAction>(),
       kCompilers,
       u"VBDOTNET",
       {u"TVBDOTNETCompilerMainFrame", u"TVBDotNetCompilerOptionsFrame", u"TVBDotNetDebuggingFrame",
        u"TVBDotNetCompilerAssembliesFrame", u"TVBDotNetCompilerResourcesFrame"}},
      {ActionClassOf<TQLVBProjCompilerAction>(), kCompilers, u"VBDOTNET", {u"TVBProjPropertyPage"}},
      {ActionClassOf<TQLJSharpCompilerAction>(),
       kCompilers,
       u"JSHARP",
       {u"TJSharpCompilerMainFrame", u"TJSharpCompilerOptionsFrame", u"TJSharpCompilerDebuggingFrame",
        u"TJSharpCompilerAssembliesFrame", u"TJSharpCompilerResourcesFrame"}},
      {ActionClassOf<TQLJSProjCompilerAction>(), kCompilers, u"JSHARP", {u"TJSharpPropertyPage"}},
      {ActionClassOf<TMSBuildAction>(),
       u"Build Tools",
       u"MSBUILDICON",
       {u"TMSBuildProjectFrame", u"TMSBuildPropertyFrame"}},
      {ActionClassOf<TQLBorlandCSBuilderProjCompilerAction>(), kCompilers, u"BDSPROJ", {u"TCSharpBuilderPropertyPage"}},
      {ActionClassOf<TNAntAction>(), u"Build Tools", u"NANTICON", {u"TNAntFrame"}},
      {ActionClassOf<TQLResGenAction>(), kNetTools, u"RESGEN", {u"TResGenFrame", u"TResGenInputFrame"}},
      {ActionClassOf<TQLMSILAssemblerAction>(), kNetTools, u"MSILASSEMBLER", {u"TMSILAssemblerFrame"}},
      {ActionClassOf<TQLNDocAction>(), u"Help Compilers", u"NDOCICON", {u"TNDOCFrame", u"TNDocDocumenterFrame"}},
      {ActionClassOf<TQLNUnitAction>(), u"Unit Testing", u"NUNIT", {u"TNUnitActionFrame", u"TNUnitActionOptionFrame"}},
  };
}

const TEnumInfo* const kEnumerations[] = {
    &EnumTypeInfo<TDotNetDebugOptions>(), &EnumTypeInfo<TDotNetTarget>(),         &EnumTypeInfo<TDotNetWarningLevels>(),
    &EnumTypeInfo<TMSBuildVersion>(),     &EnumTypeInfo<TNDocVersion>(),          &EnumTypeInfo<TXenoCodeVersion>(),
    &EnumTypeInfo<TNUnitVersion>(),       &EnumTypeInfo<TNUnitCategoryMaskType>()};

// The option object before its action. Its IDE page is a frame class the package does not model,
// so none is registered.
void RegisterNAntOptions() { OptionsService()->RegisterOptionsClass(OptionsClassOf<TQLNAntOptions>(), u"NANTICON"); }
void RegisterNDocOptions() { OptionsService()->RegisterOptionsClass(OptionsClassOf<TQLNDocOptions>(), u"NDOCICON"); }
void RegisterNUnitOptions() { OptionsService()->RegisterOptionsClass(OptionsClassOf<TQLNUnitOptions>(), u"NUNIT"); }

void RegisterPackage(const IPackageLoadContext& context) {
  auto actions = ActionService();
  auto scripting = CoreScriptingService();
  const std::vector<TActionRow> rows = ActionRows();
  for (const TActionRow& row : rows) {
    if (row.Class == ActionClassOf<TNAntAction>()) RegisterNAntOptions();
    if (row.Class == ActionClassOf<TQLNUnitAction>()) RegisterNUnitOptions();
    if (row.Class == ActionClassOf<TQLNDocAction>()) RegisterNDocOptions();
    actions->RegisterActionType(row.Category, row.Class, row.Image);
    if (row.Class == ActionClassOf<TQLAssemblyInfoUpdaterAction>()) RegisterAssemblyInfoScriptMethods();
    if (row.Class == ActionClassOf<TQLCSharpCompilerAction>())
      for (const TEnumInfo* enumeration : kEnumerations) scripting->RegisterEnumConstants(*enumeration);
    if (context.GetIsIDE() && !row.Pages.empty()) actions->RegisterPropertyPages(row.Class, row.Pages);
    if (row.Class == ActionClassOf<TQLCSProjCompilerAction>() && context.GetIsIDE())
      actions->RegisterPropertyEditor(u"string", u"TQLCSProjCompilerAction", u"ProjectFile", u"TQLCSharpProjectEditor");
  }
}

}  // namespace

}  // namespace ql::dotnetpack

extern "C" {

__attribute__((visibility("default"))) void Initialize() { ql::dotnetpack::TMSBuildLocator::ClearCache(); }

__attribute__((visibility("default"))) void QLRegister(ql::IPackageLoadContext& context) {
  ql::dotnetpack::RegisterPackage(context);
}

__attribute__((visibility("default"))) void Finalize() { ql::dotnetpack::TMSBuildLocator::ClearCache(); }

__attribute__((visibility("default"))) const char* const* GetPackageInfoTable() {
  static const char* const kUnits[] = {"QLDotNetReg", "QLDotNetAction", "QLMSBuildAction", nullptr};
  return kUnits;
}

}  // extern "C"
