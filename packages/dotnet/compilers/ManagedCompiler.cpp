// The managed compiler base.
#include "packages/dotnet/compilers/ManagedCompiler.h"

#include <filesystem>

#include "core/foundation/Files.h"
#include "core/foundation/Path.h"
#include "core/interfaces/Validation.h"
#include "core/foundation/Strings.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"
#include "packages/dotnet/ToolSupport.h"

namespace ql::dotnetpack {

namespace {

const Char kResponseFile[] = u"qlresp.rsp";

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
  named = !identifier.empty();
  return named ? file + u"," + identifier : file;
}

String Extension(const String& path) {
  const String bare = StripQuotes(path);
  const size_t dot = bare.find_last_of(u"./\\");
  return dot == String::npos || bare[dot] != u'.' ? String() : LowerCase(bare.substr(dot));
}

}  // namespace

String QuotedIfBlank(const String& text) { return text.find(u' ') != String::npos ? u"\"" + text + u"\"" : text; }

QL_DEFINE_CLASS(TQLManagedCompilerAction, TQLDotNetAction) {
  using T = TQLManagedCompilerAction;
  b.Bool(u"KeepResponseFile", &T::GetKeepResponseFile, &T::SetKeepResponseFile);
}

TQLManagedCompilerAction::TQLManagedCompilerAction() {
  TQLManagedCompilerAction::ResetOptions();
  InitDefaultVersion();
  SetOverrideSDKDefault(false);
  FLibLocations.clear();
  FKeepResponseFile = true;
}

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

String TQLManagedCompilerAction::UnMangleConfigName(const String& configName) {
  const size_t bar = configName.find(u'|');
  if (bar == String::npos) return configName;
  const String configuration = configName.substr(0, bar);
  const String platform = configName.substr(bar + 1);
  if (platform == (IsCompactFramework() ? u"Pocket PC" : u".NET")) return configuration;
  return platform + u"/" + configuration;
}

bool TQLManagedCompilerAction::AddOptionToResponseFile(const String& option, const String& caption, const String& value,
                                                       const String& value2, TStringList& lines, bool addIfEmpty,
                                                       const String& separator) {
  String v, w;
  if (!TryExpandExpression(caption, value, v, false)) return false;
  if (!TryExpandExpression(caption + u" (2nd parameter)", value2, w, false)) return false;
  v = Trim(v);
  w = Trim(w);
  if (!v.empty()) {
    if (v.find(u' ') != String::npos && v.find(u'"') == String::npos) v = u"\"" + v + u"\"";
    if (!w.empty()) v += separator + w;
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
  // and a break at the very end starts no item.
  String list;
  for (size_t i = 0; i < expanded.size(); ++i) {
    const Char c = expanded[i];
    if (c == u'\r' && i + 1 < expanded.size() && expanded[i + 1] == u'\n') continue;
    list += c == u'\r' || c == u'\n' ? u';' : c;
  }
  if (expanded.back() == u'\r' || expanded.back() == u'\n') list.pop_back();
  for (const String& item : SplitAt(list, u";,"))
    lines.Add(u"/" + switchName + u":" + DoubleQuoteString(Trim(item), true));
  return true;
}

bool TQLManagedCompilerAction::AddResourceLines(const String& value, bool alwaysNamed, TStringList& lines,
                                                const String& projectDir) {
  String expanded;
  if (!TryExpandExpression(u"Resource", value, expanded, false)) return false;
  if (expanded.empty()) return true;
  for (const String& raw : SplitAt(expanded, u",")) {
    bool named = false;
    const String item = NamedItem(raw, named);
    if (item.empty()) continue;
    if (!named && !FRootNameSpace.empty() && (alwaysNamed || Extension(item) != u".resources")) {
      String name = item;
      if (StartsText(projectDir, name)) name = name.substr(projectDir.size());
      for (Char& c : name)
        if (c == u'\\' || c == u'/') c = u'.';
      lines.Add(u"/resource:" + QuotedIfBlank(item) + u"," + QuotedIfBlank(FRootNameSpace + u"." + name));
    } else {
      lines.Add(u"/resource:" + QuotedIfBlank(item));
    }
  }
  return true;
}

bool TQLManagedCompilerAction::GenerateResponseFile(const String& projectDir, TStringList& lines) {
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
  if (!FLinkResources.empty()) {
    String expanded;
    if (!TryExpandExpression(u"Link Resource", FLinkResources, expanded, false)) return false;
    for (const String& raw : SplitAt(expanded, u",")) {
      bool named = false;
      const String item = NamedItem(raw, named);
      if (!item.empty()) lines.Add(u"/linkresource:" + QuotedIfBlank(item));
    }
  }
  if (!FResources.empty() && !AddResourceLines(FResources, false, lines, projectDir)) return false;
  if (!FNameSpaceResources.empty() && !AddResourceLines(FNameSpaceResources, true, lines, projectDir)) return false;
  if (!FCompiledLicenses.empty()) {
    String expanded;
    if (!TryExpandExpression(u"Licenses", FCompiledLicenses, expanded, false)) return false;
    for (const String& raw : SplitAt(expanded, u",")) {
      const String item = StripQuotes(Trim(raw));
      if (!item.empty()) lines.Add(u"/resource:" + QuotedIfBlank(item));
    }
  }
  if ((FTarget == Lib || FTarget == Module) &&
      !AddOptionToResponseFile(u"/baseaddress", u"Base Address", FBaseAddress, String(), lines, false, u","))
    return false;
  if (!AddOptionToResponseFile(u"/codepage", u"Code Page", FCodePage, String(), lines, false, u",")) return false;
  if (!AddOptionToResponseFile(u"/main", u"Main Class", FMainClass, String(), lines, false, u",")) return false;
  if (!AddOptionToResponseFile(u"/out", u"Output File", FOutputFile, String(), lines, false, u",")) return false;
  if (!FRecurseDir.empty()) {
    // Either separator counts as already there; the one put in is the platform's.
    const auto isSeparator = [](Char c) { return c == u'\\' || c == u'/'; };
    const bool joined = isSeparator(FRecurseDir.back()) || (!FRecurseFiles.empty() && isSeparator(FRecurseFiles[0]));
    if (!AddOptionToResponseFile(u"/recurse", u"Recurse Directory", FRecurseDir, FRecurseFiles, lines, false,
                                 joined ? String() : String(u"/")))
      return false;
  } else if (!FRecurseFiles.empty()) {
    if (!AddOptionToResponseFile(u"/recurse", u"Recurse Directory", FRecurseFiles, String(), lines, false, u","))
      return false;
  }
  if (FOutputInUTF8) lines.Add(u"/utf8output");
  String files;
  if (!TryExpandExpression(u"Files", FFiles, files, false)) return false;
  if (files.empty() && FRecurseFiles.empty()) {
    LogError(u"No Files to Compile!");
    return false;
  }
  if (!files.empty())
    for (const String& file : SplitAt(files, u";")) {
      // Names are parted by ";" only: say so when blanks seem meant to part them.
      if (file.find(u' ') != String::npos &&
          !winfiles::FileExists(ToUtf8(TPathUtils::ExpandRelativePath(file, projectDir, false))))
        LogWarning(u"No file \"" + file + u"\": the names in Files are separated by \";\", not by blanks");
      lines.Add(QuotedIfBlank(file));
    }
  return true;
}

bool TQLManagedCompilerAction::ExpandProjectDir(String& folder) {
  if (!TryExpandExpression(u"Project Directory", FProjectDir, folder, true)) return false;
  folder = WithSeparator(folder);
  return true;
}

bool TQLManagedCompilerAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  String projectDir;
  if (!ExpandProjectDir(projectDir)) return false;
  TStringList lines;
  if (!GenerateResponseFile(projectDir, lines)) return false;
  FResponseFileName = projectDir + kResponseFile;
  std::error_code ec;
  std::filesystem::remove(ToUtf8(FResponseFileName), ec);
  if (ec || winfiles::FileExists(ToUtf8(FResponseFileName))) {
    LogError(u"Could not create the response file: " + FResponseFileName);
    return false;
  }
  String text;
  for (int i = 0; i < lines.Count(); ++i) text += lines[i] + u"\r\n";
  try {
    TFileWriter::SaveToFile(FResponseFileName, text, true, TEncoding::UTF8());
  } catch (const Exception& e) {
    LogError(u"Could not create the response file: " + FResponseFileName + u" : " + e.Message());
    return false;
  }
  builder->AddArgument(u"@\"" + FResponseFileName + u"\"", String(), TQuoted::qtNone);
  LogInfo(u"Using compiler response file : " + FResponseFileName);
  return true;
}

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

void TQLManagedCompilerAction::RemoveResponseFile() {
  if (FKeepResponseFile || FResponseFileName.empty()) return;
  std::error_code ec;
  std::filesystem::remove(ToUtf8(FResponseFileName), ec);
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

bool TQLManagedCompilerAction::ProjectCommandLine(const ICommandLineBuilderPtr& builder,
                                                  std::initializer_list<const Char*> switches) {
  String project;
  if (!TryExpandExpression(u"ProjectFile", FProjectFile, project, true)) return false;
  const bool loaded = LoadProjectFile(project);
  for (const Char* option : switches) builder->AddArgument(option, String(), TQuoted::qtNone);
  const size_t cut = project.find_last_of(u"/\\");
  FProjectDir = cut == String::npos ? String() : project.substr(0, cut + 1);
  return loaded && TQLManagedCompilerAction::GetCommandLine(builder);
}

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

String TQLManagedCompilerAction::ProjectExtension() const {
  const size_t dot = FProjectFile.find_last_of(u"./\\");
  return dot == String::npos || FProjectFile[dot] != u'.' ? String() : LowerCase(FProjectFile.substr(dot));
}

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

void TQLManagedCompilerAction::InitialiseProjectScriptParams(const IQLActionScriptPtr& script) {
  if (!script || !SameText(script->GetName(), u"OnResolveProjectReference")) return;
  IQLActionScriptParamsPtr params = script->Params();
  if (!params->GetItemByName(u"Action")) params->Add(u"Action", ptConst);
  if (!params->GetItemByName(u"AssemblyName")) params->Add(u"AssemblyName", ptConst);
  if (!params->GetItemByName(u"ResolvedAssemblyFilePath")) params->Add(u"ResolvedAssemblyFilePath", ptVar);
}

}  // namespace ql::dotnetpack
