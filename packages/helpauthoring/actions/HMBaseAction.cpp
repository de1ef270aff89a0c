// The help-compiler action base.
#include "packages/helpauthoring/actions/HMBaseAction.h"

#include "base/Format.h"
#include "core/appservices/options/SettingHint.h"
#include "core/appservices/scripting/DispatchWrapper.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/foundation/RegularExpression.h"
#include "core/foundation/Strings.h"
#include "core/interfaces/Validation.h"
#include "core/process/Spawn.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::helpauthpack {

// Runs the help compiler as a build action. Execute finds the compiler through the option page,
// expands the paths, has the derived type fill the settings lines, lets the script edit them,
// writes the parameters file and starts the process. Captured output gathers in FOutput through
// the two callbacks, while older compiler versions leave theirs in the error log; ProcessOutput
// turns either into metrics and a warning count that can fail the action. FStop, guarded by
// FStopLock, links the running process to TerminateAction, which may be called from another
// thread.
QL_DEFINE_CLASS(TCustomHMAction, TQLAction) {
  using T = TCustomHMAction;
  b.String(u"ProjectFile", &T::GetProjectFile, &T::SetProjectFile);
  b.Enum<THelpAndManualVersion>(u"HMVersion", &T::GetHMVersion, &T::SetHMVersion);
// The stored name and the accessors come from one token: CompilePDF gives the key u"CompilePDF"
// with GetCompilePDF and SetCompilePDF. Renaming an accessor therefore renames the stored property
// too. The default of false has to agree with the field initialisers in the header.
#define QL_HM_BOOL(Name) b.Bool(u## #Name, &T::Get##Name, &T::Set##Name).Default(false)
#define QL_HM_TEXT(Name) b.String(u## #Name, &T::Get##Name, &T::Set##Name)
  QL_HM_BOOL(CompileWinHelp);
  QL_HM_BOOL(CompileHTMLHelp);
  QL_HM_BOOL(CompileMSHelp2);
  QL_HM_BOOL(CompileBrowserhlp);
  QL_HM_BOOL(CompilePDF);
  QL_HM_BOOL(CompileRTF);
  QL_HM_BOOL(CompileMMH);
  QL_HM_BOOL(CompileEPub);
  QL_HM_BOOL(CompileMobiHelp);
  QL_HM_BOOL(CompileDocxHelp);
  QL_HM_TEXT(WinHelpFile);
  QL_HM_TEXT(HTMLHelpFile);
  QL_HM_TEXT(MSHelp2File);
  QL_HM_TEXT(BrowserHelpFile);
  QL_HM_TEXT(PDFFile);
  QL_HM_TEXT(RTFFile);
  QL_HM_TEXT(MMHFile);
  QL_HM_TEXT(EPubFile);
  QL_HM_TEXT(MobiHelpFile);
  QL_HM_TEXT(DocxHelpFile);
  QL_HM_TEXT(PDFTemplateFile);
  QL_HM_TEXT(DocxTemplateFile);
  QL_HM_TEXT(SkinFileName);
  QL_HM_BOOL(DontClose);
  QL_HM_BOOL(KeepTemp);
  QL_HM_TEXT(ErrorLogFile);
  QL_HM_TEXT(VariablesFile);
  QL_HM_BOOL(FailOnWarnings);
#undef QL_HM_BOOL
#undef QL_HM_TEXT
  // Has no setter and is not stored, because it is the result of a run and not a setting.
  b.Integer(u"ExitCode", &T::GetExitCode).NoSerialize();
}

namespace {

// AddActionScripts, InitialiseScriptParams and RunScript all find the event by this name, so it is
// also the name under which the script must be registered.
constexpr const Char* kScriptName = u"OnGenerateParametersFile";
constexpr const Char* kCategory = u"Help_Compilers";

struct TMetricPattern {
  const Char* Metric;
  const Char* Pattern;
};
// Trigger is searched as plain text with its case respected, so the brackets and parentheses in it
// are literal. The patterns are regular expressions, and they are tried only on an entry that
// contains the trigger.
struct TMetricGroup {
  const Char* Trigger;
  std::vector<TMetricPattern> Patterns;
};

// "\c^" in a class is the control character 1E.
const std::vector<TMetricGroup>& MetricGroups() {
  // Built once, on the first call. SendMetrics reads capture group 1 of every pattern, so a new
  // pattern needs its number in the first pair of parentheses. Patterns that accept [\d,] take
  // figures with thousands separators, which are stripped before conversion.
  static const std::vector<TMetricGroup> groups = {
      {u"Microsoft HTML Help Compiler",
       {{u"Topics", u".* (\\d+)\\tTopics"},
        {u"Local_Links", u".* (\\d+)\\tLocal links"},
        {u"Internet_Links", u".* (\\d+)\\tInternet links"},
        {u"Graphics", u".* (\\d+)\\tGraphics"},
        {u"File_Size", u".* ([\\d,]+) bytes"}}},
      {u"Microsoft (R) Help Compiler HCRTF",
       {{u"Topics", u"Topics\\s([^\\c^\\s^\\t]+)"},
        {u"Local_Links", u"Jumps\\s([^\\c^\\s^\\t]+)"},
        {u"Keywords", u"Keywords\\s([^\\c^\\s^\\t]+)"},
        {u"Graphics", u"Bitmaps\\s([^\\c^\\s^\\t]+)"},
        {u"File_Size", u".*\\s([^\\c^\\s^\\t]+)\\sbytes"},
        {u"Notes", u".* ([^\\c^\\s^\\t]+)\\snotes, "},
        {u"Warnings", u"([^\\c^\\s^\\t]+)\\swarnings"}}},
      {u"[Compiler Results] Start indexing (offline mode) Indexing completed INDEX SUMMARY",
       {{u"Files_Indexed", u"Files indexed: ([\\d,]+) "},
        {u"Files_Skipped", u"Files skipped: ([\\d,]+) "},
        {u"Files_Filtered", u"Files filtered: ([\\d,]+) "},
        {u"Files_Downloaded", u"Files downloaded: ([\\d,]+) "},
        {u"Unique_Words", u"Unique words found: ([\\d,]+) "},
        {u"Total_Words", u"Total words found: ([\\d,]+) "},
        {u"Ave_Unique_Words_Per_Page", u"Avg. unique words per page: ([\\d,]+) "},
        {u"Ave_Words_Per_Page", u"Avg. words per page: ([\\d,]+) "},
        {u"Errors", u"Errors: ([\\d,]+) "},
        {u"Total_Bytes", u"Total bytes scanned/downloaded: ([\\d,]+) "}}},
  };
  return groups;
}

// Counts lines, not marks: a line that holds "[Warning]" twice counts once. For "start\n[Warning]
// a\n[Warning] b" the result is 2. This matters because one entry of captured output may hold
// several lines.
int CountWarningLines(const String& entry) {
  int count = 0;
  size_t start = 0;
  // The comparison includes the end of the text: after a closing line break, start equals the
  // size, substr gives an empty line and the missing next break ends the loop. An empty entry
  // takes the same way and counts 0.
  while (start <= entry.size()) {
    const size_t end = entry.find(u'\n', start);
    const StringView line = StringView(entry).substr(start, end == String::npos ? String::npos : end - start);
    if (line.find(u"[Warning]") != StringView::npos) ++count;
    if (end == String::npos) break;
    start = end + 1;
  }
  return count;
}

bool FileExists(const String& path) { return winfiles::FileExists(ToUtf8(path)); }

}  // namespace

// Termination is offered because TerminateAction can reach the running process through its stop
// event.
TCustomHMAction::TCustomHMAction() { SetCanTerminate(true); }

void TCustomHMAction::AddActionScripts() {
  TQLAction::AddActionScripts();
  InitialiseScriptParams(AddScript(kScriptName));
}

// Is called with whatever script is being set up, so it returns early for null and for scripts of
// another name, after the base has done its part.
void TCustomHMAction::InitialiseScriptParams(const IQLActionScriptPtr& script) {
  TQLAction::InitialiseScriptParams(script);
  if (!script || !SameText(script->GetName(), kScriptName)) return;
  IQLActionScriptParamsPtr params = script->Params();
  // Parameters are added only when absent, so a second call for the same script neither doubles
  // them nor replaces the present ones.
  if (!params->GetItemByName(u"Action")) params->Add(u"Action", ptConst);
  if (!params->GetItemByName(u"Settings")) params->Add(u"Settings", ptConst)->SetParamTypeName(u"TStrings");
}

// Shows the project path as entered, with its expressions not yet expanded.
String TCustomHMAction::GetFormattedDescription() const {
  return ActionTypeInfo().ActionName + Format(u" [ %s ]", FProjectFile);
}

// Gathers both errors instead of stopping at the first. It checks that the settings are filled in,
// not that the files exist; the paths may hold expressions, so Execute tests the files after
// expanding them.
bool TCustomHMAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = true;
  IQLHM3OptionsPtr options = HMOptions();
  // LocationOf is also empty for a version value outside the enumeration, so that case is reported
  // here as well. The null test must stay first, as the second half dereferences the page.
  if (!options || options->GetImplementation()->LocationOf(FHMVersion).empty()) {
    error->AddError(u"Help & Manual Options",
                    WithOptionSettingHint<TQLHM3Options>(u"Path to HelpMan.exe not defined",
                                                         TQLHM3Options::LocationKeyOf(FHMVersion)),
                    std::dynamic_pointer_cast<IQLOptionsObject>(options));
    ok = false;
  }
  if (FProjectFile.empty()) {
    error->AddError(u"Project File", u"Project file has not been set", nullptr);
    ok = false;
  }
  return ok;
}

void TCustomHMAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  // The text left of each "=" has to be spelled as the property is registered in the class
  // definition above, including the lower-case "hlp" of CompileBrowserhlp.
  for (const Char* line : {u"[Project]",
                           u"ProjectFile=Project File",
                           u"DontClose=Dont Close",
                           u"ErrorLogFile=Error LogFile",
                           u"VariablesFile=Variables File",
                           u"[WinHelp]",
                           u"CompileWinHelp=Compile WinHelp",
                           u"WinHelpFile=WinHelp File",
                           u"[HTMLHelp]",
                           u"CompileHTMLHelp=Compile HTMLHelp",
                           u"HTMLHelpFile=HTMLHelp File",
                           u"[BrowserHelp]",
                           u"CompileBrowserhlp=Compile BrowserHelp",
                           u"BrowserHelpFile=BrowserHelp Dir",
                           u"[MSHelp2]",
                           u"CompileMSHelp2=Compile MSHelp2",
                           u"MSHelp2File=MSHelp2 File",
                           u"[PDF]",
                           u"CompilePDF=Compile PDF",
                           u"PDFFile=PDF File",
                           u"PDFTemplateFile=Template File",
                           u"[RTF]",
                           u"CompileRTF=Compile RTF",
                           u"RTFFile=RTF File",
                           u"[MM Help]",
                           u"CompileMMH=Compile MMH",
                           u"MMHFile=MMH File",
                           u"[ePub]",
                           u"CompileEPub=Compile ePub",
                           u"EPubFile=ePub File"})
    alias.Add(line);
}

void TCustomHMAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line : {u"ProjectFile=Project File",
                           u"DontClose=Don't close Help && Manual after compiling completes",
                           u"ErrorLogFile=Location of the output Error Log File",
                           u"VariablesFile=Variables File",
                           u"CompileWinHelp=Output a Windows Help(.hlp) File",
                           u"WinHelpFile=The WinHelp output file.",
                           u"CompileHTMLHelp=Output an HTMLHelp (.chm) File",
                           u"HTMLHelpFile=The HTMLHelp output file.",
                           u"CompileBrowserhlp=Output Browser based (.html) Help",
                           u"BrowserHelpFile=The BrowserHelp output directory",
                           u"CompileMSHelp2=Output an MSHelp2 File (not available yet)",
                           u"MSHelp2File=The MSHelp2 output file",
                           u"CompilePDF=Output Adobe Acrobat(.pdf) File",
                           u"PDFFile=The PDF output file.",
                           u"PDFTemplateFile=The template file(.mnl) for the pdf file",
                           u"CompileRTF=Output Manual (.rtf)",
                           u"RTFFile=The RTF output file.",
                           u"CompileMMH=Output Multi-Media Help (.exe)",
                           u"MMHFile=The Multi-Media Help output file",
                           u"CompileEPub=Output ePub Help (.epub)",
                           u"EPubFile=The ePub output file."})
    desc.Add(line);
}

// FStop is null unless a compiler run is under way, hence the test. The lock ends before the base
// call, so the base does not run while FStopLock is held.
void TCustomHMAction::TerminateAction() {
  {
    std::lock_guard lock(FStopLock);
    if (FStop) FStop->SetEvent();
  }
  TQLAction::TerminateAction();
}

// Both callbacks append to the same list, so a warning counts whether the compiler wrote it to
// standard output or to standard error; the two differ only in the log level.
void TCustomHMAction::OnStdOutData(IProcess&, const String& text) {
  LogInfo(text);
  FOutput.Add(text);
}

void TCustomHMAction::OnStdErrData(IProcess&, const String& text) {
  LogError(text);
  FOutput.Add(text);
}

String TCustomHMAction::ParametersFileOf(const String& projectFile) {
  const size_t slash = projectFile.find_last_of(u"\\/");
  const size_t dot = projectFile.rfind(u'.');
  // A dot before the last separator belongs to a folder name. "C:\docs.v2\Manual" has no extension
  // and gives "C:\docs.v2\ManualQL.ini", while "C:\docs\Manual.hmxz" gives "C:\docs\ManualQL.ini".
  const bool hasExt = dot != String::npos && (slash == String::npos || dot > slash);
  return (hasExt ? projectFile.substr(0, dot) : projectFile) + u"QL.ini";
}

String TCustomHMAction::CommandLineOf(const String& projectFile, const String& parametersFile) {
  // Each one argument whatever it holds; a project that begins with "-" goes as "./-...".
  return ArgumentText(OperandPath(projectFile)) + u" " + QuoteArgument(parametersFile) + u" ";
}

// Adds between one and four lines for one format, starting with the format line. Output and
// template are expanded here; options go in as they are, and variablesFile arrives already
// expanded.
void TCustomHMAction::AddFormatLines(TStringList& lines, const String& key, const String& outputFile,
                                     const String& templateFile, const String& options, const String& variablesFile) {
  const String output = ExpandExpression(outputFile, true);
  // An empty output path still adds the bare key, so the format is requested without a file name.
  // With key "PDF" the line is "PDF" or, for an output of "out.pdf", "PDF=out.pdf".
  lines.Add(output.empty() ? key : key + u"=" + output);
  const String templ = ExpandExpression(templateFile, true);
  if (!templ.empty()) lines.Add(u"Template=" + templ);
  if (!options.empty()) lines.Add(u"I=" + options);
  if (!Trim(variablesFile).empty()) lines.Add(u"V=" + Trim(variablesFile));
}

// Looks at one entry on its own, so a trigger and its figures must stand in the same entry. The
// search does not stop at the first group that fits: an entry with two triggers yields the metrics
// of both.
void TCustomHMAction::SendMetrics(const String& entry) {
  for (const TMetricGroup& group : MetricGroups()) {
    if (entry.find(group.Trigger) == String::npos) continue;
    for (const TMetricPattern& p : group.Patterns) {
      int value = 0;
      try {
        std::shared_ptr<IMatch> match = RegEx::Match(entry, p.Pattern, RegExOption::IgnoreCase);
        // A pattern without a match sends nothing, which keeps a figure the compiler did not print
        // apart from a printed 0.
        if (!match || !match->Success()) continue;
        String digits = match->Groups()->Item(1)->Value();
        // Turns "1,234,567" into "1234567"; with the commas left in, the conversion would fall
        // back to 0. Captured text that is not a number also becomes 0.
        std::erase(digits, u',');
        value = StrToIntDef(digits, 0);
      } catch (const Exception&) {
        // An exception while matching does not stop the build: the metric is sent as 0 and the
        // remaining patterns are still tried.
        value = 0;
      }
      SendMetricInt(kCategory, p.Metric, value, false);
    }
  }
}

// Takes either the captured deliveries or the lines of the error log. The metrics are sent before
// the warnings are judged, so a run that fails on warnings has still reported its figures.
bool TCustomHMAction::ProcessOutput(const TStringList& entries) {
  int warnings = 0;
  for (int i = 0; i < entries.Count(); ++i) {
    warnings += CountWarningLines(entries[i]);
    SendMetrics(entries[i]);
  }
  // Sent for a count of 0 too, so a run without warnings is recorded as such.
  SendMetricInt(kCategory, u"Warnings", warnings, false);
  if (FFailOnWarnings && warnings > 0) {
    LogError(u"Warnings found - failing");
    return false;
  }
  return true;
}

// Having no script, no parameters or an empty script text counts as success, and the generated
// settings are used unchanged. False means the script failed; Execute then returns before it
// writes the parameters file.
bool TCustomHMAction::RunScript(const std::shared_ptr<TStringList>& settings) {
  IQLActionScriptPtr script = GetScriptByName(kScriptName);
  if (!script || script->Params()->GetCount() == 0 || script->GetScript().empty()) return true;
  try {
    IQLActionScriptParamsPtr params = script->Params();
    // Needs the action to be owned by a shared_ptr, since shared_from_this throws otherwise.
    auto self = std::dynamic_pointer_cast<TObject>(shared_from_this());
    if (auto p = params->GetItemByName(u"Action")) p->SetValue(CoreScriptingService()->GetDispatchWrapper(self, false));
    // The wrapper refers to the very list Execute goes on to write, which is how the script's
    // edits reach the file.
    if (auto p = params->GetItemByName(u"Settings"))
      p->SetValue(Variant(TDispatchWrapperRegistry::GetStandInWrapper(settings, false)));
    Variant result;
    // A script can fail by returning false or by throwing; both ways log the error and stop the
    // action.
    if (!ExecuteScript(kScriptName, result)) {
      LogError(u"Error during OnGenerateParametersFile event : the script did not succeed");
      return false;
    }
  } catch (const Exception& e) {
    LogError(u"Error during OnGenerateParametersFile event : " + e.Message());
    return false;
  }
  return true;
}

// Works from checks to preparation to the run, and any failed step returns false at once. Until
// the compiler has finished, the exit code stays 0, so ExitCode 0 alone does not show success; the
// return value does.
bool TCustomHMAction::Execute() {
  FExitCode = 0;
  IQLHM3OptionsPtr options = HMOptions();
  String location;
  // A missing option page is treated like an empty setting instead of being dereferenced.
  if (!TryExpandExpression(u"HMLocation", options ? options->GetImplementation()->LocationOf(FHMVersion) : String(),
                           location, false))
    return false;
  // The quotes come off for the file test only; a quoted path would otherwise be looked up with
  // the quotes as part of its name.
  if (!FileExists(StripQuotes(location))) {
    LogError(WithOptionSettingHint<TQLHM3Options>(u"HM location not set, please check options.",
                                                  TQLHM3Options::LocationKeyOf(FHMVersion)));
    return false;
  }
  // Without this, a second run of the same object would count the warnings of the first one again.
  FOutput.Clear();
  String project, errorLog, variables;
  try {
    project = ExpandExpression(FProjectFile, true);
  } catch (const Exception& e) {
    LogError(u"Error expanding ProjectFile");
    LogError(e.Message());
    return false;
  }
  if (!FileExists(project)) {
    LogError(u"Project File : " + project + u" - does not exist!");
    return false;
  }
  try {
    errorLog = ExpandExpression(FErrorLogFile, true);
  } catch (const Exception& e) {
    LogError(u"Error expanding ErrorLogFile");
    LogError(e.Message());
    return false;
  }
  if (!TryExpandExpression(u"VariablesFile", FVariablesFile, variables, false)) return false;
  if (Trim(project).empty()) {
    LogError(u"No project file specified");
    return false;
  }
  const String parametersFile = ParametersFileOf(project);
  // Fixed before the script runs, so the script can change the contents of the parameters file but
  // not its name or the project.
  const String commandLine = CommandLineOf(project, parametersFile);
  // Shared, so that the script's wrapper can hold it while it runs.
  auto settingsList = std::make_shared<TStringList>();
  TStringList& settings = *settingsList;
  GenerateHMIni(settings, variables);
  if (!RunScript(settingsList)) return false;
  // Added after the script has run, so the script does not see this line and cannot remove it.
  if (!Trim(errorLog).empty()) settings.Add(u"L=" + Trim(errorLog));
  try {
    // 65001 is the code page number of UTF-8, and it also applies when there is no option page.
    const int codePage = options ? options->GetImplementation()->GetParametersCodePage() : 65001;
    const TEncoding* encoding = codePage == 65001 ? TEncoding::Default() : TEncoding::GetEncoding(codePage);
    // The byte order mark must come ahead of the text, and it is written only when the list's own
    // flag asks for it.
    TBytes bytes = settings.WriteBOM() ? encoding->GetPreamble() : TBytes();
    const TBytes body = encoding->GetBytes(settings.Text());
    bytes.insert(bytes.end(), body.begin(), body.end());
    // Replaced in one step: a failed write leaves the previous file whole.
    CurrentFileSystem().ReplaceFile(ToUtf8(parametersFile),
                                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const Exception& e) {
    // Returns before the process is started, so the compiler cannot run on the parameters file of
    // an earlier build.
    LogError(e.Message());
    return false;
  }

  // Relies on the order of the enumeration: hm3, hm4 and hm5 run with a visible window and report
  // through the error log, while hm53 and later run hidden with both streams redirected. A new
  // version must be inserted in its proper place.
  const bool captured = FHMVersion >= hm53;
  IProcessPtr process = TProcess::NewProcess();
  process->SetExecutable(location);
  process->SetParams(commandLine);
  process->SetHideWindow(captured);
  process->SetWaitForCompletion(true);
  // A fresh event for each run, so a stop set during an earlier run cannot end this one. It is
  // published in FStop before the process starts, which lets TerminateAction reach it from the
  // beginning.
  TQLEventPtr stop = std::make_shared<TQLEvent>();
  {
    std::lock_guard lock(FStopLock);
    FStop = stop;
  }
  // A termination recorded before FStop was published found no event to set, so it is passed on
  // here.
  if (GetTerminated()) stop->SetEvent();
  process->SetTerminateEvent(stop);
  if (captured) {
    process->SetCallBack(std::dynamic_pointer_cast<IStdIOCallback>(shared_from_this()));
    process->SetRedirectStdOut(true);
    process->SetRedirectStdErr(true);
  }
  uint32_t code;
  try {
    code = process->Execute();
  } catch (const Exception& e) {
    // The failure path undoes the same two things as the normal one: the callback to this action
    // and the published event.
    process->SetCallBack(nullptr);
    std::lock_guard lock(FStopLock);
    FStop.reset();
    LogError(e.Message());
    return false;
  }
  process->SetCallBack(nullptr);
  {
    std::lock_guard lock(FStopLock);
    // From here on TerminateAction finds no event and does just the base part.
    FStop.reset();
  }
  // The cast keeps the bits, so a code of 0xFFFFFFFF is shown as -1.
  FExitCode = static_cast<int>(code);
  // Tested before the switch, because a killed compiler has not reported a status of its own. The
  // output gathered so far is in the log, but no metrics are made from it.
  if (const int signal = process->GetTermSignal()) {
    LogError(KilledBySignalText(location, signal));
    return false;
  }
  switch (code) {
    case 0: break;
    case 1: LogError(u"An error occurred, compilation could not be finished."); break;
    case 2:
      LogWarning(
          u"A serious warning occurred, compilation might be finished but the result is not ok (this concerns, for "
          u"instance, dead links, missing images, etc.)");
      break;
    case 3:
      LogWarning(
          u"An error occurred, compilation could be completed but the resulting help file might not work (missing "
          u"child projects, failed image conversion, incomplete full-text index, etc.)");
      break;
    default: LogError(Format(u"An unknown error occured, compiled exit code : %d", static_cast<int>(code)));
  }
  // Codes 2 and 3 are logged as warnings above, yet they fail the action like any other code but
  // 0.
  bool result = code == 0;
  // ProcessOutput stands first so that it runs whatever the exit code was. With the operands
  // swapped, a run that ended with code 3 would send no metrics and no warning count.
  if (captured) return ProcessOutput(FOutput) && result;
  // Reached by hm3, hm4 and hm5 only. Without a log file there is nothing to count, so the exit
  // code alone decides, even when FailOnWarnings is set.
  if (!errorLog.empty() && FileExists(errorLog)) {
    TStringList log;
    try {
      log.LoadFromFile(errorLog);
    } catch (const Exception& e) {
      LogError(e.Message());
      return false;
    }
    result = ProcessOutput(log) && result;
    // Sent after the warnings have been judged, so the log is marked as an error also when only
    // FailOnWarnings made the run fail.
    SendMessage(log.Text(), result ? TStatusTag::Information : TStatusTag::Error);
  }
  return result;
}

}  // namespace ql::helpauthpack
