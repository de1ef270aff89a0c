// The base of the actions that run one external program.
#include "core/actions/ExecuteBaseAction.h"

#include "core/process/CommandLine.Builder.h"
#include "core/foundation/Path.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/variables/Exceptions.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// The program and its folder are looked for where the child will run: on the real file system.
bool FolderExists(const String& path) {
  // The result of Stat is tested before the status is read, so a path that cannot be examined
  // simply counts as no folder.
  TFileStatus status;
  return RealFileSystem().Stat(ToUtf8(path), status) && status.IsDirectory();
}

bool FileExists(const String& path) {
  // A folder of the same name does not pass here: only a regular file counts, which is what
  // Execute needs for the program and for the input file.
  TFileStatus status;
  return RealFileSystem().Stat(ToUtf8(path), status) && status.IsRegular();
}

const String kDashes(54, u'-');

}  // namespace

QL_DEFINE_CLASS(TQLExecuteAbstractAction, TQLMultiExecAction) {
  using T = TQLExecuteAbstractAction;
  b.String(u"ExtraCmdLineParamsAtStart", &T::GetExtraCmdLineParamsAtStart, &T::SetExtraCmdLineParamsAtStart);
  b.String(u"ExtraCmdLineParamsAtEnd", &T::GetExtraCmdLineParamsAtEnd, &T::SetExtraCmdLineParamsAtEnd);
  b.Bool(u"LogProcessParameters", &T::GetLogProcessParametersValue, &T::SetLogProcessParametersValue).Default(true);
  // Bound with a getter only: that getter creates the list on demand, so there is always a list to
  // fill in place.
  b.Strings(u"EnvironmentVariables", &T::GetEnvironmentVariables).Stored(&T::IsEnvironmentVariablesStored);
}

TQLExecuteAbstractAction::TQLExecuteAbstractAction() { SetCanTerminate(true); }

void TQLExecuteAbstractAction::AddActionScripts() {
  TQLAction::AddActionScripts();
  InitialiseScriptParams(AddScript(u"OnInterpretResult"));
}

void TQLExecuteAbstractAction::InitialiseScriptParams(const IQLActionScriptPtr& script) {
  TQLMultiExecAction::InitialiseScriptParams(script);
  // Scripts other than OnInterpretResult keep just the parameters the base class gives them.
  if (!script || !SameText(script->GetName(), u"OnInterpretResult")) return;
  IQLActionScriptParamsPtr params = script->Params();
  // Looking each name up first makes a repeated call harmless, as no parameter is added twice.
  // ActionResult is a ptVar because OnInterpretResultScript reads it back after the script has
  // run.
  if (!params->GetItemByName(u"Action")) params->Add(u"Action", ptConst);
  if (!params->GetItemByName(u"ActionResult")) params->Add(u"ActionResult", ptVar);
}

void TQLExecuteAbstractAction::GetPropertyAlias(TStringList& alias) {
  TQLMultiExecAction::GetPropertyAlias(alias);
  for (const Char* line :
       {u"[MSBuild]", u"BuildFile=Build File", u"Properties=Properties", u"LogLevel=Log Level",
        u"OutputToLog=Output To Log", u"Targets=Targets", u"NoLogo=No Logo", u"StructuredLogging=Structured Logging",
        u"MaxCPUCount=Max CPU Count", u"DesignTimeShowAllTargets=Design Time Show All Targets",
        u"DesignTimeShowAllProperties=Design Time Show All Properties", u"DisableNodeReuse=Disable Node Reuse",
        u"MSBuildVersion=MSBuild Version", u"WorkingDirectory=Working Directory"})
    alias.Add(line);
}

void TQLExecuteAbstractAction::GetPropertyHelp(TStringList& desc) {
  TQLMultiExecAction::GetPropertyHelp(desc);
  for (const Char* line :
       {u"ExtraCmdLineParamsAtStart=Allows you to specify additional command line parameters - they are added before "
        u"any other command line parameters that are added by the action",
        u"ExtraCmdLineParamsAtEnd=Allows you to specify additional command line parameters - they are added after all "
        u"the other command line parameters that are added by the action",
        u"LogProcessParameters=Allows you to disable logging the process parameters in the action output."})
    desc.Add(line);
}

TStringList* TQLExecuteAbstractAction::GetEnvironmentVariables() {
  // Created on first use, so callers never get null. A null field means that no variables were
  // set, and Execute tests the field directly rather than create a list just to find it empty.
  if (!FEnvironmentVariables) FEnvironmentVariables = std::make_unique<TStringList>();
  return FEnvironmentVariables.get();
}

void TQLExecuteAbstractAction::SetEnvironmentVariables(const TStringList* value) {
  // Null and an empty list both drop the stored list, so pointers handed out earlier by
  // GetEnvironmentVariables must not be used after this.
  if (!value || value->Count() == 0) {
    FEnvironmentVariables.reset();
    return;
  }
  *GetEnvironmentVariables() = *value;
}

// The project's folder, where its relative paths point: a tool's own folder (/usr/bin) is no
// place to resolve a build's files or write its output in.
String TQLExecuteAbstractAction::GetStartingDir(const String&) {
  const String project = GetProjectFileName();
  // Either kind of slash ends the folder part, and the slash is kept: /work/app/app.proj gives
  // /work/app/. A bare app.proj gives an empty string, which Execute takes as no starting
  // directory and does not check.
  const size_t cut = project.find_last_of(u"/\\");
  return cut == String::npos ? String() : project.substr(0, cut + 1);
}

// Clears what an earlier run left behind. Execute calls this before it reads the builder's text,
// so an override can still change the command line here.
void TQLExecuteAbstractAction::BeforeExecute(const ICommandLineBuilderPtr&) {
  SetTimedOut(false);
  FProcessID = 0;
}

// The code is not always one a program returned: Execute passes -998 when preparation throws, and
// RunProcessAndReport passes -999 when the run does. A killed process adds no line here.
void TQLExecuteAbstractAction::OnFailure(int exitCode) {
  if (exitCode == static_cast<int>(kProcessKilledReturnCode)) return;
  LogError(u"Action Failed\r\n" + GetExecutable() + u" returned : " + IntToStr(exitCode));
}

void TQLExecuteAbstractAction::OnExeNotFound(const String& executable) {
  LogError(u"Exe : " + executable + u" - does not exist!");
}

bool TQLExecuteAbstractAction::OnInterpretResultScript(bool success, uint32_t) {
  IQLActionScriptPtr script = FindMadeScript(u"OnInterpretResult");
  // A missing or blank script leaves the verdict as it was.
  if (!script || Trim(script->GetScript()).empty()) return success;
  IQLActionScriptParamsPtr params = script->Params();
  auto self = std::dynamic_pointer_cast<TObject>(shared_from_this());
  if (auto p = params->GetItemByName(u"Action")) p->SetValue(CoreScriptingService()->GetDispatchWrapper(self, false));
  IQLActionScriptParameterPtr result = params->GetItemByName(u"ActionResult");
  // Seeded with the current verdict, so a script that never assigns ActionResult changes nothing.
  if (result) result->SetValue(Variant(success));
  Variant scriptResult;
  // A script that ran has the last word: with success false, setting ActionResult to true makes
  // the action succeed.
  if (ExecuteScript(script->GetName(), scriptResult)) return result ? result->GetValue().AsBoolean() : success;
  // After a script error the value only chooses the wording of the log line; the action fails
  // either way.
  const bool value = result ? result->GetValue().AsBoolean() : false;
  LogInfo(kDashes);
  LogError(u"Error in OnInterpretResult : " + script->GetScriptLanguage());
  LogInfo(value ? u"This Action did execute successfully however an error occurred in the OnInterpretResult script."
                : u"This Action did execute but failed, and an error occurred in the OnInterpretResult Script.");
  LogInfo(kDashes);
  return false;
}

bool TQLExecuteAbstractAction::InterpretProcessResult(const IProcessPtr& process, String& message) {
  bool result;
  if (FWaitForCompletion) {
    // Counts as a timeout only if this action enabled one and the process reports that it ran out
    // of time.
    SetTimedOut(FEnableTimeout && process->GetTimedOut());
    // The result is read even of a killed child, so that the action's own code line stays.
    const bool clean = CheckProcessCleanExit(process, message);
    // InterpretResult is skipped when the exit was not clean. After a clean one it runs before the
    // kill check, which can then only turn the result to false.
    result = clean && InterpretResult(process->GetLastReturn());
    if (clean && !CheckProcessNotKilled(process, message)) result = false;
  } else {
    // Without waiting, the clean-exit and kill checks are left out and the last return value is
    // interpreted as it stands.
    result = InterpretResult(process->GetLastReturn());
  }
  return OnInterpretResultScript(result, process->GetLastReturn());
}

bool TQLExecuteAbstractAction::Execute() {
  TQLMultiExecAction::Execute();
  SetTimedOut(false);
  const bool withGroups = LogWithGroups();
  if (!BeforeGetCommandLine()) return false;
  ICommandLineBuilderPtr builder = TCommandLine::Create();

  String extra;
  // The order of the calls on the builder is the order of the arguments: these first, then what
  // GetCommandLine adds, then those for the end. Text that expands to nothing adds no argument.
  if (!TryExpandExpression(u"ExtraCmdLineParamsAtStart", FExtraCmdLineParamsAtStart, extra, false)) return false;
  if (!extra.empty()) builder->AddArgument(extra, String(), TQuoted::qtDouble);
  try {
    // Only variable errors are turned into a logged failure here; any other exception passes on to
    // the caller.
    if (!GetCommandLine(builder)) return false;
  } catch (const EVariableException& e) {
    LogError(u"Failed to get command line : " + e.Message());
    return false;
  }
  if (!TryExpandExpression(u"ExtraCmdLineParamsAtEnd", FExtraCmdLineParamsAtEnd, extra, false)) return false;
  if (!extra.empty()) builder->AddArgument(extra, String(), TQuoted::qtDouble);
  if (!AfterGetCommandLine()) return false;

  String executable;
  try {
    executable = ExpandExpression(GetExecutable(), true);
  } catch (const EVariableException& e) {
    LogError(u"Failed to get executable : " + e.Message());
    return false;
  }
  if (executable.empty()) {
    LogError(u"Target executable not specified.");
    return false;
  }
  String startDir;
  try {
    startDir = Trim(GetStartingDir(executable));
    if (!startDir.empty() && !FolderExists(startDir)) {
      LogError(u"Error: The specified starting directory does not exist.");
      return false;
    }
  } catch (const Exception& e) {
    LogError(u"Failed to get starting directory : " + e.Message());
    OnFailure(-998);
    return false;
  }
  // A bare name such as git is not checked here and goes to the process unchanged. Only a name
  // with a slash is treated as a path.
  const bool hasSeparator = executable.find_first_of(u"/\\") != String::npos;
  if (hasSeparator) {
    // A relative path is tried from the starting directory first: tools/gen with /work/app/
    // becomes /work/app/tools/gen. If no file is there, the path as written is kept when it
    // exists; otherwise OnExeNotFound reports it.
    const String fullPath = TPathUtils::ExpandRelativePath(executable, startDir, false);
    if (FileExists(fullPath)) {
      executable = fullPath;
    } else if (fullPath == executable || !FileExists(executable)) {
      OnExeNotFound(executable);
      return false;
    }
  }
  String inputFile;
  // A setting that expands to nothing is accepted and means no input file.
  if (!FInputFile.empty()) {
    if (!TryExpandExpression(u"InputFile", FInputFile, inputFile, false)) return false;
    if (!inputFile.empty() && !FileExists(inputFile)) {
      LogError(u"Input file doesn't exist: " + inputFile);
      return false;
    }
  }

  IProcessPtr process;
  try {
    process = NewActionProcess();
    if (FEnvironmentVariables) {
      for (int i = 0; i < FEnvironmentVariables->Count(); ++i) {
        String line;
        try {
          line = ExpandExpression((*FEnvironmentVariables)[i], true);
        } catch (const Exception& e) {
          SendLogMessage(u"Error expanding environment variables : " + e.Message(), TStatusTag::Error);
          return false;
        }
        // Tested after expansion, so the equals sign may come from a variable. MODE=fast is passed
        // on, while a line with just MODE is skipped.
        if (line.find(u'=') != String::npos) process->GetEnvironmentVariables().Add(line);
      }
    }
    // Must stay ahead of the two reads of the builder below, or changes made by an override would
    // be lost.
    BeforeExecute(builder);
    process->SetExecutable(executable);
    process->SetStartDir(startDir);
    process->SetTerminateEvent(GetTerminateEvent());
    process->SetParams(builder->GetAsString());
    process->SetLogParams(builder->GetAsLogString());
    // Keeps the parameters the process was given, not the separate form meant for the log.
    FLastCommandLine = process->GetParams();
    process->SetWaitForCompletion(FWaitForCompletion);
    process->SetHideWindow(FHideWindow);
    process->SetInputFile(inputFile);
    if (FOutputEncoding) process->SetEncoding(FOutputEncoding);
  } catch (const Exception& e) {
    LogError(e.Message());
    OnFailure(-998);
    return false;
  }

  // Opened only once preparation has succeeded, so none of the early returns above has a group to
  // close.
  if (withGroups) StartMessageGroup(u"Executing external process: " + executable, gtMessages, TStatusTag::Information);
  if (GetLogProcessParameters()) {
    if (!startDir.empty()) LogInfo(u"Starting Directory: " + startDir);
    const String logged = GetParametersStrToLog(builder);
    if (!logged.empty()) LogInfo(u"Parameters: " + logged);
    if (FImpersonateUser) LogInfo(u"Impersonating User: " + process->GetImpersonateUserName());
  }
  const bool result = RunProcessAndReport(process, executable);
  if (withGroups) EndMessageGroup(result ? TStatusTag::Information : TStatusTag::Error);
  return result;
}

// Runs the process in one of three ways: output passed on live through the callback, output
// collected and handled afterwards, or no capture. Each way ends in InterpretProcessResult, whose
// verdict picks OnSuccess or OnFailure.
bool TQLExecuteAbstractAction::RunProcessAndReport(const IProcessPtr& process, const String& executable) {
  const bool withGroups = LogWithGroups();
  String message;
  bool result = false;
  bool groupOpen = false;
  try {
    uint32_t exitCode;
    if (FCaptureOutput && FLiveCapture) {
      process->SetRedirectStdOut(true);
      process->SetRedirectStdErr(FRedirectStdErr);
      process->SetCallBack(std::dynamic_pointer_cast<IStdIOCallback>(shared_from_this()));
      if (withGroups) {
        StartMessageGroup(u"Output from " + executable, gtConsole, TStatusTag::Information);
        groupOpen = true;
      }
      exitCode = process->Execute();
      // Recorded only for a process that is not waited for; otherwise the field keeps the 0 set by
      // BeforeExecute.
      if (!FWaitForCompletion) FProcessID = process->GetProcessID();
      // Detached once Execute returns, and again in the handler below, so the process does not
      // keep the action as its callback after either outcome.
      process->SetCallBack(nullptr);
      result = InterpretProcessResult(process, message);
      if (groupOpen) EndMessageGroup(result ? TStatusTag::Information : TStatusTag::Error);
      // Cleared so that an exception thrown later does not close the group a second time.
      groupOpen = false;
    } else if (FCaptureOutput) {
      process->SetRedirectStdOut(true);
      process->SetRedirectStdErr(FRedirectStdErr);
      TStringList output;
      exitCode = process->Execute(output);
      if (!FWaitForCompletion) FProcessID = process->GetProcessID();
      // Comes before the interpretation, so an override can draw on the output when
      // InterpretResult decides.
      OnProcessOutput(output);
      result = InterpretProcessResult(process, message);
      if (withGroups) {
        StartMessageGroup(u"Output from " + executable, gtConsole, TStatusTag::Information);
        LogInfo(output.Text());
        EndMessageGroup(result ? TStatusTag::Information : TStatusTag::Error);
      }
    } else {
      exitCode = process->Execute();
      if (!FWaitForCompletion) FProcessID = process->GetProcessID();
      result = InterpretProcessResult(process, message);
    }
    if (!process->GetStartWarning().empty()) LogWarning(process->GetStartWarning());
    // The verdict decides, not the exit code, so OnSuccess can receive a nonzero code that
    // InterpretResult or the script accepted.
    if (result)
      OnSuccess(static_cast<int>(exitCode));
    else
      OnFailure(static_cast<int>(exitCode));
    if (!message.empty()) LogError(message);
  } catch (const Exception& e) {
    process->SetCallBack(nullptr);
    if (groupOpen) EndMessageGroup(TStatusTag::Error);
    // A message filled in before the exception would otherwise be lost, as the normal place to log
    // it was not reached.
    if (!message.empty()) LogError(message);
    LogError(e.Message());
    OnFailure(-999);
    return false;
  }
  return result;
}

void TQLExecuteAbstractAction::LogOutput(const String& text, TStatusTag status) {
  if (!RecognisesOutput()) return SendMessage(text, status);
  // Must remain a named local: it has to live until SendMessage below returns, and a temporary
  // would be gone before that call. The text is recognised line by line but sent whole.
  const TRecognisedOutputScope recognised(
      text, RecogniseLines(text, [this](StringView line) { return RecogniseOutputLine(line); }));
  SendMessage(text, status);
}

}  // namespace ql
