// The page models of the xcopy and robocopy actions: the list pages on the shared list frame, the
// xcopy wildcard check, and the control rules of the option pages (tri-state attributes, coupled
// boxes, radio groups). Values are the actions' stored ones; bit sets are indexed by the ordinal of
// the attribute or flag.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <cstdint>

#include "forms/ListFrames.h"
#include "packages/files/RobocopyOptions.h"
#include "platform/vcl/Controls.h"

namespace ql::filepack {

// xcopy exclusions: a wildcard is offered to be dropped, as xcopy matches substrings only.
class TQLXcopyExcludeFilesFrame : public forms::TFilesAndDirListFrame {
  QL_CLASS(TQLXcopyExcludeFilesFrame)
 public:
  TQLXcopyExcludeFilesFrame();
  bool CheckFileName(String& name) override;
  String PageName() override { return u"Exclude Files"; }
};

class TQLRobocopyIncludeFilesFrame : public forms::TFilesAndDirListFrame {
  QL_CLASS(TQLRobocopyIncludeFilesFrame)
 public:
  TQLRobocopyIncludeFilesFrame();
  String PageName() override { return u"Include Files"; }
};

class TQLRobocopyExcludeFilesFrame : public forms::TFilesAndDirListFrame {
  QL_CLASS(TQLRobocopyExcludeFilesFrame)
 public:
  TQLRobocopyExcludeFilesFrame();
  String PageName() override { return u"Exclude Files"; }
};

class TQLRobocopyExcludeDirFrame : public forms::TFilesAndDirListFrame {
  QL_CLASS(TQLRobocopyExcludeDirFrame)
 public:
  TQLRobocopyExcludeDirFrame();
  String PageName() override { return u"Exclude Dirs"; }
};

class TRobocopyJobsFrame : public forms::TFilesAndDirListFrame {
  QL_CLASS(TRobocopyJobsFrame)
 public:
  TRobocopyJobsFrame();
  String PageName() override { return u"Job Files"; }
};

// Reading a list page assigns the stored list to the rows; writing assigns the rows back.
void ReadListPage(forms::TFilesAndDirListFrame& page, const TStringList& stored);
void WriteListPage(const forms::TFilesAndDirListFrame& page, TStringList& stored);

enum class TCheckState : uint8_t { csUnchecked, csChecked, csGrayed };

// One box of the robocopy "set attributes" group: checked when only in the set-list, unchecked when
// only in the turn-off list, grayed otherwise.
TCheckState ReadAttribState(uint32_t setAttribs, uint32_t turnOffAttribs, int ordinal);
// Both sets rebuilt from the boxes (one per ordinal, in order).
void WriteAttribStates(const TCheckState* boxes, int count, uint32_t& setAttribs, uint32_t& turnOffAttribs);

// A radio group over an enumeration of `count` values: a stored value outside it selects none, and
// writing with none selected keeps the stored value.
int ReadRadioGroup(int stored, int count);
void WriteRadioGroup(int itemIndex, int& stored);

// xcopy options: "Only copy newer files" and "Copy files changed after:" exclude each other.
struct TXCopyOptionsPageModel {
  bool CopyNewerFiles = false;
  bool CopyFilesChangedAfter = false;
  void ClickNewer(bool checked);
  void ClickChangedAfter(bool checked);
};

// xcopy attributes: the archive box enables turning the bit off; the audit box takes ownership along.
struct TXCopyAttribPageModel {
  bool OnlyArchiveFiles = false;
  bool TurnOffArchiveBit = false;
  bool CopyOwnershipAndACL = false;
  bool CopyFileAuditSettings = false;
  bool TurnOffArchiveBitEnabled() const { return OnlyArchiveFiles; }
  void ClickAudit(bool checked);
};

// robocopy copy options: empty sub-folders need sub-folders.
struct TRobocopySubDirsModel {
  bool IncludeSubDirs = false;
  bool IncludeEmptyDirs = false;
  void ClickSubDirs(bool checked);
  void ClickEmptyDirs(bool checked);
};

// The mirror page's one box shows IncludeEmptyDirs and writes both flags.
bool ReadMirrorPage(bool includeEmptyDirs);
void WriteMirrorPage(bool box, bool& includeSubDirs, bool& includeEmptyDirs);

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
