// The Delphi package's entry points: the global options, the release constants scripts see, the
// stored classes, the further action types with their pages, the script functions, and the
// installations found (system variables, IDE variables, EurekaLog).
#include <string>
#include <vector>

#include "core/actions/Service.h"
#include "core/appservices/WizardService.h"
#include "core/appservices/options/Def.h"
#include "core/appservices/packages/Context.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "packages/delphi/actions/DelphiCompilerAction.h"
#include "packages/delphi/analysis/PALAction.h"
#include "packages/delphi/analysis/PALOptions.h"
#include "packages/delphi/discovery/DelphiVariables.h"
#include "packages/delphi/eurekalog/EurekaLogPaths.h"
#include "packages/delphi/options/BuildDelphiOpt.h"
#include "packages/delphi/options/DelphiOptions.h"
#include "packages/delphi/groups/BPGFileIterator.h"
#include "packages/delphi/resources/ResourceCompiler.h"
#include "packages/delphi/scripting/DelphiScriptFunctions.h"
#include "packages/delphi/unittests/DUnitActions.h"
#include "packages/delphi/pages/DelphiOptionPages.h"
#include "packages/delphi/pages/DelphiResPages.h"
#include "packages/delphi/pages/DelphiToolPages.h"
#include "packages/delphi/versions/DelphiTypes.h"
#include "packages/delphi/wizards/ChangeCompilerVersion.h"
#include "platform/com/Variant.h"

namespace ql::delphipack {

namespace {

// An action type: its palette category and image, and the property pages the IDE shows for it.
struct TActionRow {
  TQLActionClass Class;
  const Char* Category;
  const Char* Image;
  // Left empty where RegisterPackage has nothing to register from this row.
  std::vector<TPropertyPageClass> Pages;
};

// In registration order: the compile action, the resource compiler, then Pascal Analyzer, the group
// iterator and the test actions.
std::vector<TActionRow> ActionRows() {
  // The compile action's page list stays empty because RegisterPages registers its frame classes
  // itself. The resource compiler's page is given by name, and the remaining rows ask their frame
  // class for the names. Both DUnit actions share one palette category and image.
  return {
      {ActionClassOf<TDelphiCompilerAction>(), u"Compilers", u"DELPHI", {}},
      {ActionClassOf<TBorlandResourceCompilerAction>(), u"Compilers", u"BRCC", {u"TResourceCompilerFrame"}},
      {ActionClassOf<TQLPALAction>(), u"Source Code Tools", u"PAL", RegisteredFrameNames<TPALActionFrame>()},
      {ActionClassOf<TBPGFileIterator>(), u"Compilers", u"BPG", RegisteredFrameNames<TBPGFileIteratorFrame>()},
      {ActionClassOf<TDUnitAction>(), u"Unit Testing", u"DUNIT", RegisteredFrameNames<TDUnitFrame>()},
      {ActionClassOf<TDUnitXAction>(), u"Unit Testing", u"DUNIT", RegisteredFrameNames<TDUnitXFrame>()},
  };
}

// The property editors of the IDE: property type, action class, property, editor class.
struct TEditorRow {
  const Char* PropertyType;
  const Char* ActionClass;
  const Char* Property;
  const Char* Editor;
};

// Classes and properties are given as text, so the C++ compiler checks none of them: after a
// rename elsewhere, the row here must be changed by hand. RegisterPackage reads the table only in
// the IDE.
constexpr TEditorRow kEditors[] = {
    {u"string", u"TDelphiCompilerAction", u"StartingDir", u"TSelectDirectoryEditor"},
    {u"string", u"TDelphiCompilerAction", u"ProjectFile", u"TDelphiFileNameEdit"},
    {u"string", u"TDelphiCompilerAction", u"IconFile", u"TDelphiProjectIconEdit"},
    {u"TCompilerVersion", u"TDelphiCompilerAction", u"DelphiVersion", u"TDelphiCompilerVersionEditor"},
    {u"Integer", u"TDelphiCompilerAction", u"Locale", u"TDelphiCompilerLocaleEditor"},
    {u"string", u"TDelphiCompilerAction", u"LibraryPath", u"TDelphiSearchPathEditor"},
    {u"string", u"TDelphiCompilerAction", u"SearchPath", u"TDelphiSearchPathEditor"},
    {u"string", u"TDelphiCompilerAction", u"DCPOutputDir", u"TSelectDirectoryEditor"},
    {u"string", u"TDelphiCompilerAction", u"OutputDir", u"TSelectDirectoryEditor"},
    {u"string", u"TDelphiCompilerAction", u"UnitOutputDir", u"TSelectDirectoryEditor"},
    {u"string", u"TDelphiCompilerAction", u"BPLOutputDir", u"TSelectDirectoryEditor"},
    {u"Integer", u"TDelphiCompilerAction", u"MapFile", u"TDelphiMapFileEditor"},
    {u"Integer", u"TDelphiCompilerAction", u"LinkerOutput", u"TDelphiLinkerOutputEditor"},
    {u"Integer", u"TBorlandResourceCompilerAction", u"CompilerVersion", u"TResourceCompilerVersionEditor"},
    {u"string", u"TBorlandResourceCompilerAction", u"ScriptFile", u"TScriptFileEditor"},
};

// The compile action's script constants (map file, field alignment, linker output).
struct TConstantRow {
  const Char* Name;
  int Value;
};
// Three separate groups (mf, fa, lo), each counting again from 0. The values are positions and not
// the sizes or flags the names suggest: fa8 is 3, not 8. Project scripts see these numbers, so
// changing one changes what existing scripts set.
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

// The pages exist only in the IDE: the compile action's eight, then the global options' seven.
void RegisterPages() {
  // The action service takes what RegisterFrameClass returns, while the options service further
  // down takes the class infos themselves.
  ActionService()->RegisterPropertyPages(ActionClassOf<TDelphiCompilerAction>(),
                                         {RegisterFrameClass(&TDelphiProjectPage::StaticClassInfo()),
                                          RegisterFrameClass(&TDelphiCompilerFrame::StaticClassInfo()),
                                          RegisterFrameClass(&TDelphiLinkerFrame::StaticClassInfo()),
                                          RegisterFrameClass(&TDelphiDirFrame::StaticClassInfo()),
                                          RegisterFrameClass(&TDelphiVersionInfoFrame::StaticClassInfo()),
                                          RegisterFrameClass(&TDelphiResourceCompilerFrame::StaticClassInfo()),
                                          RegisterFrameClass(&TPlatformSDKFrame::StaticClassInfo()),
                                          RegisterFrameClass(&TCBuilderOutputFrame::StaticClassInfo())});
  OptionsService()->RegisterOptionPages(
      OptionsClassOf<TQLDelphiOptions>(),
      {&TQLDelphiOptFrame::StaticClassInfo(), &TQLDelphiLibPathOptFrame1::StaticClassInfo(),
       &TQLDelphiLibPathOptFrame2::StaticClassInfo(), &TQLDelphiLibPathOptFrame3::StaticClassInfo(),
       &TQLDelphiLibPathOptFrame4::StaticClassInfo(), &TQLDelphiLibPathOptFrame5::StaticClassInfo(),
       &TQLDelphiLibPathOptFrame6::StaticClassInfo()});
}

// Registers in one pass all that the package adds. Options come first, then action types, script
// constants and methods, the editors and pages of the IDE, and at the end the discovery of what is
// installed. Property editors and pages refer to action classes, so they follow the loop that
// registers the action types.
void RegisterPackage(IPackageLoadContext& context) {
  const bool isIDE = context.GetIsIDE();
  RegisterOptions(isIDE);
  RegisterPALOptions();
  auto actions = ActionService();
  // Built once and kept for the whole method, since the page loop in the IDE branch walks the same
  // rows again.
  const std::vector<TActionRow> rows = ActionRows();
  for (const TActionRow& row : rows) actions->RegisterActionType(row.Category, row.Class, row.Image);
  auto scripting = CoreScriptingService();
  for (const TConstantRow& c : kConstants) scripting->RegisterConstant(c.Name, Variant::OfType(varInteger, c.Value));
  RegisterCompileActionScriptMethods();
  // A constant's value is the row's index in CompilerVersionTable, got by subtracting the table's
  // start from the row's address: the third row yields 2. The loop must therefore bind by
  // reference, as the address of a copy would lie outside the table. Inserting or moving a row
  // changes the values that scripts see, and varByte leaves room for indexes up to 255.
  for (const TCompilerVersionInfo& row : CompilerVersionTable())
    scripting->RegisterConstant(row.ScriptConstant, Variant::OfType(varByte, &row - CompilerVersionTable().data()));
  // The typed null pointer only tells QlEnumTypeInfo which enum is meant; there is no object
  // behind it.
  scripting->RegisterEnumConstants(QlEnumTypeInfo(static_cast<TCompilerVersion*>(nullptr)));
  scripting->RegisterEnumConstants(QlEnumTypeInfo(static_cast<TPlatform*>(nullptr)));
  scripting->RegisterSetConstants(QlEnumTypeInfo(static_cast<TQLUseProjectSetting*>(nullptr)));
  DeclareDelphiScriptMethods();
  // The accessors are registered by name, getter and setter in turn, on the options class.
  for (const Char* method : {u"GetReadEnvironmentVars", u"SetReadEnvironmentVars"})
    scripting->RegisterMethod(TQLDelphiOptions::StaticClassInfo(), method, String());
  scripting->RegisterGlobalWrapper(TDelphiGlobalWrapper::StaticClassInfo());
  // Wizards, property editors and pages are registered in the IDE alone; a host without one gets
  // the types, constants and script methods only.
  if (isIDE) {
    TCoreWizardService::RegisterWizardClass(WizardClassOf<TDelphiChangeCompilerVersionWizard>(),
                                            u"Change Delphi Compiler Version", u"Change Delphi Compiler Version",
                                            u"DELPHI", true);
    for (const TEditorRow& e : kEditors)
      actions->RegisterPropertyEditor(e.PropertyType, e.ActionClass, e.Property, e.Editor);
    // Rows without pages are skipped.
    for (const TActionRow& row : rows)
      if (!row.Pages.empty())
        actions->RegisterPropertyPages(row.Class, row.Pages);  // the compile action: RegisterPages
  }
  RegisterCompilerOptionsClass();
  // Finalize undoes this step with ClearEurekaLogPaths, and empties the TDelphiVariables store as
  // well.
  InitEurekaLogPaths();
  InitSystemVariables(context);
  if (context.GetIsIDE()) RegisterPages();
}

}  // namespace

}  // namespace ql::delphipack

extern "C" {

// Exported but empty: registration needs the load context, which only QLRegister receives.
__attribute__((visibility("default"))) void Initialize() {}

// The name has C linkage and default visibility, so a loader can look it up unmangled in the
// shared library.
__attribute__((visibility("default"))) void QLRegister(ql::IPackageLoadContext& context) {
  ql::delphipack::RegisterPackage(context);
}

// Drops the state the package keeps outside the services: the EurekaLog paths and the Delphi
// variables.
__attribute__((visibility("default"))) void Finalize() {
  ql::delphipack::ClearEurekaLogPaths();
  ql::delphipack::TDelphiVariables::Clear();
}

// What the discovery at start looks for: with none of it in the registry, the package can wait
// closed for its first use (its registration cache says so).
__attribute__((visibility("default"))) const char* const* QLStartRegistryKeys() {
  // Owns the UTF-8 text of the keys. DiscoveryRegistryKeys is asked once, on the first call, and
  // later calls return the same table.
  static const std::vector<std::string> kKeys = [] {
    std::vector<std::string> keys;
    for (const ql::String& key : ql::delphipack::DiscoveryRegistryKeys()) keys.push_back(ql::ToUtf8(key));
    return keys;
  }();
  // Holds pointers into the strings of kKeys, so kKeys has to be built first and must not change
  // afterwards. Both are static, which keeps the returned pointers valid after the call.
  static const std::vector<const char*> kTable = [] {
    std::vector<const char*> table;
    for (const std::string& key : kKeys) table.push_back(key.c_str());
    // The null entry ends the list, since the caller gets a bare pointer and no count. With no
    // keys at all the table is this entry alone.
    table.push_back(nullptr);
    return table;
  }();
  return kTable.data();
}

__attribute__((visibility("default"))) const char* const* GetPackageInfoTable() {
  // Ends with a null entry like the key table; a new unit name goes before it.
  static const char* const kUnits[] = {"QLDelphiReg",    "QLDelphiTypes",    "QLDelphiUtils", "QLDelphiOptions",
                                       "BuildDelphiOpt", "QLDelphiXMLUtils", nullptr};
  return kUnits;
}

}  // extern "C"
