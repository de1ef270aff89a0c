// "Ant Project": runs an Ant build file through Ant's start script, and the option page that says
// where that script lies (machine INI, section "ant", key "AntLocation").
// The start is a fixed wrapper script ("QLAntWrapper<n>.sh" in the temporary folder) that passes its
// arguments on to Ant as they are: every Ant argument is one element of the child's argv, so
// nothing a property value holds can change what runs.
// Thread-safety: an action runs on one thread at a time; output arrives on the reader threads.
#pragma once

#include <atomic>
#include <utility>
#include <vector>

#include "core/actions/ExecuteBaseAction.h"
#include "core/appservices/options/Options.h"

namespace ql::javapack {

class IQLAntOptions {
 public:
  virtual ~IQLAntOptions() = default;
  virtual String GetAntLocation() const = 0;
  // Marks the page modified when the value differs.
  virtual void SetAntLocation(const String& value) = 0;
};
using IQLAntOptionsPtr = std::shared_ptr<IQLAntOptions>;

class TQLAntOptions final : public TQLOptionsObject, public IQLAntOptions {
  QL_CLASS(TQLAntOptions)
 public:
  static String GetName() { return u"Apache Ant"; }
  static String GetCategory() { return u"Build Tools"; }
  TQLOptionsObjectClassRef GetClass() const override;
  String GetOptionKey() const override { return u"ant"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;
  String GetAntLocation() const override { return FAntLocation; }
  void SetAntLocation(const String& value) override { Change(FAntLocation, value); }

 private:
  String FAntLocation;
};

IQLAntOptionsPtr AntOptions();

QL_ENUM(TAntLogLevel, llQuiet, llNormal, llVerbose)

class TAntAction final : public TQLExecuteAbstractAction {
  QL_ACTION_CLASS(TAntAction)

 public:
  TAntAction();
  ~TAntAction() override;

  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  String GetQuickHelpFilename() const override { return u"Plugins\\Ant.html"; }
  int GetHelpTopicID() const override { return 2580; }

  void BeforeExecute(const ICommandLineBuilderPtr& builder) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  String GetExecutable() override { return FWrapperFile; }
  String GetStartingDir(const String& executable) override;
  void OnStdErrData(IProcess& process, const String& data) override;
  // Ant's failure ("BUILD FAILED" and the cause under it) and the compiler errors it echoes.
  bool RecognisesOutput() const override { return true; }
  TStatusTag RecogniseOutputLine(StringView line) override;
  bool InterpretResult(uint32_t exitCode) override;
  void OnFailure(int exitCode) override;

  // The variables the wrapper hands Ant when the child's environment lacks them (name, value);
  // an empty value: the action's own environment line gives it.
  using TChildEnvironment = std::vector<std::pair<String, String>>;

  // The Ant arguments into the builder; false (with the error sent) when one cannot be made.
  // ANT_HOME and JAVA_HOME come from the action's environment lines, the project's variables or
  // qlrun's environment; unset, from the Ant location's folder and the default JDK.
  bool BuildAntArguments(const ICommandLineBuilderPtr& builder);
  const TChildEnvironment& ChildEnvironment() const { return FChildEnvironment; }
  // The wrapper's text: it sets what the environment lacks, runs the script at `antLocation` with
  // its own arguments, says the exit code under the script's own name and passes it on.
  static std::string WrapperScript(const String& antLocation, const TChildEnvironment& environment);
  // The Ant home a start script lies in (<home>/bin/ant, links followed); empty when it is not.
  static String AntHomeOf(const String& antLocation);

  String GetBuildFile() const { return FBuildFile; }
  void SetBuildFile(const String& value) { FBuildFile = value; }
  TStringList& GetProperties() { return FProperties; }
  String GetPropFile() const { return FPropFile; }
  void SetPropFile(const String& value) { FPropFile = value; }
  TAntLogLevel GetLogLevel() const { return FLogLevel; }
  void SetLogLevel(TAntLogLevel value) { FLogLevel = value; }
  bool GetEmacsFlag() const { return FEmacsFlag; }
  void SetEmacsFlag(bool value) { FEmacsFlag = value; }
  bool GetOutputToLog() const { return FOutputToLog; }
  void SetOutputToLog(bool value) { FOutputToLog = value; }
  String GetLogFile() const { return FLogFile; }
  void SetLogFile(const String& value) { FLogFile = value; }
  String GetTargets() const { return FTargets; }
  void SetTargets(const String& value) { FTargets = value; }
  bool GetCustomLogger() const { return FCustomLogger; }
  void SetCustomLogger(bool value) { FCustomLogger = value; }
  String GetLoggerClass() const { return FLoggerClass; }
  void SetLoggerClass(const String& value) { FLoggerClass = value; }
  bool GetFailOnWarnings() const { return FFailOnWarnings; }
  void SetFailOnWarnings(bool value) { FFailOnWarnings = value; }

 protected:
  bool Execute() override;

 private:
  bool WriteTempBatchFile(const ICommandLineBuilderPtr& builder);
  bool ChildVariable(const String& name, String& value);
  void RemoveWrapper();

  String FBuildFile;
  TStringList FProperties;
  String FPropFile;
  TAntLogLevel FLogLevel = llNormal;
  bool FEmacsFlag = false;
  bool FOutputToLog = false;
  String FLogFile;
  String FTargets;
  bool FCustomLogger = false;
  String FLoggerClass;
  bool FFailOnWarnings = true;
  String FWrapperFile;
  TChildEnvironment FChildEnvironment;
  std::atomic<bool> FWroteStdErr{false};
  bool FInFailure = false;  // after "BUILD FAILED", up to the blank line that ends its cause
};

}  // namespace ql::javapack
