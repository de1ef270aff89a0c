// The file dependency action: a container whose children run only when one of its files is newer
// than a reference time: a fixed date, the time the action last ran (kept in the project's
// information as "LastRun"), or the newest or oldest date of another set of files. A Boolean
// variable can force the children to run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/actions/Base.h"

namespace ql::propack {

enum class TDateMatchMode : uint8_t { dmStatic, dmLastRun, dmFileFolderNewest, dmFileFolderOldest };
QL_ENUM_INFO(TDateMatchMode, dmStatic, dmLastRun, dmFileFolderNewest, dmFileFolderOldest)

// 1 January 2005, 00:00: the last run time of an action that has none.
inline constexpr double DateEpoch = 38353.0;

// No file matches the pattern whose dates give the reference time.
QL_DECLARE_EXCEPTION(EFileNotFoundException, Exception);

// The stored text of a date-time: the number with "." as its decimal separator.
String LastRunToText(double value);
// The stored text back; "." or "," as the decimal separator. False for anything else.
bool LastRunFromText(const String& text, double& value);

// The files of a list of names (files, folders and wildcard specifications, one per line),
// resolved as the action resolves them: `missing` tells whether a plainly named file was not
// found; `report` is given the text of each missing name.
struct TResolvedFiles {
  std::vector<std::string> Files;
  bool Missing = false;
};
TResolvedFiles ExpandPathNames(const String& names, bool recurse, const std::function<void(const String&)>& report);

class TFileDependencyAction final : public TQLAction {
  QL_ACTION_CLASS(TFileDependencyAction)

 public:
  TFileDependencyAction();
  int GetHelpTopicID() const override { return 5540; }
  String GetQuickHelpFilename() const override { return u"Plugins\\FileDependency.html"; }
  void GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) override;

  // The stored last run time, DateEpoch when there is none or it cannot be read.
  double GetLastRunDateTime();
  // Stores the value when it differs from the stored one.
  void SetLastRunDateTime(double value);

  String GetFileNames() const { return FFileNames; }
  void SetFileNames(const String& value) { FFileNames = value; }
  bool GetRecurseFolders() const { return FRecurseFolders; }
  void SetRecurseFolders(bool value) { FRecurseFolders = value; }
  bool GetLogMatches() const { return FLogMatches; }
  void SetLogMatches(bool value) { FLogMatches = value; }
  bool GetFail() const { return FFail; }
  void SetFail(bool value) { FFail = value; }
  bool GetFailIfFilesNonExistent() const { return FFailIfFilesNonExistent; }
  void SetFailIfFilesNonExistent(bool value) { FFailIfFilesNonExistent = value; }
  TDateMatchMode GetMatchMode() const { return FMatchMode; }
  void SetMatchMode(TDateMatchMode value) { FMatchMode = value; }
  double GetStaticDate() const { return FStaticDate; }
  void SetStaticDate(double value);
  String GetDateFileFolderPath() const { return FDateFileFolderPath; }
  void SetDateFileFolderPath(const String& value) { FDateFileFolderPath = value; }
  bool GetDateFolderRecurse() const { return FDateFolderRecurse; }
  void SetDateFolderRecurse(bool value) { FDateFolderRecurse = value; }
  bool GetAllowTolerance() const { return FAllowTolerance; }
  void SetAllowTolerance(bool value) { FAllowTolerance = value; }
  int GetToleranceLength() const { return FToleranceLength; }
  void SetToleranceLength(int value) { FToleranceLength = value; }
  bool GetAllowOverride() const { return FAllowOverride; }
  void SetAllowOverride(bool value) { FAllowOverride = value; }
  TVariableName GetOverrideVariable() const { return FOverrideVariable; }
  void SetOverrideVariable(const TVariableName& value) { FOverrideVariable = value; }
  bool GetExecuteOnFileNotFound() const { return FExecuteOnFileNotFound; }
  void SetExecuteOnFileNotFound(bool value) { FExecuteOnFileNotFound = value; }

 protected:
  bool Execute() override;

 private:
  bool FilesHaveChanged();
  double MatchDateTime();
  double FileFolderDateTime();
  // The last run time of this run, stored once the action and its children have gone right.
  void StoreLastRun();

  String FFileNames, FDateFileFolderPath;
  TVariableName FOverrideVariable;
  bool FRecurseFolders = false, FLogMatches = true, FFail = false, FFailIfFilesNonExistent = false;
  bool FDateFolderRecurse = false, FAllowTolerance = false, FAllowOverride = false, FExecuteOnFileNotFound = false;
  TDateMatchMode FMatchMode = TDateMatchMode::dmLastRun;
  double FStaticDate = 0;
  int FToleranceLength = 1;
  // The state of one run.
  bool FChanged = false;
  bool FRunSucceeded = false;
  double FRunTime = 0;
};

}  // namespace ql::propack
