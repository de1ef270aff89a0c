// The page models of the variable save/load/log actions, the file-set copy/move action, the random
// number action and the mutex action. Each page fills its controls from the action in
// ReadActionData and stores them back in WriteActionData; UpdateControls holds its enabling rules
// and runs after every read and click. Lists of variables and file sets are filled by the host
// before a page is read.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <vector>

#include "packages/files/files/FileSetCopyMove.h"
#include "packages/files/pages/PagesCommon.h"
#include "packages/files/locks/RandomMutex.h"
#include "packages/files/variables/VariablesSaveLoad.h"

namespace ql::filepack {

// The "Details" page of the save and the load action: the file and the variables grid.
class TVariablesSaveLoadForm : public TFrame {
  QL_CLASS(TVariablesSaveLoadForm)
 public:
  TVariablesSaveLoadForm();
  String PageName() const { return u"Details"; }
  // The rows offered: for saving every visible variable; for loading the non-macro variables of
  // the local, parameter, project and environment scopes.
  std::vector<String> Offered;
  void ReadActionData(TQLVariablesSaveAction& action);
  void ReadActionData(TQLVariablesLoadAction& action);
  void WriteActionData(TQLVariablesSaveAction& action) const;
  void WriteActionData(TQLVariablesLoadAction& action) const;
  // An edit of the grid: the label then counts the checked rows.
  void CheckRow(int row, bool checked);
  void SetRowType(int row, const String& type);
  bool BrowseIniFile();

  TEdit* txtIniFile;
  TVariablesSaveLoadPageModel Grid;                              // gvVars
  bool TypeColumnVisible = false;                                // the load action's
  String SelectedLabel() const { return Grid.SelectedLabel(); }  // lblSelected
  TCheckBox* chkSaveAll;                                         // the save action's

 private:
  void ReadCommon(TQLVariablesSaveLoadAction& action, const TStringList* types);
};

class TVariablesSaveOptionsFrame : public TFrame {
  QL_CLASS(TVariablesSaveOptionsFrame)
 public:
  TVariablesSaveOptionsFrame();
  String PageName() const { return u"Save Options"; }
  void ReadActionData(const TQLVariablesSaveAction& action);
  void WriteActionData(TQLVariablesSaveAction& action) const;
  TEdit* edtSection;
  TCheckBox* chkErase;
  TEdit* txtEncryptionKey;  // a password edit
};

class TVariablesLoadOptionsFrame : public TFrame {
  QL_CLASS(TVariablesLoadOptionsFrame)
 public:
  TVariablesLoadOptionsFrame();
  String PageName() const { return u"Load Options"; }
  void ReadActionData(const TQLVariablesLoadAction& action);
  void WriteActionData(TQLVariablesLoadAction& action) const;
  TEdit* edtSection;
  TCheckBox* chkFailIfNotDef;
  TCheckBox* rbIgnore;
  TCheckBox* rbFail;
  TCheckBox* rbWrite;
  TCheckBox* cbIgnoreFileNotFound;  // "Fail if INI file not found": checked means the property is false
  TEdit* txtEncryptionKey;
};

class TLogVarFrame : public TFrame {
  QL_CLASS(TLogVarFrame)
 public:
  TLogVarFrame();
  String PageName() const { return u"Log Variables"; }
  std::vector<String> Offered;  // every visible variable
  void ReadActionData(TQLLogVariablesAction& action);
  void WriteActionData(TQLLogVariablesAction& action) const;
  void UpdateControls();
  void ClickLogAll(bool logAll);
  void CheckAll(bool checked);

  TCheckBox* rbSelected;
  TCheckBox* rbLogAll;
  TVariablesSaveLoadPageModel Vars;  // lbVars, a check list without types
  bool ListEnabled = true;           // the list and its two buttons
  TCheckBox* cbFail;
};

class TFileSetCopyMoveFrame : public TFrame {
  QL_CLASS(TFileSetCopyMoveFrame)
 public:
  TFileSetCopyMoveFrame();
  String PageName() const { return u"FileSet Copy"; }
  TStringList FileSets;  // the project's file sets
  void ReadActionData(const TQLFileSetCopyMoveAction& action);
  void WriteActionData(TQLFileSetCopyMoveAction& action) const;
  void UpdateControls();
  void ClickExisting(TExistingFilesChoice::TButton button);
  bool BrowseDestDir();

  TComboBox* cbFileSet;
  TEdit* edtDestDir;
  TCheckBox* rbCopy;
  TCheckBox* rbMove;
  TCheckBox* cbRefreshFileSet;
  TCheckBox* cbRecreateHierarchy;
  TCheckBox* cbFileNotFound;
  TCheckBox* cbClearAttributes;
  TCheckBox* rbFail;
  TCheckBox* rbSkip;
  TCheckBox* rbOverwrite;
  TCheckBox* cbOverwriteReadonly;
};

class TRandomFrame : public TFrame {
  QL_CLASS(TRandomFrame)
 public:
  TRandomFrame();
  String PageName() const { return u"Details"; }
  TStringList Variables;  // the updatable variables
  void ReadActionData(const TQLRandomNumberAction& action);
  void WriteActionData(TQLRandomNumberAction& action) const;
  TCheckBox* rbInteger;
  TCheckBox* rbReal;
  TSpinEdit* spinLower;
  TSpinEdit* spinUpper;
  TComboBox* cboVariable;
};

class TMutexActionFrame : public TFrame {
  QL_CLASS(TMutexActionFrame)
 public:
  TMutexActionFrame();
  String PageName() const { return u"Lock/Mutex"; }
  void ReadActionData(const TQLMutexAction& action);
  void WriteActionData(TQLMutexAction& action) const;
  void UpdateControls();
  void ClickMode(TQLMutexMode mode);
  bool BrowseFileName();

  TCheckBox* rbFileLock;
  TCheckBox* rbMutex;
  TEdit* txtFileName;
  TCheckBox* chkCreateFile;
  TCheckBox* chkDeleteOnUnlock;
  TEdit* txtMutexName;
  TCheckBox* chkCreateMutex;
};

}  // namespace ql::filepack
