// The global assembly cache actions.
#include "packages/dotnet/sdktools/GlobalAssemblyCache.h"

#include "core/foundation/Strings.h"
#include "core/interfaces/Validation.h"
#include "core/process/Spawn.h"
#include "packages/dotnet/ToolSupport.h"

namespace ql::dotnetpack {

namespace {

// The nine properties every cache action stores, in their order.
template <class T>
void CacheProperties(TClassBuilder<T>& b) {
  // The member pointers are taken through T, so T needs accessors with exactly these names; a
  // missing one fails at compile time.
  b.String(u"AssemblyName", &T::GetAssemblyName, &T::SetAssemblyName);
  b.String(u"AssemblyPath", &T::GetAssemblyPath, &T::SetAssemblyPath);
  b.String(u"AssemblyListFile", &T::GetAssemblyListFile, &T::SetAssemblyListFile);
  b.Bool(u"UseListFile", &T::GetUseListFile, &T::SetUseListFile).Default(false);
  b.Bool(u"Force", &T::GetForce, &T::SetForce).Default(false);
  b.Bool(u"ReferenceCount", &T::GetReferenceCount, &T::SetReferenceCount).Default(false);
  b.String(u"RefScheme", &T::GetRefScheme, &T::SetRefScheme);
  b.String(u"RefID", &T::GetRefID, &T::SetRefID);
  b.String(u"RefDescription", &T::GetRefDescription, &T::SetRefDescription);
}

}  // namespace

// The shared properties are registered on the base class. The derived actions add their stored
// name and, for uninstalling and the download cache, one flag of their own.
QL_DEFINE_CLASS(TQLGACAction, TQLDotNetAction) { CacheProperties(b); }

const TQLActionTypeInfo& TQLGACAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"GAC Util", u"", false};
  return info;
}

TQLGACAction::TQLGACAction() {
  InitDefaultVersion();
  SetOverrideSDKDefault(false);
}

// Adds one option with its value, or returns false with nothing added when the expansion fails.
// Callers that pass a path can leave isPath out; an assembly name has to pass false, because it
// must reach the tool unchanged.
bool TQLGACAction::AddFile(const ICommandLineBuilderPtr& builder, const Char* caption, const String& raw,
                           const Char* option, bool isPath) {
  String value;
  if (!TryExpandExpression(caption, raw, value, true)) return false;
  // gacutil reads a value that begins with "-" as a switch even after /i: a path goes as "./-...".
  builder->AddArgument(option, isPath ? OperandPath(StripQuotes(value)) : value, TQuoted::qtDouble);
  return true;
}

// Writes the part that installing and uninstalling share. Both call it first and then append their
// own switch, so /f and /r stand ahead of /i or /u.
bool TQLGACAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // Option and value are separate arguments for gacutil. The setting also serves the AddFile call
  // that follows in the derived action.
  builder->SetDefValueSep(u" ");
  if (FForce) builder->AddArgument(u"/f", String(), TQuoted::qtNone);
  // Without reference counting the shared part is complete, so this early return reports success.
  if (!FReferenceCount) return true;
  String scheme, id, description;
  // All three are expanded before the first is added, so a failure cannot leave a /r with too few
  // values behind it.
  if (!TryExpandExpression(u"Scheme", FRefScheme, scheme, true) || !TryExpandExpression(u"ID", FRefID, id, true) ||
      !TryExpandExpression(u"Description", FRefDescription, description, true))
    return false;
  // Three values in quotes of their own, each quoted so that it stays one argument whatever it holds.
  builder->AddArgument(u"/r", scheme, TQuoted::qtDouble);
  // The empty option name makes this a further value of /r. A scheme of FILEPATH, an ID of
  // C:\App\app.exe and a description of Shop give /r "FILEPATH" "C:\App\app.exe" "Shop", and the
  // order matters because the values are told apart by position.
  builder->AddArgument(String(), id, TQuoted::qtDouble);
  builder->AddArgument(String(), description, TQuoted::qtDouble);
  return true;
}

QL_DEFINE_CLASS(TGACInstallAction, TQLGACAction) { b.SerializeAs(u"action.dotnet.gac.install"); }

const TQLActionTypeInfo& TGACInstallAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"GAC Install", u"", false};
  return info;
}

// Shows the raw text of the source in use, for example GAC Install [ Assembly List: C:\list.txt ].
// Each branch opens the bracket and the last line closes it.
String TGACInstallAction::GetFormattedDescription() const {
  return ActionTypeInfo().ActionName +
         (GetUseListFile() ? u" [ Assembly List: " + GetAssemblyListFile()
                           : u" [ Assembly Path: " + GetAssemblyPath()) +
         u" ]";
}

bool TGACInstallAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // The own rule is joined with &= and not with &&, so it runs and reports even when the inherited
  // checks have failed.
  bool result = TQLGACAction::Validate(error);
  if (GetUseListFile())
    result &= Require(error, GetAssemblyListFile().empty(), u"List File", u"Assembly list file has not been set");
  else
    result &= Require(error, GetAssemblyPath().empty(), u"Assembly Path", u"Assembly path has not been set");
  return result;
}

bool TGACInstallAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  if (!TQLGACAction::GetCommandLine(builder)) return false;
  // The list file takes precedence: a path that is also set is ignored, here as in Validate and in
  // the description.
  if (GetUseListFile()) return AddFile(builder, u"Assembly Listfile", GetAssemblyListFile(), u"/il");
  return AddFile(builder, u"Assembly Path", GetAssemblyPath(), u"/i");
}

QL_DEFINE_CLASS(TGACUninstallAction, TQLGACAction) {
  using T = TGACUninstallAction;
  b.SerializeAs(u"action.dotnet.gac.uninstall");
  // Off by default, so an uninstall goes by assembly name unless told otherwise.
  b.Bool(u"UseAssemblyPath", &T::GetUseAssemblyPath, &T::SetUseAssemblyPath).Default(false);
}

const TQLActionTypeInfo& TGACUninstallAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"GAC Uninstall", u"", false};
  return info;
}

String TGACUninstallAction::GetFormattedDescription() const {
  // The order is list file, then path, then name. Validate and GetCommandLine test in the same
  // order; if one changes alone, the action would check or show a source other than the one it
  // uses.
  const String shown = GetUseListFile()   ? u" [ Assembly List: " + GetAssemblyListFile()
                       : FUseAssemblyPath ? u" [ Assembly Path: " + GetAssemblyPath()
                                          : u" [ Assembly Name: " + GetAssemblyName();
  return ActionTypeInfo().ActionName + shown + u" ]";
}

bool TGACUninstallAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TQLGACAction::Validate(error);
  if (GetUseListFile())
    result &= Require(error, GetAssemblyListFile().empty(), u"List File", u"Assembly list file has not been set");
  else if (FUseAssemblyPath)
    result &= Require(error, GetAssemblyPath().empty(), u"Assembly Path", u"Assembly path has not been set");
  else
    result &= Require(error, GetAssemblyName().empty(), u"Assembly Name", u"Assembly name has not been set");
  return result;
}

bool TGACUninstallAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // Has to come first, since it sets the separator that AddFile relies on, and a failure there
  // ends the command line.
  if (!TQLGACAction::GetCommandLine(builder)) return false;
  if (GetUseListFile()) return AddFile(builder, u"Assembly Listfile", GetAssemblyListFile(), u"/ul");
  if (FUseAssemblyPath) return AddFile(builder, u"Assembly Path", GetAssemblyPath(), u"/u");
  // Name and path share /u and differ in the last argument. A path of -lib\a.dll goes out as
  // ./-lib\a.dll, whereas a name gets no such prefix, as that would make it a different name.
  return AddFile(builder, u"Assembly", GetAssemblyName(), u"/u", false);
}

QL_DEFINE_CLASS(TGACListAction, TQLGACAction) {
  using T = TGACListAction;
  b.SerializeAs(u"action.dotnet.gac.list");
  b.Bool(u"DeleteDownloadCache", &T::GetDeleteDownloadCache, &T::SetDeleteDownloadCache).Default(false);
}

const TQLActionTypeInfo& TGACListAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"GAC Download Cache", u"", false};
  return info;
}

// The base method is deliberately not called: the shared /f and /r settings stay out of this
// command even when they are set. No value follows the switch, so no separator is needed either.
bool TGACListAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // /cdl empties the download cache and /ldl lists it; listing is the default because the flag
  // starts as false.
  builder->AddArgument(FDeleteDownloadCache ? u"/cdl" : u"/ldl", String(), TQuoted::qtNone);
  return true;
}

}  // namespace ql::dotnetpack
