/*
 * Loads, saves and publishes the option pages for variables, validation and scripting. Each page
 * reads its fields from an INI reader with a default per key and writes them back under the same
 * names, after the base class has done its part. Loading assigns the fields directly, while
 * callers and scripts go through the setters in the header, which use Change. The property tables
 * decide what scripts can reach. The accessors need the pages to be registered first, as they look
 * them up in the options service on each call.
 */
#include "core/appservices/options/General.h"

#include "core/appservices/options/Def.h"
#include "core/foundation/Sets.h"
#include "core/foundation/Strings.h"

namespace ql {

// All members but vsParameters. It is both the initial value of the field and, as text, the
// default for a missing key:
// "[vsLocal,vsProject,vsSystem,vsEnvironment,vsPropertySet,vsFileSet,vsActionListParameters]".
const TQLQuillsightListTypes TQLVariableOptions::kDefaultListTypes{
    vsLocal, vsProject, vsSystem, vsEnvironment, vsPropertySet, vsFileSet, vsActionListParameters};

String QuillsightListTypesToString(TQLQuillsightListTypes value) {
  return SetToString(EnumTypeInfo<TQLQuillsightListType>(), value.ToBits(), true);
}

// "[vsUser,vsLocal]" becomes "[vsLocal]" in the first step. Were the bare name removed first,
// "[,vsLocal]" would remain.
TQLQuillsightListTypes StringToQuillsightListTypes(StringView text) {
  // Order matters: "vsUser," first, so that no stray comma is left behind.
  String cleaned = StringReplace(text, u"vsUser,", u"", {rfReplaceAll});
  // Handles the name without a comma behind it: "[vsUser]" becomes "[]". The match is on plain
  // text, so a new member whose name starts with "vsUser" would be cut as well.
  cleaned = StringReplace(cleaned, u"vsUser", u"", {rfReplaceAll});
  // The eight members fill the eight bits of the set; a ninth would be lost in this cast unless
  // the set type is widened.
  return TQLQuillsightListTypes::FromBits(
      static_cast<uint8_t>(StringToSet(EnumTypeInfo<TQLQuillsightListType>(), cleaned)));
}

// ---- Variables ----

QL_DEFINE_CLASS(TQLVariableOptions, TQLOptionsObject) {
  // The names scripts use, equal to the INI keys. The dialog sizes and the list types are left
  // out, so scripts cannot reach them by these properties.
  b.Bool(u"ResetVarsOnRunSelected", &TQLVariableOptions::GetResetVarsOnRunSelected,
         &TQLVariableOptions::SetResetVarsOnRunSelected);
  b.Bool(u"ResetVarsOnRunSelectedAndChild", &TQLVariableOptions::GetResetVarsOnRunSelectedAndChild,
         &TQLVariableOptions::SetResetVarsOnRunSelectedAndChild);
  b.Bool(u"ResetVarsOnRunFromCurrent", &TQLVariableOptions::GetResetVarsOnRunFromCurrent,
         &TQLVariableOptions::SetResetVarsOnRunFromCurrent);
  b.Bool(u"ShowCurrentValueInToolTips", &TQLVariableOptions::GetShowCurrentValueInTooltips,
         &TQLVariableOptions::SetShowCurrentValueInTooltips);
  b.Bool(u"EnableQuillsight", &TQLVariableOptions::GetEnableQuillsight, &TQLVariableOptions::SetEnableQuillsight);
}

TQLOptionsObjectClassRef TQLVariableOptions::GetClass() const { return OptionsClassOf<TQLVariableOptions>(); }

// The second argument is the value for a missing key, so a page with no section of its own still
// gets a full set of values.
void TQLVariableOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  FResetOnRunSelected = reader->ReadBool(u"ResetVarsOnRunSelected", true);
  FResetOnRunSelectedAndChild = reader->ReadBool(u"ResetVarsOnRunSelectedAndChild", true);
  FResetOnRunFromCurrent = reader->ReadBool(u"ResetVarsOnRunFromCurrent", true);
  FShowValueInTooltips = reader->ReadBool(u"ShowCurrentValueInToolTips", false);
  FProjectWidth = reader->ReadInteger(u"VariablesEditDlgProjectWidth", 0);
  FSystemWidth = reader->ReadInteger(u"VariablesEditDlgSystemWidth", 0);
  FCommentPos = reader->ReadInteger(u"VariablesEditDlgCommentPos", 85);
  FEnableQuillsight = reader->ReadBool(u"EnableQuillsight", true);
  // The default passes through the same parser as stored text. An unknown member name raises
  // EPropertyConvertError out of this method; as this is the last read, the other fields are set
  // by then.
  FListTypes = StringToQuillsightListTypes(
      reader->ReadString(u"QuillsightListTypes", QuillsightListTypesToString(kDefaultListTypes)));
}

// Writes defaults too, so after one save a later change of a default in LoadOptions no longer
// affects that file. The key names must match those in LoadOptions, or the value falls back to its
// default.
void TQLVariableOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  writer->WriteBool(u"ResetVarsOnRunSelected", FResetOnRunSelected);
  writer->WriteBool(u"ResetVarsOnRunSelectedAndChild", FResetOnRunSelectedAndChild);
  writer->WriteBool(u"ResetVarsOnRunFromCurrent", FResetOnRunFromCurrent);
  writer->WriteBool(u"ShowCurrentValueInToolTips", FShowValueInTooltips);
  writer->WriteInteger(u"VariablesEditDlgProjectWidth", FProjectWidth);
  writer->WriteInteger(u"VariablesEditDlgSystemWidth", FSystemWidth);
  writer->WriteInteger(u"VariablesEditDlgCommentPos", FCommentPos);
  writer->WriteBool(u"EnableQuillsight", FEnableQuillsight);
  writer->WriteString(u"QuillsightListTypes", QuillsightListTypesToString(FListTypes));
}

// ---- Validation ----

QL_DEFINE_CLASS(TQLValidateOptions, TQLOptionsObject) {
  // ValidateOnRunFrom is missing here as well as in the load and the save: it is for C++ callers
  // only.
  b.Bool(u"AutoValidation", &TQLValidateOptions::GetAutoValidation, &TQLValidateOptions::SetAutoValidation);
  b.Bool(u"ValidateOnRun", &TQLValidateOptions::GetValidateOnRun, &TQLValidateOptions::SetValidateOnRun);
  b.Bool(u"ValidateOnRunSel", &TQLValidateOptions::GetValidateOnRunSel, &TQLValidateOptions::SetValidateOnRunSel);
}

TQLOptionsObjectClassRef TQLValidateOptions::GetClass() const { return OptionsClassOf<TQLValidateOptions>(); }

void TQLValidateOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  FAutoValidation = reader->ReadBool(u"AutoValidation", true);
  FValidateOnRun = reader->ReadBool(u"ValidateOnRun", true);
  FValidateOnRunSel = reader->ReadBool(u"ValidateOnRunSel", true);
}

void TQLValidateOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  writer->WriteBool(u"AutoValidation", FAutoValidation);
  writer->WriteBool(u"ValidateOnRun", FValidateOnRun);
  writer->WriteBool(u"ValidateOnRunSel", FValidateOnRunSel);
}

// ---- Scripting ----

QL_DEFINE_CLASS(TQLScriptDebuggerOptions, TQLOptionsObject) {
  // PythonMemoryLimit has no entry, so it can be changed in the INI or from C++ but not by this
  // table.
  b.Bool(u"EnableScriptDebugging", &TQLScriptDebuggerOptions::GetScriptDebugging,
         &TQLScriptDebuggerOptions::SetScriptDebugging);
  b.Bool(u"OptionExplicit", &TQLScriptDebuggerOptions::GetOptionExplicit, &TQLScriptDebuggerOptions::SetOptionExplicit);
  b.String(u"PythonLibraryDir", &TQLScriptDebuggerOptions::GetPythonLibraryDir,
           &TQLScriptDebuggerOptions::SetPythonLibraryDir);
  b.Bool(u"AddVariablesToGlobalScope", &TQLScriptDebuggerOptions::GetAddVariablesToGlobalScope,
         &TQLScriptDebuggerOptions::SetAddVariablesToGlobalScope);
}

TQLOptionsObjectClassRef TQLScriptDebuggerOptions::GetClass() const {
  return OptionsClassOf<TQLScriptDebuggerOptions>();
}

// The old flag serves as the default of the new one. With only DebugDisplayScriptError stored as
// false, the inner read gives false and the outer returns it; with both stored,
// EnableScriptDebugging wins; with neither, the result is true.
void TQLScriptDebuggerOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  // Older releases kept the flag under another name; it is read, never written.
  FScriptDebugging = reader->ReadBool(u"EnableScriptDebugging", reader->ReadBool(u"DebugDisplayScriptError", true));
  FOptionExplicit = reader->ReadBool(u"OptionExplicit", false);
  FPythonLibraryDir = reader->ReadString(u"PythonLibraryDir", String());
  FAddVariablesToGlobalScope = reader->ReadBool(u"AddVariablesToGlobalScope", true);
  FPythonMemoryLimit = reader->ReadInteger(u"PythonMemoryLimit", kDefaultPythonMemoryLimit);
}

void TQLScriptDebuggerOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  writer->WriteBool(u"EnableScriptDebugging", FScriptDebugging);
  writer->WriteBool(u"OptionExplicit", FOptionExplicit);
  writer->WriteString(u"PythonLibraryDir", FPythonLibraryDir);
  writer->WriteBool(u"AddVariablesToGlobalScope", FAddVariablesToGlobalScope);
  writer->WriteInteger(u"PythonMemoryLimit", FPythonMemoryLimit);
}

// ---- registration and accessors ----

void RegisterGeneralOptions() {
  // A second run changes nothing, since the service ignores a key that is taken. The second
  // argument is the bitmap resource name.
  std::shared_ptr<IOptionsService> service = OptionsService();
  service->RegisterOptionsClass(OptionsClassOf<TQLVariableOptions>(), u"VARIABLESOPT");
  service->RegisterOptionsClass(OptionsClassOf<TQLValidateOptions>(), u"VALIDATEOPTS");
  service->RegisterOptionsClass(OptionsClassOf<TQLScriptDebuggerOptions>(), u"SCRIPTDEBUGOPT");
}

namespace {

// Finds the page by the static category and name of T, then casts sideways from the options object
// to the interface I, which works because T derives from both. A page that is not registered gives
// nullptr, and the cast passes that on. The pointer shares ownership with the list.
template <class I, class T>
std::shared_ptr<I> LivePage() {
  return std::dynamic_pointer_cast<I>(OptionsService()->GetOptionsObject(T::GetCategory(), T::GetName()));
}

}  // namespace

std::shared_ptr<IQLVariableOptions> VariableOptions() { return LivePage<IQLVariableOptions, TQLVariableOptions>(); }
std::shared_ptr<IQLValidateOptions> ValidateOptions() { return LivePage<IQLValidateOptions, TQLValidateOptions>(); }
std::shared_ptr<IQLScriptOptions> ScriptOptions() { return LivePage<IQLScriptOptions, TQLScriptDebuggerOptions>(); }

}  // namespace ql
