// The page models of the Delphi package's tool actions: the test runner pages of DUnit and DUnitX,
// the group-file iterator's "Details" and the Pascal Analyzer's "Command Options". Each reads its
// action into controls and writes them back; the lists a host fills before a page is read (the
// variables) are public string lists. Radio buttons are check boxes of which one is checked.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include "packages/delphi/analysis/PALAction.h"
#include "packages/delphi/groups/BPGFileIterator.h"
#include "packages/delphi/unittests/DUnitActions.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/Controls.h"

namespace ql::delphipack {

// The controls both test runner pages have; they differ only in their page names.
class TDUnitFrameBase : public TFrame {
  QL_CLASS(TDUnitFrameBase)
 public:
  TDUnitFrameBase();
  // The variables the three pickers offer, filled by the host before the page is read.
  TStringList Variables;
  void ReadActionData(const TDUnitBaseAction& action);
  void WriteActionData(TDUnitBaseAction& action) const;
  // The CI boxes and the logger type follow "Register Test results with Halyard CI".
  void UpdateControls();
  TEdit *txtTestExecutable, *txtReportFile;
  TCheckBox* chkFailIfTestsFail;
  TComboBox *cboPassed, *cboFailed, *cboTestTime, *cboLoggerType;
  TCheckBox *chkRegister, *chkCIFailIfTestsFail, *chkCIFailIfTestsError, *chkQuiet, *chkVerbose;
};

class TDUnitFrame : public TDUnitFrameBase {
  QL_CLASS(TDUnitFrame)
 public:
  String PageName() const { return u"Unit Test Project"; }
};

class TDUnitXFrame : public TDUnitFrameBase {
  QL_CLASS(TDUnitXFrame)
 public:
  String PageName() const { return u"DUnitX Project"; }
};

class TBPGFileIteratorFrame : public TFrame {
  QL_CLASS(TBPGFileIteratorFrame)
 public:
  TBPGFileIteratorFrame();
  String PageName() const { return u"Details"; }
  TStringList Variables;  // filled by the host
  void ReadActionData(TBPGFileIterator& action);
  void WriteActionData(TBPGFileIterator& action) const;
  TEdit* txtBPGFile;
  TComboBox* cboVariable;
};

class TPALActionFrame : public TFrame {
  QL_CLASS(TPALActionFrame)
 public:
  TPALActionFrame();
  String PageName() const { return u"Command Options"; }
  void ReadActionData(const TQLPALAction& action);
  void WriteActionData(TQLPALAction& action) const;
  TEdit* txtProjectFile;
  TComboBox *cboCompiler, *cboReportFormat;
  TCheckBox *rbAll, *rbUsed, *rbMain;
  TCheckBox *chkIncludeForms, *chkQuiet;
  TEdit *txtConditionals, *txtLimitsFile, *txtReportRoot, *txtSearchFolders, *txtExcludeFolders;
};

}  // namespace ql::delphipack
