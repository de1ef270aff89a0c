// The page models of the folder iterator, file compare, version-info extraction and COM class
// pages: headless controls filled from the action and stored back.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <vector>

#include "packages/files/FileHashActions.h"
#include "packages/files/Iterators.h"
#include "packages/files/VersionInfoAction.h"
#include "platform/vcl/Controls.h"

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
  TEdit* txtFilename;
  std::vector<TRow> Rows;  // gridFileVer
  int Row = -1;            // the selected row
  TCheckBox* chkIgnore;
  TCheckBox* chkIgnoreMissingVerBlock;
};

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

}  // namespace ql::filepack
