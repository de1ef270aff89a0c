// The burn-files action.
#include "packages/disc/actions/BurnCDAction.h"

namespace ql::discpack {

// Publishes the properties of the burn action, describes and validates it, and carries it from a
// list of files to a written disc. DoAction expands the texts, fills the image parameters,
// prepares the writer, builds the image and burns its stream, and ends with false at the first
// step that fails. The expanded volume label and boot image travel in local strings, so the
// action's own properties keep their unexpanded text. Whatever the image parameters gather is
// cleaned up on every way out.
QL_DEFINE_CLASS(TQLCDBurnCDAction, TQLCDImageAction) {
  using T = TQLCDBurnCDAction;
  b.SerializeAs(u"action.burner.burn");
  b.Strings(u"FileListStr", &T::GetFileListStr);
  b.String(u"CDBurner", &T::GetCDBurner, &T::SetCDBurner);
  b.Bool(u"CloseDisc", &T::GetCloseDisc, &T::SetCloseDisc).Default(false);
  b.Bool(u"TestWrite", &T::GetTestWrite, &T::SetTestWrite).Default(false);
  b.Bool(u"JolietFS", &T::GetJolietFS, &T::SetJolietFS).Default(true);
  b.Bool(u"UDFFS", &T::GetUDFFS, &T::SetUDFFS).Default(false);
  b.Bool(u"EjectAfter", &T::GetEjectAfter, &T::SetEjectAfter).Default(false);
  b.String(u"VolumeLabel", &T::GetVolumeLabel, &T::SetVolumeLabel);
  b.Bool(u"ImportSession", &T::GetImportSession, &T::SetImportSession).Default(false);
  b.Bool(u"FailIfFilesMissing", &T::GetFailIfFilesMissing, &T::SetFailIfFilesMissing).Default(true);
  b.Bool(u"ReportFilesAdded", &T::GetReportFilesAdded, &T::SetReportFilesAdded).Default(false);
  b.Bool(u"FailIfBigImage", &T::GetFailIfBigImage, &T::SetFailIfBigImage).Default(false);
  b.Int64(u"MaxImageSize", &T::GetMaxImageSize, &T::SetMaxImageSize);
  b.Bool(u"UseFileSet", &T::GetUseFileSet, &T::SetUseFileSet).Default(false);
  b.String(u"FileSetName", &T::GetFileSetName, &T::SetFileSetName);
  b.Bool(u"IncludeHiddenFiles", &T::GetIncludeHiddenFiles, &T::SetIncludeHiddenFiles).Default(true);
  b.String(u"BootImage", &T::GetBootImage, &T::SetBootImage);
  b.Enum<TIMAPI2BurnVerificationLevel>(u"BurnVerificationLevel", &T::GetBurnVerificationLevel,
                                       &T::SetBurnVerificationLevel)
      .Default(TIMAPI2BurnVerificationLevel::None);
  b.Bool(u"PreserveFileDateTime", &T::GetPreserveFileDateTime, &T::SetPreserveFileDateTime).Default(false);
}

// The static local is built on the first call and lives on, so the returned reference stays valid.
const TQLActionTypeInfo& TQLCDBurnCDAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Burn CD/DVD", String(), false};
  return info;
}

// With burner "D:" and file set "Docs" the name is followed by " [ D: - ( FileSet : Docs ) ]";
// without a file set it is " [ D: ]".
String TQLCDBurnCDAction::GetFormattedDescription() const {
  String text = GetActionName() + u" [ " + FCDBurner;
  if (FUseFileSet) text += u" - ( FileSet : " + FFileSetName + u" )";
  return text + u" ]";
}

void TQLCDBurnCDAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  // The part before each '=' has to match a property name published above; the compiler does not
  // check this, so a renamed property needs its line changed too.
  for (const Char* line : {u"[Burn CD/DVD]", u"CDBurner=CD/DVD Burner Alias", u"CloseDisc=Close Disc",
                           u"TestWrite=Test Write", u"JolietFS=Joliet Filesystem", u"EjectAfter=Eject After Burn",
                           u"VolumeLabel=Volume Label", u"ImportSession=Import Session",
                           u"FailIfFilesMissing=Fail if files missing", u"ReportFilesAdded=Report Files Added",
                           u"FailIfBigImage=Fail if Image too Large", u"MaxImageSize=Max Image Size"})
    alias.Add(line);
}

void TQLCDBurnCDAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line : {kBurnerHelp, kCloseDiscHelp, kTestWriteHelp, kJolietHelp, kEjectAfterHelp, kVolumeLabelHelp,
                           u"ImportSession=Import the previous session on the disc if it exists", kFailMissingHelp,
                           kReportHelp, kFailBigHelp, kMaxSizeHelp})
    desc.Add(line);
}

bool TQLCDBurnCDAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // Kept in a variable so that the file source is validated even when the burner fails, and one
  // pass can report the errors of both.
  const bool burner = ValidateBurner(error);
  return ValidateFileSource(error) && burner;
}

bool TQLCDBurnCDAction::DoAction() {
  // Clears an abort left from an earlier run, since the same action object may run again.
  FAbort = false;
  SendProgress(String(), 0);
  String volumeLabel, bootImage;
  if (!ExpandImageTexts(volumeLabel, bootImage)) return false;
  TCreateFileSystemParams params;
  // The destructor runs Cleanup on each return below. It is declared after params and so destroyed
  // before it, while the reference is still good.
  struct TClean {
    TCreateFileSystemParams& params;
    ~TClean() { params.Cleanup(); }
  } clean{params};
  // The order counts: the writer is not prepared when the parameters could not be filled.
  if (!FillImageParams(params, volumeLabel, bootImage) || !PrepareWriter(FBurnVerificationLevel)) return false;
  const media::IDiscRecorderPtr& recorder = CurrentRecorder();
  params.recorder = recorder;
  // A blank disc has no earlier session, so the option then has no effect and the image starts
  // from nothing.
  if (FImportSession && !recorder->MediaHeuristicallyBlank()) params.MultiSessionInterfaces = recorder;
  // ISO 9660 is always included; the other two are added as flags. The default properties give ISO
  // 9660 with Joliet and no UDF.
  params.FileSystems = media::kFsISO9660 | (FJolietFS ? media::kFsJoliet : 0) | (FUDFFS ? media::kFsUDF : 0);
  if (!BuildImage(params)) return false;
  // The stream is dereferenced only after BuildImage has succeeded, and the burn finishes before
  // the guard cleans up, because the return value is computed before locals are destroyed.
  return BurnStream(*params.DataStream, FTestWrite, FCloseDisc, FEjectAfter, FBurnVerificationLevel);
}

}  // namespace ql::discpack
