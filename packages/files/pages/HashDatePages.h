// The page models of the clean-directory, file hash, move and rename, file size, date/time, disk
// free space and date difference pages: headless controls filled from the action and stored back.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <functional>
#include <vector>

#include "packages/files/hashdate/CleanHashActions.h"
#include "packages/files/hashdate/DateDiffAction.h"
#include "packages/files/hashdate/DateTimeActions.h"
#include "packages/files/hashdate/DirSizeActions.h"
#include "platform/vcl/Controls.h"

namespace ql::filepack {

// A variable as the host lists it for a page: its name, its type and whether the action may set it.
struct TPageVariable {
  String Name;
  TVariableType Type = btVariant;
  bool Updatable = true;
};

// A date or time picker: a date-time value.
class TDateTimePicker : public TControl {
  QL_CLASS(TDateTimePicker)
 public:
  TDateTime Value = 0;
};

class TCleanDirectoryFrame : public TFrame {
  QL_CLASS(TCleanDirectoryFrame)
 public:
  TCleanDirectoryFrame();
  String PageName() const { return u"Details"; }
  void ReadActionData(const TCleanDirectoryAction& action);
  void WriteActionData(TCleanDirectoryAction& action) const;
  TEdit* txtDirectory;
  TCheckBox* cbFailIfNoDir;
};

class TGetFileHashFrame : public TFrame {
  QL_CLASS(TGetFileHashFrame)
 public:
  TGetFileHashFrame();
  String PageName() const { return u"File"; }
  TStringList Variables;  // the updatable variables, filled by the host before reading
  void ReadActionData(const TFileHashAction& action);
  void WriteActionData(TFileHashAction& action) const;
  TEdit* txtFile;
  TComboBox* cboAlgorithm;
  TCheckBox* chkUppercase;
  TComboBox* cboVar;
};

class TMoveDirectoryFrame : public TFrame {
  QL_CLASS(TMoveDirectoryFrame)
 public:
  TMoveDirectoryFrame();
  String PageName() const { return u"Move Directory"; }
  void ReadActionData(const TQLMoveDirectoryAction& action);
  void WriteActionData(TQLMoveDirectoryAction& action) const;
  TEdit* txtDirectory;
  TEdit* txtDestinationDirectory;
};

class TRenameDirFrame : public TFrame {
  QL_CLASS(TRenameDirFrame)
 public:
  TRenameDirFrame();
  String PageName() const { return u"Rename File or Directory"; }
  void ReadActionData(const TCustomRenameDirAction& action);
  void WriteActionData(TCustomRenameDirAction& action) const;
  // The radios as a click: overwriting only applies to a file.
  void SelectRenameDir(bool directory);
  TCheckBox* rbDir;
  TCheckBox* rbFile;
  TEdit* txtDir;
  TEdit* txtFile;
  TEdit* txtNewDirName;
  TCheckBox* chkOverwrite;
};

class TGetFileSizeFrame : public TFrame {
  QL_CLASS(TGetFileSizeFrame)
 public:
  TGetFileSizeFrame();
  String PageName() const { return u"Options"; }
  TStringList Variables;  // the updatable variables
  TStringList FileSets;   // the project's file sets
  // Expands the edit's text before a dialog offers it; reading sets the action's expansion unless
  // the host gave one.
  std::function<String(const String&)> Expand;
  void ReadActionData(TQLGetFileSizeAction& action);
  void WriteActionData(TQLGetFileSizeAction& action) const;
  // The folder button: a chosen folder is stored with a trailing separator, so that the action
  // counts the files below it.
  void BrowseFolder();
  TCheckBox* RadioButtonFileSpec;
  TCheckBox* RadioButtonFileSet;
  TEdit* edtFileOrDir;
  TComboBox* RzComboBoxFileSets;
  TComboBox* cbFormattedVariable;
  TComboBox* cbValueVariable;
};

class TGetDateTimeFrame : public TFrame {
  QL_CLASS(TGetDateTimeFrame)
 public:
  TGetDateTimeFrame();
  String PageName() const { return u"GetDateTime"; }
  std::vector<TPageVariable> Variables;  // the updatable variables with their types
  // The clocks and the locale of the example; tests fix them.
  std::function<TDateTime()> LocalNow;
  std::function<TDateTime()> UTCNow;
  const TFormatSettings* Settings;
  // Expands the format for the example without raising; reading sets the action's expansion
  // unless the host gave one.
  std::function<String(const String&)> Expand;
  void ReadActionData(TDateTimeAction& action);
  void WriteActionData(TDateTimeAction& action) const;
  // False after showing the collected problems in an error dialog: the page is not saved.
  bool ValidatePage() const;
  // The source radios, the pickers and the format as the user changes them.
  void SelectSource(TDateSource source);
  void SetPickers(TDateTime date, TDateTime time);
  void SetFormat(const String& format);
  void SelectOutput(const String& name);
  TCheckBox* rbCurrent;
  TCheckBox* rbUTC;
  TCheckBox* rbSpecified;
  TCheckBox* rbVariable;
  TDateTimePicker* dtpDate;
  TDateTimePicker* dtpTime;
  TComboBox* cboInputVariable;
  TComboBox* cboManipulationType;
  TEdit* txtManipulationValue;
  TComboBox* cboManipulationUnit;
  TEdit* txtFormat;
  TCheckBox* chkForceSeparators;
  TComboBox* cboOutputVariable;
  String TypeLabel;
  TControl* lblExample;
  String ExampleText;

 private:
  void UpdateControls();
  void UpdateExample();
};

class TDiskFreeSpaceFrame : public TFrame {
  QL_CLASS(TDiskFreeSpaceFrame)
 public:
  TDiskFreeSpaceFrame();
  String PageName() const { return u"Get Drive Free Space"; }
  TStringList AllVariables;  // every variable, for the drive variable
  TStringList Variables;     // the updatable variables, for the result
  void ReadActionData(const TDiskInfoAction& action);
  void WriteActionData(TDiskInfoAction& action) const;
  void SelectFromVariable(bool fromVariable);
  TCheckBox* rbLetter;
  TComboBox* cboDrive;
  TCheckBox* rbFromVariable;
  TComboBox* cboDriveVariable;
  TComboBox* cboVariable;
};

class TDateDiffActionFrame : public TFrame {
  QL_CLASS(TDateDiffActionFrame)
 public:
  TDateDiffActionFrame();
  String PageName() const { return u"Date Diff"; }
  std::vector<TPageVariable> Variables;  // every variable visible to the action, with its type
  void ReadActionData(const TDateDiffAction& action);
  void WriteActionData(TDateDiffAction& action) const;
  void SelectEndFromVariable(bool fromVariable);
  // The output format: the format list only for text, and the output list refilled by type.
  void SelectResultType(TResultType type);
  void SelectTimeFormat(TTimeFormat format);
  TComboBox* cboStartVariable;
  TCheckBox* rbNow;
  TCheckBox* rbVariable;
  TComboBox* cboEndVariable;
  TComboBox* cboResultType;
  TComboBox* cboTimeFormat;
  TComboBox* cboOutputVariable;
  String ExampleText;

 private:
  void FillOutputList(const String& keep);
};

}  // namespace ql::filepack
