// The base of the two actions that build an image from file selections or a file set (burn files,
// create ISO): the properties of the image's source, the collection of its files and the build.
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

class TQLCDImageAction : public TQLCDBurnerBaseAction {
  QL_CLASS(TQLCDImageAction)

 public:
  TQLCDImageAction();

  void GetHiddenProperties(TStringList& props) override;

  String GetVolumeLabel() const { return FVolumeLabel; }
  void SetVolumeLabel(const String& value) { FVolumeLabel = value; }
  bool GetFailIfFilesMissing() const { return FFailIfFilesMissing; }
  void SetFailIfFilesMissing(bool value) { FFailIfFilesMissing = value; }
  bool GetReportFilesAdded() const { return FReportFilesAdded; }
  void SetReportFilesAdded(bool value) { FReportFilesAdded = value; }
  bool GetFailIfBigImage() const { return FFailIfBigImage; }
  void SetFailIfBigImage(bool value) { FFailIfBigImage = value; }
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

 protected:
  // The file list's or file set's validation errors; false when there are any.
  bool ValidateFileSource(const std::shared_ptr<IQLActionValidationError>& error);
  // The volume label and boot image expanded, in that order; false when one fails.
  bool ExpandImageTexts(String& volumeLabel, String& bootImage);
  // The files into the record (with the file set's base folder), and the properties of the image;
  // false when there are no files.
  bool FillImageParams(TCreateFileSystemParams& params, const String& volumeLabel, const String& bootImage);
  // Builds the image, reporting why when it cannot be.
  bool BuildImage(TCreateFileSystemParams& params);

  String FVolumeLabel;
  bool FFailIfFilesMissing = true;
  bool FReportFilesAdded = false;
  bool FFailIfBigImage = false;
  int64_t FMaxImageSize;
  bool FUseFileSet = false;
  String FFileSetName;
  bool FIncludeHiddenFiles = true;
  String FBootImage;
  bool FPreserveFileDateTime = false;
};

}  // namespace ql::discpack
