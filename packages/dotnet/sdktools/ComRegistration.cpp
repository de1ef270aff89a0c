// The assembly registration and serviced-components actions.
#include "packages/dotnet/sdktools/ComRegistration.h"

#include "core/foundation/Strings.h"
#include "core/interfaces/Validation.h"
#include "core/process/Spawn.h"

namespace ql::dotnetpack {

// Builds the command lines for regasm and regsvcs from the settings stored in two actions. Each
// action registers its properties under fixed names, checks the required ones in Validate, and
// expands its texts only when the command line is made. GetCommandLine appends to the builder step
// by step and returns false as soon as an expansion fails, so a builder may then hold part of a
// line and must not be run. The mode of the action decides which options and file names take part;
// settings that do not fit the mode are passed over.
QL_DEFINE_CLASS(TRegasmBaseAction, TQLDotNetAction) {}

TRegasmBaseAction::TRegasmBaseAction() { InitDefaultVersion(); }

QL_DEFINE_CLASS(TQLRegasmAction, TRegasmBaseAction) {
  using T = TQLRegasmAction;
  b.SerializeAs(u"action.dotnet.regasm");
  // The defaults given in this block repeat the initial values of the fields in the header, here
  // asmRegister; change the two together.
  b.Enum<TRegAsmMode>(u"RegAsmMode", &T::GetRegAsmMode, &T::SetRegAsmMode).Default(asmRegister);
  b.String(u"AssemblyPath", &T::GetAssemblyPath, &T::SetAssemblyPath);
  b.String(u"ExportToTLB", &T::GetExportToTLB, &T::SetExportToTLB);
  b.String(u"GenRegFile", &T::GetGenRegFile, &T::SetGenRegFile);
  b.Bool(u"Codebase", &T::GetCodebase, &T::SetCodebase).Default(false);
  b.Bool(u"Registered", &T::GetRegistered, &T::SetRegistered).Default(false);
  b.String(u"AsmPath", &T::GetAsmPath, &T::SetAsmPath);
  b.Bool(u"NoLogo", &T::GetNoLogo, &T::SetNoLogo).Default(false);
  b.Bool(u"Silent", &T::GetSilent, &T::SetSilent).Default(false);
  b.Bool(u"Verbose", &T::GetVerbose, &T::SetVerbose).Default(false);
  b.Bool(u"UnregisterTlb", &T::GetUnregisterTlb, &T::SetUnregisterTlb).Default(false);
}

const TQLActionTypeInfo& TQLRegasmAction::StaticActionTypeInfo() {
  // A function-local static is built on the first call and lives until the program ends, so the
  // returned reference stays valid.
  static const TQLActionTypeInfo info{u"Register Assembly in COM [REGASM]", u"", false};
  return info;
}

String TQLRegasmAction::GetFormattedDescription() const {
  return ActionTypeInfo().ActionName + u" [ " + FAssemblyPath + u" ]";
}

bool TQLRegasmAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // The inherited result is kept and the own rules still run, so the user sees all the problems in
  // one pass.
  bool result = TRegasmBaseAction::Validate(error);
  auto rule = [&](bool broken, const Char* name, const Char* message) {
    if (!broken) return;
    error->AddError(name, message, nullptr);
    result = false;
  };
  rule(FAssemblyPath.empty(), u"Assembly", u"Assembly has not been set");
  // The file rules depend on the mode: an empty registry file name is an error while generating
  // one and is ignored otherwise. The tests look at the raw text, before any expansion.
  rule(FRegAsmMode == asmGenerateRegFile && FGenRegFile.empty(), u"Reg File", u"Reg file has not been set");
  rule(FRegAsmMode == asmGenAndRegTLB && FExportToTLB.empty(), u"Type Library File",
       u"Type Library file has not been set");
  return result;
}

bool TQLRegasmAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // No separator, because withFile puts the colon into the value itself. A separator of ":" here
  // would double it.
  builder->SetDefValueSep(String());
  String assembly, file;
  if (!TryExpandExpression(u"Assembly", FAssemblyPath, assembly, true)) return false;
  // Quotes typed by the user are stripped first, since the builder adds its own pair. The empty
  // option name makes the assembly a plain operand, placed ahead of the switches.
  builder->AddArgument(String(), OperandPath(StripQuotes(assembly)), TQuoted::qtDouble);
  // Registering is what regasm does without a mode switch, so asmRegister adds nothing here.
  if (FRegAsmMode == asmUnregister) builder->AddArgument(u"/unregister", String(), TQuoted::qtNone);
  // The colon goes inside the quotes with the file: /regfile":file".
  auto withFile = [&](const Char* caption, const String& raw, const Char* option) {
    if (!TryExpandExpression(caption, raw, file, false)) return false;
    // An expression that expands to nothing leaves the bare option, without a stray colon.
    builder->AddArgument(option, file.empty() ? String() : u":" + file, TQuoted::qtDouble);
    return true;
  };
  // The mode is tested first, so withFile runs, and can fail, only when the file matters. False
  // from the method means a failed expansion, not a different mode.
  if (FRegAsmMode == asmGenerateRegFile && !withFile(u"Reg File", FGenRegFile, u"/regfile")) return false;
  // /tlb serves two modes. Unregistering with FUnregisterTlb set and a library of C:\a.tlb gives
  // /unregister and then /tlb":C:\a.tlb".
  if ((FRegAsmMode == asmGenAndRegTLB || (FRegAsmMode == asmUnregister && FUnregisterTlb)) &&
      !withFile(u"Tlb File", FExportToTLB, u"/tlb"))
    return false;
  // The table fixes the order of the plain switches: with FSilent and FCodebase set, /codebase
  // comes before /silent. A new switch without a value needs just one more row.
  const std::pair<bool, const Char*> switches[] = {{FCodebase, u"/codebase"},
                                                   {FRegistered, u"/registered"},
                                                   {FNoLogo, u"/nologo"},
                                                   {FSilent, u"/silent"},
                                                   {FVerbose, u"/verbose"}};
  for (const auto& [on, option] : switches)
    if (on) builder->AddArgument(option, String(), TQuoted::qtNone);
  return true;
}

// ---- serviced components ----------------------------------------------------------------------

QL_DEFINE_CLASS(TRegsvcsAction, TQLDotNetAction) {
  using T = TRegsvcsAction;
  b.SerializeAs(u"action.dotnet.regsvcs.execute");
  b.String(u"AssemblyFile", &T::GetAssemblyFile, &T::SetAssemblyFile);
  b.String(u"AppRootDir", &T::GetAppRootDir, &T::SetAppRootDir);
  b.String(u"AppName", &T::GetAppName, &T::SetAppName);
  b.Enum<TSvcCreateMode>(u"CreateMode", &T::GetCreateMode, &T::SetCreateMode).Default(raFindCreate);
  b.Bool(u"ComponentsOnly", &T::GetComponentsOnly, &T::SetComponentsOnly).Default(false);
  b.Bool(u"UseExistingTypeLibrary", &T::GetUseExistingTypeLibrary, &T::SetUseExistingTypeLibrary).Default(false);
  b.Bool(u"NoReconfigure", &T::GetNoReconfigure, &T::SetNoReconfigure).Default(false);
  b.String(u"PartitionName", &T::GetPartitionName, &T::SetPartitionName);
  b.String(u"TlbFileName", &T::GetTlbFileName, &T::SetTlbFileName);
  b.Bool(u"QuietMode", &T::GetQuietMode, &T::SetQuietMode).Default(false);
}

const TQLActionTypeInfo& TRegsvcsAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Serviced Components Installation Tool  [REGSVCS]", u"", false};
  return info;
}

TRegsvcsAction::TRegsvcsAction() { InitDefaultVersion(); }

String TRegsvcsAction::GetFormattedDescription() const {
  return ActionTypeInfo().ActionName + u" [ " + FAssemblyFile + u" ]";
}

bool TRegsvcsAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // An empty text is the one thing refused. Whether the expression expands is found out later, in
  // GetCommandLine.
  if (!FAssemblyFile.empty()) return true;
  error->AddError(u"Assembly File Name", u"No Assembly specified to register.", nullptr);
  return false;
}

// With the default settings, an application name of Shop and the assembly C:\a.dll, the parts are
// /fc, /appname:Shop, /reconfig and C:\a.dll, in that order.
bool TRegsvcsAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  auto bare = [&](const Char* option) { builder->AddArgument(option, String(), TQuoted::qtNone); };
  switch (FCreateMode) {
    case raFindCreate: bare(u"/fc"); break;
    // Expecting an existing application takes two options: /exapp qualifies the /fc before it.
    case raFindExpect:
      bare(u"/fc");
      bare(u"/exapp");
      break;
    case raCreate: bare(u"/c"); break;
    case raUninstall: bare(u"/u"); break;
  }
  // From here on an option and its value are joined by a colon, so this has to precede the first
  // call of named.
  builder->SetDefValueSep(u":");
  String value;
  auto named = [&](const Char* caption, const String& raw, const Char* option) {
    if (!TryExpandExpression(caption, raw, value, false)) return false;
    // An empty value drops the whole option, unlike withFile in the regasm action, which keeps the
    // bare switch.
    if (!value.empty()) builder->AddArgument(option, value, TQuoted::qtAutoDouble);
    return true;
  };
  if (!named(u"Application Root Directory", FAppRootDir, u"/appdir")) return false;
  if (!named(u"Application Name", FAppName, u"/appname")) return false;
  if (!named(u"COM+ Partition Name", FPartitionName, u"/parname")) return false;
  // Uninstalling skips the component, type library and reconfiguration options, even when they are
  // set.
  if (FCreateMode != raUninstall) {
    if (FComponentsOnly) bare(u"/componly");
    if (FUseExistingTypeLibrary) bare(u"/extlb");
    // One of the pair is sent explicitly whenever an existing application may be found. raCreate
    // gets neither, as it makes a new one.
    if (FCreateMode != raCreate) bare(FNoReconfigure ? u"/noreconfig" : u"/reconfig");
    if (!named(u"TLB Filename", FTlbFileName, u"/tlb")) return false;
  }
  if (FQuietMode) bare(u"/q");
  // The assembly closes the line. The shared value is overwritten here, which is fine because each
  // earlier use has already been handed to the builder.
  if (!TryExpandExpression(u"Assembly File Path", FAssemblyFile, value, true)) return false;
  builder->AddArgument(String(), OperandPath(StripQuotes(value)), TQuoted::qtAutoDouble);
  return true;
}

void TRegsvcsAction::BeforeExecute(const ICommandLineBuilderPtr& builder) {
  TQLDotNetAction::BeforeExecute(builder);
  // Logs the masked text rather than the builder's real line, so masked values stay out of the
  // log. The inherited step runs first.
  LogInfo(u"Command line : regsvcs " + MaskedLogText(builder));
}

String TRegsvcsAction::GetStartingDir(const String&) {
  // For C:\Build\Svc.dll the tool starts in C:\Build. The executable passed in plays no part.
  return FolderWithoutDelimiter(ExpandExpression(FAssemblyFile, true));
}

}  // namespace ql::dotnetpack
