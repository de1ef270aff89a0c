// The application instance: what one designer window or one console run works with. It owns the
// loaded project, the project's log archive, the two message channels and the namespaces above the
// project's variables (environment, then application).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/interfaces/Interfaces.h"
#include "core/logging/Interfaces.h"
#include "core/foundation/WeakReference.h"
#include "core/project/ProjectIO.h"

namespace ql {

class TStringList;

// Thread-safety: the host's main thread; build threads reach the instance only through its
// channels and namespaces, which guard themselves.
class TQLApplication final : public TWeakReferencedObject, public IQLApplicationInstance {
 public:
  // Makes a new log archive; empty: the one the IoC container has registered, if any.
  using TLogArchiveFactory = std::function<IQLLogArchivePtr()>;
  explicit TQLApplication(bool useLogFile, TLogArchiveFactory archiveFactory = {});
  ~TQLApplication() override;

  // ---- IQLApplicationInstance
  bool LoadProject(const String& fileName, TProjectLogMode logMode, const IQLApplicationInstancePtr& parent,
                   bool hookNamespace, const TDBProgressCallback& progress) override;
  void CloseProject() override;
  IQLProjectPtr GetProject() const override { return FProject; }
  String GetProjectFileName() const override { return FFileName; }
  IVariableNameSpacePtr GetVariableNameSpace() const override;
  IMessageChannelPtr GetActionMessageChannel() const override { return FActionMessageChannel; }
  IMessageChannelPtr GetVariableMessageChannel() const override { return FVariableMessageChannel; }
  std::shared_ptr<IQLLogReceiver> GetLogReceiver() const override { return FLogReceiver; }
  bool GetDisableSaveLogtoArchive() const override { return FDisableSaveLogtoArchive; }
  String GetEntryActionListID() const override { return FEntryActionListID; }
  void SetEntryActionListID(const String& value) override { FEntryActionListID = value; }
  bool GetIsInteractive() const override { return FIsInteractive; }
  void SetIsInteractive(bool value) override { FIsInteractive = value; }
  IQLApplicationInstancePtr GetParent() const override { return FParentAppInstance; }
  void SetParentApplication(const IQLApplicationInstancePtr& parent, bool hookNamespace) override;
  void ResetNonProxyVariables() override;
  void SetModified(bool value) override;
  bool ExportCurrentLog(const std::shared_ptr<IStringExpand>& expander, const String& fileName, TExportFormat format,
                        const String& htmlStyle, const String& htmlTheme, TQLLogExportOptions options,
                        const String& otherXMLParams, const String& templateFile, const String& sourceID,
                        bool waitForCompletion) override;
  bool ExportTargetLog(const std::shared_ptr<IStringExpand>& expander, const String& targetID, const String& fileName,
                       TExportFormat format, const String& htmlStyle, const String& htmlTheme,
                       TQLLogExportOptions options, const String& otherXMLParams, const String& templateFile,
                       const String& sourceID) override;
  bool ExportActionLog(const std::shared_ptr<IStringExpand>& expander, const String& actionID, bool recursive,
                       const String& fileName, TExportFormat format, const String& htmlStyle, const String& htmlTheme,
                       TQLLogExportOptions options, const String& otherXMLParams, const String& templateFile,
                       const String& sourceID) override;

  // ---- the rest of the instance
  bool GetModified() const;
  IQLLogArchivePtr GetLogFile() const { return FLogFile; }
  IQLBuildHistoryCollectionPtr GetBuildHistoryCollection() const { return FBuildHistory; }
  // False while another save is in progress.
  bool SaveProject(const String& fileName, bool attachToNewProject);
  // The project as it is now, every target made, written to fileName in the format its
  // extension names; the project's own file, its project information and the log stay as they
  // are. False when the writer refused.
  bool WriteProjectCopy(const String& fileName);
  void NewProject();
  void SaveProjectInfo();
  void LoadProjectInfo();
  void SetProjectFileName(const String& value) { FFileName = value; }
  // 1 to 7 for ".qlp"/".qlz" up to ".qlp7"/".qlz7" (case ignored), else 8.
  int GetProjectFileVersion() const;
  bool GetProjectIsReadOnly() const { return FProjectIsReadOnly; }
  bool GetLogIsReadOnly() const { return FLogIsReadOnly; }
  void SetDisableSaveLogtoArchive(bool value) { FDisableSaveLogtoArchive = value; }
  bool GetProjectLoaded() const { return FProjectLoaded; }
  // What the reader could not take as it stood in the last load, each with its place where it has one.
  const std::vector<TLoadWarning>& GetLoadWarnings() const { return FLoadWarnings; }
  void ResetVariables();
  String ExpandExpression(const String& value, bool raiseExceptions);
  String GetCurrentBuildID();
  String GetVariableDefaultValue(const String& name) const;
  void SetApplicationVariable(const String& name, const String& value);
  void SetProjectApplicationVars(const String& fileName);
  // The archive name for the project file: the safe name beside it with ".qll7"/".qll8", or, in
  // UseConfig mode, the folder the ".qllcfg" beside the project names. Never expanded: a folder
  // name with "%" in it stays as it is.
  String GetLogFileName(int version, TProjectLogMode mode) const;
  bool PreCheckProjectLogfile(const String& fileName, String& message);
  void OpenLogFile(const String& fileName, const TDBProgressCallback& progress);
  void OpenNewTemporaryLogFile();
  void DeleteTemporaryLogFile();
  String GetTemporaryLogFileName() const { return FTmpFile; }
  // Records the builds in the named archive instead of the one the load chose (a host's own
  // choice, after a load with DontLoad). Raises what PreCheckProjectLogfile and OpenLogFile
  // raise; the instance then keeps no log.
  void UseLogFile(const String& fileName);
  // Adds the clear values of the password variables the project sees (an environment's among
  // them) to the run's secret values, which every text shown or stored carries as "*****" from
  // then on; returns them. The variables add the values they take later themselves.
  std::vector<String> MaskPasswordValues();

  // Lets the log receiver listen to this instance's messages; once the instance is shared.
  void HookLogReceiver();

 private:
  void MakeStandAlone(bool useLogFile = true);
  void MakeIncluded(const IQLApplicationInstancePtr& parent, const IVariableNameSpacePtr& nameSpace,
                    bool hookNamespace);
  void SetupVariableNameSpaces(const IVariableNameSpacePtr& parentNamespace);
  TVariableExpanderFunc ExpandExpressionFunc();
  void AttachLogArchive();

  TLogArchiveFactory FArchiveFactory;
  IQLApplicationInstancePtr FParentAppInstance;
  IQLProjectPtr FProject;
  IQLLogArchivePtr FLogFile;
  IQLLogReceiverPtr FLogReceiver;
  IQLBuildHistoryCollectionPtr FBuildHistory;
  bool FOwnActionMessageChannel = false;
  bool FOwnVariableMessageChannel = false;
  IMessageChannelPtr FActionMessageChannel;
  IMessageChannelPtr FVariableMessageChannel;
  IVariableNameSpacePtr FEnvironmentVariables;
  IVariableNameSpacePtr FApplicationVariables;
  String FFileName;
  std::vector<String> FWatchList;
  bool FUseLogFile = false;
  String FTmpFile;
  String FInstanceID;
  bool FIsInteractive = false;
  String FLoadErrorMessage;
  bool FProjectIsReadOnly = false;
  bool FLogIsReadOnly = false;
  bool FDisableSaveLogtoArchive = false;
  bool FUseTemporaryLogFile = false;
  bool FSaving = false;
  String FEntryActionListID;
  bool FProjectLoaded = false;
  TProjectFileVersion FFileVersion = cCurrentProjectFileVersion;
  std::vector<TLoadWarning> FLoadWarnings;
};

// Raised for a project file that cannot be read; the message is the reader's. A text with syntax
// errors names the file and each error's place, so that a host need not read them out of the message.
class EQLProjectLoadException : public Exception {
 public:
  explicit EQLProjectLoadException(const String& message, String fileName = String(),
                                   std::vector<TProjectSyntaxError> errors = {})
      : Exception(message), FFileName(std::move(fileName)), FErrors(std::move(errors)) {}
  const char* ClassName() const override { return "EQLProjectLoadException"; }
  const String& FileName() const { return FFileName; }
  const std::vector<TProjectSyntaxError>& ParseErrors() const { return FErrors; }

 private:
  String FFileName;
  std::vector<TProjectSyntaxError> FErrors;
};

}  // namespace ql
