// The type-library export and import actions.
#include "packages/dotnet/sdktools/TypeLibrary.h"

#include "core/foundation/Strings.h"
#include "core/interfaces/Validation.h"
#include "core/process/Spawn.h"
#include "platform/rtl/SysUtils.h"

namespace ql::dotnetpack {

namespace {

// A switch such as /out: followed directly by the expanded value in double quotes, when there is one.
bool AddOptional(TQLAction& action, const ICommandLineBuilderPtr& builder, const String& caption, const String& raw,
                 const Char* option) {
  // Only a failed expansion returns false. A blank value returns true with nothing added, so
  // callers can chain optional switches and stop at the first real failure; whatever was added
  // before that stays in the builder.
  String value;
  if (!action.TryExpandExpression(caption, raw, value, false)) return false;
  if (!value.empty()) builder->AddArgument(option, value, TQuoted::qtDouble);
  return true;
}

// Hands the options whose flag is true to the builder in list order, each as a bare name without
// value or quotes. A flag that is off leaves nothing on the command line.
void AddSwitches(const ICommandLineBuilderPtr& builder, std::initializer_list<std::pair<bool, const Char*>> switches) {
  for (const auto& [on, option] : switches)
    if (on) builder->AddArgument(option, String(), TQuoted::qtNone);
}

}  // namespace

// Registers no properties of its own. The parent named here is TQLDotNetAction, although the C++
// base is the TMaskedToolAction template over it.
QL_DEFINE_CLASS(TTLBExportBaseAction, TQLDotNetAction) {}

TTLBExportBaseAction::TTLBExportBaseAction() { InitDefaultVersion(); }

QL_DEFINE_CLASS(TTLBExportAction, TTLBExportBaseAction) {
  using T = TTLBExportAction;
  // The strings in this block are the names the action and its properties are serialized under, so
  // changing one breaks the match with data already saved. The C++ accessors beside them can be
  // renamed freely.
  b.SerializeAs(u"action.dotnet.tlb.export");
  b.String(u"OutputFile", &T::GetOutputFile, &T::SetOutputFile);
  b.String(u"AssemblyName", &T::GetAssemblyName, &T::SetAssemblyName);
  b.Bool(u"NoLogo", &T::GetNoLogo, &T::SetNoLogo).Default(false);
  b.Bool(u"Silent", &T::GetSilent, &T::SetSilent).Default(false);
  b.String(u"NamesCaseFile", &T::GetNamesCaseFile, &T::SetNamesCaseFile);
}

const TQLActionTypeInfo& TTLBExportAction::StaticActionTypeInfo() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for callers that hold on to it.
  static const TQLActionTypeInfo info{u"Type Library Export", u"", false};
  return info;
}

String TTLBExportAction::GetFormattedDescription() const {
  return ActionTypeInfo().ActionName + u" [ " + FAssemblyName + u" ]";
}

bool TTLBExportAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // The base result is kept instead of returned at once, so one pass reports both missing fields.
  // The tests look at the raw text, so an expression that later expands to nothing still passes
  // here. A blank field dereferences error, which must then not be null.
  bool result = TTLBExportBaseAction::Validate(error);
  if (FOutputFile.empty()) {
    error->AddError(u"Output filename", u"Output filename has not been set", nullptr);
    result = false;
  }
  if (FAssemblyName.empty()) {
    error->AddError(u"Assembly", u"Assembly name has not been set", nullptr);
    result = false;
  }
  return result;
}

bool TTLBExportAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // The option names below carry their own colon, so the separator has to be empty; any other
  // would land between /out: and the path.
  builder->SetDefValueSep(String());
  String assembly, output;
  if (!TryExpandExpression(u"AssemblyName", FAssemblyName, assembly, true)) return false;
  // Quotes in the text are stripped because the builder puts its own around the operand.
  builder->AddArgument(String(), OperandPath(StripQuotes(assembly)), TQuoted::qtDouble);
  if (!TryExpandExpression(u"OutputFile", FOutputFile, output, true)) return false;
  builder->AddArgument(u"/out:", output, TQuoted::qtDouble);
  AddSwitches(builder, {{FNoLogo, u"/nologo"}, {FSilent, u"/silent"}});
  return AddOptional(*this, builder, u"NamesCaseFile", FNamesCaseFile, u"/names:");
}

QL_DEFINE_CLASS(TTLBImportBaseAction, TQLDotNetAction) {}

TTLBImportBaseAction::TTLBImportBaseAction() { InitDefaultVersion(); }

QL_DEFINE_CLASS(TTLBImportAction, TTLBImportBaseAction) {
  using T = TTLBImportAction;
  b.SerializeAs(u"action.dotnet.tlb.import");
  b.String(u"TypeLibraryName", &T::GetTypeLibraryName, &T::SetTypeLibraryName);
  b.String(u"AssemblyOutFile", &T::GetAssemblyOutFile, &T::SetAssemblyOutFile);
  b.String(u"Namespace", &T::GetNamespace, &T::SetNamespace);
  b.String(u"AsmVersion", &T::GetAsmVersion, &T::SetAsmVersion);
  // Needs no setter: the getter returns a reference to the action's own list, which is changed in
  // place.
  b.Strings(u"References", &T::GetReferences);
  b.String(u"PublicKeyFile", &T::GetPublicKeyFile, &T::SetPublicKeyFile);
  b.String(u"KeyFile", &T::GetKeyFile, &T::SetKeyFile);
  b.String(u"KeyContainer", &T::GetKeyContainer, &T::SetKeyContainer);
  b.Bool(u"DelaySign", &T::GetDelaySign, &T::SetDelaySign).Default(false);
  b.Bool(u"AllowUnsafe", &T::GetAllowUnsafe, &T::SetAllowUnsafe).Default(false);
  b.Bool(u"NoLogo", &T::GetNoLogo, &T::SetNoLogo).Default(false);
  b.Bool(u"Silent", &T::GetSilent, &T::SetSilent).Default(false);
  b.Bool(u"Verbose", &T::GetVerbose, &T::SetVerbose).Default(false);
  b.Bool(u"Primary", &T::GetPrimary, &T::SetPrimary).Default(false);
  b.Bool(u"SysArray", &T::GetSysArray, &T::SetSysArray).Default(false);
  b.Bool(u"Transform", &T::GetTransform, &T::SetTransform).Default(false);
  b.Bool(u"StrictRef", &T::GetStrictRef, &T::SetStrictRef).Default(false);
  b.String(u"ResourceID", &T::GetResourceID, &T::SetResourceID);
}

const TQLActionTypeInfo& TTLBImportAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Type Library Import", u"", false};
  return info;
}

String TTLBImportAction::GetFormattedDescription() const {
  return ActionTypeInfo().ActionName + u" [ " + FTypeLibraryName + u" ]";
}

bool TTLBImportAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TTLBImportBaseAction::Validate(error);
  if (FTypeLibraryName.empty()) {
    error->AddError(u"Type Library name", u"Type Library name has not been set", nullptr);
    result = false;
  }
  if (FAssemblyOutFile.empty()) {
    error->AddError(u"Assembly", u"Assembly output filename has not been set", nullptr);
    result = false;
  }
  return result;
}

bool TTLBImportAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  builder->SetDefValueSep(String());
  String library, resource;
  if (!TryExpandExpression(u"TypeLibraryName", FTypeLibraryName, library, true)) return false;
  // The resource ID is expanded before anything is added because it becomes part of the first
  // operand.
  if (!TryExpandExpression(u"Resource ID", FResourceID, resource, false)) return false;
  library = OperandPath(StripQuotes(library));
  // A library C:\lib\a.tlb with resource 2 becomes the single quoted operand C:\lib\a.tlb\2. The
  // quotes have to be stripped before this join, or a closing quote would end up in the middle of
  // the path.
  builder->AddArgument(String(), resource.empty() ? library : library + u"\\" + resource, TQuoted::qtDouble);
  if (!AddOptional(*this, builder, u"AssemblyOutFile", FAssemblyOutFile, u"/out:") ||
      !AddOptional(*this, builder, u"Namespace", FNamespace, u"/namespace:") ||
      !AddOptional(*this, builder, u"AsmVersion", FAsmVersion, u"/asmversion:"))
    return false;
  // Captions count from 1, so the entry at index 0 is named "Reference 1". A blank entry adds no
  // switch but keeps its number: with a.dll, a blank and b.dll, the last is still "Reference 3"
  // and two /reference: switches are added.
  for (int i = 0; i < FReferences.Count(); ++i)
    if (!AddOptional(*this, builder, u"Reference " + IntToStr(i + 1), FReferences[i], u"/reference:")) return false;
  if (!AddOptional(*this, builder, u"PublicKeyFile", FPublicKeyFile, u"/publickey:") ||
      !AddOptional(*this, builder, u"KeyFile", FKeyFile, u"/keyfile:") ||
      !AddOptional(*this, builder, u"KeyContainer", FKeyContainer, u"/keycontainer:"))
    return false;
  // The value DispRet is fixed, so the whole of /transform:DispRet can go through as a bare switch
  // like the others.
  AddSwitches(builder, {{FTransform, u"/transform:DispRet"},
                        {FDelaySign, u"/delaysign"},
                        {FAllowUnsafe, u"/unsafe"},
                        {FNoLogo, u"/nologo"},
                        {FSilent, u"/silent"},
                        {FVerbose, u"/verbose"},
                        {FPrimary, u"/primary"},
                        {FSysArray, u"/sysarray"},
                        {FStrictRef, u"/strictref"}});
  return true;
}

}  // namespace ql::dotnetpack
