// The .NET package's entry points: its action types, script constants and page lists, registered
// from the tables below in the package's order.
#include <vector>

#include "core/actions/Service.h"
#include "core/appservices/options/Def.h"
#include "core/appservices/packages/Context.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/startup/ActionReference.h"
#include "packages/dotnet/DotNetTypes.h"
#include "packages/dotnet/analysis/FxCop.h"
#include "packages/dotnet/aspnet/AspNetCompiler.h"
#include "packages/dotnet/assemblyinfo/AssemblyInfoActions.h"
#include "packages/dotnet/comref/ComReferenceFix.h"
#include "packages/dotnet/docs/SandCastle.h"
#include "packages/dotnet/obfuscation/Obfuscators.h"
#include "packages/dotnet/obfuscation/XenoCode.h"
#include "packages/dotnet/compilers/ProjectCompilers.h"
#include "packages/dotnet/msbuild/MSBuildAction.h"
#include "packages/dotnet/nant/NAntAction.h"
#include "packages/dotnet/sdktools/ComRegistration.h"
#include "packages/dotnet/sdktools/GlobalAssemblyCache.h"
#include "packages/dotnet/sdktools/Mage.h"
#include "packages/dotnet/sdktools/NativeImage.h"
#include "packages/dotnet/sdktools/StrongName.h"
#include "packages/dotnet/sdktools/TypeLibrary.h"
#include "packages/dotnet/ndoc/NDocAction.h"
#include "packages/dotnet/nunit/NUnitAction.h"
#include "packages/dotnet/pages/AspNetPages.h"
#include "packages/dotnet/pages/DotNetToolPages.h"
#include "packages/dotnet/sdktools/ManifestPages.h"
#include "packages/dotnet/sdktools/SDKToolPages.h"
#include "packages/dotnet/sdktools/StrongNamePages.h"
#include "packages/dotnet/pages/BuildToolPages.h"
#include "packages/dotnet/pages/ComRefPages.h"
#include "packages/dotnet/pages/CompilerPages.h"
#include "packages/dotnet/pages/MSBuildPageModels.h"
#include "packages/dotnet/pages/ResourcePages.h"
#include "packages/dotnet/pages/FxCopPages.h"
#include "packages/dotnet/pages/NDocPages.h"
#include "packages/dotnet/pages/ObfuscatorPages.h"
#include "packages/dotnet/pages/SandCastlePages.h"
#include "packages/dotnet/pages/XenoCodePages.h"
#include "packages/dotnet/tools/ResourceTools.h"

namespace ql::dotnetpack {

namespace {

// An action type: its palette category and image, and the property pages the IDE shows for it.
struct TActionRow {
  // Also serves as the row's identity: RegisterPackage compares it to decide which extra
  // registrations belong to this row.
  TQLActionClass Class;
  const Char* Category;
  // Not unique: the C# compiler and C# project rows both use CSHARP, and two rows use
  // ASSEMBLYUPATER, so a changed image name may concern more than one row.
  const Char* Image;
  // Handed over only when the host is the IDE; an empty list skips the page registration
  // altogether.
  std::vector<TPropertyPageClass> Pages;
};

// Takes the frames as types rather than as text, so a row that names a frame which does not exist
// fails to compile.
template <class... Frames>
std::vector<TPropertyPageClass> PagesOf() {
  return RegisteredFrameNames<Frames...>();
}

// Shared so that the rows pass exactly the same category text. The less frequent categories are
// spelled out in their rows, where each repetition has to match letter for letter.
constexpr const Char* kCompilers = u"Compilers";
constexpr const Char* kNetTools = u".Net Tools";

// Builds the table anew on each call, so the class references are resolved when registration runs
// and not while the library's static data is being set up.
std::vector<TActionRow> ActionRows() {
  // These five pages belong to the row of the C# compiler itself; the C# project row shares its
  // image but has a single page of its own.
  const std::vector<TPropertyPageClass> kCSharpPages =
      PagesOf<TCSharpCompilerMainFrame, TCSharpCompilerOptionsFrame, TCSharpCompilerDebuggingFrame,
              TCSharpCompilerAssembliesFrame, TCSharpCompilerResourcesFrame>();
  // The order of the rows is the order of registration. Some rows also trigger further
  // registrations in RegisterPackage, so moving the TQLCSharpCompilerAction row, for example,
  // moves the script constants with it.
  return {
      {ActionClassOf<TQLAssemblyInfoUpdaterAction>(), kCompilers, u"ASSEMBLYUPATER",
       PagesOf<TAssemblyInfoUpdaterFrame, TAssemblyInfoUpdaterEntriesFrame>()},
      {ActionClassOf<TAssemblyInfoToPropSetAction>(), u"Property Sets", u"ASSEMBLYINFOPROPSET",
       PagesOf<TAssemblyInfoToPropSetFrame>()},
      {ActionClassOf<TQLCSharpCompilerAction>(), kCompilers, u"CSHARP", kCSharpPages},
      {ActionClassOf<TQLCSProjCompilerAction>(), kCompilers, u"CSHARP", PagesOf<TProjectCompilerFrame>()},
      {ActionClassOf<TQLVBDotNetCompilerAction>(), kCompilers, u"VBDOTNET",
       PagesOf<TVBDOTNETCompilerMainFrame, TVBDotNetCompilerOptionsFrame, TVBDotNetDebuggingFrame,
               TVBDotNetCompilerAssembliesFrame, TVBDotNetCompilerResourcesFrame>()},
      {ActionClassOf<TQLVBProjCompilerAction>(), kCompilers, u"VBDOTNET", PagesOf<TVBProjPropertyPage>()},
      {ActionClassOf<TQLJSharpCompilerAction>(), kCompilers, u"JSHARP",
       PagesOf<TJSharpCompilerMainFrame, TJSharpCompilerOptionsFrame, TJSharpCompilerDebuggingFrame,
               TJSharpCompilerAssembliesFrame, TJSharpCompilerResourcesFrame>()},
      {ActionClassOf<TQLJSProjCompilerAction>(), kCompilers, u"JSHARP", PagesOf<TJSharpPropertyPage>()},
      {ActionClassOf<TQLMageAction>(), kNetTools, u"MAGEICON", PagesOf<TQLMageActionFrame, TQLMageModeFrame>()},
      {ActionClassOf<TSNGenerateKeyPair>(), kNetTools, u"GENKEYPAIR", PagesOf<TSNGenerateKeyPairFrame>()},
      {ActionClassOf<TSNVerifyAssembly>(), kNetTools, u"VERIFYSN", PagesOf<TSNVerifySNFrame>()},
      {ActionClassOf<TSNInstallKeyPair>(), kNetTools, u"INSTALLKEY", PagesOf<TSNInstallKeyPairFrame>()},
      {ActionClassOf<TSNExtractPublicKey>(), kNetTools, u"EXTRACTKEY", PagesOf<TSNExtractKeyFrame>()},
      {ActionClassOf<TSNResignAssembly>(), kNetTools, u"RESIGNASS", PagesOf<TSNResignFrame>()},
      {ActionClassOf<TTLBImportAction>(), kNetTools, u"RUNTLBIMPORT",
       PagesOf<TTLBImportFrame, TTLBImportReferencesFrame, TTLBImportSNFrame, TTLBImpLoggingFrame>()},
      {ActionClassOf<TTLBExportAction>(), kNetTools, u"RUNTLBEXPORT", PagesOf<TTLBExportFrame>()},
      {ActionClassOf<TSNGenericSN>(), kNetTools, u"RUNSN", PagesOf<TSNGenericFrame>()},
      {ActionClassOf<TALGenericAL>(), kNetTools, u"RUNAL", PagesOf<TALGenericFrame>()},
      {ActionClassOf<TMSBuildAction>(), u"Build Tools", u"MSBUILDICON",
       PagesOf<TMSBuildProjectFrame, TMSBuildPropertyFrame>()},
      {ActionClassOf<TQLBorlandCSBuilderProjCompilerAction>(), kCompilers, u"BDSPROJ",
       PagesOf<TCSharpBuilderPropertyPage>()},
      {ActionClassOf<TNAntAction>(), u"Build Tools", u"NANTICON", PagesOf<TNAntFrame>()},
      {ActionClassOf<TQLResGenAction>(), kNetTools, u"RESGEN", PagesOf<TResGenFrame, TResGenInputFrame>()},
      {ActionClassOf<TQLNGen20InstallAction>(), kNetTools, u"NGENINSTALL",
       PagesOf<TNGen20AssemblyFrame, TNGen20OptionsFrame>()},
      {ActionClassOf<TQLNGen20UninstallAction>(), kNetTools, u"NGENUNINSTALL",
       PagesOf<TNGen20AssemblyFrame, TNGen20OptionsFrame>()},
      {ActionClassOf<TQLNGen20UpdateAction>(), kNetTools, u"NGENUPDATE", PagesOf<TNGen20UpdateFrame>()},
      {ActionClassOf<TQLMSILAssemblerAction>(), kNetTools, u"MSILASSEMBLER", PagesOf<TMSILAssemblerFrame>()},
      {ActionClassOf<TASPIISRegGeneric>(), kNetTools, u"RUNASPNETREGIIS", PagesOf<TASPdotNetIISInstallFrame>()},
      {ActionClassOf<TGACInstallAction>(), kNetTools, u"GACINSTALL", PagesOf<TGACInstallFrame>()},
      {ActionClassOf<TGACUninstallAction>(), kNetTools, u"GACUNINSTALL", PagesOf<TGACUninstallFrame>()},
      {ActionClassOf<TGACListAction>(), kNetTools, u"GACLIST", PagesOf<TGACListFrame>()},
      {ActionClassOf<TQLRegasmAction>(), kNetTools, u"RUNREGASM", PagesOf<TQLRegasmActionFrame>()},
      {ActionClassOf<TRegsvcsAction>(), kNetTools, u"REGSVCS",
       PagesOf<TRegSvcsFrame, TDotNetToolGenericVersionFrame>()},
      // Analysis, obfuscation, COM references, ASP.NET and documentation.
      {ActionClassOf<TQLFxCopAction>(), kNetTools, u"FXCOPICON",
       PagesOf<TFrameFxCopTargets, TFrameFxCopRules, TFrameFxCopOptions, TFrameFxCopTypesAndMembers,
               TFrameFxCopAdditional>()},
      {ActionClassOf<TQLDotfuscatorAction>(), u"Obfuscation", u"DotfuscatorICON", PagesOf<TDotfuscatorFrame>()},
      {ActionClassOf<TQLDemeanorAction>(), u"Obfuscation", u"DemeanorICON",
       PagesOf<TDemeanorPEFrame, TDemeanorExcludeFrame>()},
      {ActionClassOf<TQLXenoCodeAction>(), u"Obfuscation", u"XenoCodeICON",
       PagesOf<TXenoCodeFrame, TXenoCodeOptFrame>()},
      {ActionClassOf<TQLDotNetComReferenceFixAction>(), kNetTools, u"ASSEMBLYUPATER", PagesOf<TDotNetComRefFrame>()},
      {ActionClassOf<TASPNetCompilerAction>(), kNetTools, u"ASPNETCOMPILER",
       PagesOf<TASPNetCompilerFrame, TASPNetTargetFrame, TASPNetStrongNameFrame>()},
      {ActionClassOf<TQLSandCastleMRefBuilderAction>(), u"Help Compilers", u"SANDCASTLEMREF",
       PagesOf<TSandCastleMRefBuilderFrame, TSandCastleMRefBuilderOptionsFrame>()},
      {ActionClassOf<TQLSandCastleBuildAssemblerAction>(), u"Help Compilers", u"SANDCASTLEBUILD",
       PagesOf<TSandCastleBuildAssemblerFrame>()},
      {ActionClassOf<TQLSandCastleXslTransformAction>(), u"Help Compilers", u"SANDCASTLEXSL",
       PagesOf<TSandCastleXslTransformFrame, TSandCastleXslTransformArgumentsFrame>()},
      {ActionClassOf<TQLNDocAction>(), u"Help Compilers", u"NDOCICON", PagesOf<TNDOCFrame, TNDocDocumenterFrame>()},
      {ActionClassOf<TQLNUnitAction>(), u"Unit Testing", u"NUNIT",
       PagesOf<TNUnitActionFrame, TNUnitActionOptionFrame>()},
  };
}

// The tool options, registered before the actions that read them.
struct TOptionsRow {
  TQLOptionsObjectClassRef Class;
  // Passed on in every host, unlike the page, which only the IDE receives.
  const Char* Image;
  TFrameClass Page = nullptr;  // the option page the IDE shows, where it is modelled
};

// Holds five of the eight option classes. Those for NAnt, NUnit and NDoc are left out because
// RegisterPackage registers them inside its action loop, directly before their own actions; adding
// them here as well would register them twice.
std::vector<TOptionsRow> OptionsRows() {
  return {{OptionsClassOf<TQLFxCopOptions>(), u"FXCOPICON", &TFxCopOptionsFrame::StaticClassInfo()},
          {OptionsClassOf<TQLDotfuscatorOptions>(), u"DotfuscatorICON", &TDotfuscatorOptionsFrame::StaticClassInfo()},
          {OptionsClassOf<TQLDemeanorOptions>(), u"DemeanorICON", &TDemeanorOptionsFrame::StaticClassInfo()},
          {OptionsClassOf<TQLXenoCodeOptions>(), u"XenoCodeICON", &TXenoCodeOptionsFrame::StaticClassInfo()},
          {OptionsClassOf<TQLSandCastleOptions>(), u"SANDCASTLE", &TSandCastleOptionsFrame::StaticClassInfo()}};
}

// The enumerations whose constants scripts can use. They are registered together when the loop
// reaches the C# compiler row, although several, such as TNUnitVersion, belong to actions that
// come later. The entries point at the type information and do not copy it.
const TEnumInfo* const kEnumerations[] = {
    &EnumTypeInfo<TDotNetDebugOptions>(), &EnumTypeInfo<TDotNetTarget>(),         &EnumTypeInfo<TDotNetWarningLevels>(),
    &EnumTypeInfo<TMSBuildVersion>(),     &EnumTypeInfo<TNDocVersion>(),          &EnumTypeInfo<TXenoCodeVersion>(),
    &EnumTypeInfo<TNUnitVersion>(),       &EnumTypeInfo<TNUnitCategoryMaskType>()};

// An option object with, in the IDE, its page; registered before the action that reads it.
void RegisterOptions(const IPackageLoadContext& context, const TOptionsRow& row) {
  // The class is registered in every host and before its page, because the page registration
  // refers to it by class.
  OptionsService()->RegisterOptionsClass(row.Class, row.Image);
  // A row without a page leaves Page null and registers only its class, even in the IDE. The
  // service takes a list, hence the braces around the single page.
  if (context.GetIsIDE() && row.Page) OptionsService()->RegisterOptionPages(row.Class, {row.Page});
}

// How the managed compilers' texts that hold several values are written (docs/actions.md shows it).
void DeclareCompilerFormats() {
  DeclarePropertyFormats(
      TQLManagedCompilerAction::StaticClassInfo(),
      {{u"Files",
        u"source files separated by \";\" (not by blanks: \"a.cs b.cs\" is one name), relative to projectdir"},
       {u"References", u"assemblies separated by \";\" or \",\", or one per line; each one /reference"},
       {u"ProjectDir", u"the folder the compiler runs in and writes its response file qlresp.rsp to"},
       {u"Defines", u"symbols separated by \",\" or \";\" (one /define)"},
       {u"SupressWarnings", u"warning numbers separated by \",\" (one /nowarn)"},
       {u"Resources", u"files separated by \",\"; file=name gives the resource its name"},
       {u"LinkResources", u"files separated by \",\"; file=name gives the resource its name"},
       {u"Modules", u"modules separated by \";\" (one /addmodule)"},
       {u"RecurseDir", u"a folder; with recursefiles it gives /recurse:folder/mask"},
       {u"RecurseFiles", u"a file mask (*.cs) for /recurse"}});
  // Line breaks are the only separator named here, whereas the compilers' References also accept
  // ";" and ",".
  DeclarePropertyFormat(TQLNUnitAction::StaticClassInfo(), u"Assemblies", u"test assemblies, one per line");
  // The folder a tool runs in, where the type names it (the others run in the project file's).
  DeclarePropertyFormat(TQLResGenAction::StaticClassInfo(), u"WorkingDirectory",
                        u"the folder resgen runs in; empty: the project file's folder");
  // An empty folder means something different for each tool, so these texts cannot be merged:
  // resgen falls back to the project file's folder, the build to the folder of the project it
  // builds, and the ASP.NET compiler to the folder qlrun runs in.
  DeclarePropertyFormat(TMSBuildAction::StaticClassInfo(), u"WorkingDirectory",
                        u"the folder the build runs in; empty: the folder of the project file it builds");
  DeclarePropertyFormat(TASPNetCompilerAction::StaticClassInfo(), u"StartingDirectory",
                        u"the folder the compiler runs in; empty: the folder qlrun runs in");
  DeclarePropertyFormat(TQLMageAction::StaticClassInfo(), u"ProjectPath", u"the folder the tool runs in");
  // Three separate classes have a StartDir with the same meaning, so one text serves them all. The
  // list holds addresses because a braced list cannot hold references; the class information
  // itself is not copied.
  for (const TClassInfo* tool :
       {&TSNGenericSN::StaticClassInfo(), &TALGenericAL::StaticClassInfo(), &TASPIISRegGeneric::StaticClassInfo()})
    DeclarePropertyFormat(*tool, u"StartDir", u"the folder the tool runs in");
}

// Registers in a fixed order: property formats, the common options, then the action rows one by
// one. Within a row, options that belong to it come first, then the action type, then whatever
// builds on that type. The host kind decides only about pages and the property editor; everything
// else is registered in both cases.
void RegisterPackage(const IPackageLoadContext& context) {
  DeclareCompilerFormats();
  auto actions = ActionService();
  auto scripting = CoreScriptingService();
  // The returned table lives until the loop ends, so the row references stay valid throughout.
  for (const TOptionsRow& row : OptionsRows()) RegisterOptions(context, row);
  const std::vector<TActionRow> rows = ActionRows();
  for (const TActionRow& row : rows) {
    // These three checks place an option class between two actions. For NAnt the sequence is the
    // BDSPROJ action, the NAnt options, then the NAnt action, so the options exist before the
    // action that reads them.
    if (row.Class == ActionClassOf<TNAntAction>())
      RegisterOptions(context, {OptionsClassOf<TQLNAntOptions>(), u"NANTICON", &TNAntOptionsFrame::StaticClassInfo()});
    // NUnit has the last row, so its options are the last option class to be registered.
    if (row.Class == ActionClassOf<TQLNUnitAction>())
      RegisterOptions(context, {OptionsClassOf<TQLNUnitOptions>(), u"NUNIT", &TNUnitOptionsFrame::StaticClassInfo()});
    // This falls after the SandCastle actions and before the NDoc action.
    if (row.Class == ActionClassOf<TQLNDocAction>())
      RegisterOptions(context, {OptionsClassOf<TQLNDocOptions>(), u"NDOCICON", &TNDocOptionsFrame::StaticClassInfo()});
    // Runs for every row in every host, since a project has to find its action types without the
    // IDE as well.
    actions->RegisterActionType(row.Category, row.Class, row.Image);
    // The updater is the first row, so these script methods are registered after its type and
    // ahead of the other action types.
    if (row.Class == ActionClassOf<TQLAssemblyInfoUpdaterAction>()) RegisterAssemblyInfoScriptMethods();
    // The class occurs in one row only, so the constants are registered once per call. Dropping or
    // duplicating that row would drop or repeat them.
    if (row.Class == ActionClassOf<TQLCSharpCompilerAction>())
      for (const TEnumInfo* enumeration : kEnumerations) scripting->RegisterEnumConstants(*enumeration);
    // Follows the type registration because the pages are attached to the class just registered.
    if (context.GetIsIDE() && !row.Pages.empty()) actions->RegisterPropertyPages(row.Class, row.Pages);
    // Class, property and editor are all passed as text, so renaming any of them compiles without
    // complaint and has to be repeated here. Among the project compilers only the C# one gets this
    // editor; the VB and J# rows have none registered here.
    if (row.Class == ActionClassOf<TQLCSProjCompilerAction>() && context.GetIsIDE())
      actions->RegisterPropertyEditor(u"string", u"TQLCSProjCompilerAction", u"ProjectFile", u"TQLCSharpProjectEditor");
  }
}

}  // namespace

}  // namespace ql::dotnetpack

extern "C" {

// Starts with an empty MSBuild locator cache, so nothing remembered from earlier use carries over
// into this load. The C linkage of this block keeps the exported names unmangled, which lets a
// host look them up by name.
__attribute__((visibility("default"))) void Initialize() { ql::dotnetpack::TMSBuildLocator::ClearCache(); }

// The host passes a modifiable context, but registration takes it as const and only asks it
// whether this is the IDE.
__attribute__((visibility("default"))) void QLRegister(ql::IPackageLoadContext& context) {
  ql::dotnetpack::RegisterPackage(context);
}

// Clears the same cache as Initialize and touches nothing else; what QLRegister registered is not
// undone here.
__attribute__((visibility("default"))) void Finalize() { ql::dotnetpack::TMSBuildLocator::ClearCache(); }

// Returns the unit names as an array ended by a null pointer, with no separate count: here entries
// 0 to 2 are names and entry 3 is the end. The caller does not own the array and must not free it.
__attribute__((visibility("default"))) const char* const* GetPackageInfoTable() {
  // Static, so the returned pointer stays valid after the call for as long as the library is
  // loaded. A new name goes before the nullptr, since a reader stops there.
  static const char* const kUnits[] = {"QLDotNetReg", "QLDotNetAction", "QLMSBuildAction", nullptr};
  return kUnits;
}

}  // extern "C"
