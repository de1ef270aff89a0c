// The FxCop action and its options.
#include "packages/dotnet/analysis/FxCop.h"

#include <optional>

#include "core/foundation/Path.h"
#include "core/appservices/options/SettingHint.h"
#include "core/foundation/Strings.h"
#include "core/interfaces/Validation.h"
#include "core/actions/ExecuteBaseAction.h"  // the child-process interface
#include "packages/dotnet/ToolSupport.h"
#include "packages/dotnet/base/RegistryLookups.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace ql::dotnetpack {

namespace {

constexpr Char kFxCopCmd[] = u"FxCopCmd.exe";
constexpr Char kFxCopDir[] = u"$(FxCopDir)";
// The two blanks before the colon and the one after it belong to the prefix; a line spaced
// differently is not recognised.
constexpr Char kMessagesPrefix[] = u"Messages  : ";

struct TExitBit {
  uint32_t Bit;
  const Char* Text;
};
// Each entry is a single bit, so one exit code can report several errors. The table's order is the
// order in which they are logged.
constexpr TExitBit kExitBits[] = {{1, u"No analysis performed"},
                                  {2, u"An exception occurred"},
                                  {4, u"Could not load the project file"},
                                  {8, u"Could not load an assembly"},
                                  {16, u"Could not load a rules library"},
                                  {32, u"Could not import a report"},
                                  {64, u"Could not create the output"},
                                  {128, u"Invalid command-line"},
                                  {256, u"Initialization error"},
                                  {512, u"Assembly reference error"},
                                  {0x1000000, u"Unknown error"}};

// The items of a comma text.
std::vector<String> CommaItems(const String& text) {
  // Splitting is left to the string list's comma-text parser, so its quoting rules decide where an
  // item ends.
  TStringList list;
  list.SetCommaText(text);
  std::vector<String> items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
  return items;
}

}  // namespace

// ---- options ----------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLFxCopOptions, TQLOptionsObject) {
  // The property reads the stored path, not GetFxCopExe, so inspecting the options through the
  // class description does not start a detection.
  b.String(u"FxCopExe", &TQLFxCopOptions::GetStoredFxCopExe, &TQLFxCopOptions::SetFxCopExe);
}

TQLOptionsObjectClassRef TQLFxCopOptions::GetClass() const { return OptionsClassOf<TQLFxCopOptions>(); }

void TQLFxCopOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  // A missing entry leaves the path empty, which is what makes GetFxCopExe search for the tool
  // later.
  FFxCopExe = reader->ReadString(u"FxCopExe", String());
}

void TQLFxCopOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  // The field is written directly, so saving does not trigger the detection either.
  writer->WriteString(u"FxCopExe", FFxCopExe);
}

// The standalone tool is preferred, and Visual Studio's copy is searched for only when that finds
// nothing. A hit is kept in the field, so later calls return at once. A path that is already set
// is returned without looking whether the file still exists.
String TQLFxCopOptions::GetFxCopExe() {
  if (FFxCopExe.empty()) TryAutodetectStandaloneFxCop();
  if (FFxCopExe.empty()) TryAutodetectVisualStudioFxCop();
  return FFxCopExe;
}

void TQLFxCopOptions::TryAutodetectStandaloneFxCop() {
  // The installer's assembly entries are asked first; the InstallRoot values below are read only
  // when these give nothing.
  const String found =
      FindAssemblyPath(kFxCopCmd, win::HKEY_CURRENT_USER, u"\\SOFTWARE\\Microsoft\\Installer\\Assemblies");
  if (!found.empty()) {
    FFxCopExe = found;
    // The field is assigned here without going through SetFxCopExe and its Change call, so the
    // modified flag is raised by hand.
    FModified = true;
    return;
  }
  String root = RegistryText(win::HKEY_CURRENT_USER, u"Software\\Microsoft\\FxCop", u"InstallRoot");
  // The current user's InstallRoot wins; the machine-wide one is read only when that is missing or
  // empty.
  if (root.empty()) root = RegistryText(win::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\FxCop", u"InstallRoot");
  if (root.empty()) return;
  const String path = WithTrailingSeparator(root) + kFxCopCmd;
  if (FileExistsAt(path)) {
    FFxCopExe = path;
    FModified = true;
  } else {
    // An install root without the executable leaves the path empty, so GetFxCopExe goes on to the
    // Visual Studio search.
    FFxCopExe.clear();
  }
}

void TQLFxCopOptions::TryAutodetectVisualStudioFxCop() {
  // The order is the preference: 9.0, then 8.0, then 8.0Exp. A key counts only when its folder
  // really holds the executable; otherwise the search moves on to the next one.
  for (const Char* key :
       {u"Software\\Microsoft\\VisualStudio\\9.0\\Setup\\EDev", u"Software\\Microsoft\\VisualStudio\\8.0\\Setup\\EDev",
        u"Software\\Microsoft\\VisualStudio\\8.0Exp\\Setup\\EDev"}) {
    const String folder = RegistryText(win::HKEY_LOCAL_MACHINE, key, u"FxCopDir");
    if (folder.empty()) continue;
    const String candidate = WithTrailingSeparator(folder) + kFxCopCmd;
    if (FileExistsAt(candidate)) {
      FFxCopExe = candidate;
      FModified = true;
      return;
    }
  }
  // When no key leads to an existing file the path ends up empty, even if it was set before a
  // direct call.
  FFxCopExe.clear();
}

String TQLFxCopOptions::ReplaceFxCopDir(const String& text) {
  // This early return also keeps texts without the placeholder from starting a tool detection
  // through GetFxCopExe.
  if (!ContainsText(text, kFxCopDir)) return text;
  const String folder = FolderOf(GetFxCopExe());
  String result;
  size_t at = 0;
  const size_t length = std::char_traits<Char>::length(kFxCopDir);
  // The scan moves through the input only and never rereads what it has put into the result, so a
  // folder that itself contained the placeholder would not be replaced again.
  while (at < text.size()) {
    if (at + length <= text.size() && SameText(StringView(text).substr(at, length), kFxCopDir)) {
      at += length;
      // Without a known folder the placeholder simply disappears and the separator after it stays:
      // "$(FxCopDir)\Rules" becomes "\Rules".
      if (folder.empty()) continue;
      // "$(FxCopDir)\Rules" as projects made on Windows write it: one '/' after the folder.
      result += TPathUtils::JoinPath(folder, String());
      while (at < text.size() && (text[at] == u'\\' || text[at] == u'/')) ++at;
    } else {
      result += text[at++];
    }
  }
  return result;
}

IQLFxCopOptionsPtr FxCopOptions() { return RegisteredOptions<TQLFxCopOptions, IQLFxCopOptions>(); }

// ---- output -----------------------------------------------------------------------------------

std::optional<int> FxCopMessagesMetric(const String& line) {
  // "Messages  : 12 (5 new)" leaves "12 (5 new)", whose first blank is at 2, so the metric is 12.
  // The caller sends a metric for 0 but none for nullopt, so the two must stay distinct.
  if (!StartsStr(kMessagesPrefix, line)) return std::nullopt;
  const String rest = line.substr(std::char_traits<Char>::length(kMessagesPrefix));
  const size_t blank = rest.find(u' ');
  if (blank == String::npos) return 0;
  return StrToIntDef(Trim(rest.substr(0, blank)), 0);
}

std::vector<String> FxCopExitCodeLines(uint32_t exitCode) {
  std::vector<String> lines;
  // Exit code 9 is 8 + 1 and gives "No analysis performed" and "Could not load an assembly", in
  // table order. Bits that the table lacks are passed over.
  for (const TExitBit& bit : kExitBits)
    if (exitCode & bit.Bit) lines.push_back(bit.Text);
  // The heading goes in last because only now is it known whether there is anything to head. Code
  // 1024 yields no lines at all, though Execute still treats it as a failure.
  if (!lines.empty()) lines.insert(lines.begin(), u"FXCOP ERROR(S):");
  return lines;
}

// ---- action -----------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLFxCopAction, TQLAction) {
  using T = TQLFxCopAction;
  b.SerializeAs(u"action.fxcop");
  b.String(u"ProjectFile", &T::GetProjectFile, &T::SetProjectFile);
  b.String(u"Targets", &T::GetTargets, &T::SetTargets);
  b.String(u"Rules", &T::GetRules, &T::SetRules);
  b.String(u"Directories", &T::GetDirectories, &T::SetDirectories);
  b.String(u"OutputFilename", &T::GetOutputFilename, &T::SetOutputFilename);
  b.String(u"ImportReports", &T::GetImportReports, &T::SetImportReports);
  b.String(u"PlatformFolder", &T::GetPlatformFolder, &T::SetPlatformFolder);
  b.String(u"AnalyzeTypes", &T::GetAnalyzeTypes, &T::SetAnalyzeTypes);
  b.String(u"TransformationXSL", &T::GetTransformationXSL, &T::SetTransformationXSL);
  b.String(u"OutXSL", &T::GetOutXSL, &T::SetOutXSL);
  b.Bool(u"IgnoreGenerated", &T::GetIgnoreGenerated, &T::SetIgnoreGenerated).Default(false);
  b.String(u"Culture", &T::GetCulture, &T::SetCulture);
  // This is the one flag that declares no default here; its field starts as true, while the other
  // flags start as false.
  b.Bool(u"CaptureOutput", &T::GetCaptureOutput, &T::SetCaptureOutput);
  b.Bool(u"SummaryReport", &T::GetSummaryReport, &T::SetSummaryReport).Default(false);
  b.Bool(u"VerboseReport", &T::GetVerboseReport, &T::SetVerboseReport).Default(false);
  b.Bool(u"UpdateProjectFile", &T::GetUpdateProjectFile, &T::SetUpdateProjectFile).Default(false);
  b.Bool(u"ApplyXSLToReport", &T::GetApplyXSLToReport, &T::SetApplyXSLToReport).Default(false);
  b.String(u"AdditionalCommandLineArgs", &T::GetAdditionalCommandLineArgs, &T::SetAdditionalCommandLineArgs);
  b.String(u"ExludeRules", &T::GetExludeRules, &T::SetExludeRules);
  b.Bool(u"SearchGac", &T::GetSearchGac, &T::SetSearchGac).Default(false);
}

const TQLActionTypeInfo& TQLFxCopAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"FxCop", u"", false};
  return info;
}

void TQLFxCopAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  // The first entry is a bracketed heading. The others pair a property name, spelled as in the
  // class definition above, with the label to show for it.
  for (const Char* line :
       {u"[FxCop]", u"ProjectFile=FxCop Project File", u"Targets=Target Assemblies", u"Rules=Rule Assemblies",
        u"Directories=Target Dependency Folders", u"OutputFilename=Output Filename",
        u"ImportReports=Imported Reports and Projects", u"PlatformFolder=MsCorLib Folder",
        u"AnalyzeTypes=Types To Analyze", u"TransformationXSL=Output XSL Transform FIle",
        u"CaptureOutput=Capture Output", u"SummaryReport=Include Summary In Report", u"VerboseReport=Verbose Report",
        u"UpdateProjectFile=Update Project File"})
    alias.Add(line);
}

void TQLFxCopAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line :
       {u"ProjectFile=The FxCop Project File to read settings from. Can be combined with Target Assemblies. If not "
        u"set, both Targets and Rules must be set.",
        u"Targets=Assemblies or folders containing assemblies to check with FxCop.",
        u"Rules=Assemblies or folders with assemblies containing FxCop rules.",
        u"Directories=Directories where assemblies required by the targets are located.",
        u"OutputFilename=The file to save the output to. If not specified, Capture Output must be set to true.",
        u"ImportReports=Reports and/or FxCop Projects to import in this run.",
        u"PlatformFolder=The location of the version of mscorlib.dll used to build the target assemblies. Not "
        u"needed if the target assemblies use the same mscorlib as FxCop.",
        u"AnalyzeTypes=List of types and members that should be analyzed. If empty, all types and members are "
        u"analyzed.",
        u"TransformationXSL=XSL or XSLT file used to transform the output to another format.",
        u"CaptureOutput=Indicates whether the output should be captured or not. If this property is false, Output "
        u"Filename must be set to a valid filename.",
        u"SummaryReport=Indicates whether a sumary report should be added to the output.",
        u"VerboseReport=Indicates whether the output is verbose or not.",
        u"UpdateProjectFile=Indicates whether the project file should be updated with the result of this run or "
        u"not. Only valid if Project Filename is set."})
    desc.Add(line);
}

// The result is false in both branches, so a caller can report a problem and lower its own result
// in one expression. Without an error list the message goes to the log instead.
bool TQLFxCopAction::Check(const std::shared_ptr<IQLActionValidationError>& error, const Char* name,
                           const String& message) {
  if (error)
    error->AddError(name, message, nullptr);
  else
    LogError(message + u"!");
  return false;
}

bool TQLFxCopAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // Checking goes on after a failure, so one pass reports all the problems found and not just the
  // first.
  bool result = TQLAction::Validate(error);
  const IQLFxCopOptionsPtr options = FxCopOptions();
  // The tool's path is tested only when there is an error list to fill; otherwise the test in
  // Execute catches an empty path. Asking for the path may run the detection.
  if (error && (!options || options->GetFxCopExe().empty())) {
    error->AddError(u"FxCop Options",
                    WithOptionSettingHint<TQLFxCopOptions>(u"The path to FxCopCmd.exe has not been set in the options",
                                                           u"FxCopExe"),
                    RegisteredOptionsObject<TQLFxCopOptions>());
    result = false;
  }
  // Check stands on the left of && here and below, because on the right it would be skipped, and
  // its message lost, once the result is already false.
  if (FOutputFilename.empty() && !FCaptureOutput)
    result = Check(error, u"OutputFilename", u"Either OutputFilename or CaptureOutput must be set") && result;
  // With the GAC search on, Targets alone is enough. Without it, Targets needs Rules beside it
  // unless a project file is given.
  if (FSearchGac) {
    if (FProjectFile.empty() && FTargets.empty())
      result = Check(error, u"ProjectFile", u"Either ProjectFile or Targets must be specified") && result;
  } else if (FProjectFile.empty() && (FTargets.empty() || FRules.empty())) {
    result = Check(error, u"ProjectFile", u"Either ProjectFile or both Targets and Rules must be specified") && result;
  }
  return result;
}

// The placeholder must go first because the expansion does not know it, and quoting comes last so
// that blanks brought in by either step are covered. A failed expansion raises, and Execute
// catches that around BuildParameters.
String TQLFxCopAction::P(const String& value) {
  const IQLFxCopOptionsPtr options = FxCopOptions();
  const String replaced = options ? options->ReplaceFxCopDir(value) : value;
  return DoubleQuoteString(ExpandExpression(replaced, true), true);
}

void TQLFxCopAction::AddList(String& params, const String& list, const Char* sw) {
  // An empty list adds nothing, not even the bare switch.
  if (list.empty()) return;
  // "$(FxCopDir)" is no expression: it is replaced before the list is expanded.
  const IQLFxCopOptionsPtr options = FxCopOptions();
  const String replaced = options ? options->ReplaceFxCopDir(list) : list;
  // The list is expanded before it is split, so a single expression may supply several items. Each
  // item gets its own switch and passes through P for quoting: "a.dll,b.dll" with "/f:" adds
  // "/f:a.dll /f:b.dll ". P expands the item a second time.
  for (const String& item : CommaItems(ExpandExpression(replaced, true))) params += sw + P(item) + u" ";
}

bool TQLFxCopAction::BuildParameters(String& params) {
  // Both results are reset first, so a run without a project file does not inherit the start
  // folder of an earlier one.
  params.clear();
  FProjectFolder.clear();
  if (!FProjectFile.empty()) {
    params += u"/p:" + P(FProjectFile) + u" ";
    const IQLFxCopOptionsPtr options = FxCopOptions();
    // The path is expanded again instead of reusing P's result, which may carry quotes that would
    // end up in the folder. A bare file name gives an empty folder.
    FProjectFolder = FolderOf(ExpandExpression(options ? options->ReplaceFxCopDir(FProjectFile) : FProjectFile, true));
  }
  AddList(params, FTargets, u"/f:");
  AddList(params, FRules, u"/r:");
  AddList(params, FDirectories, u"/directory:");
  AddList(params, FImportReports, u"/i:");
  String value;
  // The tolerant expansions return false instead of raising, and the parameters built so far are
  // then abandoned. The variable is reused for each of them, so it must be consumed before the
  // next call.
  if (!TryExpandExpression(u"Exclude Rules", FExludeRules, value, false)) return false;
  // Excluded rules are added as they stand, without P's quoting: "A,B" becomes "/rid:-A /rid:-B ".
  for (const String& item : CommaItems(value)) params += u"/rid:-" + item + u" ";
  if (!FOutputFilename.empty()) params += u"/o:" + P(FOutputFilename) + u" ";
  if (!FPlatformFolder.empty()) params += u"/plat:" + P(FPlatformFolder) + u" ";
  // The types stay together behind one switch; unlike the lists above, this text is neither split
  // nor quoted.
  if (!FAnalyzeTypes.empty()) params += u"/t:" + ExpandExpression(FAnalyzeTypes, true) + u" ";
  if (!TryExpandExpression(u"Transformation XSL", FTransformationXSL, value, false)) return false;
  // The expanded value only decides whether the switch is needed, so an expression that comes out
  // empty adds none. The argument is built from the property itself by P, which also handles the
  // placeholder and the quotes. The output stylesheet below works the same way.
  if (!value.empty()) {
    params += u"/cXsl:" + P(FTransformationXSL) + u" ";
    // The apply switch depends on a stylesheet being given; without one the flag has no effect.
    if (FApplyXSLToReport) params += u"/aXsl ";
  }
  if (!TryExpandExpression(u"Out XSL", FOutXSL, value, false)) return false;
  if (!value.empty()) params += u"/oXsl:" + P(FOutXSL) + u" ";
  if (FCaptureOutput) params += u"/c ";
  if (FSummaryReport) params += u"/s ";
  if (FVerboseReport) params += u"/v ";
  if (FUpdateProjectFile) params += u"/u ";
  if (FSearchGac) params += u"/searchgac ";
  // The culture is passed literally; expressions in it are not expanded.
  if (!FCulture.empty()) params += u"/culture:" + FCulture + u" ";
  if (FIgnoreGenerated) params += u"/igc ";
  if (!TryExpandExpression(u"Additional Command Line Arguments", FAdditionalCommandLineArgs, value, false))
    return false;
  // The extra arguments are left unquoted so that they can hold several switches.
  if (!value.empty()) params += value + u" ";
  // Each part above ends in a blank, and trimming removes the last one.
  params = Trim(params);
  return true;
}

bool TQLFxCopAction::Execute() {
  const IQLFxCopOptionsPtr options = FxCopOptions();
  String executable;
  // Missing options count as an empty path and so reach the message below, which names the setting
  // to fill in.
  if (!TryExpandExpression(u"FxCopExe", options ? options->GetFxCopExe() : String(), executable, false)) return false;
  if (executable.empty()) {
    LogError(WithOptionSettingHint<TQLFxCopOptions>(
        u"The path to the FxCop executable has not been set under Tools->Options->.NET Tools", u"FxCopExe"));
    return false;
  }
  String params;
  // P and AddList raise when an expansion fails. Catching that here turns it into a logged error
  // and a failed action before the tool is started.
  try {
    if (!BuildParameters(params)) return false;
  } catch (const Exception& e) {
    LogError(e.Message());
    return false;
  }
  TStringList output;
  uint32_t exitCode = 0;
  try {
    const IProcessPtr process = TProcess::NewProcess();
    process->SetExecutable(executable);
    process->SetParams(params);
    process->SetLogParams(params);
    // The folder was set by BuildParameters, so this has to come after it. Without a project
    // folder the process keeps its default start directory.
    if (!FProjectFolder.empty()) process->SetStartDir(FProjectFolder);
    LogInfo(u"Calling FxCop with command line: " + params);
    process->SetRedirectStdOut(true);
    process->SetRedirectStdErr(true);
    exitCode = process->Execute(output);
  } catch (const Exception& e) {
    LogError(u"Error running FXCop : " + e.Message());
    return false;
  }
  // Any non-zero code fails the action, including one whose bits have no text in the table.
  const bool result = exitCode == 0;
  for (const String& line : FxCopExitCodeLines(exitCode)) LogError(line);
  // A failed run logs its output even with capturing off, so the cause can be seen. A successful
  // run without capturing logs nothing and sends no metric, because the metric is read from these
  // same lines.
  if (!result || FCaptureOutput) {
    for (int i = 0; i < output.Count(); ++i) {
      LogInfo(output[i]);
      if (const std::optional<int> metric = FxCopMessagesMetric(output[i]))
        SendMetricInt(u"Static_Analysis", u"Messages", *metric, false);
    }
  }
  return result;
}

}  // namespace ql::dotnetpack
