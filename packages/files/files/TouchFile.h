// The touch-files action: sets the date, the time of day or both of the last-write time of files
// and folders from a file pattern (optionally in every subfolder) or a file set.
#pragma once

#include <string>

#include "core/actions/Base.h"

namespace ql::filepack {

QL_ENUM(TTouchOperation, toFiles, toDirs, toFilesDirs)

class TCustomTouchFilesAction : public TQLAction {
  QL_CLASS(TCustomTouchFilesAction)

 public:
  TCustomTouchFilesAction();

  String GetFormattedDescription() const override;
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 980; }
  String GetQuickHelpFilename() const override { return u"Plugins\\TouchFiles.html"; }

  bool ProcessFiles(const std::string& spec);
  bool TouchFile(const std::string& path);

  double GetDateTime() const { return FDateTime; }
  void SetDateTime(double value) { FDateTime = value; }
  String GetFileSpec() const { return FFileSpec; }
  void SetFileSpec(const String& value) { FFileSpec = value; }
  bool GetTouchDate() const { return FTouchDate; }
  void SetTouchDate(bool value) { FTouchDate = value; }
  bool GetTouchTime() const { return FTouchTime; }
  void SetTouchTime(bool value) { FTouchTime = value; }
  bool GetTouchReadOnly() const { return FTouchReadOnly; }
  void SetTouchReadOnly(bool value) { FTouchReadOnly = value; }
  bool GetRecurse() const { return FRecurse; }
  void SetRecurse(bool value) { FRecurse = value; }
  int32_t GetFileCount() const { return FFileCount; }
  bool GetUseNow() const { return FUseNow; }
  void SetUseNow(bool value) { FUseNow = value; }
  String GetDateTimeAsString() const;
  void SetDateTimeAsString(const String& value);
  bool GetLogFilesAffected() const { return FLogFilesAffected; }
  void SetLogFilesAffected(bool value) { FLogFilesAffected = value; }
  String GetFileSetName() const { return FFileSetName; }
  void SetFileSetName(const String& value) { FFileSetName = value; }
  bool GetUseFileSet() const { return FUseFileSet; }
  void SetUseFileSet(bool value) { FUseFileSet = value; }
  TTouchOperation GetTouchOperation() const { return FTouchOperation; }
  void SetTouchOperation(TTouchOperation value) { FTouchOperation = value; }
  TVariableName GetVariableName() const { return FVariableName; }
  void SetVariableName(const TVariableName& value) { FVariableName = value; }

 protected:
  bool Execute() override;

 private:
  void CloseGroup();

  double FDateTime;
  String FFileSpec;
  bool FTouchDate = true;
  bool FTouchTime = true;
  bool FTouchReadOnly = false;
  bool FRecurse = false;
  int32_t FFileCount = 0;
  bool FUseNow = false;
  bool FLogFilesAffected = false;
  String FFileSetName;
  bool FUseFileSet = false;
  TTouchOperation FTouchOperation = toFiles;
  TVariableName FVariableName;
  bool FGroupOpen = false;
  bool FSkipped = false;  // the last TouchFile passed over a read-only entry
};

class TTouchFilesAction final : public TCustomTouchFilesAction {
  QL_ACTION_CLASS(TTouchFilesAction)
};

// The last-write time `current` (nanoseconds since 1970) with its local date and/or time of day
// replaced by those of `value` (days since 1899-12-30, local), in two-second steps.
int64_t TouchedTime(int64_t current, double value, bool touchDate, bool touchTime);

}  // namespace ql::filepack
