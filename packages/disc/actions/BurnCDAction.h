// The burn-files action: an image built from file selections or a file set, written to the disc
// in the recorder its alias names.
#pragma once

#include "packages/disc/actions/CDBurnerBaseAction.h"

namespace ql::discpack {

// The help texts the image actions share.
inline constexpr const Char* kVolumeLabelHelp = u"VolumeLabel=Volume label of the disc.";
inline constexpr const Char* kJolietHelp =
    u"JolietFS=Joliet Filesystem enables long file names. Joliet filenames can be up to 64 characters long including "
    u"the extension.  If Joliet is off then ISO9660 filenames and volume label will be used.";
inline constexpr const Char* kFailMissingHelp =
    u"FailIfFilesMissing=Fail the action if any files in the file list are missing";
inline constexpr const Char* kReportHelp =
    u"ReportFilesAdded=Reports each file or folder which is added to the image/cd";
inline constexpr const Char* kFailBigHelp =
    u"FailIfBigImage=Fail the build if the image is greater than a certain size.  See Max Image Size";
inline constexpr const Char* kMaxSizeHelp = u"MaxImageSize=Specifies the maximum size of the image in MegaBytes (MB)";

inline constexpr const Char* kCloseDiscHelp =
    u"CloseDisc=Closes the disc after writing - this prevents further session being added";
inline constexpr const Char* kTestWriteHelp =
    u"TestWrite=Simulates the write process - the laser is not turned on to burn to the disc.  Useful for testing.";
inline constexpr const Char* kEjectAfterHelp = u"EjectAfter=Ejects the CD after writing has finished";

class TQLCDBurnCDAction final : public TQLCDBurnerBaseAction {
  QL_ACTION_CLASS(TQLCDBurnCDAction)

 public:
  TQLCDBurnCDAction();

  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  void GetHiddenProperties(TStringList& props) override;
  void GetReadOnlyProperties(TStringList& props) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 2130; }
  String GetQuickHelpFilename() const override { return u"Plugins\\BurnCD.html"; }
  bool DoAction() override;
  void TerminateAction() override { TerminateWithAbort(); }

  String GetVolumeLabel() const { return FVolumeLabel; }
  void SetVolumeLabel(const String& value) { FVolumeLabel = value; }
  bool GetImportSession() const { return FImportSession; }
  void SetImportSession(bool value) { FImportSession = value; }
  bool GetFailIfFilesMissing() const { return FFailIfFilesMissing; }
  void SetFailIfFilesMissing(bool value) { FFailIfFilesMissing = value; }
  bool GetReportFilesAdded() const { return FReportFilesAdded; }
  void SetReportFilesAdded(bool value) { FReportFilesAdded = value; }
  bool GetFailIfBigImage() const { return FFailIfBigImage; }
  void SetFailIfBigImage(bool value) { FFailIfBigImage = value; }
  int64_t GetMaxImageSize() const { return FMaxImageSize; }
  void SetMaxImageSize(int64_t value) { FMaxImageSize = value; }
  bool GetUseFileSet() const { return FUseFileSet; }
  void SetUseFileSet(bool value) { FUseFileSet = value; }
  String GetFileSetName() const { return FFileSetName; }
  void SetFileSetName(const String& value) { FFileSetName = value; }
  bool GetIncludeHiddenFiles() const { return FIncludeHiddenFiles; }
  void SetIncludeHiddenFiles(bool value) { FIncludeHiddenFiles = value; }
  String GetBootImage() const { return FBootImage; }
  void SetBootImage(const String& value) { FBootImage = value; }
  TIMAPI2BurnVerificationLevel GetBurnVerificationLevel() const { return FBurnVerificationLevel; }
  void SetBurnVerificationLevel(TIMAPI2BurnVerificationLevel value) { FBurnVerificationLevel = value; }
  bool GetPreserveFileDateTime() const { return FPreserveFileDateTime; }
  void SetPreserveFileDateTime(bool value) { FPreserveFileDateTime = value; }

 private:
  String FVolumeLabel;
  bool FImportSession = false;
  bool FFailIfFilesMissing = true;
  bool FReportFilesAdded = false;
  bool FFailIfBigImage = false;
  int64_t FMaxImageSize;
  bool FUseFileSet = false;
  String FFileSetName;
  bool FIncludeHiddenFiles = true;
  String FBootImage;
  TIMAPI2BurnVerificationLevel FBurnVerificationLevel = TIMAPI2BurnVerificationLevel::None;
  bool FPreserveFileDateTime = false;
};

// The validation of the file list or file set both image actions share.
bool ValidateFileSource(const std::shared_ptr<IQLActionValidationError>& error, bool useFileSet,
                        const String& fileSetName, const TStringList& files);

}  // namespace ql::discpack
