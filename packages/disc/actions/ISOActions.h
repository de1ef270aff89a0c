// The ISO image actions: create an ISO file from file selections or a file set, block by block,
// and burn an existing ISO file unchanged to the disc in a recorder.
#pragma once

#include "packages/disc/actions/CDImageAction.h"

namespace ql::discpack {

class TQLCDCreateISOAction final : public TQLCDImageAction {
  QL_ACTION_CLASS(TQLCDCreateISOAction)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 2140; }
  String GetQuickHelpFilename() const override { return u"Plugins\\CreateISO.html"; }
  bool UseDrive() const override { return false; }
  bool DoAction() override;
  void TerminateAction() override { TerminateWithAbort(); }

  String GetISOFile() const { return FISOFile; }
  void SetISOFile(const String& value) { FISOFile = value; }
  int GetMaxImageSize() const { return static_cast<int>(FMaxImageSize); }
  void SetMaxImageSize(int value) { FMaxImageSize = value; }

  // The percentage of the block of that index among `totalBlocks`: 100 for the last one, also
  // of a one-block image.
  static int BlockPercent(int64_t index, int64_t totalBlocks);

 private:
  bool WriteIsoFile(media::IImageStream& stream, const String& isoFile, int32_t blockSize, int32_t totalBlocks);

  String FISOFile;
};

class TQLCDBurnISOAction final : public TQLCDBurnerBaseAction {
  QL_ACTION_CLASS(TQLCDBurnISOAction)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 2150; }
  String GetQuickHelpFilename() const override { return u"Plugins\\BurnISO.html"; }
  bool DoAction() override;
  void TerminateAction() override { TerminateWithAbort(); }
  void DoOnWriteDone(TObject*, bool cancelled) override {
    if (cancelled) FAbort = true;
  }

  String GetISOFile() const { return FISOFile; }
  void SetISOFile(const String& value) { FISOFile = value; }
  TIMAPI2BurnVerificationLevel GetBurnVerificationLevel() const { return FBurnVerificationLevel; }
  void SetBurnVerificationLevel(TIMAPI2BurnVerificationLevel value) { FBurnVerificationLevel = value; }

 private:
  String FISOFile;
  TIMAPI2BurnVerificationLevel FBurnVerificationLevel = TIMAPI2BurnVerificationLevel::None;
};

}  // namespace ql::discpack
