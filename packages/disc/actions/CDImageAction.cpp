// The image actions' base.
#include "packages/disc/actions/CDImageAction.h"

#include "packages/disc/actions/CDBurnerOptions.h"

namespace ql::discpack {

// Prepares and builds the disc image for the actions that start from files. A derived action
// validates the file source, expands the label and boot image texts, fills the parameter record
// with them and the properties, and hands it to BuildImage. The expanded texts are passed along as
// arguments, so the stored properties keep their expressions.
QL_DEFINE_CLASS(TQLCDImageAction, TQLCDBurnerBaseAction) { b.NoFactory(); }

// The option is read once, at construction; changing it later leaves existing actions alone.
TQLCDImageAction::TQLCDImageAction() : FMaxImageSize(DefaultMaxImageSize()) {}

void TQLCDImageAction::GetHiddenProperties(TStringList& props) {
  TQLCDBurnerBaseAction::GetHiddenProperties(props);
  props.Add(u"FileListStr");
}

bool TQLCDImageAction::ValidateFileSource(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!FUseFileSet && FFileListStr.Count() == 0) {
    error->AddError(u"Files list", u"No files have been specified", nullptr);
    return false;
  }
  if (FUseFileSet && FFileSetName.empty()) {
    error->AddError(u"FileSet", u"No FileSet has been specified", nullptr);
    return false;
  }
  return true;
}

bool TQLCDImageAction::ExpandImageTexts(String& volumeLabel, String& bootImage) {
  return TryExpandExpression(u"VolumeLabel", FVolumeLabel, volumeLabel, false) &&
         TryExpandExpression(u"BootImage", FBootImage, bootImage, false);
}

bool TQLCDImageAction::FillImageParams(TCreateFileSystemParams& params, const String& volumeLabel,
                                       const String& bootImage) {
  if (!CollectFiles(FUseFileSet, FFileSetName, params.FileList, params.FileSetBaseDir)) return false;
  params.Action = this;
  // A pointer to the live flag, so an abort requested during the build is visible to it. The
  // record must not outlive this action.
  params.Aborting = &FAbort;
  params.ReportFilesAdded = FReportFilesAdded;
  params.VolumeName = volumeLabel;
  params.PreserveFileDateTime = FPreserveFileDateTime;
  params.FailIfFilesMissing = FFailIfFilesMissing;
  params.IncludeHiddenFiles = FIncludeHiddenFiles;
  params.FailIfImageTooBig = FFailIfBigImage;
  params.MaxImageSize = FMaxImageSize;
  params.UseFileSet = FUseFileSet;
  params.BootImageFile = bootImage;
  return true;
}

bool TQLCDImageAction::BuildImage(TCreateFileSystemParams& params) {
  try {
    // The builder can fail by returning false or by throwing; both end as a logged error and
    // false.
    if (TIMAPI2Utils::CreateMediaFileSystem(params)) return true;
    LogError(u"Failed to create ISO.");
  } catch (const std::exception& e) {
    ReportImageException(e);
  }
  return false;
}

}  // namespace ql::discpack
