// The page models of the file, directory, INI, registry, iterator, checksum and COM class pages:
// headless controls filled from the action and stored back.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <functional>
#include <vector>

#include "packages/files/programs/ComClassAction.h"
#include "packages/files/hashdate/FileHashActions.h"
#include "packages/files/iniregistry/IniActions.h"
#include "packages/files/files/Iterators.h"
#include "packages/files/iniregistry/RegistryActions.h"
#include "packages/files/text/TextFileActions.h"
#include "packages/files/files/VersionInfoAction.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"

namespace ql::filepack {

class TFolderIteratorFrame : public TFrame {
  QL_CLASS(TFolderIteratorFrame)
 public:
  TFolderIteratorFrame();
  String PageName() const { return u"Details"; }
  TStringList Variables;  // the updatable variables, filled by the host before reading
  void ReadActionData(const TFolderIterator& action);
  void WriteActionData(TFolderIterator& action) const;
  // Recurse needs the path: checking it checks "Include path", unchecking that unchecks Recurse.
  void ClickRecurse(bool checked);
  void ClickIncludePath(bool checked);
  TComboBox* cboVariable;
  TEdit* txtDir;
  TCheckBox* chkRecurse;
  TCheckBox* chkIncludeFolderPath;
  TCheckBox* chkHiddenSystem;
};

class TFileCompareFrame : public TFrame {
  QL_CLASS(TFileCompareFrame)
 public:
  TFileCompareFrame();
  String PageName() const { return u"File Compare"; }
  void ReadActionData(const TQLFileCompareAction& action);
  void WriteActionData(TQLFileCompareAction& action) const;
  void SelectRadio(TCheckBox* radio);
  TEdit* txtFileA;
  TEdit* txtFileB;
  TCheckBox* chkDate;
  TCheckBox* chkSize;
  TCheckBox* chkMD5;
  TCheckBox* rbFail;           // Fail, not Inverted
  TCheckBox* rbFailInverted;   // Fail, Inverted
  TCheckBox* rbChild;          // neither
  TCheckBox* rbChildInverted;  // Inverted only
};

class TExtractFileVersionInfoFrame : public TFrame {
  QL_CLASS(TExtractFileVersionInfoFrame)
 public:
  struct TRow {
    String Field;
    String Variable;
  };
  TExtractFileVersionInfoFrame();
  String PageName() const { return u"Details"; }
  void ReadActionData(TQLExtractFileVerInfoAction& action);
  void WriteActionData(TQLExtractFileVerInfoAction& action) const;
  bool CanDelete() const { return Row >= 0 && Row < static_cast<int>(Rows.size()); }
  void AddRow();
  void DeleteRow();
  void MoveUp();
  void MoveDown();
  // A grid button: the picker for the selected row; a confirmed choice fills both cells.
  void EditRow(TQLAction& action);
  TEdit* txtFilename;
  std::vector<TRow> Rows;  // gridFileVer
  int Row = -1;            // the selected row
  TCheckBox* chkIgnore;
  TCheckBox* chkIgnoreMissingVerBlock;
};

// The version-info page's picker of a field name and a variable, shown modally for a grid row.
class TVariableSelectForm : public TForm {
  QL_CLASS(TVariableSelectForm)
 public:
  // Answers the shown form (picks entries, presses OK or Cancel): true for OK. Without one the
  // form answers as if cancelled.
  using TResponder = std::function<bool(TVariableSelectForm& form)>;
  static void SetResponder(TResponder responder);
  TVariableSelectForm();
  bool ShowModal();
  TComboBox* cboVersionInfo;
  TComboBox* cboVariables;
};

// Shows the picker preset with the field and the variable, the action's editable variables
// listed after an empty entry; OK returns the two combos' texts in them and answers true.
bool SelectVariable(TQLAction& action, String& fieldName, String& variableName);

// The COM page's class-ID warning: an invalid GUID shows it after a short delay, a valid one, an
// empty text or one with a variable reference hides it.
class TClassIdWarning {
 public:
  static constexpr int kDelayMs = 500;
  static constexpr const Char* kText = u"Warning : This does not appear to be a valid GUID";
  void TextChanged(const String& text);
  void TimerElapsed();  // the one-shot timer fired
  bool Visible() const { return FVisible; }
  bool TimerRunning() const { return FTimer; }

 private:
  bool FVisible = false;
  bool FTimer = false;
};

// The COM class page: the class ID or the programmatic ID, the inversion and the failure box whose
// caption follows it.
class TQLIfCOMClassRegFrame : public TFrame {
  QL_CLASS(TQLIfCOMClassRegFrame)
 public:
  TQLIfCOMClassRegFrame();
  String PageName() const { return u"COM Class"; }
  void ReadActionData(const TQLIfCOMClassRegistered& action);
  void WriteActionData(TQLIfCOMClassRegistered& action) const;
  // Typing into an edit: a non-empty text selects that edit's radio; the class ID is checked.
  void TypeClassID(const String& text);
  void TypeProgID(const String& text);
  void ClickInvert(bool checked);
  TCheckBox* btnClassID;
  TCheckBox* btnProgID;
  TEdit* txtClassID;
  TEdit* txtProgID;
  TCheckBox* boxInvert;
  TCheckBox* boxDoFail;
  String DoFailCaption;
  TClassIdWarning Warning;
};

// The value of an INI page in the control of its type: the text edit for strings, the box for
// Booleans ("True"/"False"), the number edit for integers; switching the type carries it over.
struct TIniValueControls {
  TEdit* Text = nullptr;
  TCheckBox* Bool = nullptr;
  TEdit* Number = nullptr;
  TCheckBox* optString = nullptr;
  TCheckBox* optBoolean = nullptr;
  TCheckBox* optInteger = nullptr;
  TIniValueType Type = vtString;
  String BoolCaption() const { return Bool->GetChecked() ? u"True" : u"False"; }
  void Read(TIniValueType type, const String& value);
  String Value() const;
  void SelectType(TIniValueType type);
  void ClickBool(bool checked);
};

class TReadIniFrame : public TFrame {
  QL_CLASS(TReadIniFrame)
 public:
  TReadIniFrame();
  String PageName() const { return u"Details"; }
  TStringList Variables;  // the updatable variables, filled by the host before reading
  void ReadActionData(const TReadIniFileAction& action);
  void WriteActionData(TReadIniFileAction& action) const;
  // The value-type radios as a click: the value moves to the new type's control.
  void SelectValueType(TIniValueType type);
  TEdit* txtIniFile;
  TEdit* txtSection;
  TEdit* txtValueName;
  TComboBox* cboVariables;
  TCheckBox* chkExpandVariables;
  TIniValueControls Value;  // txtDefaultValue, chkBoolean, txtInteger and the type radios
};

// The write page, also the erase-section page: for an erase action the write options are hidden
// and only the file and the section are read and written.
class TWriteIniFrame : public TFrame {
  QL_CLASS(TWriteIniFrame)
 public:
  TWriteIniFrame();
  String PageName() const { return u"Details"; }
  void ReadActionData(const TCustomIniFileAction& action);
  void WriteActionData(TCustomIniFileAction& action) const;
  void SelectValueType(TIniValueType type) { Value.SelectType(type); }
  TEdit* txtIniFile;
  TEdit* txtSection;
  TControl* pnlWriteOptions;
  TEdit* txtValueName;
  TCheckBox* chkAllowCreate;
  TCheckBox* chkDeleteIfBlank;
  TIniValueControls Value;  // txtNewValue, chkBoolean, txtInteger and the type radios
};

// The one page of the read, set and delete registry actions; each shows the controls of its kind.
class TReadRegistryFrame : public TFrame {
  QL_CLASS(TReadRegistryFrame)
 public:
  TReadRegistryFrame();
  String PageName() const { return u"Registry"; }
  TStringList Variables;  // the variables the action may update, filled by the host before reading
  void ReadActionData(const TCustomRegAction& action);
  void WriteActionData(TCustomRegAction& action) const;
  // The delete action's two boxes: the value name only without "Delete Key", "Recursive" only with it.
  void ClickDeleteKey(bool checked);
  void ClickRecursive(bool checked);
  TEdit* txtKey;
  TEdit* txtValueName;
  TComboBox* cboRoot;
  TComboBox* cboValueType;
  TCheckBox* chk64Bit;
  TCheckBox* chkAllowCreate;  // "Delete Key" on the delete action's page
  TCheckBox* chkRecursive;
  TEdit* txtNewValue;
  TComboBox* cboVariable;
  TControl* lblVariable;
  TControl* lblValueType;
  String AllowCreateCaption;
  String VariableCaption;

 private:
  void UpdateDeleteKey();
  bool FDelete = false;
};

class TFileIteratorFrame : public TFrame {
  QL_CLASS(TFileIteratorFrame)
 public:
  TFileIteratorFrame();
  String PageName() const { return u"Details"; }
  TStringList Variables;  // the updatable variables
  TStringList FileSets;   // the project's file sets
  void ReadActionData(const TCustomFileIterator& action);
  void WriteActionData(TCustomFileIterator& action) const;
  // The source radios as a click: each enables its own controls.
  void SelectFileSet(bool fileSet);
  // The path boxes keep to one path form, and recursion needs the full path.
  void ClickRecurse(bool checked);
  void ClickIncludeFilePath(bool checked);
  void ClickIncludeRelativePath(bool checked);
  TCheckBox* rbFileSpec;
  TEdit* txtFileSpec;
  TCheckBox* chkRecurse;
  TCheckBox* cbFindAll;
  TCheckBox* cbStrictExt;
  TCheckBox* chkIncludeFilePath;
  TComboBox* cmbFilesAndDirectories;
  TCheckBox* rbFileSet;
  TComboBox* cboFileSet;
  TCheckBox* cbFileSetRefreshOnce;
  TCheckBox* cbFileSetRefreshEach;
  TCheckBox* chkIncludeRelativePath;
  TComboBox* cboVariable;
};

class TIniFileIteratorFrame : public TFrame {
  QL_CLASS(TIniFileIteratorFrame)
 public:
  TIniFileIteratorFrame();
  String PageName() const { return u"Details"; }
  TStringList Variables;
  void ReadActionData(const TIniFileIterator& action);
  void WriteActionData(TIniFileIterator& action) const;
  TEdit* edtIni;
  TCheckBox* rbSections;
  TCheckBox* rbValues;
  TComboBox* cbSectVar;
  TComboBox* cbVarForName;
  TComboBox* cbVarForValue;
  TEdit* edtSection;
};

// The common part of the CRC and MD5 pages: the file, the variable and the two comparisons.
class TFileChecksumFrame : public TFrame {
  QL_CLASS(TFileChecksumFrame)
 public:
  TFileChecksumFrame();
  String PageName() const { return u"Details"; }
  TStringList Variables;
  TEdit* txtFile;
  TComboBox* cbVar;
  TCheckBox* chkFailCRCFile;
  TEdit* txtFile2;
  TCheckBox* chkFailCRC;
  TEdit* txtCRC;
};

class TFileCRCFrame : public TFileChecksumFrame {
  QL_CLASS(TFileCRCFrame)
 public:
  TFileCRCFrame();
  void ReadActionData(const TQLFileCRCAction& action);
  void WriteActionData(TQLFileCRCAction& action) const;
  TCheckBox* rbHex;
  TCheckBox* rbDecimal;
};

class TFileMD5Frame : public TFileChecksumFrame {
  QL_CLASS(TFileMD5Frame)
 public:
  static constexpr const Char* kNote = u"NOTe : This action is deprecated - use the Get File Hash action";
  void ReadActionData(const TQLFileMD5Action& action);
  void WriteActionData(TQLFileMD5Action& action) const;
};

class TConcatFilesFrame : public TFrame {
  QL_CLASS(TConcatFilesFrame)
 public:
  TConcatFilesFrame();
  String PageName() const { return u"Concat Files"; }
  // Expands an edit's text for its dialog, raising on an error; reading sets the action's
  // expansion unless the host gave one.
  std::function<String(const String&)> Expand;
  void ReadActionData(TConcatAction& action);
  void WriteActionData(TConcatAction& action) const;
  // The buttons: the open dialog for a source, the save dialog for the destination, preset with
  // the expanded text (empty when it does not expand); a chosen name replaces the edit's text.
  void Browse(TEdit* edit);
  TEdit* txtSource1;
  TEdit* txtSource2;
  TEdit* txtDest;
  TCheckBox* rbFail;
  TCheckBox* rbAppend;
  TCheckBox* rbOverwrite;
};

// The DOS command action's second page: a fixed text; it reads and writes nothing.
class TRunDOSReadme : public TFrame {
  QL_CLASS(TRunDOSReadme)
 public:
  String PageName() const { return u"Read Me"; }
  static String Heading() { return u"Important - Read Me"; }
  static String Text();
  void ReadActionData(const TQLAction&) {}
  void WriteActionData(TQLAction&) const {}
};

}  // namespace ql::filepack
