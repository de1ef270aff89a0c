// "MSBuild Project": builds a project or solution with msbuild.exe of the chosen MSBuild version,
// with the structured logger's tagged lines turned into the build log's messages and groups, or
// the plain console output logged and its summary lines counted.
// Thread-safety: an action runs on one thread at a time; output arrives on the reader thread.
#pragma once

#include "packages/dotnet/base/DotNetAction.h"
#include "packages/dotnet/msbuild/StructuredOutput.h"

namespace ql::dotnetpack {

QL_ENUM(TMSLogLevel, llQuiet, llMinimal, llNormal, llDetailed, llDiagnostic)

// The value quoted for a /p: switch: surrounding quotes removed, a lone trailing backslash doubled
// (so that it does not escape the closing quote), then in double quotes.
String QuoteMSBuildArg(const String& value);

class TMSBuildAction final : public TQLDotNetAction, public IMSBuildOutputSink {
  QL_ACTION_CLASS(TMSBuildAction)

 public:
  TMSBuildAction();

  String GetMinimumSDKVersion() const override { return u"v1.2"; }
  TQLDotNetToolType GetDotNetToolType() const override { return ttFramework; }
  String GetDotNetTool() const override { return u"msbuild.exe"; }

  void Loaded() override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  int GetHelpTopicID() const override { return 2600; }
  String GetQuickHelpFilename() const override { return u"Plugins\\MSBuild.html"; }

  bool BeforeGetCommandLine() override;
  String GetExecutable() override;
  String GetStartingDir(const String& executable) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  bool AfterGetCommandLine() override;
  bool InterpretResult(uint32_t exitCode) override;
  void OnFailure(int exitCode) override;
  void OnStdOutText(const String& text) override;
  bool LogWithGroups() override { return !FStructuredLogging; }
  bool GetLogProcessParameters() const override;

  // IMSBuildOutputSink
  void OutputMessage(const String& text, TStatusTag tag) override { SendMessage(text, tag); }
  void OpenGroup(const String& title) override { StartMessageGroup(title, gtMessages, TStatusTag::Information); }
  void CloseGroup(TStatusTag status) override { EndMessageGroup(status); }

  const TQLMSBuildStructuredOutputHelper& Output() const { return FOutput; }

  String GetBuildFile() const { return FBuildFile; }
  void SetBuildFile(const String& value) { FBuildFile = value; }
  TStringList& GetProperties() { return FProperties; }
  TMSLogLevel GetLogLevel() const { return FLogLevel; }
  void SetLogLevel(TMSLogLevel value) { FLogLevel = value; }
  bool GetOutputToLog() const { return FOutputToLog; }
  void SetOutputToLog(bool value) { FOutputToLog = value; }
  String GetTargets() const { return FTargets; }
  void SetTargets(const String& value) { FTargets = value; }
  bool GetNoLogo() const { return FNoLogo; }
  void SetNoLogo(bool value) { FNoLogo = value; }
  bool GetStructuredLogging() const { return FStructuredLogging; }
  void SetStructuredLogging(bool value) { FStructuredLogging = value; }
  int GetMaxCPUCount() const { return FMaxCPUCount; }
  void SetMaxCPUCount(int value) { FMaxCPUCount = value; }
  bool GetDesignTimeShowAllTargets() const { return FDesignTimeShowAllTargets; }
  void SetDesignTimeShowAllTargets(bool value) { FDesignTimeShowAllTargets = value; }
  bool GetDesignTimeShowAllProperties() const { return FDesignTimeShowAllProperties; }
  void SetDesignTimeShowAllProperties(bool value) { FDesignTimeShowAllProperties = value; }
  bool GetDisableNodeReuse() const { return FDisableNodeReuse; }
  void SetDisableNodeReuse(bool value) { FDisableNodeReuse = value; }
  TMSBuildVersion GetMSBuildVersion() const { return FMSBuildVersion; }
  void SetMSBuildVersion(TMSBuildVersion value) { FMSBuildVersion = value; }
  String GetWorkingDirectory() const { return FWorkingDirectory; }
  void SetWorkingDirectory(const String& value) { FWorkingDirectory = value; }

 private:
  bool AddProperties(const ICommandLineBuilderPtr& builder);
  // v3.5 and later, vUnknown among them.
  bool IsV35OrLater() const { return FMSBuildVersion >= v35; }

  TQLMSBuildStructuredOutputHelper FOutput{*this};
  String FBuildFile;
  TStringList FProperties;
  TMSLogLevel FLogLevel = llNormal;
  bool FOutputToLog = false;
  String FTargets;
  bool FNoLogo = true;
  bool FStructuredLogging = true;
  int FMaxCPUCount = 0;
  bool FDesignTimeShowAllTargets = false;
  bool FDesignTimeShowAllProperties = false;
  bool FDisableNodeReuse = true;
  TMSBuildVersion FMSBuildVersion = vUnknown;
  String FWorkingDirectory;
  bool FAnnounced = false;  // "Using : " sent in this run
};

}  // namespace ql::dotnetpack
