// The page models of the native image assembly and update pages, the manifest tool's two pages and
// the type-library export and import pages.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include "packages/dotnet/pages/DotNetToolPages.h"
#include "packages/dotnet/sdktools/Mage.h"
#include "packages/dotnet/sdktools/NativeImage.h"
#include "packages/dotnet/sdktools/TypeLibrary.h"

namespace ql::dotnetpack {

// The two check boxes stand for one choice: the action keeps it as the single flag
// UseAssemblyName, so the page has to fold two boxes into one value when it writes and spread it
// again when it reads.
class TNGen20AssemblyFrame final : public TDotNetToolBaseFrame {
  QL_CLASS(TNGen20AssemblyFrame)
 public:
  TNGen20AssemblyFrame();
  String PageName() const override { return u"Assembly"; }
  void ReadActionData(TQLDotNetAction& action) override;
  void WriteActionData(TQLDotNetAction& action) override;

  // None of the control pointers has an initialiser, so the constructor must set each of them
  // before a read or write touches it. The same holds for the other pages below.
  TCaptionedCheckBox* btnUseAssPath;
  TEdit* txtAssPath;
  TCaptionedCheckBox* btnUseAssName;
  TEdit* txtAssName;
  TCaptionLabel* lblHint;
};

// Offers just the two switches the update action stores. There is no priority here because the
// command line carries one for install alone.
class TNGen20UpdateFrame final : public TDotNetToolBaseFrame {
  QL_CLASS(TNGen20UpdateFrame)
 public:
  TNGen20UpdateFrame();
  String PageName() const override { return u"Options"; }
  void ReadActionData(TQLDotNetAction& action) override;
  void WriteActionData(TQLDotNetAction& action) override;

  TCaptionedCheckBox* boxQueue;
  TCaptionedCheckBox* boxVerbose;
};

// Overrides the data methods of TDotNetToolBaseFrame and so receives the general action type;
// TQLMageModeFrame below derives from TFrame and declares its own pair for TQLMageAction.
class TQLMageActionFrame final : public TDotNetToolBaseFrame {
  QL_CLASS(TQLMageActionFrame)
 public:
  TQLMageActionFrame();
  String PageName() const override { return u"Mage Options"; }
  void ReadActionData(TQLDotNetAction& action) override;
  void WriteActionData(TQLDotNetAction& action) override;

  TEdit* RzButtonEditTlbFile;
  TEdit* EditProjectName;
  TEdit* EditProjectVersion;
  TComboBox* ComboBoxTargetProcessor;
  TComboBox* ComboBoxTrustLevel;
  TEdit* RzButtonEditCertPath;
  TEdit* EditCertificatePassword;
};

class TQLMageModeFrame final : public TFrame {
  QL_CLASS(TQLMageModeFrame)
 public:
  TQLMageModeFrame();
  String PageName() const { return u"Manifest Options"; }
  void ReadActionData(TQLMageAction& action);
  void WriteActionData(TQLMageAction& action);
  // The rows of the chosen manifest enabled, the others disabled.
  void ModeClick();

  // These three have the same type as CheckBoxAllowLocal, so the declaration alone does not show
  // that they are alternatives; ModeClick enables rows by which one is chosen.
  TCaptionedCheckBox* RadioButtonApplicationManifest;
  TCaptionedCheckBox* RadioButtonDeploymentManifest;
  TCaptionedCheckBox* RadioButtonUpdateManifest;
  TEdit* RzButtonEditApplicationFiles;
  TEdit* RzButtonEditApplicationToFile;
  TEdit* RzEditProviderUrl;
  TEdit* RzButtonEditAppManifestPath;
  TCaptionedCheckBox* CheckBoxAllowLocal;
  TEdit* RzButtonEditDeployToFile;
  TEdit* RzButtonEditUpdateTargetManifest;
};

class TTLBExportFrame final : public TDotNetToolBaseFrame {
  QL_CLASS(TTLBExportFrame)
 public:
  TTLBExportFrame();
  String PageName() const override { return u"TLB Export Options"; }
  void ReadActionData(TQLDotNetAction& action) override;
  void WriteActionData(TQLDotNetAction& action) override;

  TEdit* txtAssembly;
  TEdit* txtOutput;
  TEdit* txtCapFile;
  TCaptionedCheckBox* chkNoLogo;
  TCaptionedCheckBox* chkNoSuccess;
};

class TTLBImportFrame final : public TDotNetToolBaseFrame {
  QL_CLASS(TTLBImportFrame)
 public:
  TTLBImportFrame();
  // The ampersand is doubled because a single one in a VCL caption marks the accelerator key and
  // would not be shown.
  String PageName() const override { return u"Files && Options"; }
  void ReadActionData(TQLDotNetAction& action) override;
  void WriteActionData(TQLDotNetAction& action) override;

  TEdit* txtAssembly;
  TEdit* txtResourceID;
  TEdit* txtOutput;
  TEdit* edtNamespace;
  TEdit* edtVersionNum;
  TCaptionedCheckBox* chkUnsafe;
  TCaptionedCheckBox* chkPrimary;
  TCaptionedCheckBox* chkSysArray;
  TCaptionedCheckBox* chkTransform;
};

// Takes TTLBImportAction directly, as the strong name and logging pages do, so a caller needs the
// concrete page type and no downcast from the general action.
class TTLBImportReferencesFrame final : public TFrame {
  QL_CLASS(TTLBImportReferencesFrame)
 public:
  TTLBImportReferencesFrame();
  String PageName() const { return u"References"; }
  void ReadActionData(TTLBImportAction& action);
  void WriteActionData(TTLBImportAction& action);
  // The accept button: the box's text becomes the memo's last line and the box is emptied.
  void AcceptReference();

  TCaptionedCheckBox* chkStrict;
  // Held by value, unlike the controls around it, so it needs no creation and lives exactly as
  // long as the page. It holds one reference to a line.
  TStringList memReferences;
  // Text typed here is not part of memReferences until AcceptReference moves it there.
  TEdit* txtRef;
};

class TTLBImportSNFrame final : public TFrame {
  QL_CLASS(TTLBImportSNFrame)
 public:
  TTLBImportSNFrame();
  String PageName() const { return u"Strong Name"; }
  void ReadActionData(TTLBImportAction& action);
  void WriteActionData(TTLBImportAction& action);

  TEdit* txtPublicKeyFile;
  TEdit* txtKeyFile;
  TEdit* txtKeyContainerFile;
  TCaptionedCheckBox* chkDelaySign;
};

class TTLBImpLoggingFrame final : public TFrame {
  QL_CLASS(TTLBImpLoggingFrame)
 public:
  TTLBImpLoggingFrame();
  String PageName() const { return u"Logging"; }
  void ReadActionData(TTLBImportAction& action);
  void WriteActionData(TTLBImportAction& action);

  TCaptionedCheckBox* chkNoLogo;
  TCaptionedCheckBox* chkSilent;
  TCaptionedCheckBox* chkVerbose;
};

}  // namespace ql::dotnetpack
