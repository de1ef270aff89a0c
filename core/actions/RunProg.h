// "Execute Program": runs a program file with a parameter string through the execute base and
// decides success from its exit code with a configurable comparison.
#pragma once

#include "core/actions/ExecuteBaseAction.h"

namespace ql {

// Lets one set of fields drive two kinds of action: a program run directly, or a command line
// handed to an interpreter. The first custom class holds the settings and implements the hooks of
// the execute base; the second derives from it and overrides the steps that choose the executable
// and shape the parameters. The concrete classes at the ends add a type name and a description.
// Comparators are read with the exit code on the left, so rcLessThan with 5 accepts 0 to 4.
QL_ENUM(TQLRunReturnCodeComparator, rcLessThan, rcLessThanEqualTo, rcEqualTo, rcNotEqual, rcGreaterThanEqualTo,
        rcGreaterThan)

// The hooks shared by the program-running types.
class TCustomRunProgramAction : public TQLExecuteAbstractAction {
  QL_CLASS(TCustomRunProgramAction)

 public:
  // Means that no result has arrived yet. It is also a possible exit code, so a match alone does
  // not prove that nothing ran.
  static constexpr uint32_t kReturnCodeUnset = 2147483647;

  TCustomRunProgramAction();

  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyHelp(TStringList& desc) override;
  void GetPropertyAlias(TStringList& alias) override;

  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  String GetExecutable() override;
  String GetStartingDir(const String& executable) override;
  void BeforeExecute(const ICommandLineBuilderPtr& builder) override;
  bool InterpretResult(uint32_t exitCode) override;
  // Deliberately does nothing, which replaces whatever the base class does at this point.
  void OnFailure(int) override {}
  // Gives the expanded, trimmed text. It can throw, and GetCommandLine catches that.
  virtual String GetCommandLineParams();
  // Virtual because SetCommand of the interpreter variant writes through it as well.
  virtual void SetParams(const String& value) { FParams = value; }
  // The parameter text as it goes into the command line.
  virtual String ParamsArgument(const String& params) { return params; }

  String GetProgramName() const { return FProgramName; }
  void SetProgramName(const String& value) { FProgramName = value; }
  String GetParams() const { return FParams; }
  String GetStartInDir() const { return FStartInDir; }
  void SetStartInDir(const String& value) { FStartInDir = value; }
  // Serves both LogOutput and CaptureOutput; the field is inherited.
  bool GetLogOutput() const { return FCaptureOutput; }
  void SetLogOutput(bool value) { FCaptureOutput = value; }
  bool GetWaitForCompletion() const { return FWaitForCompletion; }
  void SetWaitForCompletion(bool value) { FWaitForCompletion = value; }
  bool GetHideWindow() const { return FHideWindow; }
  void SetHideWindow(bool value) { FHideWindow = value; }
  bool GetRedirectStdErr() const { return FRedirectStdErr; }
  void SetRedirectStdErr(bool value) { FRedirectStdErr = value; }
  bool GetEnableLiveCapture() const { return FEnableLiveCapture; }
  void SetEnableLiveCapture(bool value) { FEnableLiveCapture = value; }
  String GetInputFile() const { return FInputFile; }
  void SetInputFile(const String& value) { FInputFile = value; }
  int32_t GetOutputCodePage() const { return FOutputCodePage; }
  void SetOutputCodePage(int32_t value) { FOutputCodePage = value; }
  bool GetEnableReturnCodeCheck() const { return FEnableReturnCodeCheck; }
  void SetEnableReturnCodeCheck(bool value) { FEnableReturnCodeCheck = value; }
  uint32_t GetReturnCodeToCheck() const { return FReturnCodeToCheck; }
  // A caller's -1 becomes 4294967295, which still equals the exit code of a program that ends with
  // -1.
  void SetReturnCodeToCheck(uint32_t value) { FReturnCodeToCheck = value; }
  TQLRunReturnCodeComparator GetReturnCodeComparator() const { return FReturnCodeComparator; }
  void SetReturnCodeComparator(TQLRunReturnCodeComparator value) { FReturnCodeComparator = value; }
  // The older setting: at most this code succeeds.
  uint32_t GetSuccessRC() const { return FReturnCodeToCheck; }
  // Also changes the comparator and enables the check, so a comparator meant to last must be set
  // after it.
  void SetSuccessRC(uint32_t value);
  // Holds kReturnCodeUnset from the building of the command line until InterpretResult runs.
  uint32_t GetReturnCode() const { return FReturnCode; }
  uint32_t GetProcessIDValue() const { return FProcessID; }

 protected:
  // This and the next two fields keep the text as entered, variables included; it is expanded anew
  // at each use, so a changed variable takes effect on the next run.
  String FProgramName;
  // In the interpreter variant this is the whole command, shared by Params and Command.
  String FParams;
  String FStartInDir;
  // The stored setting; BeforeExecute copies it to the inherited FLiveCapture for each run.
  bool FEnableLiveCapture = true;
  // 1 is a marker that leaves the output encoding alone, not a code page to look up.
  int32_t FOutputCodePage = 1;
  bool FEnableReturnCodeCheck = true;
  // With the initial comparator rcEqualTo, only exit code 0 succeeds.
  uint32_t FReturnCodeToCheck = 0;
  TQLRunReturnCodeComparator FReturnCodeComparator = rcEqualTo;
  uint32_t FReturnCode = kReturnCodeUnset;
};

// "action.process.execute".
class TRunProgramAction : public TCustomRunProgramAction {
  QL_ACTION_CLASS(TRunProgramAction)

 public:
  String GetFormattedDescription() const override;
  // Adds an error and returns false when the name is empty or blank.
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
};

// Runs one command line through the command interpreter: %DOSCMD% %DOSCMDSWITCH% "<command>".
class TCustomRunDosCMDAction : public TCustomRunProgramAction {
  QL_CLASS(TCustomRunDosCMDAction)

 public:
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyHelp(TStringList& desc) override;
  void GetPropertyAlias(TStringList& alias) override;

  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  String GetExecutable() override;
  String GetCommandLineParams() override;
  // Quotes the text into a single argument, where the base class passes it on unchanged.
  String ParamsArgument(const String& params) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

  String GetCommand() const { return FParams; }
  void SetCommand(const String& value);
};

// "action.doscmd.execute".
class TRunDosCMDAction : public TCustomRunDosCMDAction {
  QL_ACTION_CLASS(TRunDosCMDAction)

 public:
  String GetFormattedDescription() const override;
};

// The program-running action types with the serialization registry. Once per process.
void RegisterRunProgramActionTypes();

}  // namespace ql
