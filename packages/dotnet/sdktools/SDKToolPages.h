// The page models of the SDK tool actions whose pages do more than copy values: the cache pages
// (reference panel enabling, the list page's own version panel, page validation), the assembly
// registration page (mode and type-library choices), the serviced-components page (mode, a type
// library relative to the assembly) and the native image options (exclusive configuration rows,
// the install-only priority).
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include "packages/dotnet/pages/DotNetToolPages.h"
#include "packages/dotnet/sdktools/ComRegistration.h"
#include "packages/dotnet/sdktools/GlobalAssemblyCache.h"
#include "packages/dotnet/sdktools/NativeImage.h"

namespace ql::dotnetpack {

// What the install and uninstall pages share: the path and list rows, the options and the
// reference panel, enabled only while reference counting is checked.
class TGACFrameBase : public TDotNetToolBaseFrame {
  QL_CLASS(TGACFrameBase)
 public:
  TGACFrameBase();
  void RefCountClick();
  // False, with the text of the error box in LastError, when a required box is empty.
  bool Validate();
  // The file dialog of a row: starts on the box's text expanded through the action.
  bool Browse(TEdit& edit, const String& filter);

  TCaptionedCheckBox* rbAssemblyPath;
  TEdit* txtAssemblyPath;
  TCaptionedCheckBox* rbAssemblyListfile;
  TEdit* txtAssemblyListFile;
  TCaptionedCheckBox* chkReinstall;
  TCaptionedCheckBox* chkRefCount;
  TControl* pnlRefCount;
  TEdit* txtScheme;
  TEdit* txtID;
  TEdit* txtDescription;
  String LastError;

 protected:
  void ReadCommon(TQLGACAction& action);
  void WriteCommon(TQLGACAction& action);
  // The chosen row's box and the text its error box shows.
  virtual std::pair<TEdit*, const Char*> ChosenRow();
};

class TGACInstallFrame final : public TGACFrameBase {
  QL_CLASS(TGACInstallFrame)
 public:
  TGACInstallFrame();
  String PageName() const override { return u"GAC Install"; }
  void ReadActionData(TQLDotNetAction& action) override;
  void WriteActionData(TQLDotNetAction& action) override;
};

class TGACUninstallFrame final : public TGACFrameBase {
  QL_CLASS(TGACUninstallFrame)
 public:
  TGACUninstallFrame();
  String PageName() const override { return u"GAC Uninstall"; }
  void ReadActionData(TQLDotNetAction& action) override;
  void WriteActionData(TQLDotNetAction& action) override;

  TCaptionedCheckBox* rbAssemblyName;
  TEdit* txtAssemblyName;

 protected:
  std::pair<TEdit*, const Char*> ChosenRow() override;
};

// A version panel of its own: every framework of the list, unfiltered, and no 64-bit choice.
class TGACListFrame final : public TFrame {
  QL_CLASS(TGACListFrame)
 public:
  TGACListFrame();
  String PageName() const { return u"GAC Download Cache"; }
  void ReadActionData(TGACListAction& action);
  void WriteActionData(TGACListAction& action);

  TCaptionedCheckBox* rbUseDefaultSDK;
  TCaptionedCheckBox* rbUseSDK;
  TComboBox* cbSDKs;
  TCaptionedCheckBox* rbList;
  TCaptionedCheckBox* rbDelete;
};

class TQLRegasmActionFrame final : public TDotNetToolBaseFrame {
  QL_CLASS(TQLRegasmActionFrame)
 public:
  TQLRegasmActionFrame();
  String PageName() const override { return u"Regasm Options"; }
  void ReadActionData(TQLDotNetAction& action) override;
  void WriteActionData(TQLDotNetAction& action) override;
  void GenRegFileClick();
  void TlbClick();
  // Either radio button: the registry script row only when registering, the caption of the
  // type-library box by mode.
  void ModeClick();

  TCaptionedCheckBox* rbAssemblyReg;
  TCaptionedCheckBox* rbUnreg;
  TEdit* txtAssemblyPath;
  TCaptionedCheckBox* cbGenRegFile;
  TEdit* txtRegFile;
  TCaptionedCheckBox* cbTlb;
  TEdit* txtTlbFile;
  TCaptionedCheckBox* chkCodebase;
  TCaptionedCheckBox* chkNoLogo;
  TCaptionedCheckBox* chkSilent;
  TCaptionedCheckBox* chkVerbose;
  TCaptionedCheckBox* chkRegistered;
};

class TRegSvcsFrame final : public TFrame {
  QL_CLASS(TRegSvcsFrame)
 public:
  TRegSvcsFrame();
  String PageName() const { return u"Regsvcs Options"; }
  void ReadActionData(TRegsvcsAction& action);
  void WriteActionData(TRegsvcsAction& action);
  // The type library's dialog; a file below the assembly's folder is kept relative to it.
  bool BrowseTlb(TRegsvcsAction& action);

  TCaptionedCheckBox* rbFindCreate;
  TCaptionedCheckBox* rbFindRegister;
  TCaptionedCheckBox* rbCreateRegister;
  TCaptionedCheckBox* rbUninstall;
  TEdit* txtAssemblyPath;
  TEdit* edtAppName;
  TEdit* edtAppDir;
  TEdit* edtParName;
  TCaptionedCheckBox* cbNoReconfig;
  TCaptionedCheckBox* cbExtlb;
  TCaptionedCheckBox* cbCompOnly;
  TEdit* txtTLBFile;
};

class TNGen20OptionsFrame final : public TFrame {
  QL_CLASS(TNGen20OptionsFrame)
 public:
  TNGen20OptionsFrame();
  String PageName() const { return u"Options"; }
  void ReadActionData(TQLNGen20BaseAction& action);
  void WriteActionData(TQLNGen20BaseAction& action);
  // Checking one configuration row unchecks the other.
  void ExeConfigClick();
  void AppBaseClick();

  TCaptionedCheckBox* boxDebug;
  TCaptionedCheckBox* boxProfile;
  TCaptionedCheckBox* boxNoDep;
  TCaptionedCheckBox* boxExeConfig;
  TEdit* txtExeConfig;
  TCaptionedCheckBox* boxAppBase;
  TEdit* txtAppBase;
  TCaptionedCheckBox* boxQueue;
  TCaptionLabel* lblPriority;
  TComboBox* cmbQueuePriority;
  TCaptionedCheckBox* boxVerbose;
};

}  // namespace ql::dotnetpack
