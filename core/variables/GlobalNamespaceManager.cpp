// The global environment and system namespaces, and the built-in system variables.
#include "core/variables/GlobalNamespaceManager.h"

#include <mutex>
#include <system_error>

#include "core/appservices/ioc/IoC.h"
#include "core/foundation/OSInfo.h"
#include "core/foundation/VersionInfo.h"
#include "core/foundation/WindowsUtils.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/ShellFolders.h"

#ifndef QL_INSTALL_PREFIX
// The fallback for builds that do not define the prefix themselves. It ends up as the value of
// PROGRAMFILESX86.
#define QL_INSTALL_PREFIX "/usr/local"
#endif

namespace ql {

namespace {

// Holds a namespace's lock for a scope.
class TNamespaceLock {
 public:
  explicit TNamespaceLock(const IVariableNameSpacePtr& ns) : FNamespace(ns) { FNamespace->Lock(); }
  ~TNamespaceLock() { FNamespace->Unlock(); }
  // Not copyable, because a second holder would call Unlock twice for a single Lock.
  TNamespaceLock(const TNamespaceLock&) = delete;
  TNamespaceLock& operator=(const TNamespaceLock&) = delete;

 private:
  // A reference to the caller's pointer, not a copy. That pointer must outlive the lock and must
  // not be reassigned meanwhile, or the destructor would unlock a different namespace from the one
  // locked.
  const IVariableNameSpacePtr& FNamespace;
};

// The drive-less entry the Windows shell leaves in every environment block; meaningless here too.
constexpr char16_t kShellDriveEntry[] = u"=::=::\\";

// Trimming serves only the test: an entry that passes is stored with its spaces intact. Drive
// entries such as "=C:=C:\work" pass this filter and stay among the start values; they are left
// out later, when the namespace is filled.
std::vector<String> KeptEnvironmentEntries(const std::vector<String>& entries) {
  std::vector<String> kept;
  kept.reserve(entries.size());
  for (const String& entry : entries) {
    const String trimmed = Trim(entry);
    if (!trimmed.empty() && trimmed != kShellDriveEntry) kept.push_back(entry);
  }
  return kept;
}

// Name and scope are set before the namespace is returned, so both callers add variables only to a
// namespace that already knows its scope.
IVariableNameSpacePtr NewGlobalNamespace(const String& name, TVariableScope scope) {
  IVariableNameSpacePtr ns = TCoreIoC::Resolve<IVariableNameSpace>();
  ns->SetName(name);
  ns->SetNameSpaceScope(scope);
  return ns;
}

String CurrentFolder() { return FromUtf8(CurrentDirectory()); }

}  // namespace

// Delegating sends the captured environment through the same filter and set-up as entries given by
// a caller.
TGlobalVariablesNamespaceManager::TGlobalVariablesNamespaceManager()
    : TGlobalVariablesNamespaceManager(TEnvironment::Snapshot()) {}

// The order matters: the start values are ready before the body runs, and both namespaces must
// exist before BuildSystemVariables, which dereferences them and reads the start values through
// the refill.
TGlobalVariablesNamespaceManager::TGlobalVariablesNamespaceManager(const std::vector<String>& environmentEntries)
    : FEnvironmentStartValues(KeptEnvironmentEntries(environmentEntries)) {
  FEnvironmentNamespace = NewGlobalNamespace(u"Environment", vtEnvironment);
  FSystemNamespace = NewGlobalNamespace(u"Application", vtSystem);
  BuildSystemVariables();
}

TGlobalVariablesNamespaceManager::~TGlobalVariablesNamespaceManager() = default;

// Rebuilds the global environment namespace from the start values. It runs during construction and
// again on each environment reload, and holds the namespace's lock from the clearing to the last
// added variable, so others that take the lock do not see a half-filled namespace.
void TGlobalVariablesNamespaceManager::RefillEnvironmentNamespace() {
  TNamespaceLock lock(FEnvironmentNamespace);
  FEnvironmentNamespace->Clear();
  for (const String& entry : FEnvironmentStartValues) {
    // Only the first '=' separates name from value, so later ones belong to the value. For
    // "QL_GNS_PAIR=a=b", eq is 11, the name is the first 11 characters and the value is "a=b". An
    // entry that ends in its '=' gives an empty value.
    const size_t eq = entry.find(u'=');
    // Skips entries with no '=' and entries with an empty name; "=C:=C:\work" has eq 0 and so
    // makes no variable.
    if (eq == String::npos || eq == 0) continue;
    // An environment variable's value goes to the process environment as well, so a refill puts
    // the captured values back there.
    FEnvironmentNamespace->AddVariable(entry.substr(0, eq), u"Environment", btString, String(), entry.substr(eq + 1),
                                       false, false, false, String(), String());
  }
}

// Called only from the constructor, before the manager can hand out its namespaces, which is why
// the system namespace is filled without taking its lock. The environment is refilled first, so
// the start values are in place before the system queries below run.
void TGlobalVariablesNamespaceManager::BuildSystemVariables() {
  RefillEnvironmentNamespace();
  // Read once while the manager is being built; a later change of the current directory does not
  // alter QLSTARTINGDIR.
  const String startingDir = CurrentFolder();
  IVariableNameSpace& ns = *FSystemNamespace;

  const String sysDir = win::GetSystemDirectory();
  // With no system directory, SYSDIR is left undefined rather than defined as blank. It goes
  // through AddVariable because it carries the group name "System", which AddSystemVariable has no
  // parameter for.
  if (!sysDir.empty())
    ns.AddVariable(u"SYSDIR", u"System", btVariant, String(), sysDir, false, false, false, String(),
                   uR"(The Windows System Directory, eg. "D:\WINNT\System32")");

  // The shell that runs command lines here, in place of the Windows command interpreter.
  ns.AddSystemVariable(
      u"DOSCMD", u"/bin/sh",
      uR"(The full path to the Windows Command Shell (DOS command interpreter). This is used internally by Quillon)");
  ns.AddSystemVariable(u"DOSCMDSWITCH", u"-c", u"The switch that makes %DOSCMD% run the command that follows it");
  // Values are passed as text, but the variable's type follows from the text: "True" and "False"
  // read back as Boolean and "0" as an integer, while a path or an empty text stays a string.
  // Changing the spelling of a value here can therefore change its type.
  ns.AddSystemVariable(u"IS64BITOS", TOSInfo::IsWOW64() ? u"True" : u"False",
                       u"Boolean - True if Quillon is running on a 64bit OS");
  // The system's program prefix and the one this build installs into.
  ns.AddSystemVariable(
      u"PROGRAMFILESX64", u"/usr",
      u"String - the value of the 64bit Program files on 64bit OS, same as PROGRAMFILESX86 on 32bit OS");
  // The prefix is a narrow literal, so it is converted before it is stored.
  ns.AddSystemVariable(
      u"PROGRAMFILESX86", FromUtf8(QL_INSTALL_PREFIX),
      u"String - the value of the 32bit Program files on 64bit OS, same as PROGRAMFILESX64 on 32bit OS");
  ns.AddSystemVariable(
      u"ISINCLUDEDPROJECT", u"False",
      uR"(Boolean - True if the current project is being run as a child project via the "Include Quillon Project" action)");
  // Starts blank, as do the project names and paths below; the error counts start at "0".
  ns.AddSystemVariable(u"QLCALLINGPROJECT", String(),
                       u"String - The name of the project which called this one. Blank if this is not an included "
                       u"project.");
  ns.AddSystemVariable(u"QLCALLINGTARGETID", String(),
                       u"String - The id of the calling target. Blank if this is not an included project.");
  ns.AddSystemVariable(u"ISAUTOBUILD", u"False",
                       u"Boolean - True if the build is being run automatically from the /r IDE command line "
                       u"parameter, or if the project is being run under ZEZID.EXE");
  ns.AddSystemVariable(u"ISCONSOLEBUILD", u"False",
                       u"Boolean - True if the build is being run from the console under ZEZID.EXE");
  ns.AddSystemVariable(u"ISINTERACTIVEBUILD", u"True",
                       u"Boolean - True if the build is being run under the Quillon IDE");
  ns.AddSystemVariable(u"QLBUILDTYPE", u"0",
                       u"When running in the IDE, specifies the type of run. Possible values are script constants "
                       u"btFull [full run], btFromCurrent [run from current action], btSelected [only selected "
                       u"actions] or btSelectedAndChilren [selected actions and child actions]");
  // A slash is appended, so a folder "/opt/app" becomes "/opt/app/" and a file name can follow the
  // variable directly.
  ns.AddSystemVariable(u"QLDIR", win::GetExecutableFolder() + u'/', u"The directory in which Quillon is installed");
  ns.AddSystemVariable(u"QLPROJECTDIR", String(),
                       u"The directory where the currently running Quillon project is located");
  ns.AddSystemVariable(u"QLPROJECTEXT", String(), u"The extension of the currently running Quillon project.");
  ns.AddSystemVariable(u"QLPROJECT", String(), u"The full path to the currently running Quillon project file");
  ns.AddSystemVariable(u"QLIGNOREDERRORS", u"0",
                       u"Integer - The number of ignored actions in error for projects that share variable namespaces");
  ns.AddSystemVariable(u"QLERRORCOUNT", u"0",
                       u"Integer - The number of actions in error for projects that share variable namespaces");
  ns.AddSystemVariable(u"QLIGNOREDBUILDERRORS", u"0",
                       u"Integer - The number of ignored actions in error during the build");
  ns.AddSystemVariable(u"QLBUILDERRORS", u"0", u"Integer - The number of actions in error during the build");
  ns.AddSystemVariable(u"QLPROJECTFILE", String(),
                       u"The file name, without extension, of the currently running Quillon project file");
  ns.AddSystemVariable(u"QLPROJECTFILENAME", String(),
                       u"The full file name of the currently running Quillon project file");
  // Uses "-1" and "0" rather than "True" and "False", so this flag reads back as an integer,
  // unlike the IS... flags above.
  ns.AddSystemVariable(u"QLISELEVATED", TWindowsUtils::IsElevated() ? u"-1" : u"0", u"Is Quillon running elevated.");
  ns.AddSystemVariable(u"QLSTARTINGDIR", startingDir, u"The current directory when Quillon was launched.");
  ns.AddSystemVariable(u"QLVERSION", TVersionInfo::GetVersion().FileVersion,
                       u"The version of Quillon this project is running under");
}

// The target's lock is taken first and the global environment namespace's lock second, inside the
// refill; other code that needs both should keep that order. The target must not be the global
// namespace itself, since the loop would then add to the namespace it is reading.
void TGlobalVariablesNamespaceManager::ReloadEnvironmentVariables(const IVariableNameSpacePtr& variableNameSpace) {
  TNamespaceLock lock(variableNameSpace);
  variableNameSpace->Clear();
  RefillEnvironmentNamespace();
  // Cloning gives the target its own variable objects, separate from the global ones.
  for (const IVariablePtr& v : FEnvironmentNamespace->Variables()) variableNameSpace->AddVariable(v->Clone());
}

// Nothing is rebuilt here, unlike the environment reload: the clones take the system variables as
// they stand now, including additions made since start-up. Passing the global system namespace
// itself would clear the only source and leave nothing to copy.
void TGlobalVariablesNamespaceManager::ReloadSystemVariables(const IVariableNameSpacePtr& variableNameSpace) {
  TNamespaceLock lock(variableNameSpace);
  variableNameSpace->Clear();
  for (const IVariablePtr& v : FSystemNamespace->Variables()) variableNameSpace->AddVariable(v->Clone());
}

// Resolves by interface, so an implementation must have been registered before the first call.
IGlobalVariableNameSpaceManagerPtr TCoreGlobalVariableNamespaceManager::Service() {
  return TCoreIoC::Resolve<IGlobalVariableNameSpaceManager>();
}

void RegisterGlobalVariableNamespaceManager() {
  // One static flag is shared by all calls, so the registration is not repeated. The true argument
  // makes the type a singleton.
  static TIoCOnceFlag once;
  once.Run(
      [] { TCoreIoCRegister::RegisterType<IGlobalVariableNameSpaceManager, TGlobalVariablesNamespaceManager>(true); });
}

// Whole names are compared, not prefixes: "qldir" matches but "QLDIRX" does not. Being built in is
// not enough to be protected; QLVERSION and SYSDIR, for example, are not in the list. A new
// variable that needs protection must be added here by hand.
bool IsProtectedVariable(StringView name) {
  static constexpr StringView kProtected[] = {
      u"QLBUILDTYPE",         u"QLDIR",           u"QLPROJECTDIR", u"QLPROJECT",    u"QLPROJECTFILE",
      u"QLPROJECTFILENAME",   u"QLIGNOREDERRORS", u"QLERRORCOUNT", u"QLPROJECTEXT", u"QLBUILDERRORS",
      u"QLIGNOREDBUILDERRORS"};
  for (StringView p : kProtected)
    if (SameText(p, name)) return true;
  return false;
}

// The first two words are also the names the constructor gives the global namespaces, so renaming
// one there calls for the same change here. An empty name matches nothing.
bool IsReservedWord(StringView name) {
  static constexpr StringView kReserved[] = {u"Environment", u"Application", u"Project", u"Local"};
  for (StringView r : kReserved)
    if (SameText(r, name)) return true;
  return false;
}

}  // namespace ql
