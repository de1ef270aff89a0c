// "XCopy": runs the xcopy tool with a command line built switch by switch from the properties; the
// exit code alone decides. The tool is the program QL_XCOPY names, else xcopy.exe in the system
// folder.
// Thread-safety: an action runs on one thread at a time.
#pragma once

#include "core/actions/ExecuteBaseAction.h"

namespace ql::filepack {

// A fixed underlying type: a stored value outside the list is kept as it is, and its pages show
// no choice for it.
enum TQLXCopyMode : int { mdNormal, mdRecursive, mdTest, mdDirStructure };
QL_ENUM_INFO(TQLXCopyMode, mdNormal, mdRecursive, mdTest, mdDirStructure)
enum TQLXCopyLogMode : int { logNormal, logQuiet, logVerbose };
QL_ENUM_INFO(TQLXCopyLogMode, logNormal, logQuiet, logVerbose)

class TQLXCopyAction final : public TQLExecuteAbstractAction {
  QL_ACTION_CLASS(TQLXCopyAction)

 public:
  TQLXCopyAction();
  ~TQLXCopyAction() override;

  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  String GetExecutable() override;
  String GetStartingDir(const String& executable) override;
  bool InterpretResult(uint32_t exitCode) override;
  String GetFormattedDescription() const override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 3240; }
  String GetQuickHelpFilename() const override { return u"Plugins\\XCopy.html"; }

  // The exclude-list file of the run in progress (empty outside a run).
  String GetExcludeFileName() const { return FExcludeFileName; }

#define QL_XCOPY_BOOL(Name)                  \
  bool Get##Name() const { return F##Name; } \
  void Set##Name(bool value) { F##Name = value; }
  QL_XCOPY_BOOL(OnlyArchiveFiles)
  QL_XCOPY_BOOL(TurnOffArchiveBit)
  QL_XCOPY_BOOL(CopyHiddenAndSys)
  QL_XCOPY_BOOL(OverwriteReadOnly)
  QL_XCOPY_BOOL(CopyAttributes)
  QL_XCOPY_BOOL(OnlyFilesThatAlreadyExist)
  QL_XCOPY_BOOL(CopyUsingShortNames)
  QL_XCOPY_BOOL(CopyNetworkedFiles)
  QL_XCOPY_BOOL(CopyNewerFiles)
  QL_XCOPY_BOOL(CopyFilesChnagedAfter)
  QL_XCOPY_BOOL(Verify)
  QL_XCOPY_BOOL(IgnoreErrors)
  QL_XCOPY_BOOL(CopyOwnershipAndACL)
  QL_XCOPY_BOOL(CopyFileAuditSettings)
  QL_XCOPY_BOOL(CopyEncryptedIfNotSupportedInDest)
  QL_XCOPY_BOOL(CopyEmptyDirectories)
#undef QL_XCOPY_BOOL

  String GetSource() const { return FSource; }
  void SetSource(const String& value) { FSource = value; }
  String GetDestination() const { return FDestination; }
  void SetDestination(const String& value) { FDestination = value; }
  TStringList& GetExcludeFiles() { return FExcludeFiles; }
  TQLXCopyMode GetXCopyMode() const { return FXCopyMode; }
  void SetXCopyMode(TQLXCopyMode value) { FXCopyMode = value; }
  TQLXCopyLogMode GetXCopyLogMode() const { return FXCopyLogMode; }
  void SetXCopyLogMode(TQLXCopyLogMode value) { FXCopyLogMode = value; }
  TDateTime GetChangedAfterDate() const { return FChangedAfterDate; }
  void SetChangedAfterDate(TDateTime value) { FChangedAfterDate = value; }

 protected:
  bool Execute() override;

 private:
  bool AddExcludedFiles(const ICommandLineBuilderPtr& builder);
  void RemoveExcludeFile();

  String FSource;
  String FDestination;
  TStringList FExcludeFiles;
  TQLXCopyMode FXCopyMode = mdNormal;
  TQLXCopyLogMode FXCopyLogMode = logNormal;
  bool FOnlyArchiveFiles = false;
  bool FTurnOffArchiveBit = false;
  bool FCopyHiddenAndSys = false;
  bool FOverwriteReadOnly = false;
  bool FCopyAttributes = false;
  bool FOnlyFilesThatAlreadyExist = false;
  bool FCopyUsingShortNames = false;
  bool FCopyNetworkedFiles = false;
  bool FCopyNewerFiles = false;
  bool FCopyFilesChnagedAfter = false;
  bool FVerify = false;
  bool FIgnoreErrors = false;
  TDateTime FChangedAfterDate = 0;
  bool FCopyOwnershipAndACL = false;
  bool FCopyFileAuditSettings = false;
  bool FCopyEncryptedIfNotSupportedInDest = false;
  bool FCopyEmptyDirectories = false;
  String FExcludeFileName;
};

}  // namespace ql::filepack
