// The ISO image actions: create an ISO file from file selections or a file set, block by block,
// and burn an existing ISO file unchanged to the disc in a recorder.
#pragma once

#include "packages/disc/actions/CDBurnerBaseAction.h"

namespace ql::discpack {

class TQLCDCreateISOAction final : public TQLCDBurnerBaseAction {
  QL_ACTION_CLASS(TQLCDCreateISOAction)

 public:
  TQLCDCreateISOAction();

  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  void GetHiddenProperties(TStringList& props) override;
  void GetReadOnlyProperties(TStringList& props) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 2140; }
  String GetQuickHelpFilename() const override { return u"Plugins\\CreateISO.html"; }
  bool UseDrive() const override { return false; }
  bool DoAction() override;
  void TerminateAction() override { TerminateWithAbort(); }

  String GetVolumeLabel() const { return FVolumeLabel; }
  void SetVolumeLabel(const String& value) { FVolumeLabel = value; }
  String GetISOFile() const { return FISOFile; }
  void SetISOFile(const String& value) { FISOFile = value; }
  bool GetFailIfFilesMissing() const { return FFailIfFilesMissing; }
  void SetFailIfFilesMissing(bool value) { FFailIfFilesMissing = value; }
  bool GetReportFilesAdded() const { return FReportFilesAdded; }
  void SetReportFilesAdded(bool value) { FReportFilesAdded = value; }
  bool GetFailIfBigImage() const { return FFailIfBigImage; }
  void SetFailIfBigImage(bool value) { FFailIfBigImage = value; }
  int GetMaxImageSize() const { return FMaxImageSize; }
  void SetMaxImageSize(int value) { FMaxImageSize = value; }
  bool GetUseFileSet() const { return FUseFileSet; }
  void SetUseFileSet(bool value) { FUseFileSet = value; }
  String GetFileSetName() const { return FFileSetName; }
  void SetFileSetName(const String& value) { FFileSetName = value; }
  bool GetIncludeHiddenFiles() const { return FIncludeHiddenFiles; }
  void SetIncludeHiddenFiles(bool value) { FIncludeHiddenFiles = value; }
  String GetBootImage() const { return FBootImage; }
  void SetBootImage(const String& value) { FBootImage = value; }
  bool GetPreserveFileDateTime() const { return FPreserveFileDateTime; }
  void SetPreserveFileDateTime(bool value) { FPreserveFileDateTime = value; }

  // The percentage of the block of that index among `totalBlocks`: 100 for the last one, also
  // of a one-block image.
  static int BlockPercent(int64_t index, int64_t totalBlocks);

 private:
  bool WriteIsoFile(media::IImageStream& stream, const String& isoFile, int32_t blockSize, int32_t totalBlocks);

  String FVolumeLabel, FISOFile;
  bool FFailIfFilesMissing = true;
  bool FReportFilesAdded = false;
  bool FFailIfBigImage = false;
  int FMaxImageSize;
  bool FUseFileSet = false;
  String FFileSetName;
  bool FIncludeHiddenFiles = true;
  String FBootImage;
  bool FPreserveFileDateTime = false;
};

class TQLCDBurnISOAction final : public TQLCDBurnerBaseAction {
  QL_ACTION_CLASS(TQLCDBurnISOAction)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  void GetReadOnlyProperties(TStringList& props) override;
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
