// The managed compiler base.
#include "packages/dotnet/compilers/ManagedCompiler.h"

#include <algorithm>

#include "base/Format.h"
#include "core/foundation/Files.h"
#include "core/foundation/Path.h"
#include "core/interfaces/Validation.h"
#include "core/foundation/Strings.h"
#include "core/process/Spawn.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"
#include "packages/dotnet/ToolSupport.h"

namespace ql::dotnetpack {

namespace {

// Turns the option set of one .NET compilation into a response file and hands the compiler a
// single "@" argument for it. GetCommandLine expands the project folder, collects all lines
// through GenerateResponseFile, writes the file and stores its path in FResponseFileName, which
// RemoveResponseFile reads afterwards. Project actions enter through ProjectCommandLine, which
// loads the project file into the same fields and then joins that path. Text on its way to the
// file goes through RspQuoted, whose exceptions GetCommandLine turns into a logged error.
// Expansion failures travel back as false and stop the build of the command line.
const Char kResponseFile[] = u"qlresp.rsp";

// Empty pieces are kept: "a;;b" gives "a", "" and "b", and an empty text gives one empty item, so
// a caller that wants no blank entry has to test for it.
std::vector<String> SplitAt(const String& text, StringView separators) {
  std::vector<String> items;
  size_t start = 0;
  while (true) {
    const size_t cut = text.find_first_of(separators, start);
    items.push_back(text.substr(start, cut == String::npos ? String::npos : cut - start));
    if (cut == String::npos) return items;
    start = cut + 1;
  }
}

// An item "file=identifier" as the compiler's "file,identifier"; an empty identifier leaves the file.
String NamedItem(const String& item, bool& named) {
  const size_t equals = item.find(u'=');
  named = equals != String::npos;
  if (!named) return StripQuotes(Trim(item));
  const String file = Trim(item.substr(0, equals));
  const String identifier = Trim(item.substr(equals + 1));
  // "logo.bmp = Logo" becomes "logo.bmp,Logo", while "logo.bmp=" counts as unnamed, so that
  // AddResourceLines may still derive a name for it.
  named = !identifier.empty();
  return named ? file + u"," + identifier : file;
}

String Extension(const String& path) {
  const String bare = StripQuotes(path);
  // Searching for the dot and both separators together finds a dot in the last path part alone:
  // "a/b.RESX" gives ".resx", but "img.v2\logo" stops at the backslash and gives an empty string.
  const size_t dot = bare.find_last_of(u"./\\");
  return dot == String::npos || bare[dot] != u'.' ? String() : LowerCase(bare.substr(dot));
}

}  // namespace

// Raises rather than altering the value, because a changed path or name would compile something
// else. Commas and semicolons do not trigger quotes, so "A;B" stays bare while "my app.cs" is
// quoted.
String RspQuoted(const String& text, const String& caption) {
  // The compilers' response-file readers split a line at blanks outside quotes; mcs's takes an
  // apostrophe as a quote as well, and neither has an escape for a double quote inside quotes.
  if (text.find_first_of(u"\r\n") != String::npos)
    throw Exception(Format(u"%s: \"%s\" holds a line break, which the response file cannot carry", caption, text));
  if (text.find(u'"') != String::npos)
    throw Exception(Format(u"%s: \"%s\" holds a double quote, which the response file cannot carry", caption, text));
  return text.find_first_of(u" \t'") != String::npos ? u"\"" + text + u"\"" : text;
}

// Validate checks exactly the values listed here or added by an override. A new field that is
// written to the response file must be added too, or a line break in it shows up only when
// RspQuoted raises during the run.
void TQLManagedCompilerAction::GetResponseFileProperties(std::vector<std::pair<const Char*, String>>& values) const {
  const std::pair<const Char*, const String*> own[] = {
      {u"OutputFile", &FOutputFile},
      {u"Modules", &FModules},
      {u"References", &FReferences},
      {u"SupressWarnings", &FSupressWarnings},
      {u"Defines", &FDefines},
      {u"LinkResources", &FLinkResources},
      {u"Resources", &FResources},
      {u"Icon", &FIcon},
      {u"Win32Resources", &FWin32Resources},
      {u"BaseAddress", &FBaseAddress},
      {u"CodePage", &FCodePage},
      {u"MainClass", &FMainClass},
      {u"RecurseDir", &FRecurseDir},
      {u"RecurseFiles", &FRecurseFiles},
      {u"Files", &FFiles},
      {u"LibLocations", &FLibLocations},
      {u"RootNameSpace", &FRootNameSpace},
      {u"SDKPath", &FSDKPath},
  };
  for (const auto& [name, value] : own) values.emplace_back(name, *value);
}

bool TQLManagedCompilerAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TQLDotNetAction::Validate(error);
  std::vector<std::pair<const Char*, String>> values;
  // A virtual call, so the properties a language adds in its override are checked as well.
  GetResponseFileProperties(values);
  // The path lists take one entry per line: there a break parts entries and never reaches the file.
  static const std::u16string_view lists[] = {u"References", u"Icon", u"Win32Resources", u"LibLocations"};
  // These are the stored texts before expansion; a break that an expression brings in later is
  // caught by RspQuoted. The names are compared as string views because comparing the raw pointers
  // would not compare their text.
  for (const auto& [name, value] : values)
    if (value.find_first_of(u"\r\n") != String::npos &&
        std::find(std::begin(lists), std::end(lists), std::u16string_view(name)) == std::end(lists)) {
      error->AddError(name, String(name) + u" holds a line break, which the response file cannot carry", nullptr);
      result = false;
    }
  return result;
}

QL_DEFINE_CLASS(TQLManagedCompilerAction, TQLDotNetAction) {
  using T = TQLManagedCompilerAction;
  b.Bool(u"KeepResponseFile", &T::GetKeepResponseFile, &T::SetKeepResponseFile);
}

// ResetOptions leaves FLibLocations alone, which is why it is cleared separately. The qualified
// call states what happens anyway: during construction a derived override would not be reached.
TQLManagedCompilerAction::TQLManagedCompilerAction() {
  TQLManagedCompilerAction::ResetOptions();
  InitDefaultVersion();
  SetOverrideSDKDefault(false);
  FLibLocations.clear();
  FKeepResponseFile = true;
}

// Clears what describes one compilation. The stored choices such as FProjectFile, FConfigName,
// FLibLocations, FSDKPath and FKeepResponseFile are not touched and so survive a reset.
void TQLManagedCompilerAction::ResetOptions() {
  FOptimize = false;
  FTarget = Lib;
  FDebug = DebugFull;
  FWarnAsError = false;
  for (String* field : {&FOutputFile, &FModules, &FReferences, &FSupressWarnings, &FDefines, &FLinkResources,
                        &FResources, &FIcon, &FWin32Resources, &FBaseAddress, &FCodePage, &FMainClass, &FRecurseDir,
                        &FRecurseFiles, &FFiles, &FProjectDir, &FCompiledLicenses, &FNameSpaceResources})
    field->clear();
}

// The platform that is usual for the action is dropped and another one moves to the front: on the
// full framework "Debug|.NET" gives "Debug" and "Release|Pocket PC" gives "Pocket PC/Release". A
// name without a bar passes unchanged.
String TQLManagedCompilerAction::UnMangleConfigName(const String& configName) {
  const size_t bar = configName.find(u'|');
  if (bar == String::npos) return configName;
  const String configuration = configName.substr(0, bar);
  const String platform = configName.substr(bar + 1);
  if (platform == (IsCompactFramework() ? u"Pocket PC" : u".NET")) return configuration;
  return platform + u"/" + configuration;
}

// Both values are expanded before a line is added, so a failed expansion leaves the list as it
// was. The second value counts only when the first is not empty.
bool TQLManagedCompilerAction::AddOptionToResponseFile(const String& option, const String& caption, const String& value,
                                                       const String& value2, TStringList& lines, bool addIfEmpty,
                                                       const String& separator) {
  String v, w;
  if (!TryExpandExpression(caption, value, v, false)) return false;
  if (!TryExpandExpression(caption + u" (2nd parameter)", value2, w, false)) return false;
  // A value the user put in quotes loses them: they are put back where the value needs them.
  v = StripQuotes(Trim(v));
  w = StripQuotes(Trim(w));
  if (!v.empty()) {
    v = RspQuoted(v, caption);
    if (!w.empty()) v += separator + RspQuoted(w, caption);
    lines.Add(option + u":" + v);
  } else if (addIfEmpty) {
    lines.Add(option);
  }
  return true;
}

bool TQLManagedCompilerAction::AddMultiplePathsToResponseFile(const String& caption, const String& switchName,
                                                              const String& value, TStringList& lines) {
  String expanded;
  if (!TryExpandExpression(caption, value, expanded, false)) return false;
  if (expanded.empty()) return true;
  // One item per line is the same list: a line break (CR LF is one) parts items as ";" and "," do,
  // so that no break reaches the response file, and a break at the very end starts no item.
  String list;
  for (size_t i = 0; i < expanded.size(); ++i) {
    const Char c = expanded[i];
    // The CR of a CR LF pair is dropped and its LF becomes the semicolon, so "a", CR LF, "b" turns
    // into "a;b" and not "a;;b", which would give an empty item.
    if (c == u'\r' && i + 1 < expanded.size() && expanded[i + 1] == u'\n') continue;
    list += c == u'\r' || c == u'\n' ? u';' : c;
  }
  // A break at the end has just been turned into a trailing semicolon; removing it keeps SplitAt
  // from returning an empty last item.
  if (expanded.back() == u'\r' || expanded.back() == u'\n') list.pop_back();
  for (const String& item : SplitAt(list, u";,"))
    lines.Add(u"/" + switchName + u":" + RspQuoted(StripQuotes(Trim(item)), caption));
  return true;
}

// Writes one /resource line per comma-separated item. With alwaysNamed set, a file ending in
// ".resources" also gets a derived name; without it such a file goes in under the compiler's own
// naming.
bool TQLManagedCompilerAction::AddResourceLines(const String& value, bool alwaysNamed, TStringList& lines,
                                                const String& projectDir) {
  String expanded;
  if (!TryExpandExpression(u"Resource", value, expanded, false)) return false;
  if (expanded.empty()) return true;
  for (const String& raw : SplitAt(expanded, u",")) {
    bool named = false;
    const String item = NamedItem(raw, named);
    if (item.empty()) continue;
    // A name is derived only when the item brought none and a root namespace is known. With the
    // project folder "C:\App\" and the root "Shop", "C:\App\img\logo.bmp" is cut to "img\logo.bmp"
    // and named "Shop.img.logo.bmp".
    if (!named && !FRootNameSpace.empty() && (alwaysNamed || Extension(item) != u".resources")) {
      String name = item;
      if (StartsText(projectDir, name)) name = name.substr(projectDir.size());
      for (Char& c : name)
        if (c == u'\\' || c == u'/') c = u'.';
      lines.Add(u"/resource:" + RspQuoted(item, u"Resource") + u"," +
                RspQuoted(FRootNameSpace + u"." + name, u"Resource"));
    } else {
      lines.Add(u"/resource:" + RspQuoted(item, u"Resource"));
    }
  }
  return true;
}

// Languages override this to add their own lines and call it for the common ones. On false the
// list may be partly filled, and GetCommandLine discards it.
bool TQLManagedCompilerAction::GenerateResponseFile(const String& projectDir, TStringList& lines) {
  // Indexed directly by FTarget, so the order here must follow the values of TDotNetTarget.
  static const Char* const kTargets[] = {u"/target:exe", u"/target:library", u"/target:module", u"/target:winexe"};
  lines.Add(kTargets[FTarget]);
  if (FOptimize) lines.Add(u"/optimize");
  if (!AddOptionToResponseFile(u"/addmodule", u"Modules", FModules, String(), lines, false, u",")) return false;
  if (!AddMultiplePathsToResponseFile(u"References", u"reference", FReferences, lines)) return false;
  if (FNoLogo) lines.Add(u"/nologo");
  if (FDebug == DebugFull) lines.Add(u"/debug:full");
  if (FDebug == DebugPDBOnly) lines.Add(u"/debug:pdbonly");
  if (!AddOptionToResponseFile(u"/nowarn", u"No warnings", FSupressWarnings, String(), lines, false, u","))
    return false;
  if (FWarnAsError) lines.Add(u"/warnaserror+");
  if (!AddOptionToResponseFile(u"/define", u"Define Preprocessor Symbols", FDefines, String(), lines, false, u","))
    return false;
  // The test is on the stored text. If that expands to nothing, SplitAt still returns one empty
  // item, which the check before lines.Add drops.
  if (!FLinkResources.empty()) {
    String expanded;
    if (!TryExpandExpression(u"Link Resource", FLinkResources, expanded, false)) return false;
    for (const String& raw : SplitAt(expanded, u",")) {
      bool named = false;
      const String item = NamedItem(raw, named);
      if (!item.empty()) lines.Add(u"/linkresource:" + RspQuoted(item, u"Link Resource"));
    }
  }
  if (!FResources.empty() && !AddResourceLines(FResources, false, lines, projectDir)) return false;
  // The namespace resources pass true, so they receive a derived name whatever their extension, as
  // long as a root namespace is set.
  if (!FNameSpaceResources.empty() && !AddResourceLines(FNameSpaceResources, true, lines, projectDir)) return false;
  if (!FCompiledLicenses.empty()) {
    String expanded;
    if (!TryExpandExpression(u"Licenses", FCompiledLicenses, expanded, false)) return false;
    for (const String& raw : SplitAt(expanded, u",")) {
      const String item = StripQuotes(Trim(raw));
      if (!item.empty()) lines.Add(u"/resource:" + RspQuoted(item, u"Licenses"));
    }
  }
  // For the two executable targets a stored base address is left out without a message.
  if ((FTarget == Lib || FTarget == Module) &&
      !AddOptionToResponseFile(u"/baseaddress", u"Base Address", FBaseAddress, String(), lines, false, u","))
    return false;
  if (!AddOptionToResponseFile(u"/codepage", u"Code Page", FCodePage, String(), lines, false, u",")) return false;
  if (!AddOptionToResponseFile(u"/main", u"Main Class", FMainClass, String(), lines, false, u",")) return false;
  if (!AddOptionToResponseFile(u"/out", u"Output File", FOutputFile, String(), lines, false, u",")) return false;
  if (!FRecurseDir.empty()) {
    // The stored spellings "src" with "*.cs", "src\" with "*.cs" and "src" with "\*.cs" give one
    // line: the folder, one '/' and the mask, written with '/'.
    const String folder = TPathUtils::ExcludeTrailingSeparator(FRecurseDir);
    // Leading separators are cut from the mask because AddOptionToResponseFile puts the "/"
    // between folder and mask itself. A mask that is empty or holds only separators becomes empty,
    // and the folder is then written alone.
    const size_t maskStart = FRecurseFiles.find_first_not_of(u"\\/");
    const String mask =
        maskStart == String::npos ? String() : TPathUtils::ToForwardSlashes(FRecurseFiles.substr(maskStart));
    if (!AddOptionToResponseFile(u"/recurse", u"Recurse Directory", folder, mask, lines, false, u"/")) return false;
  } else if (!FRecurseFiles.empty()) {
    if (!AddOptionToResponseFile(u"/recurse", u"Recurse Directory", FRecurseFiles, String(), lines, false, u","))
      return false;
  }
  if (FOutputInUTF8) lines.Add(u"/utf8output");
  String files;
  if (!TryExpandExpression(u"Files", FFiles, files, false)) return false;
  // The mask decides here, not the folder: FRecurseDir without FRecurseFiles does not count as a
  // source.
  if (files.empty() && FRecurseFiles.empty()) {
    LogError(u"No Files to Compile!");
    return false;
  }
  if (!files.empty())
    // A source that begins with "-" would be read as a switch: it goes as "./-...".
    for (const String& file : SplitAt(files, u";")) {
      if (Trim(file).empty()) continue;
      // Names are parted by ";" only: say so when blanks seem meant to part them.
      if (file.find(u' ') != String::npos &&
          !winfiles::FileExists(ToUtf8(TPathUtils::ExpandRelativePath(file, projectDir, false))))
        LogWarning(u"No file \"" + file + u"\": the names in Files are separated by \";\", not by blanks");
      // The user's quotes come off first so that OperandPath sees the real first character of the
      // name; RspQuoted then adds quotes again if the result needs them.
      lines.Add(RspQuoted(OperandPath(StripQuotes(Trim(file))), u"Files"));
    }
  return true;
}

// The trailing separator matters to both users of the result: GetCommandLine appends the file name
// directly, and AddResourceLines cuts the folder off as a prefix.
bool TQLManagedCompilerAction::ExpandProjectDir(String& folder) {
  if (!TryExpandExpression(u"Project Directory", FProjectDir, folder, true)) return false;
  folder = WithSeparator(folder);
  return true;
}

// All lines are generated before the disk is touched, so a bad option leaves an earlier response
// file in place.
bool TQLManagedCompilerAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  String projectDir;
  if (!ExpandProjectDir(projectDir)) return false;
  TStringList lines;
  try {
    if (!GenerateResponseFile(projectDir, lines)) return false;
  } catch (const Exception& e) {
    LogError(e.Message());
    return false;
  }
  // One that is not kept lives in a folder of its own in the build's temporary folder, so that a
  // killed build leaves none behind in the project folder.
  String folder = projectDir;
  if (!FKeepResponseFile) {
    folder = TBuildTempFolder::MakeFolder(u"qlrsp");
    if (folder.empty()) {
      LogError(u"Could not create the response file: " + TBuildTempFolder::Path() + kResponseFile);
      return false;
    }
  }
  // The path is stored before the file exists, so that RemoveResponseFile can find a partly
  // written one when saving fails.
  FResponseFileName = folder + kResponseFile;
  // An old one goes first, so that a link in its place is not written through.
  try {
    CurrentFileSystem().RemoveFile(ToUtf8(FResponseFileName));
  } catch (const Exception&) {
    LogError(u"Could not create the response file: " + FResponseFileName);
    return false;
  }
  String text;
  for (int i = 0; i < lines.Count(); ++i) text += lines[i] + u"\r\n";
  try {
    SaveTextFile(FResponseFileName, text, TEncoding::UTF8());
  } catch (const Exception& e) {
    LogError(u"Could not create the response file: " + FResponseFileName + u" : " + e.Message());
    RemoveResponseFile();
    return false;
  }
  // The quotes around the path are part of the argument text, hence qtNone. They must follow the
  // "@", not enclose it.
  builder->AddArgument(u"@\"" + FResponseFileName + u"\"", String(), TQuoted::qtNone);
  LogInfo(u"Using compiler response file : " + FResponseFileName);
  return true;
}

// A failed expansion is logged and answered with an empty string, and an empty folder stays empty
// instead of being given a separator.
String TQLManagedCompilerAction::GetStartingDir(const String&) {
  String folder;
  try {
    folder = ExpandExpression(FProjectDir, true);
  } catch (const Exception&) {
    LogError(u"ERROR! Unable to expand project directory");
    return String();
  }
  return folder.empty() ? folder : WithSeparator(folder);
}

// Reached from OnSuccess or OnFailure and again from Execute, so it must bear being called twice;
// a failure on a file already gone is swallowed. A kept file is never removed.
void TQLManagedCompilerAction::RemoveResponseFile() {
  if (FKeepResponseFile || FResponseFileName.empty()) return;
  const std::string file = ToUtf8(FResponseFileName);
  try {
    CurrentFileSystem().RemoveFile(file);
    // This removes the folder that GetCommandLine made for this one file. It must not run for a
    // kept file, whose folder is the project folder itself.
    CurrentFileSystem().RemoveDirectory(winfiles::ExtractDir(file));
  } catch (const Exception&) {
    // The build's temporary folder goes at its end, with whatever is left in it.
  }
}

// The cleanup stands on both ways out, as the success and failure hooks cannot be relied on when
// the compiler was never started or something was thrown.
bool TQLManagedCompilerAction::Execute() {
  try {
    const bool result = TQLDotNetAction::Execute();
    RemoveResponseFile();
    return result;
  } catch (...) {
    RemoveResponseFile();
    throw;
  }
}

void TQLManagedCompilerAction::OnSuccess(int) {
  LogSuccess(u"Project Compiled OK.");
  RemoveResponseFile();
}

void TQLManagedCompilerAction::OnFailure(int exitCode) {
  TQLDotNetAction::OnFailure(exitCode);
  RemoveResponseFile();
}

void TQLManagedCompilerAction::SendCounts(int errors, int warnings) {
  SendMetricInt(u"Compiler", u"Warnings", warnings, false);
  SendMetricInt(u"Compiler", u"Errors", errors, false);
}

}  // namespace ql::dotnetpack

namespace ql::dotnetpack {

// The given switches are added ahead of the "@" argument and therefore stay out of the response
// file. They are added even when loading failed, but the result is then false.
bool TQLManagedCompilerAction::ProjectCommandLine(const ICommandLineBuilderPtr& builder,
                                                  std::initializer_list<const Char*> switches) {
  String project;
  if (!TryExpandExpression(u"ProjectFile", FProjectFile, project, true)) return false;
  const bool loaded = LoadProjectFile(project);
  for (const Char* option : switches) builder->AddArgument(option, String(), TQuoted::qtNone);
  const size_t cut = project.find_last_of(u"/\\");
  // Set after loading, since it has to point at the project file's folder when the response file
  // is written: "C:\App\App.csproj" gives "C:\App\", and a bare file name gives an empty string.
  FProjectDir = cut == String::npos ? String() : project.substr(0, cut + 1);
  // The qualified call is needed: the project actions override GetCommandLine to call this method,
  // and a virtual call would recurse without end.
  return loaded && TQLManagedCompilerAction::GetCommandLine(builder);
}

// Builds on TQLDotNetAction::Validate and not on this class's own check, because the options are
// filled from the project file only when the command line is built. Both messages are reported in
// one pass.
bool TQLManagedCompilerAction::ValidateProject(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TQLDotNetAction::Validate(error);
  if (FProjectFile.empty()) {
    error->AddError(u"Project File", u"Project file has not been set", nullptr);
    result = false;
  }
  if (FConfigName.empty()) {
    error->AddError(u"Configuration", u"The configuration to use has not been set", nullptr);
    result = false;
  }
  return result;
}

// Works on the unexpanded text, so a name whose extension comes from an expression is not
// recognised. A dot in a folder name does not count.
String TQLManagedCompilerAction::ProjectExtension() const {
  const size_t dot = FProjectFile.find_last_of(u"./\\");
  return dot == String::npos || FProjectFile[dot] != u'.' ? String() : LowerCase(FProjectFile.substr(dot));
}

// The element name depends on the file's extension, which is why the path is expanded first. If
// that fails, the stored text is used, as its ending may still be readable. An empty element name
// gives an empty node.
TXMLNode TQLManagedCompilerAction::CompilerElement(const TXMLNode& root) const {
  String project;
  try {
    project = const_cast<TQLManagedCompilerAction*>(this)->ExpandExpression(FProjectFile, false);
  } catch (const Exception&) {
    project = FProjectFile;
  }
  const String name = GetCompilerTypeInProjectFile(project);
  return name.empty() ? TXMLNode() : root.SelectSingleNode(name);
}

// Scripts with another name are ignored. Looking up each parameter first lets this run again on a
// script that already has them without adding duplicates.
void TQLManagedCompilerAction::InitialiseProjectScriptParams(const IQLActionScriptPtr& script) {
  if (!script || !SameText(script->GetName(), u"OnResolveProjectReference")) return;
  IQLActionScriptParamsPtr params = script->Params();
  if (!params->GetItemByName(u"Action")) params->Add(u"Action", ptConst);
  if (!params->GetItemByName(u"AssemblyName")) params->Add(u"AssemblyName", ptConst);
  if (!params->GetItemByName(u"ResolvedAssemblyFilePath")) params->Add(u"ResolvedAssemblyFilePath", ptVar);
}

}  // namespace ql::dotnetpack
