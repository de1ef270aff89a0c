// The page models of the Subversion actions and options: headless controls filled from an action
// or the options and stored back. A detail page edits the action's paths, URLs and credentials,
// an option page its switches (only those its sub-command takes are shown), and three pages edit
// the global options.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <array>

#include "packages/subversion/SubversionOptions.h"
#include "packages/subversion/actions/PinExternals.h"
#include "packages/subversion/actions/SubversionBase.h"
#include "packages/subversion/actions/SubversionStatus.h"
#include "packages/subversion/pages/PageBrowse.h"
#include "packages/subversion/pages/SubversionDialogs.h"
#include "platform/vcl/Controls.h"

namespace ql::svnpack {

// The fields and buttons a detail page carries besides the path and the work folder.
enum TSvnPageField : unsigned {
  sfUser = 1,
  sfPassword = 2,
  sfRevision = 4,
  sfMessage = 8,
  sfTargets = 16,
  sfSource = 32,
  sfDestination = 64,
  sfPathURLs = 128,  // the path's second button: the URL list
  sfSourceFolder = 256,
  sfSourceURL = 512,
  sfSourceURLs = 1024,
  sfDestinationFolder = 2048,
  sfDestinationURL = 4096,
};

class TSubversionBaseActionFrame : public TFrame {
  QL_CLASS(TSubversionBaseActionFrame)
 public:
  TSubversionBaseActionFrame() : TSubversionBaseActionFrame(0) {}
  virtual String PageName() const { return u"Command Options"; }
  virtual void ReadActionData(TQLSubversionBaseAction& action);
  virtual void WriteActionData(TQLSubversionBaseAction& action) const;
  // False when the page must not be left; warnings are shown and accepted.
  virtual bool ValidatePage() { return true; }

  // The buttons.
  void BrowsePath();
  void BrowsePathURLs();
  void BrowseWorkFolder();
  void BrowseRevision();
  void BrowseTargets();
  void BrowseSourceFolder();
  void BrowseSourceURL();
  void BrowseSourceURLs();
  void BrowseDestinationFolder();
  void BrowseDestinationURL();
  // A field's text as typed: buttons that cannot resolve a variable reference go unavailable.
  void SetSourceText(const String& text);
  void SetDestinationText(const String& text);
  bool Has(unsigned field) const { return (FFields & field) != 0; }

  TEdit* edtPath;
  TEdit* edtWorkFolder;
  TEdit* edtUser;
  TEdit* edtPassword;
  TEdit* edtRevision;
  TEdit* memMessage;
  TEdit* edtTargets;
  TEdit* edtSource;
  TEdit* edtDestination;
  TControl* btnPathURLs;
  TControl* btnSourceFolder;
  TControl* btnSourceURL;
  TControl* btnSourceURLs;
  TControl* btnDestinationFolder;
  TControl* btnDestinationURL;

 protected:
  explicit TSubversionBaseActionFrame(unsigned fields);
  TQLSubversionBaseAction* FAction = nullptr;

 private:
  unsigned FFields;
};

// The members every detail page declares.
#define QL_SVN_DETAIL_MEMBERS(Name)                              \
  QL_CLASS(Name)                                                 \
                                                                 \
 public:                                                         \
  Name();                                                        \
  String PageName() const override;                              \
  void ReadActionData(TQLSubversionBaseAction& action) override; \
  void WriteActionData(TQLSubversionBaseAction& action) const override;

class TSubversionAddFrame : public TSubversionBaseActionFrame {
  QL_SVN_DETAIL_MEMBERS(TSubversionAddFrame)
};

class TSubversionCheckoutFrame : public TSubversionBaseActionFrame {
  QL_SVN_DETAIL_MEMBERS(TSubversionCheckoutFrame)
};

class TSubversionExportFrame : public TSubversionBaseActionFrame {
  QL_SVN_DETAIL_MEMBERS(TSubversionExportFrame)
};

class TSubversionCleanupFrame : public TSubversionBaseActionFrame {
  QL_SVN_DETAIL_MEMBERS(TSubversionCleanupFrame)
};

class TSubversionCommitFrame : public TSubversionBaseActionFrame {
  QL_SVN_DETAIL_MEMBERS(TSubversionCommitFrame)
  bool ValidatePage() override;
};

class TSubversionCopyFrame : public TSubversionBaseActionFrame {
  QL_SVN_DETAIL_MEMBERS(TSubversionCopyFrame)
  void SetServerSideCopy(bool checked);
  TCheckBox* chkServerSideCopy;
};

class TSubversionDeleteFrame : public TSubversionBaseActionFrame {
  QL_SVN_DETAIL_MEMBERS(TSubversionDeleteFrame)
};

class TSubversionImportFrame : public TSubversionBaseActionFrame {
  QL_SVN_DETAIL_MEMBERS(TSubversionImportFrame)
};

class TSubversionInfoFrame : public TSubversionBaseActionFrame {
  QL_SVN_DETAIL_MEMBERS(TSubversionInfoFrame)
  // One row per target variable, in the grid's order.
  static const Char* const kRows[9];
  TStringList Variables;  // offered by the drop-down, filled by the host
  std::array<String, 9> Cells;
  // The drop-down over a cell: its choice is written into the cell.
  void ChooseVariable(int row, const String& name);
  // The path button: a folder relative to the work folder; the second button: the URL builder.
  void BrowseInfoPath();
  void BrowseInfoURL();
};

class TSubversionMkDirFrame : public TSubversionBaseActionFrame {
  QL_SVN_DETAIL_MEMBERS(TSubversionMkDirFrame)
  void SetServerSideDir(bool checked);
  TCheckBox* chkServerSideDir;
};

class TSubversionRevertFrame : public TSubversionBaseActionFrame {
  QL_SVN_DETAIL_MEMBERS(TSubversionRevertFrame)
};

class TSubversionStatusFrame : public TSubversionBaseActionFrame {
  QL_SVN_DETAIL_MEMBERS(TSubversionStatusFrame)
  TCheckBox* chkShowUpdates;
  TCheckBox* chkVerbose;
  TCheckBox* chkNoIgnore;
  std::array<TComboBox*, 4> cboCounter;
  std::array<TComboBox*, 4> cboComparison;
  std::array<TSpinEdit*, 4> edtCount;
  TCheckBox* rbAnd;
  TCheckBox* rbOr;
  TCheckBox* chkSubversion16;
};

class TSubversionSwitchFrame : public TSubversionBaseActionFrame {
  QL_SVN_DETAIL_MEMBERS(TSubversionSwitchFrame)
  void SetRelocate(bool checked);
  // The path button: the folder dialog while Relocate is clear, the path list while it is set.
  void BrowseSwitchPath();
  TCheckBox* chkRelocate;
};

class TSubversionUpdateFrame : public TSubversionBaseActionFrame {
  QL_SVN_DETAIL_MEMBERS(TSubversionUpdateFrame)
  TCheckBox* chkFailOnConflicts;
};

class TSubversionGenericFrame : public TSubversionBaseActionFrame {
  QL_SVN_DETAIL_MEMBERS(TSubversionGenericFrame)
  TComboBox* cboCommand;
  TEdit* memCommandLine;
};

#undef QL_SVN_DETAIL_MEMBERS

class TSubversionPinExternalsFrame : public TFrame {
  QL_CLASS(TSubversionPinExternalsFrame)
 public:
  TSubversionPinExternalsFrame();
  String PageName() const { return u"Details"; }
  void ReadActionData(const TQLSubversionPinExternal& action);
  void WriteActionData(TQLSubversionPinExternal& action) const;
  void BrowseSource();
  void BrowseWorkFolder();
  TEdit* edtUsername;
  TEdit* edtPassword;
  TEdit* edtSource;
  TEdit* edtWorkFolder;
};

// The switches of one sub-command; the controls of switches it does not take are hidden.
class TSubversionBaseOptionFrame : public TFrame {
  QL_CLASS(TSubversionBaseOptionFrame)
 public:
  TSubversionBaseOptionFrame() : TSubversionBaseOptionFrame(svcAdd) {}
  String PageName() const { return u"General Options"; }
  void ReadActionData(TQLSubversionBaseAction& action);
  void WriteActionData(TQLSubversionBaseAction& action) const;
  // The check boxes as clicks.
  void SetAutoProps(bool checked);
  void SetNoAutoProps(bool checked);
  // Turning it off asks first; Cancel leaves it on.
  void SetNonInteractive(bool checked);
  void BrowseConfigDir();
  void BrowseEditorCommand();
  void BrowseDiff3Command();
  void BrowseArgsFile();

  static constexpr const Char* kUsageWarning =
      u"Turning Non-Interactive off may affect Quillon's ability to process this action, and could result in "
      u"Quillon APPEARING to hang when the action in run. It is strongly recommended that you do NOT turn off this "
      u"option.\r\n\r\nClick OK to take your chances, or CANCEL to leave the Non-Interactive switch turned on.";

  TEdit* edtConfigDir;
  TEdit* edtEditorCommand;
  TEdit* edtDiff3Command;
  TEdit* edtArgsFile;
  TComboBox* cboEncoding;
  TCheckBox* chkAutoProps;
  TCheckBox* chkForce;
  TCheckBox* chkQuiet;
  TCheckBox* chkNoAuthCache;
  TCheckBox* chkNoAutoProps;
  TCheckBox* chkNonInteractive;
  TCheckBox* chkNonRecursive;
  TCheckBox* chkRecursive;

 protected:
  explicit TSubversionBaseOptionFrame(TSVNCommand command);

 private:
  struct TBinding {
    TControl* Control;
    TSVNOption Option;
  };
  std::vector<TBinding> Bindings() const;
  TSVNCommand FCommand;
};

#define QL_SVN_OPTION_FRAME(Name, Command)          \
  class Name : public TSubversionBaseOptionFrame {  \
    QL_CLASS(Name)                                  \
   public:                                          \
    Name() : TSubversionBaseOptionFrame(Command) {} \
  };
QL_SVN_OPTION_FRAME(TSubversionAddOptionFrame, svcAdd)
QL_SVN_OPTION_FRAME(TSubversionDeleteOptionsFrame, svcDelete)
QL_SVN_OPTION_FRAME(TSubversionCheckoutOptionFrame, svcCheckout)
QL_SVN_OPTION_FRAME(TSubversionCleanupOptionFrame, svcCleanup)
QL_SVN_OPTION_FRAME(TSubversionCommitOptionFrame, svcCommit)
QL_SVN_OPTION_FRAME(TSubversionCopyOptionFrame, svcCopy)
QL_SVN_OPTION_FRAME(TSubversionExportOptionFrame, svcExport)
QL_SVN_OPTION_FRAME(TSubversionImportOptionFrame, svcImport)
QL_SVN_OPTION_FRAME(TSubversionInfoOptionFrame, svcInfo)
QL_SVN_OPTION_FRAME(TSubversionMkDirOptionFrame, svcMkdir)
QL_SVN_OPTION_FRAME(TSubversionUpdateOptionFrame, svcUpdate)
QL_SVN_OPTION_FRAME(TSubversionStatusOptionFrame, svcStatus)
QL_SVN_OPTION_FRAME(TSubversionSwitchOptionFrame, svcSwitch)
QL_SVN_OPTION_FRAME(TSubversionRevertOptionFrame, svcRevert)
#undef QL_SVN_OPTION_FRAME

// ---- the global option pages ------------------------------------------------------------------

class TSubversionOptionsFrame : public TFrame {
  QL_CLASS(TSubversionOptionsFrame)
 public:
  TSubversionOptionsFrame();
  String GetPageName() const { return u"Global Options"; }
  void ReadOptions(const IQLSubversionOptions& options);
  void WriteOptions(IQLSubversionOptions& options) const;
  void BrowseLocation();
  void BrowseDefaultWorkFolder();
  TEdit* edtLocation;
  TEdit* edtDefaultWorkFolder;
  TCheckBox* chkDebugLogging;
  TCheckBox* chkQuiet;
  TComboBox* cboEncoding;  // a pick list: a name not in it selects nothing
};

class TSubversionUtilityOptionsFrame : public TFrame {
  QL_CLASS(TSubversionUtilityOptionsFrame)
 public:
  TSubversionUtilityOptionsFrame();
  String GetPageName() const { return u"Utility Options"; }
  void ReadOptions(const IQLSubversionOptions& options);
  void WriteOptions(IQLSubversionOptions& options) const;
  void BrowseConfigDir();
  void BrowseArgsFile();
  void BrowseDiff3Command();
  void BrowseEditorCommand();
  TEdit* edtConfigDir;
  TEdit* edtArgsFile;
  TEdit* edtDiff3Command;
  TEdit* edtEditorCommand;
};

class TSubversionRepositoryOptionsFrame : public TFrame {
  QL_CLASS(TSubversionRepositoryOptionsFrame)
 public:
  TSubversionRepositoryOptionsFrame();
  String GetPageName() const { return u"Repository Defaults"; }
  void ReadOptions(const IQLSubversionOptions& options);
  void WriteOptions(IQLSubversionOptions& options) const;
  // The controls as the URL builder's, with "localhost/" as the host of "file".
  void SelectMethod(int index);
  void SetUseSSHTunnel(bool checked);
  void SetUseCustomTunnel(bool checked);
  // The label: the connection string of the controls.
  String GetConnectionText() const;
  TComboBox* cboMethod;
  TCheckBox* chkSSHTunnel;
  TCheckBox* chkCustomTunnel;
  TEdit* edtTunnel;
  TEdit* edtHost;
  TSpinEdit* edtPort;
  TEdit* edtPath;
  TEdit* edtUser;
  TEdit* edtPassword;

 private:
  TRepositoryControls FControls;
};

}  // namespace ql::svnpack
