// The strong-name actions and the free-argument runners.
#include "packages/dotnet/sdktools/StrongName.h"

#include "core/interfaces/Validation.h"
#include "packages/dotnet/ToolSupport.h"

namespace ql::dotnetpack {

namespace {

// A switch with a value, or a value alone, both in double quotes.
void AddQuoted(const ICommandLineBuilderPtr& builder, const String& name, const String& value) {
  // The sn operations pass their paths and container names through here, so a value with spaces
  // reaches the tool as one argument. With the space separator the callers set first, name -k and
  // value C:\my keys\a.snk come out as -k "C:\my keys\a.snk".
  builder->AddArgument(name, value, TQuoted::qtDouble);
}

}  // namespace

// Registered with TQLDotNetAction as parent, although TMaskedToolAction sits between the two in
// the C++ hierarchy. It has no SerializeAs name of its own; the concrete actions supply theirs.
QL_DEFINE_CLASS(TSNBaseAction, TQLDotNetAction) {}

// Both calls run while the object is still a TSNBaseAction, so a virtual call made inside them
// reaches this class's overrides and not those of a concrete action, whose fields do not exist
// yet.
TSNBaseAction::TSNBaseAction() {
  InitDefaultVersion();
  SetOverrideSDKDefault(false);
}

// ---- generate ---------------------------------------------------------------------------------

QL_DEFINE_CLASS(TSNGenerateKeyPair, TSNBaseAction) {
  using T = TSNGenerateKeyPair;
  b.SerializeAs(u"action.dotnet.sn.keypair.generate");
  // The page for this action binds its edit box to the same property name, so a rename here has to
  // be made there too.
  b.String(u"OutputFile", &T::GetOutputFile, &T::SetOutputFile);
}

const TQLActionTypeInfo& TSNGenerateKeyPair::StaticActionTypeInfo() {
  // A function-local static is built once, on the first call, and lives until the program ends, so
  // callers may keep the returned reference.
  static const TQLActionTypeInfo info{u"Generate Key Pair", u"", false};
  return info;
}

// Combines results with &= and not with &&, so the field check still runs after the base check has
// failed and the user sees all the errors at once. The second argument of Require is the condition
// that makes the check fail, not the one that must hold.
bool TSNGenerateKeyPair::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TSNBaseAction::Validate(error);
  result &= Require(error, FOutputFile.empty(), u"Output file", u"Output filename has not been set");
  return result;
}

// Validate sees only the raw text of the field; expansion happens here, for each command line. A
// failed expansion returns false before any argument has been added.
bool TSNGenerateKeyPair::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  builder->SetDefValueSep(u" ");
  String file;
  if (!TryExpandExpression(u"Output File", FOutputFile, file, true)) return false;
  AddQuoted(builder, u"-k", file);
  return true;
}

// ---- verify -----------------------------------------------------------------------------------

QL_DEFINE_CLASS(TSNVerifyAssembly, TSNBaseAction) {
  using T = TSNVerifyAssembly;
  b.SerializeAs(u"action.dotnet.sn.verify");
  b.String(u"Assembly", &T::GetAssembly, &T::SetAssembly);
  // The two defaults repeat the member initialisers in the header. Change both together, or a
  // fresh action will disagree with its registered default.
  b.Bool(u"Force", &T::GetForce, &T::SetForce).Default(false);
  b.Bool(u"FailIfValid", &T::GetFailIfValid, &T::SetFailIfValid).Default(false);
}

const TQLActionTypeInfo& TSNVerifyAssembly::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Verify Assembly Strong Name", u"", false};
  return info;
}

bool TSNVerifyAssembly::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TSNBaseAction::Validate(error);
  result &= Require(error, FAssembly.empty(), u"Assembly", u"Assembly filename has not been set");
  return result;
}

// FFailIfValid plays no part in the arguments; it only changes how InterpretResult reads the exit
// code.
bool TSNVerifyAssembly::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  builder->SetDefValueSep(u" ");
  String assembly;
  if (!TryExpandExpression(u"Assembly", FAssembly, assembly, true)) return false;
  // Force selects a different switch and does not add a second one: a.dll gives -v "a.dll", or -vf
  // "a.dll" when it is set.
  AddQuoted(builder, FForce ? u"-vf" : u"-v", assembly);
  return true;
}

// ---- install ----------------------------------------------------------------------------------

QL_DEFINE_CLASS(TSNInstallKeyPair, TSNBaseAction) {
  using T = TSNInstallKeyPair;
  b.SerializeAs(u"action.dotnet.sn.keypair.install");
  b.String(u"KeyFile", &T::GetKeyFile, &T::SetKeyFile);
  b.String(u"ContainerFile", &T::GetContainerFile, &T::SetContainerFile);
}

const TQLActionTypeInfo& TSNInstallKeyPair::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Install Key file", u"", false};
  return info;
}

bool TSNInstallKeyPair::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TSNBaseAction::Validate(error);
  result &= Require(error, FKeyFile.empty(), u"Key file", u"Key filename has not been set");
  return result;
}

// Expands both values before adding either, so a failure in the second does not leave a builder
// holding only half of the arguments.
bool TSNInstallKeyPair::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  builder->SetDefValueSep(u" ");
  String keyFile, container;
  if (!TryExpandExpression(u"Key File", FKeyFile, keyFile, true)) return false;
  if (!TryExpandExpression(u"Container File", FContainerFile, container, true)) return false;
  AddQuoted(builder, u"-i", keyFile);
  // The container has no switch of its own. It is told apart by position alone, so it must follow
  // the key file: -i "k.snk" "MyContainer".
  AddQuoted(builder, String(), container);
  return true;
}

// ---- extract ----------------------------------------------------------------------------------

QL_DEFINE_CLASS(TSNExtractPublicKey, TSNBaseAction) {
  using T = TSNExtractPublicKey;
  b.SerializeAs(u"action.dotnet.sn.publickey.extract");
  b.String(u"FromKeyFile", &T::GetFromKeyFile, &T::SetFromKeyFile);
  b.String(u"FromAssembly", &T::GetFromAssembly, &T::SetFromAssembly);
  b.String(u"FromContainer", &T::GetFromContainer, &T::SetFromContainer);
  b.String(u"ToKeyFile", &T::GetToKeyFile, &T::SetToKeyFile);
  b.String(u"ToCSV", &T::GetToCSV, &T::SetToCSV);
  // Both enum defaults match the member initialisers, which makes a new action go from key file to
  // key file.
  b.Enum<TSNExtractFromType>(u"ExtractFromType", &T::GetExtractFromType, &T::SetExtractFromType)
      .Default(extractFromKeyFile);
  b.Enum<TSNExtractToType>(u"ExtractToType", &T::GetExtractToType, &T::SetExtractToType).Default(extractToKeyFile);
}

const TQLActionTypeInfo& TSNExtractPublicKey::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Extract Public Key", u"", false};
  return info;
}

// Each check pairs a selected type with the one field that type uses, so a blank field belonging
// to an unselected type is not an error. Clipboard output has no field and therefore no check.
// Whether source and target can be combined is decided in GetCommandLine.
bool TSNExtractPublicKey::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TSNBaseAction::Validate(error);
  result &= Require(error, FExtractFromType == extractFromKeyFile && FFromKeyFile.empty(), u"Key File",
                    u"Key file has not been set");
  result &= Require(error, FExtractFromType == extractFromAssembly && FFromAssembly.empty(), u"Assembly",
                    u"Assembly filename has not been set");
  result &= Require(error, FExtractFromType == extractFromContainer && FFromContainer.empty(), u"Container",
                    u"Container has not been set");
  result &= Require(error, FExtractToType == extractToKeyFile && FToKeyFile.empty(), u"Key File",
                    u"Extract to key filename has not been set");
  result &= Require(error, FExtractToType == extractToCSV && FToCSV.empty(), u"CSV File",
                    u"Extract to CSV filename has not been set");
  return result;
}

// Works in three steps: pick the switch from the source and target types, expand only the fields
// those types use, then add the arguments. Errors in the first two steps leave before an argument
// is added.
bool TSNExtractPublicKey::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  builder->SetDefValueSep(u" ");
  const Char* option = nullptr;
  // Five of the nine pairs have a switch: assembly to key file is -e, key file to CSV or clipboard
  // is -o, key file to key file is -p, and container to key file is -pc. The order matters for -p,
  // whose test names only the source because the -o branch has already taken the other targets.
  if (FExtractFromType == extractFromAssembly && FExtractToType == extractToKeyFile)
    option = u"-e";
  else if (FExtractFromType == extractFromKeyFile && FExtractToType != extractToKeyFile)
    option = u"-o";
  else if (FExtractFromType == extractFromKeyFile)
    option = u"-p";
  else if (FExtractFromType == extractFromContainer && FExtractToType == extractToKeyFile)
    option = u"-pc";
  // Reached with a null switch when an assembly or a container is paired with CSV or clipboard
  // output, which makes four pairs.
  if (!option) {
    LogError(u"The options for the infile and outfile are not valid");
    return false;
  }
  // The last branch stands for the container, the only source type left. All three operands are
  // String members, so the reference binds to the chosen member without a copy.
  const String& from = FExtractFromType == extractFromKeyFile    ? FFromKeyFile
                       : FExtractFromType == extractFromAssembly ? FFromAssembly
                                                                 : FFromContainer;
  String source, target;
  if (!TryExpandExpression(u"Extract From", from, source, true)) return false;
  // At most one of these two expansions runs. For clipboard output neither does, and target stays
  // empty.
  if (FExtractToType == extractToKeyFile && !TryExpandExpression(u"Extract To", FToKeyFile, target, true)) return false;
  if (FExtractToType == extractToCSV && !TryExpandExpression(u"Extract To", FToCSV, target, false)) return false;
  AddQuoted(builder, option, source);
  // An empty target is left out entirely and not passed as a pair of quotes, so clipboard output
  // gives just -o "k.snk", while CSV output gives -o "k.snk" "k.csv".
  if (!target.empty()) AddQuoted(builder, String(), target);
  return true;
}

// ---- re-sign ----------------------------------------------------------------------------------

QL_DEFINE_CLASS(TSNResignAssembly, TSNBaseAction) {
  using T = TSNResignAssembly;
  b.SerializeAs(u"action.dotnet.sn.resign");
  b.String(u"Assembly", &T::GetAssembly, &T::SetAssembly);
  b.String(u"KeyFile", &T::GetKeyFile, &T::SetKeyFile);
  b.String(u"Container", &T::GetContainer, &T::SetContainer);
  // Agrees with the true initialiser of FUseKeyFile; keep the two in step.
  b.Bool(u"UseKeyFile", &T::GetUseKeyFile, &T::SetUseKeyFile).Default(true);
}

const TQLActionTypeInfo& TSNResignAssembly::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Re-sign Assembly", u"", false};
  return info;
}

// FUseKeyFile decides which of the key checks can fail, so at most one key error is reported, next
// to a possible one for the assembly.
bool TSNResignAssembly::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TSNBaseAction::Validate(error);
  result &= Require(error, FAssembly.empty(), u"Assembly", u"Assembly filename has not been set");
  result &= Require(error, FUseKeyFile && FKeyFile.empty(), u"Key File", u"Key file has not been set");
  result &= Require(error, !FUseKeyFile && FContainer.empty(), u"Container", u"Container has not been set");
  return result;
}

bool TSNResignAssembly::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  builder->SetDefValueSep(u" ");
  String key, assembly;
  // Expands just the selected key field. A bad expression left in the other field cannot stop the
  // run. Either way the result lands in key, so the code below needs no second choice of value.
  if (FUseKeyFile ? !TryExpandExpression(u"Key File", FKeyFile, key, true)
                  : !TryExpandExpression(u"Container", FContainer, key, true))
    return false;
  if (!TryExpandExpression(u"Assembly", FAssembly, assembly, true)) return false;
  // The assembly comes first and the key second, the reverse of the order in which they were
  // expanded. With UseKeyFile set, a.dll and k.snk give -R "a.dll" "k.snk"; otherwise the switch
  // is -Rc and the second value is the container.
  AddQuoted(builder, FUseKeyFile ? u"-R" : u"-Rc", assembly);
  AddQuoted(builder, String(), key);
  return true;
}

// ---- the free-argument runners ----------------------------------------------------------------

QL_DEFINE_CLASS(TSNGenericSN, TSNBaseAction) {
  using T = TSNGenericSN;
  b.SerializeAs(u"action.dotnet.sn.execute");
  // Both values live in TFreeArgumentRunner; its public accessors let the property be registered
  // here through the concrete class.
  b.String(u"Options", &T::GetOptions, &T::SetOptions);
  b.String(u"StartDir", &T::GetStartDir, &T::SetStartDir);
}

const TQLActionTypeInfo& TSNGenericSN::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Run SN.EXE", u"", false};
  return info;
}

// Only the folder is checked in addition to the base class; the Options text is not examined here.
// The error name is passed in because the runners label the folder differently.
bool TSNGenericSN::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TSNBaseAction::Validate(error);
  result &= ValidateStartDir(error, u"Starting directory", u"Starting directory has not been set");
  return result;
}

QL_DEFINE_CLASS(TALBaseAction, TQLDotNetAction) {}

// Repeats the setup of TSNBaseAction, as the two tool bases are siblings and share no constructor
// that does it.
TALBaseAction::TALBaseAction() {
  InitDefaultVersion();
  SetOverrideSDKDefault(false);
}

QL_DEFINE_CLASS(TALGenericAL, TALBaseAction) {
  using T = TALGenericAL;
  b.SerializeAs(u"action.dotnet.al");
  b.String(u"Options", &T::GetOptions, &T::SetOptions);
  b.String(u"StartDir", &T::GetStartDir, &T::SetStartDir);
}

const TQLActionTypeInfo& TALGenericAL::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Run AL.EXE", u"", false};
  return info;
}

bool TALGenericAL::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TALBaseAction::Validate(error);
  result &= ValidateStartDir(error, u"Working folder", u"Working folder has not been set");
  return result;
}

QL_DEFINE_CLASS(TASPIISRegBaseAction, TQLDotNetAction) {}

// Unlike the sn and al bases, this one leaves the SDK override setting as the base class has it.
TASPIISRegBaseAction::TASPIISRegBaseAction() { InitDefaultVersion(); }

QL_DEFINE_CLASS(TASPIISRegGeneric, TASPIISRegBaseAction) {
  using T = TASPIISRegGeneric;
  b.SerializeAs(u"action.dotnet.aspnet.iis");
  b.String(u"Options", &T::GetOptions, &T::SetOptions);
  b.String(u"StartDir", &T::GetStartDir, &T::SetStartDir);
}

const TQLActionTypeInfo& TASPIISRegGeneric::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"ASP.Net IIS Registration", u"", false};
  return info;
}

bool TASPIISRegGeneric::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TASPIISRegBaseAction::Validate(error);
  result &= ValidateStartDir(error, u"Working folder", u"Working folder has not been set");
  return result;
}

// Also serves as the reset point for FSucceeded, so it must run before the tool produces output; a
// call made later would wipe out a failure already recorded.
bool TASPIISRegGeneric::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // Cleared first, so that a run whose arguments cannot be built does not inherit success from an
  // earlier one.
  FSucceeded = false;
  if (!TFreeArgumentRunner::GetCommandLine(builder)) return false;
  // From here on success is assumed, and the output handlers can only take it away.
  FSucceeded = true;
  return true;
}

void TASPIISRegGeneric::OnStdOutText(const String& text) {
  // Either text marks the run as failed even if the exit code is 0. The search is case-sensitive
  // and looks at one piece of text at a time.
  if (text.find(u"Invalid arguments") != String::npos || text.find(u"ASP.NET REGISTRATION OPTIONS") != String::npos)
    FSucceeded = false;
  // Passes the text on after the check, so the base class still handles it whether or not it
  // matched.
  TQLExecuteAbstractAction::OnStdOutText(text);
}

// The content does not matter: one call is enough to fail the run, since nothing sets the flag
// again before the next GetCommandLine.
void TASPIISRegGeneric::OnStdErrText(const String& text) {
  FSucceeded = false;
  TQLExecuteAbstractAction::OnStdErrText(text);
}

}  // namespace ql::dotnetpack
