// The documentation builder actions and their options.
#include "packages/dotnet/docs/SandCastle.h"

#include <cstdlib>

#include "core/foundation/Strings.h"
#include "core/interfaces/Validation.h"
#include "core/process/Spawn.h"
#include "core/variables/ProjectObjects.h"
#include "core/variables/filesets/Objects.h"
#include "packages/dotnet/ToolSupport.h"

namespace ql::dotnetpack {

namespace {

// Turns the settings of three SandCastle actions into command lines, with the tool paths kept in
// one shared options object. Each action's GetExecutable reads its path through ToolPath, so the
// path comes from the options as they stand at that call. GetCommandLine expands the action's
// fields, appends the arguments to the builder and returns false when a needed value is missing.
// Validate works apart from that on the unexpanded fields and reports its findings through
// RequireError, which records the error and clears the caller's result.
void RequireError(const std::shared_ptr<IQLActionValidationError>& error, bool& result, const Char* name,
                  const Char* message) {
  error->AddError(name, message, nullptr);
  result = false;
}

// Takes a pointer to one of the interface's getters, so that the three GetExecutable methods share
// one null check. Without registered options the path comes back empty.
String ToolPath(String (IQLSandCastleOptions::*get)() const) {
  const auto options = SandCastleOptions();
  return options ? ((*options).*get)() : String();
}

}  // namespace

// ---- options ----------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSandCastleOptions, TQLOptionsObject) {}
TQLOptionsObjectClassRef TQLSandCastleOptions::GetClass() const { return OptionsClassOf<TQLSandCastleOptions>(); }

// The environment and the disk are looked at on every call, and nothing is remembered between
// calls.
String TQLSandCastleOptions::GetInstallPath(const String& fileName) {
  const char* programFiles = std::getenv("PROGRAMFILES");
  // getenv returns null for an unset variable, and that must not reach the string conversion
  // below.
  if (!programFiles) return String();
  const String path = FromUtf8(programFiles) + u"\\Sandcastle\\ProductionTools\\" + fileName;
  return FileExistsAt(path) ? path : String();
}

void TQLSandCastleOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  FBuild = reader->ReadString(u"SandCastleBuildAssemblerPath", String());
  FMRef = reader->ReadString(u"SandCastleMRefBuilderPath", String());
  FXsl = reader->ReadString(u"SandCastleXslTransformPath", String());
  // Only an empty path is looked up, so a stored path is kept even when its file is no longer
  // there. If the default folder lacks the tool as well, the field stays empty.
  if (FBuild.empty()) FBuild = GetInstallPath(u"BuildAssembler.exe");
  if (FMRef.empty()) FMRef = GetInstallPath(u"MRefBuilder.exe");
  if (FXsl.empty()) FXsl = GetInstallPath(u"XslTransform.exe");
}

// Writes the fields as they are now. A path that LoadOptions found in the default folder is
// therefore stored like an entered one, and the next load takes it from the store without a
// search.
void TQLSandCastleOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  // These names must match the ones LoadOptions reads, or a saved path would not be found again.
  writer->WriteString(u"SandCastleBuildAssemblerPath", FBuild);
  writer->WriteString(u"SandCastleMRefBuilderPath", FMRef);
  writer->WriteString(u"SandCastleXslTransformPath", FXsl);
}

std::shared_ptr<IQLSandCastleOptions> SandCastleOptions() {
  return RegisteredOptions<TQLSandCastleOptions, IQLSandCastleOptions>();
}

// The start folder of each tool: the folder of one of its expanded files.
static String FolderOfExpanded(TQLAction& action, const String& value) {
  String expanded;
  // A failed expansion gives an empty folder instead of the folder of an unexpanded name.
  if (!action.TryExpandExpression(u"Working Directory", value, expanded, false)) return String();
  return FolderOf(expanded);
}

// ---- MRefBuilder ------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSandCastleMRefBuilderAction, TQLExecuteAbstractAction) {
  using T = TQLSandCastleMRefBuilderAction;
  b.SerializeAs(u"action.sandcastle.mrefbuilder");
  // The Default values here repeat the field initialisers in the header, so the two have to change
  // together.
  b.Bool(u"UseInputFileSet", &T::GetUseInputFileSet, &T::SetUseInputFileSet).Default(false);
  b.String(u"InputFileSetName", &T::GetInputFileSetName, &T::SetInputFileSetName);
  // A list is bound through a getter that returns a reference, so it needs no setter.
  b.Strings(u"Assemblies", &T::GetAssemblies);
  b.String(u"OutputFile", &T::GetOutputFile, &T::SetOutputFile);
  b.Strings(u"DependencyAssemblies", &T::GetDependencyAssemblies);
  b.Bool(u"UseDependencyFileSet", &T::GetUseDependencyFileSet, &T::SetUseDependencyFileSet).Default(false);
  b.String(u"DependencyFileSetName", &T::GetDependencyFileSetName, &T::SetDependencyFileSetName);
  b.Bool(u"IncludeInternal", &T::GetIncludeInternal, &T::SetIncludeInternal).Default(false);
  b.Bool(u"IncludeNamespace", &T::GetIncludeNamespace, &T::SetIncludeNamespace);
}

const TQLActionTypeInfo& TQLSandCastleMRefBuilderAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"SandCastle - MRefBuilder", u"", false};
  return info;
}

String TQLSandCastleMRefBuilderAction::GetExecutable() { return ToolPath(&IQLSandCastleOptions::GetMRefBuilderPath); }

String TQLSandCastleMRefBuilderAction::GetFormattedDescription() const {
  // The text follows the chosen source: the name of the file set, or the number of listed lines,
  // such as "Assemblies: 3".
  if (FUseInputFileSet) return u"SandCastle - MRefBuilder [ " + FInputFileSetName + u" ]";
  return u"SandCastle - MRefBuilder [ Assemblies: " + FromAscii(std::to_string(FAssemblies.Count())) + u" ]";
}

// Borrows the file set from the project object service and copies its list into plain strings. An
// acquired object has to be released once on each way out: when it is of another type, when
// reading it throws, and after a normal read.
std::vector<String> TQLSandCastleMRefBuilderAction::FileSetFiles(const String& name) {
  std::vector<String> files;
  const auto service = GetProjectObjectService();
  const IProjectObjectPtr object = service ? service->AquireProjectObject(name, kFileSetObjectCategory) : nullptr;
  // The cast gives null for a null object too, so the test below covers a missing service, an
  // unknown name and an object of another type. Only in the last case is there something to
  // release.
  const auto fileSet = std::dynamic_pointer_cast<IQLFileSet>(object);
  if (!fileSet) {
    if (object) service->ReleaseObject(object);
    return files;
  }
  TStringList lines;
  try {
    // The list arrives as one text with CRLF between the names, and SetText splits it into lines
    // again.
    lines.SetText(fileSet->GetFileListAsString(qtNone, spCRLF));
  } catch (...) {
    // The exception goes on to the caller, but the object must be given back first, since the
    // release below is not reached.
    service->ReleaseObject(object);
    throw;
  }
  service->ReleaseObject(object);
  for (int i = 0; i < lines.Count(); ++i) files.push_back(lines[i]);
  return files;
}

// The switch is repeated for each line: two dependency lines with /dep give two /dep arguments. An
// empty switch adds the values as plain operands.
void TQLSandCastleMRefBuilderAction::AddLines(const ICommandLineBuilderPtr& builder, const TStringList& lines,
                                              const Char* caption, const String& sw) {
  for (int i = 0; i < lines.Count(); ++i) {
    String value;
    if (TryExpandExpression(caption, lines[i], value, false)) builder->AddArgument(sw, value, TQuoted::qtAutoDouble);
  }
}

// The input assemblies have to be added first, because the check for missing input counts the
// arguments in the builder. A switch added before that check would make an empty input look like a
// filled one.
bool TQLSandCastleMRefBuilderAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // Joins a switch to its value with a colon, as in /dep:value.
  builder->SetDefValueSep(u":");
  if (FUseInputFileSet) {
    for (const String& file : FileSetFiles(FInputFileSetName))
      builder->AddArgument(String(), OperandPath(StripQuotes(file)), TQuoted::qtAutoDouble);
  } else {
    AddLines(builder, FAssemblies, u"Assembly", String());
  }
  // Without an input the tool has nothing to reflect: it is not started.
  if (builder->GetCount() == 0) {
    // The message names the file set when one is used, since a set that was not found and a set
    // without files both end here.
    LogError(FUseInputFileSet ? u"No input assemblies found in the file set \"" + FInputFileSetName + u"\""
                              : String(u"No input assemblies found"));
    return false;
  }
  // Dependencies are optional: an empty list or file set adds no /dep and does not stop the run.
  if (FUseDependencyFileSet) {
    for (const String& file : FileSetFiles(FDependencyFileSetName))
      builder->AddArgument(u"/dep", file, TQuoted::qtAutoDouble);
  } else {
    AddLines(builder, FDependencyAssemblies, u"Dependency Assembly", u"/dep");
  }
  String output;
  if (!TryExpandExpression(u"Output File", FOutputFile, output, false)) return false;
  builder->AddArgument(u"/out", output, TQuoted::qtAutoDouble);
  // One of the two forms is passed in either case, so the result does not depend on the tool's own
  // default.
  builder->AddArgument(FIncludeInternal ? u"/internal+" : u"/internal-", String(), TQuoted::qtNone);
  LogInfo(u"Calling MRefBuilder with parameters: " + builder->GetAsLogString());
  return true;
}

String TQLSandCastleMRefBuilderAction::GetStartingDir(const String&) { return FolderOfExpanded(*this, FOutputFile); }

bool TQLSandCastleMRefBuilderAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TQLExecuteAbstractAction::Validate(error);
  // Only the source selected by FUseInputFileSet is checked, and the other one may stay empty.
  // Whether the named set holds files is not known here; GetCommandLine finds that out.
  if (!FUseInputFileSet && FAssemblies.Count() == 0)
    RequireError(error, result, u"Assemblies", u"One or more input assemblies must be specified");
  if (FUseInputFileSet && FInputFileSetName.empty())
    RequireError(error, result, u"Input File Set",
                 u"The file set to retrieve the input assemblies from must be specified");
  if (FOutputFile.empty()) RequireError(error, result, u"Output File", u"An output file must be specified");
  return result;
}

// ---- BuildAssembler ---------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSandCastleBuildAssemblerAction, TQLExecuteAbstractAction) {
  using T = TQLSandCastleBuildAssemblerAction;
  b.SerializeAs(u"action.sandcastle.buildassembler");
  b.String(u"ManifestFile", &T::GetManifestFile, &T::SetManifestFile);
  b.String(u"ConfigFile", &T::GetConfigFile, &T::SetConfigFile);
}

const TQLActionTypeInfo& TQLSandCastleBuildAssemblerAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"SandCastle - BuildAssembler", u"", false};
  return info;
}

String TQLSandCastleBuildAssemblerAction::GetExecutable() {
  return ToolPath(&IQLSandCastleOptions::GetBuildAssemblerPath);
}

bool TQLSandCastleBuildAssemblerAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  builder->SetDefValueSep(u":");
  // A tool started without its manifest or configuration only fails later: refuse it here.
  String manifest, config;
  // The manifest goes in as an operand without a switch, so it passes through OperandPath, while
  // the configuration below stands behind /config.
  if (!TryExpandExpression(u"Manifest", FManifestFile, manifest, true)) return false;
  builder->AddArgument(String(), OperandPath(StripQuotes(manifest)), TQuoted::qtAutoDouble);
  if (!TryExpandExpression(u"Configuration", FConfigFile, config, true)) return false;
  builder->AddArgument(u"/config", config, TQuoted::qtAutoDouble);
  return true;
}

// Starting in the configuration's folder lets relative names that the tool resolves against its
// working folder be found beside that file.
String TQLSandCastleBuildAssemblerAction::GetStartingDir(const String&) { return FolderOfExpanded(*this, FConfigFile); }

bool TQLSandCastleBuildAssemblerAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // The base class checks first, and the checks below can only turn the result to false. None of
  // them returns early, so both missing files are reported in one pass.
  bool result = TQLExecuteAbstractAction::Validate(error);
  if (FManifestFile.empty()) RequireError(error, result, u"Manifest", u"The Manifest file must be specified");
  if (FConfigFile.empty()) RequireError(error, result, u"Configuration", u"The Configuration file must be specified");
  return result;
}

// ---- XslTransform -----------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSandCastleXslTransformAction, TQLExecuteAbstractAction) {
  using T = TQLSandCastleXslTransformAction;
  b.SerializeAs(u"action.sandcastle.xsltransform");
  b.Strings(u"Arguments", &T::GetArguments);
  // The property is called InputFile, but its value lives in FSourceFile, the field the other
  // methods read.
  b.String(u"InputFile", &T::GetInputFile, &T::SetInputFile);
  b.String(u"OutputFile", &T::GetOutputFile, &T::SetOutputFile);
  b.Strings(u"TransformFiles", &T::GetTransformFiles);
}

const TQLActionTypeInfo& TQLSandCastleXslTransformAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"SandCastle - XslTransform", u"", false};
  return info;
}

String TQLSandCastleXslTransformAction::GetExecutable() { return ToolPath(&IQLSandCastleOptions::GetXslTransformPath); }

// Adds the transforms, the input file, the extra arguments and the output file in that order. A
// failed expansion of the input or output file ends the run, while a transform that fails to
// expand is passed over.
bool TQLSandCastleXslTransformAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  builder->SetDefValueSep(u":");
  for (int i = 0; i < FTransformFiles.Count(); ++i) {
    String file;
    // An empty result is left out as well, so no /xsl is added without a file. The remaining
    // transforms keep the order of the list.
    if (TryExpandExpression(u"Transform File", FTransformFiles[i], file, false) && !file.empty())
      builder->AddArgument(u"/xsl", file, TQuoted::qtAutoDouble);
  }
  String input, output;
  if (!TryExpandExpression(u"Input File", FSourceFile, input, false)) return false;
  builder->AddArgument(String(), OperandPath(StripQuotes(input)), TQuoted::qtAutoDouble);
  // These lines are passed as they were entered, without the expansion that the file names get,
  // and blank ones are skipped.
  for (int i = 0; i < FArguments.Count(); ++i)
    if (!FArguments[i].empty()) builder->AddArgument(u"/arg", FArguments[i], TQuoted::qtNone);
  if (!TryExpandExpression(u"Output File", FOutputFile, output, false)) return false;
  builder->AddArgument(u"/out", output, TQuoted::qtAutoDouble);
  LogInfo(u"Calling XslTransform with parameteres: " + builder->GetAsLogString());
  return true;
}

String TQLSandCastleXslTransformAction::GetStartingDir(const String&) { return FolderOfExpanded(*this, FSourceFile); }

bool TQLSandCastleXslTransformAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TQLExecuteAbstractAction::Validate(error);
  if (FOutputFile.empty()) RequireError(error, result, u"Output File", u"An output file must be specified");
  if (FSourceFile.empty()) RequireError(error, result, u"Input File", u"An input file must be specified");
  if (FTransformFiles.Count() == 0)
    RequireError(error, result, u"Transform Files", u"One or more transform files need to be specified");
  return result;
}

}  // namespace ql::dotnetpack
