// The property pages of the xcopy and robocopy actions and the robocopy option page, as headless
// frames: each fills its controls from its action in ReadActionData and stores them back in
// WriteActionData; none validates. Radio buttons are check boxes of which one is checked.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <array>
#include <cstdint>

#include "forms/ListFrames.h"
#include "packages/files/programs/Robocopy.h"
#include "packages/files/programs/RobocopyOptions.h"
#include "packages/files/programs/XCopy.h"
#include "platform/vcl/Controls.h"

namespace ql::filepack {

// ---- the list pages ------------------------------------------------------------------------

// xcopy exclusions: a wildcard is offered to be dropped, as xcopy matches substrings only.
class TQLXcopyExcludeFilesFrame : public forms::TFilesAndDirListFrame {
  QL_CLASS(TQLXcopyExcludeFilesFrame)
 public:
  TQLXcopyExcludeFilesFrame();
  bool CheckFileName(String& name) override;
  String PageName() override { return u"Exclude Files"; }
  void ReadActionData(const IQLActionPtr& action) override;
  void WriteActionData(const IQLActionPtr& action) override;
};

class TQLRobocopyIncludeFilesFrame : public forms::TFilesAndDirListFrame {
  QL_CLASS(TQLRobocopyIncludeFilesFrame)
 public:
  TQLRobocopyIncludeFilesFrame();
  String PageName() override { return u"Include Files"; }
  void ReadActionData(const IQLActionPtr& action) override;
  void WriteActionData(const IQLActionPtr& action) override;
};

class TQLRobocopyExcludeFilesFrame : public forms::TFilesAndDirListFrame {
  QL_CLASS(TQLRobocopyExcludeFilesFrame)
 public:
  TQLRobocopyExcludeFilesFrame();
  String PageName() override { return u"Exclude Files"; }
  void ReadActionData(const IQLActionPtr& action) override;
  void WriteActionData(const IQLActionPtr& action) override;
};

class TQLRobocopyExcludeDirFrame : public forms::TFilesAndDirListFrame {
  QL_CLASS(TQLRobocopyExcludeDirFrame)
 public:
  TQLRobocopyExcludeDirFrame();
  String PageName() override { return u"Exclude Dirs"; }
  void ReadActionData(const IQLActionPtr& action) override;
  void WriteActionData(const IQLActionPtr& action) override;
};

class TRobocopyJobsFrame : public forms::TFilesAndDirListFrame {
  QL_CLASS(TRobocopyJobsFrame)
 public:
  TRobocopyJobsFrame();
  String PageName() override { return u"Job Files"; }
  void ReadActionData(const IQLActionPtr& action) override;
  void WriteActionData(const IQLActionPtr& action) override;
};

// ---- xcopy ---------------------------------------------------------------------------------

class TXCopyMainFrame : public TFrame {
  QL_CLASS(TXCopyMainFrame)
 public:
  TXCopyMainFrame();
  String PageName() const { return u"Main"; }
  void ReadActionData(const TQLXCopyAction& action);
  // A mode or log mode outside its enumeration selects no radio; writing then keeps the value.
  void WriteActionData(TQLXCopyAction& action) const;
  TEdit* txtFileOrDir;
  TEdit* txtDest;
  std::array<TCheckBox*, 3> rbLog;   // rbLogNormal, rbLogQuiet, rbLogVerbose
  std::array<TCheckBox*, 4> rbMode;  // rbNormal, rbRecursive, rbTest, rbDirStruct
};

class TXCopyOptionsFrame : public TFrame {
  QL_CLASS(TXCopyOptionsFrame)
 public:
  TXCopyOptionsFrame();
  String PageName() const { return u"Options"; }
  void ReadActionData(const TQLXCopyAction& action);
  void WriteActionData(TQLXCopyAction& action) const;
  // "Only copy newer files" and "Copy files changed after:" exclude each other.
  void ClickNewer();
  void ClickChangedAfter();
  TCheckBox* chkOnlyExisting;
  TCheckBox* chkShortNames;
  TCheckBox* chkNetworked;
  TCheckBox* chkNewer;
  TCheckBox* chkChangedAfter;
  TDateTime dteFilesChangedAfterDate = 0;  // the date edit's value
  TCheckBox* chkVerify;
  TCheckBox* chkIgnoreErrors;
  TCheckBox* chkEmptyDirs;
};

class TXCopyAttribFrame : public TFrame {
  QL_CLASS(TXCopyAttribFrame)
 public:
  TXCopyAttribFrame();
  String PageName() const { return u"Attributes && Security"; }
  void ReadActionData(const TQLXCopyAction& action);
  void WriteActionData(TQLXCopyAction& action) const;
  // The archive box enables turning the bit off; the audit box takes ownership along.
  void ClickArchive();
  void ClickAudit();
  TCheckBox* chkOnlyArchive;
  TCheckBox* chkTurnOffArchive;
  TCheckBox* chkHiddenSys;
  TCheckBox* chkOverwriteReadOnly;
  TCheckBox* chkAttributes;
  TCheckBox* chkOwnership;
  TCheckBox* chkAudit;
  TCheckBox* chkEncrypted;
};

// ---- robocopy ------------------------------------------------------------------------------

enum class TCheckState : uint8_t { csUnchecked, csChecked, csGrayed };

// A check box with a third, grayed state.
class TTriStateCheckBox : public TControl {
  QL_CLASS(TTriStateCheckBox)
 public:
  TCheckState GetState() const { return FState; }
  void SetState(TCheckState value) { FState = value; }

 private:
  TCheckState FState = TCheckState::csUnchecked;
};

class TRobocopyMainFrame : public TFrame {
  QL_CLASS(TRobocopyMainFrame)
 public:
  TRobocopyMainFrame();
  String PageName() const { return u"Settings"; }
  void ReadActionData(TQLRobocopyAction& action);
  void WriteActionData(TQLRobocopyAction& action) const;
  TEdit* txtSource;
  TEdit* txtDest;
  TSpinEdit* spiRetries;
  TSpinEdit* spiWait;
  TStringList rzExtraCmdLine;  // the memo, one option a line
};

class TRobocopyCopyOptionsFrame : public TFrame {
  QL_CLASS(TRobocopyCopyOptionsFrame)
 public:
  TRobocopyCopyOptionsFrame();
  String PageName() const { return u"Options"; }
  // Each attribute box: checked when only in the set-list, unchecked when only in the turn-off
  // list, grayed otherwise; writing rebuilds both sets from the boxes.
  void ReadActionData(const TQLRobocopyCopyAction& action);
  void WriteActionData(TQLRobocopyCopyAction& action) const;
  // Empty sub-folders need sub-folders.
  void ClickSubDirs();
  void ClickEmptyDirs();
  TCheckBox* chkSubDirs;
  TCheckBox* chkEmptyDirs;
  std::array<TCheckBox*, 6> chkCopyFlags;        // by TRobocopyCopyFlags ordinal
  std::array<TTriStateCheckBox*, 6> chkAttribs;  // aReadOnly to aTemporary
  TCheckBox* chkListOnly;
  TCheckBox* chkWaitForShares;
  TSpinEdit* spiDelay;
  TCheckBox* chkRestartable;
};

class TRobocopyMoveOptionsFrame : public TFrame {
  QL_CLASS(TRobocopyMoveOptionsFrame)
 public:
  TRobocopyMoveOptionsFrame();
  String PageName() const { return u"Move Options"; }
  void ReadActionData(const TQLRobocopyMoveAction& action);
  void WriteActionData(TQLRobocopyMoveAction& action) const;
  TCheckBox* chkPreserveTree;
};

// The one box shows IncludeEmptyDirs and writes both IncludeSubDirs and IncludeEmptyDirs.
class TRobocopyMirrorOptionsFrame : public TFrame {
  QL_CLASS(TRobocopyMirrorOptionsFrame)
 public:
  TRobocopyMirrorOptionsFrame();
  String PageName() const { return u"Options"; }
  void ReadActionData(const TQLRobocopyMirrorAction& action);
  void WriteActionData(TQLRobocopyMirrorAction& action) const;
  TCheckBox* chkEmptyDirs;
};

class TRobocopyIncludeFrame : public TFrame {
  QL_CLASS(TRobocopyIncludeFrame)
 public:
  TRobocopyIncludeFrame();
  String PageName() const { return u"Include"; }
  void ReadActionData(const TQLRobocopyMainAction& action);
  void WriteActionData(TQLRobocopyMainAction& action) const;
  // The attribute boxes follow "Only include files with the following attributes".
  void ClickIncludeUsingAttrib();
  TCheckBox* chkIncludeUsingAttrib;
  std::array<TCheckBox*, 9> chkAttribs;  // by TRobocopyAttribs ordinal
  TCheckBox* chkOnlyArchive;
  TCheckBox* chkTaggedSame;
  TCheckBox* chkTaggedTweaked;
};

// One date exclusion: its box enables the panel of a days radio with its spin edit and a date radio
// with its date.
struct TRobocopyAgePanel {
  TCheckBox* chkExclude;
  TCheckBox* rbDays;
  TSpinEdit* spiDays;
  TCheckBox* rbDate;
  TDateTime Date = 0;  // the date edit's value
  void UpdateEnabled();
};

class TRobocopyExcludeFrame : public TFrame {
  QL_CLASS(TRobocopyExcludeFrame)
 public:
  TRobocopyExcludeFrame();
  String PageName() const { return u"Exclude"; }
  void ReadActionData(const TQLRobocopyMainAction& action);
  // Days, dates and the two sizes are written whatever their boxes say.
  void WriteActionData(TQLRobocopyMainAction& action) const;
  std::array<TCheckBox*, 9> chkAttribs;
  TCheckBox* chkJunctions;
  TCheckBox* chkChanged;
  TCheckBox* chkNewer;
  TCheckBox* chkOlder;
  TCheckBox* chkExtra;
  TCheckBox* chkLonely;
  TCheckBox* chkLarge;
  TSpinEdit* spiLarge;
  TCheckBox* chkSmall;
  TSpinEdit* spiSmall;
  // Modified older, modified newer, accessed older, accessed newer.
  std::array<TRobocopyAgePanel, 4> Ages;
};

class TRobocopyLogOptionsFrame : public TFrame {
  QL_CLASS(TRobocopyLogOptionsFrame)
 public:
  TRobocopyLogOptionsFrame();
  String PageName() const { return u"Logging"; }
  void ReadActionData(const TQLRobocopyAction& action);
  void WriteActionData(TQLRobocopyAction& action) const;
  TCheckBox* chkReportExtra;
  TCheckBox* chkVerbose;
  TCheckBox* chkTimestamps;
  TCheckBox* chkFullPaths;
  TCheckBox* chkNoClasses;
  TCheckBox* chkNoSizes;
  TCheckBox* chkNoDirNames;
  TCheckBox* chkNoFileNames;
  TCheckBox* chkNoJobHeader;
  TCheckBox* chkNoJobSummary;
  TEdit* txtLogFile;
  TCheckBox* chkAppend;
};

// The option page "Robocopy": where the robocopy program lies.
class TRobocopyOptionsFrame : public TFrame {
  QL_CLASS(TRobocopyOptionsFrame)
 public:
  TRobocopyOptionsFrame();
  String GetPageName() const { return u"Robocopy"; }
  void ReadOptions(const IQLRobocopyOptions& options);
  void WriteOptions(IQLRobocopyOptions& options) const;
  TEdit* txtRobocopyLocation;
};

}  // namespace ql::filepack
