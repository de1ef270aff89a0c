// The base of the actions that run one external program: the whole run as the action's Execute,
// asking the derived type for the command line, the program and the start folder through a fixed
// row of hooks, reporting parameters and output inside message groups, and judging the exit code
// (hook, then the "OnInterpretResult" event script).
#pragma once

#include <memory>

#include "core/actions/MultiExecAction.h"
#include "core/messaging/Messages.h"
#include "core/reflection/ActionCtx.h"

namespace ql {

class TEncoding;

// Abstract: every concrete type supplies GetExecutable. With live capture the output hooks run on
// the thread that reads the process's output (IStdIOCallback), one batch at a time, while Execute
// waits.
class TQLExecuteAbstractAction : public TQLMultiExecAction, public IStdIOCallback {
  QL_CLASS(TQLExecuteAbstractAction)

 public:
  TQLExecuteAbstractAction();

  void AddActionScripts() override;
  void InitialiseScriptParams(const IQLActionScriptPtr& script) override;
  void GetPropertyHelp(TStringList& desc) override;
  void GetPropertyAlias(TStringList& alias) override;

  // ---- hooks ------------------------------------------------------------------------------
  virtual String GetParametersStrToLog(const ICommandLineBuilderPtr& builder) { return builder->GetAsLogString(); }
  virtual bool GetCommandLine(const ICommandLineBuilderPtr&) { return true; }
  virtual String GetExecutable() = 0;
  // The folder the tool runs in: the project file's folder, with its trailing separator (empty,
  // the current folder, for a project without a file). Types whose tool works elsewhere override it.
  virtual String GetStartingDir(const String& executable);
  virtual bool BeforeGetCommandLine() { return true; }
  virtual bool AfterGetCommandLine() { return true; }
  virtual void BeforeExecute(const ICommandLineBuilderPtr& builder);
  virtual bool InterpretResult(uint32_t exitCode) { return exitCode == 0; }
  virtual void OnSuccess(int) {}
  virtual void OnFailure(int exitCode);
  virtual void OnExeNotFound(const String& executable);
  virtual void OnProcessOutput(const TStringList&) {}
  virtual void OnStdErrText(const String& text) {
    const TProgramOutputScope output;
    LogOutput(text, TStatusTag::Error);
  }
  virtual void OnStdOutText(const String& text) { LogOutput(text, TStatusTag::Information); }
  // What a line of the program's output stands for as the action reads it: an error or a warning
  // it counts, Information for the rest. Asked for each line the base logs, in order, on the
  // thread that reads the output (see IStdIOCallback), only when RecognisesOutput.
  virtual bool RecognisesOutput() const { return false; }
  virtual TStatusTag RecogniseOutputLine(StringView) { return TStatusTag::Information; }
  // Sends a text of the program's output with the action's own status, which the log keeps; the
  // lines the action recognises travel with it for a console to show as what they are.
  void LogOutput(const String& text, TStatusTag status);
  virtual void SetLogProcessParameters(bool value) { FLogProcessParameters = value; }
  virtual bool GetLogProcessParameters() const { return FLogProcessParameters; }
  virtual bool LogWithGroups() { return true; }

  // IStdIOCallback: output arrives on the thread that reads it (see there).
  bool RequiresSync() override { return false; }
  void OnStdOutData(IProcess&, const String& data) override { OnStdOutText(data); }
  void OnStdErrData(IProcess&, const String& data) override { OnStdErrText(data); }

  bool InterpretProcessResult(const IProcessPtr& process, String& message);
  // Public: derived InterpretResult overrides call it themselves.
  bool OnInterpretResultScript(bool success, uint32_t exitCode);
  String LastCommandLine() const { return FLastCommandLine; }
  void SetOutputEncoding(const TEncoding* encoding) { FOutputEncoding = encoding; }
  const TEncoding* GetOutputEncoding() const { return FOutputEncoding; }
  TStringList* GetEnvironmentVariables();
  void SetEnvironmentVariables(const TStringList* value);
  bool IsEnvironmentVariablesStored() const { return FEnvironmentVariables && FEnvironmentVariables->Count() > 0; }

  String GetExtraCmdLineParamsAtStart() const { return FExtraCmdLineParamsAtStart; }
  void SetExtraCmdLineParamsAtStart(const String& value) { FExtraCmdLineParamsAtStart = value; }
  String GetExtraCmdLineParamsAtEnd() const { return FExtraCmdLineParamsAtEnd; }
  void SetExtraCmdLineParamsAtEnd(const String& value) { FExtraCmdLineParamsAtEnd = value; }
  bool GetLogProcessParametersValue() const { return FLogProcessParameters; }
  void SetLogProcessParametersValue(bool value) { FLogProcessParameters = value; }
  uint32_t GetProcessID() const { return FProcessID; }

  bool FWaitForCompletion = true;
  bool FHideWindow = true;
  bool FCaptureOutput = true;
  bool FLiveCapture = true;
  bool FRedirectStdErr = false;
  String FInputFile;

 protected:
  bool Execute() override;

  uint32_t FProcessID = 0;

 private:
  bool RunProcessAndReport(const IProcessPtr& process, const String& executable);

  String FExtraCmdLineParamsAtStart;
  String FExtraCmdLineParamsAtEnd;
  bool FLogProcessParameters = true;
  std::unique_ptr<TStringList> FEnvironmentVariables;
  String FLastCommandLine;
  const TEncoding* FOutputEncoding = nullptr;  // nullptr: the process's default
};

}  // namespace ql
