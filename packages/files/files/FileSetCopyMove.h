// The file-set copy/move action: every file of a project file set into one folder, flat or
// keeping its path below the set's base folder.
#pragma once

#include <cstdint>
#include <string>

#include "core/actions/Base.h"
#include "core/variables/filesets/Objects.h"

namespace ql::filepack {

QL_ENUM(TCopyOverwriteMode, owFail, owOverwrite, owReadOnly, owIgnore)

class TQLFileSetCopyMoveAction final : public TQLAction {
  QL_ACTION_CLASS(TQLFileSetCopyMoveAction)

 public:
  TQLFileSetCopyMoveAction();

  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  int GetHelpTopicID() const override { return 6330; }
  String GetQuickHelpFilename() const override { return u"FileSets.html"; }

  // Where a listed file goes: under the destination keeping its path below the base folder when
  // the hierarchy is kept and it lies there; else directly in the destination. `contained` tells
  // which.
  static std::string TargetFor(const std::string& source, const std::string& baseDir, const std::string& destination,
                               bool recreateHierarchy, bool& contained);

  String GetFileSetName() const { return FFileSetName; }
  void SetFileSetName(const String& value) { FFileSetName = value; }
  String GetDestinationFolder() const { return FDestinationFolder; }
  void SetDestinationFolder(const String& value) { FDestinationFolder = value; }
  bool GetRecreateHierarchy() const { return FRecreateHierarchy; }
  void SetRecreateHierarchy(bool value) { FRecreateHierarchy = value; }
  bool GetMove() const { return FMove; }
  void SetMove(bool value) { FMove = value; }
  bool GetFailIfFileNotFound() const { return FFailIfFileNotFound; }
  void SetFailIfFileNotFound(bool value) { FFailIfFileNotFound = value; }
  bool GetRefreshBefore() const { return FRefreshBefore; }
  void SetRefreshBefore(bool value) { FRefreshBefore = value; }
  TCopyOverwriteMode GetOverwriteMode() const { return FOverwriteMode; }
  void SetOverwriteMode(TCopyOverwriteMode value) { FOverwriteMode = value; }
  bool GetClearAttributes() const { return FClearAttributes; }
  void SetClearAttributes(bool value) { FClearAttributes = value; }

 protected:
  bool Execute() override;

 private:
  bool DoFileSetOperation(IQLFileSet& fileSet);
  void ProcessFile(const std::string& source, const std::string& target);
  void Progress(int64_t total, int64_t done);
  String Verb() const { return FMove ? u"Moving" : u"Copying"; }

  String FFileSetName, FDestinationFolder;
  bool FRecreateHierarchy = true;
  bool FMove = false;
  bool FFailIfFileNotFound = false;
  bool FRefreshBefore = false;
  TCopyOverwriteMode FOverwriteMode = owFail;
  bool FClearAttributes = false;

  // The run's state.
  String FStatus;
  int FLastPercent = -1;
  uint64_t FFinishedBytes = 0, FCurrentSize = 0, FTotalSize = 0;
};

// The page's "Existing files" buttons and its read-only check box (enabled with Overwrite only).
struct TExistingFilesChoice {
  enum TButton { Fail, Skip, Overwrite } Button = Fail;
  bool OverwriteReadOnly = false;
};
TExistingFilesChoice ReadExistingFiles(TCopyOverwriteMode mode);
TCopyOverwriteMode WriteExistingFiles(const TExistingFilesChoice& choice);

}  // namespace ql::filepack
