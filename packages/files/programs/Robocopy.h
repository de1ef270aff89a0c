// The robocopy actions (copy, move, mirror, run job): each turns its properties into robocopy's
// command line switch by switch and judges the exit code alone (below 4 succeeds). The tool is
// the path of the option page "Robocopy" (machine INI, key "Location").
// Thread-safety: an action runs on one thread at a time.
#pragma once

#include "base/EnumSet.h"
#include "core/actions/ExecuteBaseAction.h"

namespace ql::filepack {

// Builds command lines through a chain of overrides: each GetCommandLine runs its parent's first,
// then appends its own switches, and false at any level ends the attempt. Copy, move and mirror
// share the file selection of a middle class, while the job action derives straight from the
// common base. Small differences enter through the virtual GetVerb and AddFilesParameter.
// Properties are plain fields read when the line is built, so they must be set before that. The
// enum order is part of the contract, since ordinals index the switch letters in Robocopy.cpp.
QL_ENUM(TRobocopyAttribs, aReadOnly, aSystem, aNotContentIndexed, aArchive, aHidden, aTemporary, aCompressed, aOffline,
        aEncrypted)
QL_ENUM(TRobocopyCopyFlags, cfData, cfAttrib, cfTimestamps, cfSecurity, cfOwnership, cfAuditing)
// All nine attributes; TRobocopyAttribSet holds aReadOnly to aTemporary only.
using TRobocopyAttribFullSet = TEnumSet<TRobocopyAttribs>;
using TRobocopyAttribSet = TEnumSet<TRobocopyAttribs>;
using TRobocopyCFSet = TEnumSet<TRobocopyCopyFlags>;

// Expects a field named F plus the property name, declared by hand in the same class. The macros
// make accessors only and are undefined at the end of the header.
#define QL_ROBOCOPY_BOOL(Name)               \
  bool Get##Name() const { return F##Name; } \
  void Set##Name(bool value) { F##Name = value; }
// The setter takes any value; limits such as "zero means unset" are applied when the command line
// is built.
#define QL_ROBOCOPY_UINT(Name)                   \
  uint32_t Get##Name() const { return F##Name; } \
  void Set##Name(uint32_t value) { F##Name = value; }
// Goes with a day count and a Use...Days flag, which decides whether the date is read at all.
#define QL_ROBOCOPY_DATE(Name)                    \
  TDateTime Get##Name() const { return F##Name; } \
  void Set##Name(TDateTime value) { F##Name = value; }

// Abstract: the switches every robocopy action shares.
class TQLRobocopyAction : public TQLExecuteAbstractAction {
  QL_ACTION_CLASS(TQLRobocopyAction)

 public:
  TQLRobocopyAction();

  // An override must call this version first and give up if it returns false, since it sets up the
  // builder and writes the positional arguments.
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  // Empty when the option page cannot be found.
  String GetExecutable() override;
  // The suggested folder is ignored, and no starting folder is named.
  String GetStartingDir(const String&) override { return String(); }
  void BeforeExecute(const ICommandLineBuilderPtr& builder) override;
  // Takes the raw exit code of the tool; true means the action succeeded.
  bool InterpretResult(uint32_t exitCode) override;
  String GetFormattedDescription() const override;
  // Not overridden below, so the job action needs a source and a destination as well.
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 3250; }
  // Used in the description only; it has no influence on the switches. Copy and the job action
  // keep this word.
  virtual String GetVerb() const { return u"Copy"; }
  // File names after the two folders; false ends the command line.
  virtual bool AddFilesParameter(const ICommandLineBuilderPtr&) { return true; }

  String GetSourceDir() const { return FSourceDir; }
  void SetSourceDir(const String& value) { FSourceDir = value; }
  String GetDestDir() const { return FDestDir; }
  void SetDestDir(const String& value) { FDestDir = value; }
  int32_t GetRetries() const { return FRetries; }
  // Negative numbers are not rejected here and would reach the command line unchanged.
  void SetRetries(int32_t value) { FRetries = value; }
  int32_t GetRetryWaitSec() const { return FRetryWaitSec; }
  void SetRetryWaitSec(int32_t value) { FRetryWaitSec = value; }
  // Hands out the list itself, so changes by the caller act on the action directly. The reference
  // is valid only as long as the action lives.
  TStringList& GetExtraCmdLine() { return FExtraCmdLine; }
  bool GetHideWindow() const { return FHideWindow; }
  void SetHideWindow(bool value) { FHideWindow = value; }
  String GetLogFile() const { return FLogFile; }
  void SetLogFile(const String& value) { FLogFile = value; }
  QL_ROBOCOPY_BOOL(ReportExtraFiles)
  QL_ROBOCOPY_BOOL(VerboseOutput)
  QL_ROBOCOPY_BOOL(DisplayFileTimestamps)
  QL_ROBOCOPY_BOOL(DisplayFullPathnames)
  QL_ROBOCOPY_BOOL(SuppressFileClasses)
  QL_ROBOCOPY_BOOL(SuppressFileDirSizes)
  QL_ROBOCOPY_BOOL(DisableLoggingDirNames)
  QL_ROBOCOPY_BOOL(DisableLoggingFileNames)
  QL_ROBOCOPY_BOOL(DisableLoggingJobHeader)
  QL_ROBOCOPY_BOOL(DisableLoggingJobSummary)
  QL_ROBOCOPY_BOOL(AppendToLogFile)

 protected:
  // Both folders are kept as typed. Variables are expanded when the command line is built, so one
  // action can run with different values.
  String FSourceDir;
  String FDestDir;
  // These two starting values are repeated as property defaults in Robocopy.cpp and must stay
  // equal to them.
  int32_t FRetries = 10;
  int32_t FRetryWaitSec = 30;
  TStringList FExtraCmdLine;
  // Each flag stands for one switch that is written when it is true, except FAppendToLogFile,
  // which only picks the form of the log switch.
  bool FReportExtraFiles = false, FVerboseOutput = false, FDisplayFileTimestamps = false, FDisplayFullPathnames = false,
       FSuppressFileClasses = false, FSuppressFileDirSizes = false, FDisableLoggingDirNames = false,
       FDisableLoggingFileNames = false, FDisableLoggingJobHeader = false, FDisableLoggingJobSummary = false,
       FAppendToLogFile = false;
  // Empty means no log file, and then neither /LOG nor /TEE is written.
  String FLogFile;
};

// Abstract: the file-selection switches of copy, move and mirror.
class TQLRobocopyMainAction : public TQLRobocopyAction {
  QL_CLASS(TQLRobocopyMainAction)

 public:
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  // Called by the base class in the middle of its own GetCommandLine, before any switch is added.
  bool AddFilesParameter(const ICommandLineBuilderPtr& builder) override;

  QL_ROBOCOPY_BOOL(DoIncludeUsingAttrib)
  TRobocopyAttribFullSet GetIncludeFilesAttrib() const { return FIncludeFilesAttrib; }
  void SetIncludeFilesAttrib(TRobocopyAttribFullSet value) { FIncludeFilesAttrib = value; }
  QL_ROBOCOPY_BOOL(OnlyArchiveFilesAndClearArchiveBit)
  QL_ROBOCOPY_BOOL(IncludeTaggedSame)
  QL_ROBOCOPY_BOOL(IncludeTaggedTweaked)
  TStringList& GetIncludeFiles() { return FIncludeFiles; }
  TRobocopyAttribFullSet GetExcludeFilesAttrib() const { return FExcludeFilesAttrib; }
  // There is no separate on/off flag for this set: an empty set excludes nothing.
  void SetExcludeFilesAttrib(TRobocopyAttribFullSet value) { FExcludeFilesAttrib = value; }
  QL_ROBOCOPY_BOOL(ExcludeJunctionPoints)
  TStringList& GetExcludeFiles() { return FExcludeFiles; }
  TStringList& GetExcludeDirs() { return FExcludeDirs; }
  QL_ROBOCOPY_BOOL(ExcludeTaggedChanged)
  QL_ROBOCOPY_BOOL(ExcludeTaggedNewer)
  QL_ROBOCOPY_BOOL(ExcludeTaggedOlder)
  QL_ROBOCOPY_BOOL(ExcludeTaggedExtra)
  QL_ROBOCOPY_BOOL(ExcludeTaggedLonely)
  QL_ROBOCOPY_BOOL(ExcludeLargeFiles)
  QL_ROBOCOPY_UINT(MaxFileSizeBytes)
  QL_ROBOCOPY_BOOL(ExcludeSmallFiles)
  QL_ROBOCOPY_UINT(MinFileSizeBytes)
  QL_ROBOCOPY_BOOL(ExcludeOldFiles)
  QL_ROBOCOPY_UINT(MaxAgeDays)
  QL_ROBOCOPY_DATE(MaxAgeDate)
  QL_ROBOCOPY_BOOL(UseMaxAgeDays)
  QL_ROBOCOPY_BOOL(ExcludeNewFiles)
  QL_ROBOCOPY_UINT(MinAgeDays)
  QL_ROBOCOPY_DATE(MinAgeDate)
  QL_ROBOCOPY_BOOL(UseMinAgeDays)
  QL_ROBOCOPY_BOOL(ExcludeLADOldFiles)
  QL_ROBOCOPY_UINT(MaxLADDays)
  QL_ROBOCOPY_DATE(MaxLADDate)
  QL_ROBOCOPY_BOOL(UseMaxLADDays)
  QL_ROBOCOPY_BOOL(ExcludeLADNewFiles)
  QL_ROBOCOPY_UINT(MinLADDays)
  QL_ROBOCOPY_DATE(MinLADDate)
  QL_ROBOCOPY_BOOL(UseMinLADDays)
  QL_ROBOCOPY_BOOL(OnlyListFiles)
  QL_ROBOCOPY_BOOL(WaitForSharesToBeDefined)
  QL_ROBOCOPY_UINT(DelayToFreeUpBandwidth)
  QL_ROBOCOPY_BOOL(IncludeSubDirs)
  QL_ROBOCOPY_BOOL(IncludeEmptyDirs)

 protected:
  // Gates the set below, which keeps its members while the filter is off.
  bool FDoIncludeUsingAttrib = false;
  TRobocopyAttribFullSet FIncludeFilesAttrib;
  bool FOnlyArchiveFilesAndClearArchiveBit = false, FIncludeTaggedSame = false, FIncludeTaggedTweaked = false;
  // Names or patterns, one per line. No lines means no restriction.
  TStringList FIncludeFiles;
  TRobocopyAttribFullSet FExcludeFilesAttrib;
  bool FExcludeJunctionPoints = false;
  TStringList FExcludeFiles;
  TStringList FExcludeDirs;
  bool FExcludeTaggedChanged = false, FExcludeTaggedNewer = false, FExcludeTaggedOlder = false,
       FExcludeTaggedExtra = false, FExcludeTaggedLonely = false;
  // The limit counts only with this flag on and a size above zero. As a 32-bit number it ends at
  // 4294967295 bytes, just under 4 GiB.
  bool FExcludeLargeFiles = false;
  uint32_t FMaxFileSizeBytes = 0;
  bool FExcludeSmallFiles = false;
  uint32_t FMinFileSizeBytes = 0;
  // These four fields form one limit: the flag enables it, and FUseMaxAgeDays takes the days when
  // true or the date when false. The date is thus the initial choice. The next three groups follow
  // the same pattern.
  bool FExcludeOldFiles = false;
  uint32_t FMaxAgeDays = 0;
  TDateTime FMaxAgeDate = 0;
  bool FUseMaxAgeDays = false;
  bool FExcludeNewFiles = false;
  uint32_t FMinAgeDays = 0;
  TDateTime FMinAgeDate = 0;
  bool FUseMinAgeDays = false;
  // LAD is robocopy's last access date, so this group and the next filter by last use, not by last
  // change.
  bool FExcludeLADOldFiles = false;
  uint32_t FMaxLADDays = 0;
  TDateTime FMaxLADDate = 0;
  bool FUseMaxLADDays = false;
  bool FExcludeLADNewFiles = false;
  uint32_t FMinLADDays = 0;
  TDateTime FMinLADDate = 0;
  bool FUseMinLADDays = false;
  bool FOnlyListFiles = false, FWaitForSharesToBeDefined = false;
  // Zero leaves the switch out.
  uint32_t FDelayToFreeUpBandwidth = 0;
  // Off for move and mirror; the copy action's constructor turns the first one on. The second has
  // an effect only while the first is true.
  bool FIncludeSubDirs = false, FIncludeEmptyDirs = false;
};

// "action.robocopy.copy".
class TQLRobocopyCopyAction final : public TQLRobocopyMainAction {
  QL_ACTION_CLASS(TQLRobocopyCopyAction)

 public:
  TQLRobocopyCopyAction();
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  int GetHelpTopicID() const override { return 3252; }
  String GetQuickHelpFilename() const override { return u"Plugins\\RobocopyCopy.html"; }

  TRobocopyCFSet GetCopyFlags() const { return FCopyFlags; }
  void SetCopyFlags(TRobocopyCFSet value) { FCopyFlags = value; }
  TRobocopyAttribSet GetSetAttribInCopiedFiles() const { return FSetAttribInCopiedFiles; }
  // Not a plain setter: members beyond aTemporary are silently removed, so the getter may return
  // fewer than were set.
  void SetSetAttribInCopiedFiles(TRobocopyAttribSet value);
  TRobocopyAttribSet GetTurnOffAttribInCopiedFiles() const { return FTurnOffAttribInCopiedFiles; }
  void SetTurnOffAttribInCopiedFiles(TRobocopyAttribSet value);
  QL_ROBOCOPY_BOOL(FATFileNames)
  QL_ROBOCOPY_BOOL(FATFileTimes)
  QL_ROBOCOPY_BOOL(RestartableMode)

 private:
  // Gives data, attributes and timestamps; security, ownership and auditing details have to be
  // chosen. Repeated as the property default in Robocopy.cpp.
  TRobocopyCFSet FCopyFlags{cfData, cfAttrib, cfTimestamps};
  // Write these two sets through their setters only. The type itself admits all nine attributes,
  // so the setters alone keep them to the first six.
  TRobocopyAttribSet FSetAttribInCopiedFiles;
  TRobocopyAttribSet FTurnOffAttribInCopiedFiles;
  bool FFATFileNames = false, FFATFileTimes = false, FRestartableMode = false;
};

// "action.robocopy.move".
class TQLRobocopyMoveAction final : public TQLRobocopyMainAction {
  QL_ACTION_CLASS(TQLRobocopyMoveAction)

 public:
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  String GetVerb() const override { return u"Move"; }
  int GetHelpTopicID() const override { return 3254; }
  String GetQuickHelpFilename() const override { return u"Plugins\\RobocopyMove.html"; }
  QL_ROBOCOPY_BOOL(PreserveSourceDirTree)

 private:
  // False moves the folders along with the files; true leaves the emptied source folders in place.
  bool FPreserveSourceDirTree = false;
};

// "action.robocopy.mirror".
class TQLRobocopyMirrorAction final : public TQLRobocopyMainAction {
  QL_ACTION_CLASS(TQLRobocopyMirrorAction)

 public:
  // Adds a switch that deletes surplus files in the destination.
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  String GetVerb() const override { return u"Mirror"; }
  int GetHelpTopicID() const override { return 3253; }
  String GetQuickHelpFilename() const override { return u"Plugins\\RobocopyMirror.html"; }
};

// "action.robocopy.job.execute".
class TQLRobocopyJobAction final : public TQLRobocopyAction {
  QL_ACTION_CLASS(TQLRobocopyJobAction)

 public:
  // Returns false and logs an error when the list of jobs is empty.
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  int GetHelpTopicID() const override { return 3251; }
  String GetQuickHelpFilename() const override { return u"Plugins\\RobocopyJob.html"; }
  TStringList& GetJobFiles() { return FJobFiles; }

 private:
  // One job per line, expanded at run time like the other lists.
  TStringList FJobFiles;
};

#undef QL_ROBOCOPY_BOOL
#undef QL_ROBOCOPY_UINT
#undef QL_ROBOCOPY_DATE

}  // namespace ql::filepack
