// The "Execute Program" action.
#include "core/actions/RunProg.h"

#include <mutex>

#include "base/Format.h"
#include "platform/rtl/WinFiles.h"
#include "core/process/Spawn.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Turns an action's settings into a command line and judges the exit code that comes back.
// GetCommandLine expands the parameter text through two virtual steps, GetCommandLineParams and
// ParamsArgument, and the command interpreter variant overrides these to quote its text and put a
// switch in front. InterpretResult applies the chosen comparison and then lets a script overrule
// it. FReturnCode links the two: it is reset while the command line is built and filled when a
// result arrives.
QL_DEFINE_CLASS(TCustomRunProgramAction, TQLExecuteAbstractAction) {
  using T = TCustomRunProgramAction;
  b.String(u"ProgramName", &T::GetProgramName, &T::SetProgramName);
  b.String(u"Params", &T::GetParams, &T::SetParams);
  b.String(u"StartInDir", &T::GetStartInDir, &T::SetStartInDir);
  b.Bool(u"LogOutput", &T::GetLogOutput, &T::SetLogOutput).Default(true);
  b.Bool(u"WaitForCompletion", &T::GetWaitForCompletion, &T::SetWaitForCompletion).Default(true);
  b.Bool(u"HideWindow", &T::GetHideWindow, &T::SetHideWindow).Default(false);
  b.Bool(u"RedirectStdErr", &T::GetRedirectStdErr, &T::SetRedirectStdErr).Default(true);
  b.Bool(u"EnableLiveCapture", &T::GetEnableLiveCapture, &T::SetEnableLiveCapture).Default(true);
  // A second name for LogOutput: both write FCaptureOutput, so the one set last decides.
  b.Bool(u"CaptureOutput", &T::GetLogOutput, &T::SetLogOutput).Default(true);
  b.String(u"InputFile", &T::GetInputFile, &T::SetInputFile);
  // The defaults in this table repeat the initial values of the fields, so change both together.
  b.Integer(u"OutputCodePage", &T::GetOutputCodePage, &T::SetOutputCodePage).Default(1);
  b.Bool(u"EnableReturnCodeCheck", &T::GetEnableReturnCodeCheck, &T::SetEnableReturnCodeCheck).Default(true);
  // Int64 because the field is unsigned 32-bit: 4294967295, the code of a program that ends with
  // -1, does not fit a signed 32-bit integer.
  b.Int64(u"ReturnCodeToCheck", &T::GetReturnCodeToCheck, &T::SetReturnCodeToCheck).Default(0);
  b.Enum<TQLRunReturnCodeComparator>(u"ReturnCodeComparator", &T::GetReturnCodeComparator, &T::SetReturnCodeComparator)
      .Default(rcEqualTo);
  // Not stored, because reading it back would run SetSuccessRC and replace the chosen comparator
  // with rcLessThanEqualTo.
  b.Int64(u"SuccessRC", &T::GetSuccessRC, &T::SetSuccessRC).Stored(false);
  b.Int64(u"ReturnCode", &T::GetReturnCode).Stored(false);
  b.Int64(u"ProcessID", &T::GetProcessIDValue).Stored(false);
}

TCustomRunProgramAction::TCustomRunProgramAction() {
  // Both fields are inherited, so they are assigned in the body; an initializer list cannot name
  // them.
  FHideWindow = false;
  FRedirectStdErr = true;
}

// Rewrites three settings at once, and turns the check on even if it was off. With 3, the codes 0
// to 3 succeed and 4 fails.
void TCustomRunProgramAction::SetSuccessRC(uint32_t value) {
  FReturnCodeToCheck = value;
  FReturnCodeComparator = rcLessThanEqualTo;
  FEnableReturnCodeCheck = true;
}

void TCustomRunProgramAction::GetHiddenProperties(TStringList& props) {
  TQLExecuteAbstractAction::GetHiddenProperties(props);
  // ReturnCode is a result, not a setting; the other two are second ways into LogOutput and
  // ReturnCodeToCheck.
  for (const Char* name : {u"ReturnCode", u"CaptureOutput", u"SuccessRC"}) props.Add(name);
}

void TCustomRunProgramAction::GetPropertyAlias(TStringList& alias) {
  TQLExecuteAbstractAction::GetPropertyAlias(alias);
  for (const Char* line :
       {u"[Program]", u"ProgramName=Program File", u"Params=Parameters", u"StartInDir=Start In Directory",
        u"WaitForCompletion=Wait For Completion", u"LogOutput=Log Output", u"EnableLiveCapture=Live Output Capture",
        u"HideWindow=Hide Window", u"[Return Code]", u"EnableReturnCodeCheck=Check Return Code",
        u"ReturnCodeToCheck=Value", u"ReturnCodeComparator=Comparator"})
    alias.Add(line);
}

void TCustomRunProgramAction::GetPropertyHelp(TStringList& desc) {
  TQLExecuteAbstractAction::GetPropertyHelp(desc);
  for (const Char* line :
       {u"ProgramName=Fully qualified path to the Program File",
        u"Params=Command line Parameters to pass to the program", u"StartInDir=Start In Directory",
        u"LogOutput=Capture Output and send to action log. (Wait For Completion must be enabled for this option to "
        u"work.)",
        u"HideWindow=Hide program's Window while running",
        u"WaitForCompletion=Wait For program to terminate before continuing build.",
        u"EnableReturnCodeCheck=Enable this option to check the return code from the program (Wait For Completion "
        u"must be enabled.)",
        u"EnableLiveCapture=Enable this option to capture output \"Live\" from the program. (Both Wait For Completion "
        u"and Capture Output must be enabled for this option to work.)"})
    desc.Add(line);
}

// Trims after expanding, so blanks that come out of a variable at either end go too.
String TCustomRunProgramAction::GetCommandLineParams() { return Trim(ExpandExpression(FParams, true)); }

// Returns false when an expression cannot be expanded, after logging the reason. Asking for output
// without waiting is only a warning, and the command line is still built.
bool TCustomRunProgramAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  if (!FWaitForCompletion && FCaptureOutput)
    LogWarning(u"WARNING: To Capture Output you must enable Wait For Completion. No output will be captured.");
  // Clears the code of an earlier run, so that ReturnCode does not show it if this run fails to
  // start.
  FReturnCode = kReturnCodeUnset;
  String params;
  try {
    params = GetCommandLineParams();
    // The result is dropped: the call is made for the exception it may throw, so that a bad start
    // directory is reported here, before the parameters are added.
    Trim(ExpandExpression(FStartInDir, true));
  } catch (const Exception& e) {
    LogError(u"Unable to Execute Program  : ");
    LogError(u"--> " + e.Message());
    return false;
  }
  // Added unquoted because the text may hold several arguments; quotes around the whole would make
  // them one.
  builder->AddArgument(ParamsArgument(params), String(), TQuoted::qtNone);
  return true;
}

String TCustomRunProgramAction::GetExecutable() {
  String value;
  // A failed expansion gives an empty name.
  if (!TryExpandExpression(u"Program Name", FProgramName, value, true)) return String();
  // Removes one enclosing pair of quotes, so "C:\My Tools\a.exe" becomes the bare path. The size
  // test keeps a single quote character from counting as both ends.
  if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') value = value.substr(1, value.size() - 2);
  return value;
}

// Ignores the executable it is given. An empty result means either that no directory is set or
// that its expansion failed.
String TCustomRunProgramAction::GetStartingDir(const String&) {
  String value;
  if (!TryExpandExpression(u"Start In Directory", FStartInDir, value, false)) return String();
  return value;
}

void TCustomRunProgramAction::BeforeExecute(const ICommandLineBuilderPtr& builder) {
  TQLExecuteAbstractAction::BeforeExecute(builder);
  FLiveCapture = FEnableLiveCapture;
  // Only a value other than 1 touches the encoding: 0 selects ANSI, and another number is looked
  // up as a code page, such as 65001 for UTF-8.
  if (FOutputCodePage == 0)
    SetOutputEncoding(TEncoding::ANSI());
  else if (FOutputCodePage != 1)
    SetOutputEncoding(TEncoding::GetEncoding(FOutputCodePage));
}

// Without waiting, success means that the process is still running, and neither the comparison nor
// the script is consulted. With waiting, the comparison gives a first verdict and the script the
// final one.
bool TCustomRunProgramAction::InterpretResult(uint32_t code) {
  // Stored before any return and before the script runs, so ReturnCode is current on each path.
  FReturnCode = code;
  if (!FWaitForCompletion) {
    if (code == kProcessStillActive) {
      LogInfo(u"Program started.");
      return true;
    }
    LogError(u"Program execution failed with error code " + UIntToStr(code));
    return false;
  }
  // Stays true when the check is off, so any exit code then passes this stage.
  bool ok = true;
  if (FEnableReturnCodeCheck) {
    // Both sides are unsigned: an exit code of -1 is compared as 4294967295, so it fails "at most
    // 3" and passes "at least 3".
    switch (FReturnCodeComparator) {
      case rcLessThan: ok = code < FReturnCodeToCheck; break;
      case rcLessThanEqualTo: ok = code <= FReturnCodeToCheck; break;
      case rcEqualTo: ok = code == FReturnCodeToCheck; break;
      case rcNotEqual: ok = code != FReturnCodeToCheck; break;
      case rcGreaterThanEqualTo: ok = code >= FReturnCodeToCheck; break;
      case rcGreaterThan: ok = code > FReturnCodeToCheck; break;
      // A comparator outside the six known values fails the action.
      default: ok = false;
    }
  }
  // The script can turn failure into success or the reverse; from here on only its result counts.
  const bool result = OnInterpretResultScript(ok, code);
  // A checked success with captured output ends without a message; the other cases report the
  // code.
  if (result && FCaptureOutput && FEnableReturnCodeCheck) return true;
  // Failure is tagged Error. Success is tagged Success only if a check was made, otherwise
  // Information.
  const TStatusTag tag =
      !result ? TStatusTag::Error : (FEnableReturnCodeCheck ? TStatusTag::Success : TStatusTag::Information);
  SendMessage(u"Program returned code  : " + UIntToStr(code), tag);
  // A timeout can end the process with this same code, so the user is named only when no timeout
  // occurred. The line is logged without changing the result.
  if (code == kProcessInitialTerminateCode && !(GetEnableTimeout() && GetTimedOut())) LogError(u"Terminated by user");
  return result;
}

QL_DEFINE_CLASS(TRunProgramAction, TCustomRunProgramAction) { b.SerializeAs(u"action.process.execute"); }

const TQLActionTypeInfo& TRunProgramAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Execute Program", u"Run Launch Application Executable", false};
  return info;
}

bool TRunProgramAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // Looks at the text before expansion, so a variable that expands to nothing still passes.
  if (!Trim(FProgramName).empty()) return true;
  error->AddError(u"Program", u"The program to execute has not been set", nullptr);
  return false;
}

String TRunProgramAction::GetFormattedDescription() const {
  return Format(u"%s [ %s ]", ActionTypeInfo().ActionName, FProgramName);
}

// ---- Run DOS Command ---------------------------------------------------------------------------

QL_DEFINE_CLASS(TCustomRunDosCMDAction, TCustomRunProgramAction) {
  using T = TCustomRunDosCMDAction;
  b.String(u"Command", &T::GetCommand, &T::SetCommand);
}

void TCustomRunDosCMDAction::SetCommand(const String& value) {
  // Goes through the virtual SetParams, and only on a real change, so an override is not called
  // for the same text.
  if (value != FParams) SetParams(value);
}

void TCustomRunDosCMDAction::GetHiddenProperties(TStringList& props) {
  TCustomRunProgramAction::GetHiddenProperties(props);
  // ProgramName has no effect here because GetExecutable ignores it, and Params would show the
  // same text as Command.
  for (const Char* name : {u"ProgramName", u"Params", u"SuccessRC"}) props.Add(name);
}

void TCustomRunDosCMDAction::GetPropertyAlias(TStringList& alias) {
  // The inherited entries come first, so LogOutput is added twice, as "Log Output" and then as
  // "Capture Output".
  TCustomRunProgramAction::GetPropertyAlias(alias);
  for (const Char* line :
       {u"[Dos Command]", u"StartInDir=Start In Directory", u"LogOutput=Capture Output", u"HideWindow=Hide Window",
        u"Command=DOS Command or batch file to run (including parameters)", u"WaitForCompletion=Wait For Completion",
        u"EnableLiveCapture=Live Output Capture"})
    alias.Add(line);
}

void TCustomRunDosCMDAction::GetPropertyHelp(TStringList& desc) {
  TCustomRunProgramAction::GetPropertyHelp(desc);
  desc.Add(u"Command=DOS Command to execute");
  desc.Add(u"SuccessRC=Minimum return code to be considered a successfull execution");
}

String TCustomRunDosCMDAction::GetCommandLineParams() {
  String text = TCustomRunProgramAction::GetCommandLineParams();
  // A batch file name alone is quoted so that a folder with blanks survives the interpreter.
  if (text.size() > 4 && text.compare(text.size() - 4, 4, u".bat") == 0 && text.find_first_of(u"\"'") == String::npos) {
    String dir = FStartInDir;
    if (!dir.empty() && dir.back() != u'/' && dir.back() != u'\\') dir += u'/';
    // The file must exist, since a command such as "run.bat other.bat" also ends in .bat, and
    // quoting it whole would make it one wrong name. With "my build.bat" and the start directory
    // C:\work, the second test asks for C:\work/my build.bat.
    if (winfiles::FileExists(ToUtf8(text)) || (!dir.empty() && winfiles::FileExists(ToUtf8(dir + text)))) text = u"\"" + text + u"\"";
  }
  return text;
}

bool TCustomRunDosCMDAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // The switch has to come before the command, so it is added before the base class appends the
  // parameters.
  builder->AddArgument(ExpandExpression(u"%DOSCMDSWITCH%", true), String(), TQuoted::qtNone);
  return TCustomRunProgramAction::GetCommandLine(builder);
}

// The interpreter gets the whole command as one argument; it alone reads the shell syntax in it.
String TCustomRunDosCMDAction::ParamsArgument(const String& params) { return QuoteArgument(params); }

String TCustomRunDosCMDAction::GetExecutable() { return ExpandExpression(u"%DOSCMD%", true); }

bool TCustomRunDosCMDAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // The command lives in FParams; ProgramName may stay blank.
  if (!Trim(FParams).empty()) return true;
  error->AddError(u"DOS Command", u"The DOS command has not been set", nullptr);
  return false;
}

QL_DEFINE_CLASS(TRunDosCMDAction, TCustomRunDosCMDAction) { b.SerializeAs(u"action.doscmd.execute"); }

const TQLActionTypeInfo& TRunDosCMDAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Run DOS Command / Batch File", u"", false};
  return info;
}

String TRunDosCMDAction::GetFormattedDescription() const {
  return Format(u"%s [ %s ]", ActionTypeInfo().ActionName, FParams);
}

void RegisterRunProgramActionTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Only the two concrete types are registered; their custom base classes have no serialized
    // name of their own.
    TSerializationRegistry::RegisterClasses({&TRunProgramAction::StaticClassInfo(), &TRunDosCMDAction::StaticClassInfo()});
  });
}

}  // namespace ql
