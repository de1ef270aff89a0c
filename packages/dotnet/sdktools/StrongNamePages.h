// The page models of the strong-name actions and of the sn, al and aspnet_regiis runners.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include "packages/dotnet/pages/DotNetToolPages.h"
#include "packages/dotnet/sdktools/StrongName.h"

namespace ql::dotnetpack {

class TSNGenerateKeyPairFrame final : public TDotNetToolBaseFrame {
  QL_CLASS(TSNGenerateKeyPairFrame)
 public:
  TSNGenerateKeyPairFrame();
  String PageName() const override { return u"Generate Key Pair"; }
  void ReadActionData(TQLDotNetAction& action) override;
  void WriteActionData(TQLDotNetAction& action) override;
  // Its own dialog: the expanded text, or "keypair.snk" when there is none, as the first name.
  bool Browse();
  // False, with the error box's text in LastError, while the file is blank.
  bool Validate();

  TEdit* txtFile;
  String LastError;
};

class TSNVerifySNFrame final : public TDotNetToolBaseFrame {
  QL_CLASS(TSNVerifySNFrame)
 public:
  TSNVerifySNFrame();
  String PageName() const override { return u"Verify Strong Name"; }
  void ReadActionData(TQLDotNetAction& action) override;
  void WriteActionData(TQLDotNetAction& action) override;

  TEdit* txtAssembly;
  TCaptionedCheckBox* chkForce;
  TCaptionedCheckBox* chkReverseAction;
};

class TSNInstallKeyPairFrame final : public TDotNetToolBaseFrame {
  QL_CLASS(TSNInstallKeyPairFrame)
 public:
  TSNInstallKeyPairFrame();
  String PageName() const override { return u"Install Key Pair"; }
  void ReadActionData(TQLDotNetAction& action) override;
  void WriteActionData(TQLDotNetAction& action) override;

  TEdit* txtKeyfile;
  TEdit* txtContainerFile;
};

class TSNExtractKeyFrame final : public TDotNetToolBaseFrame {
  QL_CLASS(TSNExtractKeyFrame)
 public:
  TSNExtractKeyFrame();
  String PageName() const override { return u"Extract Public Key"; }
  void ReadActionData(TQLDotNetAction& action) override;
  // A group with no button checked leaves its property as it was.
  void WriteActionData(TQLDotNetAction& action) override;

  TCaptionedCheckBox* rbInputAssembly;
  TCaptionedCheckBox* rbInputKeyFile;
  TCaptionedCheckBox* rbInputContainer;
  TEdit* txtAssembly;
  TEdit* txtInputKeyfile;
  TEdit* txtContainer;
  TCaptionedCheckBox* rbOutputKeyfile;
  TCaptionedCheckBox* rbOutputCSV;
  TCaptionedCheckBox* rbOutputClipboard;
  TEdit* txtOutputKeyFile;
  TEdit* txtCSV;
};

class TSNResignFrame final : public TDotNetToolBaseFrame {
  QL_CLASS(TSNResignFrame)
 public:
  TSNResignFrame();
  String PageName() const override { return u"Re-sign Assembly"; }
  void ReadActionData(TQLDotNetAction& action) override;
  void WriteActionData(TQLDotNetAction& action) override;

  TEdit* txtAssembly;
  TCaptionedCheckBox* rbKeyFile;
  TCaptionedCheckBox* rbContainer;
  TEdit* txtKeyfile;
  TEdit* txtContainer;
};

// The page of a free-argument runner: the arguments (one text, several lines) and the working
// folder, whose button opens a folder dialog on the expanded text.
class TFreeArgumentsFrame : public TDotNetToolBaseFrame {
  QL_CLASS(TFreeArgumentsFrame)
 public:
  TFreeArgumentsFrame(const Char* pageName, const Char* heading);
  String PageName() const override { return FPageName; }
  void ReadActionData(TQLDotNetAction& action) override;
  void WriteActionData(TQLDotNetAction& action) override;
  bool BrowseStartDir();

  TEdit* Memo1;
  TEdit* txtStartDir;

 private:
  String FPageName;
};

class TSNGenericFrame final : public TFreeArgumentsFrame {
  QL_CLASS(TSNGenericFrame)
 public:
  TSNGenericFrame() : TFreeArgumentsFrame(u"Run SN.EXE", u"SN.EXE command line options") {}
};

class TALGenericFrame final : public TFreeArgumentsFrame {
  QL_CLASS(TALGenericFrame)
 public:
  TALGenericFrame() : TFreeArgumentsFrame(u"Run AL.EXE", u"AL.EXE command line options") {}
};

class TASPdotNetIISInstallFrame final : public TFreeArgumentsFrame {
  QL_CLASS(TASPdotNetIISInstallFrame)
 public:
  TASPdotNetIISInstallFrame()
      : TFreeArgumentsFrame(u"ASP .Net IIS Install", u"ASPNET_REGIISS.EXE command line options") {}
};

}  // namespace ql::dotnetpack
