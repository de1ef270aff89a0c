// The Java package's entry points: JDK discovery at load, then the action types, the compiler
// adapters in their filing order, the option pages and the script methods.
#include "base/Exception.h"
#include "core/actions/Service.h"
#include "core/appservices/options/Def.h"
#include "core/appservices/packages/Context.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/foundation/Utils.h"
#include "core/startup/ActionReference.h"
#include "packages/java/ant/AntAction.h"
#include "packages/java/compiler/JavaCompilerAction.h"
#include "packages/java/jdk/JDKOptions.h"
#include "packages/java/pages/JavaPages.h"

namespace ql::javapack {

namespace {

template <class... Frames>
std::vector<TPropertyPageClass> PagesOf() {
  return RegisteredFrameNames<Frames...>();
}

void RegisterPackage(bool isIDE) {
  auto actions = ActionService();
  auto options = OptionsService();
  IQLJavaCompilerFactory& compilers = QLJavaCompilerFactory();
  actions->RegisterActionType(u"Compilers", ActionClassOf<TQLJavaCompilerAction>(), u"JAVAICON");
  compilers.RegisterCompiler(AdapterClassOf<TQLBorlandJavaCompilerAdapter>(),
                             SettingsClassOf<TQLBorlandJavaCompilerSettings>(), &TQLBCJSettingFrame::StaticClassInfo());
  TSerializationRegistry::RegisterClass(TQLBorlandJavaCompilerSettings::StaticClassInfo());
  for (TQLJavaCompilerAdapterClass adapter :
       {AdapterClassOf<TQLJavac12Adapter>(), AdapterClassOf<TQLJavac13Adapter>(), AdapterClassOf<TQLJavac14Adapter>(),
        AdapterClassOf<TQLJavac15Adapter>(), AdapterClassOf<TQLJavac16Adapter>(), AdapterClassOf<TQLJavac17Adapter>(),
        AdapterClassOf<TQLJavac18Adapter>(), AdapterClassOf<TQLSymantecAdapter>()})
    compilers.RegisterCompiler(adapter, nullptr, nullptr);
  options->RegisterOptionsClass(OptionsClassOf<TQLJDKOptions>(), u"JAVAICON");
  auto scripting = CoreScriptingService();
  const TClassInfo& jdkOptions = TQLJDKOptions::StaticClassInfo();
  scripting->RegisterMethod(jdkOptions, u"GetJDKVar", String());
  scripting->RegisterMethod(jdkOptions, u"GetJDKByName", String());
  scripting->RegisterMethod(jdkOptions, u"GetJDKInfo", u"GetJDKByIndex");
  scripting->RegisterMethod(jdkOptions, u"GetDefaultJDK", String());
  compilers.RegisterCompiler(AdapterClassOf<TQLJikesAdapter>(), SettingsClassOf<TQLJikesCompilerSettings>(),
                             &TQLJikesSettingFrame::StaticClassInfo());
  TSerializationRegistry::RegisterClass(TQLJikesCompilerSettings::StaticClassInfo());
  options->RegisterOptionsClass(OptionsClassOf<TQLAntOptions>(), u"ANTICON");
  actions->RegisterActionType(u"Build Tools", ActionClassOf<TAntAction>(), u"ANTICON");
  // How the texts that hold several values are written (docs/actions.md shows it).
  DeclarePropertyFormats(
      TCustomJavaCompilerAction::StaticClassInfo(),
      {{u"ClassPath",
        u"folders and jars separated by \";\" or \":\"; the JDK's class path and destdirectory are added"},
       {u"SourceFiles",
        u"source files separated by blanks, relative to basedirectory; a name with a blank in double quotes"},
       {u"SourcePath", u"folders separated by \":\" (one -sourcepath)"},
       {u"BootClassPath", u"folders and jars separated by \":\" (one -bootclasspath)"},
       {u"ExtDirs", u"folders separated by \":\" (one -extdirs)"},
       {u"AdditionalArgs", u"javac arguments separated by blanks, as on a command line"},
       {u"BaseDirectory", u"the folder javac runs in"}});
  DeclarePropertyFormat(TAntAction::StaticClassInfo(), u"Properties",
                        u"name=value, one per line; each one -D argument");
  DeclarePropertyFormat(TAntAction::StaticClassInfo(), u"Targets",
                        u"target names separated by blanks; empty: the default");
  if (!isIDE) return;
  actions->RegisterPropertyPages(ActionClassOf<TQLJavaCompilerAction>(), PagesOf<TQLJavaCompFrame, TQLJavaCustFrame>());
  options->RegisterOptionPages(OptionsClassOf<TQLJDKOptions>(), {&TQLJDKOptFrame::StaticClassInfo()});
  options->RegisterOptionPages(OptionsClassOf<TQLAntOptions>(), {&TAntOptionsFrame::StaticClassInfo()});
  actions->RegisterPropertyPages(ActionClassOf<TAntAction>(), PagesOf<TAntFrame, TAntLogFrame>());
}

}  // namespace

}  // namespace ql::javapack

extern "C" {

// Discovery runs here, at load, never in a static constructor.
__attribute__((visibility("default"))) void Initialize() {
  ql::javapack::DeclareJDKOptionsMethods();
  ql::TSerializationRegistry::RegisterClass(ql::javapack::TQLJavaCompilerSettings::StaticClassInfo());
  try {
    ql::javapack::DiscoverJDKs();
  } catch (const ql::Exception& e) {
    // A package that cannot fill its list still loads; the list stays as it was.
    try {
      ql::ReportGlobalError(u"JDK discovery failed : " + e.Message());
    } catch (const ql::Exception&) {
    }
  }
}

// The discovery at start writes the JDKs it finds to the machine INI, unless one is listed there:
// with one listed, the package can wait closed for its first use (its registration cache says so).
__attribute__((visibility("default"))) const char* const* QLStartIniKeys() {
  static const char* const kKeys[] = {"JDK\\Name0", nullptr};
  return kKeys;
}

__attribute__((visibility("default"))) void QLRegister(ql::IPackageLoadContext& context) {
  ql::javapack::RegisterPackage(context.GetIsIDE());
}

__attribute__((visibility("default"))) void Finalize() { ql::javapack::ReleaseJavaCompilerFactory(); }

__attribute__((visibility("default"))) const char* const* GetPackageInfoTable() {
  static const char* const kUnits[] = {"QLJavaReg",   "QLJDKOptions", "QLJavaCompilerSupport", "QLJavaCompilerAction",
                                       "QLAntAction", nullptr};
  return kUnits;
}

}  // extern "C"
