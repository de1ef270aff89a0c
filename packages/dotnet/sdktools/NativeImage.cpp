// The native image actions.
#include "packages/dotnet/sdktools/NativeImage.h"

#include "core/foundation/Strings.h"
#include "core/process/Spawn.h"
#include "platform/rtl/SysUtils.h"

namespace ql::dotnetpack {

namespace {

// The properties install and uninstall both store, in their order.
template <class T>
void AssemblyProperties(TClassBuilder<T>& b, bool withPriority) {
  // Each accessor is named through T, so the same list serves both commands although the accessors
  // are inherited from their common base.
  b.String(u"AssemblyName", &T::GetAssemblyName, &T::SetAssemblyName);
  b.String(u"AssemblyPath", &T::GetAssemblyPath, &T::SetAssemblyPath);
  // The defaults given here equal the field initialisers in NativeImage.h, false for the flags and
  // 3 for the priority. Change both together, or a new action would no longer start at the
  // declared defaults.
  b.Bool(u"UseAssemblyName", &T::GetUseAssemblyName, &T::SetUseAssemblyName).Default(false);
  b.Bool(u"Debug", &T::GetDebug, &T::SetDebug).Default(false);
  b.Bool(u"Profile", &T::GetProfile, &T::SetProfile).Default(false);
  b.Bool(u"NoDep", &T::GetNoDep, &T::SetNoDep).Default(false);
  b.Bool(u"UseExecConfig", &T::GetUseExecConfig, &T::SetUseExecConfig).Default(false);
  b.String(u"ExeConfigPath", &T::GetExeConfigPath, &T::SetExeConfigPath);
  b.Bool(u"UseAppBase", &T::GetUseAppBase, &T::SetUseAppBase).Default(false);
  b.String(u"AppBasePath", &T::GetAppBasePath, &T::SetAppBasePath);
  b.Bool(u"Queued", &T::GetQueued, &T::SetQueued).Default(false);
  // Left out for uninstall because GetCommandLine passes a priority for install only.
  if (withPriority) b.Integer(u"QueuePriority", &T::GetQueuePriority, &T::SetQueuePriority).Default(3);
  b.Bool(u"Verbose", &T::GetVerbose, &T::SetVerbose).Default(false);
}

}  // namespace

// Registers nothing itself, so that each command chooses its own properties and update can leave
// out those of the assembly.
QL_DEFINE_CLASS(TQLNGen20BaseAction, TQLDotNetAction) {}

TQLNGen20BaseAction::TQLNGen20BaseAction() { InitDefaultVersion(); }

String TQLNGen20BaseAction::GetFormattedDescription() const {
  // Shows the text as stored, without expanding it, and picks name or path by the same flag as the
  // command line.
  return ActionTypeInfo().ActionName + u" [ " + (FUseAssemblyName ? FAssemblyName : FAssemblyPath) + u" ]";
}

// Each failed expansion is raised as an exception, which GetCommandLine turns into log lines and a
// false result; arguments added before that stay in the builder.
void TQLNGen20BaseAction::AddAssemblyArguments(const ICommandLineBuilderPtr& builder) {
  const String caption = FUseAssemblyName ? u"Assembly Name" : u"Assembly Path";
  String assembly;
  if (!TryExpandExpression(caption, FUseAssemblyName ? FAssemblyName : FAssemblyPath, assembly, true))
    throw Exception(caption + u" could not be expanded.");
  // Quoted whenever it needs it, so that it always reaches the tool as one argument.
  builder->AddArgument(String(), FUseAssemblyName ? assembly : OperandPath(StripQuotes(assembly)),
                       TQuoted::qtAutoDouble);
  if (FDebug) builder->AddArgument(u"/Debug", String(), TQuoted::qtNone);
  if (FProfile) builder->AddArgument(u"/Profile", String(), TQuoted::qtNone);
  if (FNoDep) builder->AddArgument(u"/NoDependencies", String(), TQuoted::qtNone);
  String path;
  // This switch and /AppBase are tested independently. That only one of them is set is arranged by
  // the click handlers of the options page, not here.
  if (FUseExecConfig) {
    if (!TryExpandExpression(u"Exe Config Path", FExeConfigPath, path, true))
      throw Exception(u"Exe Config Path is invalid.");
    builder->AddArgument(u"/ExeConfig", path, TQuoted::qtAutoDouble);
  }
  if (FUseAppBase) {
    if (!TryExpandExpression(u"App base path", FAppBasePath, path, true)) throw Exception(u"App base path is invalid.");
    builder->AddArgument(u"/AppBase", path, TQuoted::qtAutoDouble);
  }
}

bool TQLNGen20BaseAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // Puts a colon between a switch and its value, so a priority of 3 is written as /queue:3.
  builder->SetDefValueSep(u":");
  const String command = GetNGenCommand();
  // The command word goes in first because ngen expects its action ahead of the switches.
  builder->AddArgument(command, String(), TQuoted::qtNone);
  try {
    // Update works on the machine's images as a whole, so it names no assembly and takes none of
    // the scenario switches.
    if (command != u"update") AddAssemblyArguments(builder);
    // Install with priority 2 gives the switch a value of 2, while uninstall and update pass the
    // bare switch.
    if (FQueued) {
      if (command == u"install")
        builder->AddArgument(u"/queue", IntToStr(FQueuePriority), TQuoted::qtNone);
      else
        builder->AddArgument(u"/queue", String(), TQuoted::qtNone);
    }
    if (FVerbose) builder->AddArgument(u"/verbose", String(), TQuoted::qtNone);
  } catch (const Exception& e) {
    LogError(u"An error occurred : ");
    LogError(e.Message());
    // A false result means the builder may hold only part of the command line.
    return false;
  }
  return true;
}

void TQLNGen20BaseAction::BeforeExecute(const ICommandLineBuilderPtr& builder) {
  TQLDotNetAction::BeforeExecute(builder);
  // The tool name is written out because GetCommandLine puts only the arguments into the builder.
  LogInfo(u"Command line : ngen " + MaskedLogText(builder));
}

String TQLNGen20BaseAction::GetStartingDir(const String&) {
  // An assembly name has no folder to start from, so the starting folder is left blank.
  if (FUseAssemblyName) return String();
  try {
    // The folder comes from the expanded path: C:\app\lib.dll gives C:\app. A failure here only
    // warns, whereas the same failure in AddAssemblyArguments stops the command.
    return FolderWithoutDelimiter(ExpandExpression(FAssemblyPath, true));
  } catch (const Exception&) {
    SendLogMessage(u"Warning : Assembly Path could not be expanded.", TStatusTag::Warning);
    return String();
  }
}

QL_DEFINE_CLASS(TQLNGen20InstallAction, TQLNGen20BaseAction) {
  b.SerializeAs(u"action.dotnet.ngen.install");
  AssemblyProperties(b, true);
}

const TQLActionTypeInfo& TQLNGen20InstallAction::StaticActionTypeInfo() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid between calls.
  static const TQLActionTypeInfo info{u"NGen 2.0 Install Native Image", u"", false};
  return info;
}

QL_DEFINE_CLASS(TQLNGen20UninstallAction, TQLNGen20BaseAction) {
  b.SerializeAs(u"action.dotnet.ngen.uninstall");
  AssemblyProperties(b, false);
}

const TQLActionTypeInfo& TQLNGen20UninstallAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"NGen 2.0 Uninstall Native Image", u"", false};
  return info;
}

// The assembly fields are still inherited but are not registered, since GetCommandLine does not
// read them for this command.
QL_DEFINE_CLASS(TQLNGen20UpdateAction, TQLNGen20BaseAction) {
  using T = TQLNGen20UpdateAction;
  b.SerializeAs(u"action.dotnet.ngen.update");
  b.Bool(u"Queued", &T::GetQueued, &T::SetQueued).Default(false);
  b.Bool(u"Verbose", &T::GetVerbose, &T::SetVerbose).Default(false);
}

const TQLActionTypeInfo& TQLNGen20UpdateAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"NGen 2.0 Update Native Images", u"", false};
  return info;
}

}  // namespace ql::dotnetpack
