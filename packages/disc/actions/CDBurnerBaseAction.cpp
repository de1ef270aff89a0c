// The disc action base: the recorder choice, the run, and the steps the writing actions share.
#include "packages/disc/actions/CDBurnerBaseAction.h"

#include <cmath>

#include "core/appservices/options/SettingHint.h"
#include "core/foundation/RegularExpression.h"
#include "core/foundation/Utils.h"
#include "core/variables/ProjectObjects.h"
#include "core/variables/filesets/Objects.h"
#include "packages/disc/DiscCommon.h"
#include "packages/disc/actions/CDBurnerOptions.h"
#include "platform/rtl/SysUtils.h"

namespace ql::discpack {

// Runs a disc action against one recorder and supplies the steps the writing actions share.
// Execute calls InitBurner, which turns the alias into a recorder held in FCurrentRecorder, then
// DoAction, and releases the recorder on the way out. A writing action collects its files, checks
// drive and medium with PrepareWriter, and passes its stream to BurnStream. FAbort links a
// termination request to the running write: TerminateWithAbort sets it, WriteUpdate cancels on it,
// and BurnStream turns it into a failed run.
QL_DEFINE_CLASS(TQLCDBurnerBaseAction, TQLAction) { b.NoFactory(); }

// Termination is on by default here; a derived action that cannot be stopped switches it off in
// its own constructor.
TQLCDBurnerBaseAction::TQLCDBurnerBaseAction() { SetCanTerminate(true); }

bool TQLCDBurnerBaseAction::SplitBurnerDescription(const String& description, String& drive, String& productId) {
  // The Windows form first, as stored projects hold it; then the Linux one.
  for (const Char* pattern : {u"([A-Za-z]{1}\\:\\\\)\\s(.*)", u"^(stdio:\\S+|/\\S+)\\s(.*)"}) {
    std::shared_ptr<IMatch> match = RegEx::Match(description, pattern);
    if (!match || !match->Success()) continue;
    drive = match->Groups()->Item(1)->Value();
    productId = match->Groups()->Item(2)->Value();
    return true;
  }
  return false;
}

void TQLCDBurnerBaseAction::GetReadOnlyProperties(TStringList& props) {
  TQLAction::GetReadOnlyProperties(props);
  props.Add(u"CDBurner");
}

String TQLCDBurnerBaseAction::DiscErrorText(const EOleSysError& e) {
  if (e.ErrorCode() == media::kDiscLayerError) return e.Message();
  return TIMAPI2Utils::GetIMAPIErrorString(e.ErrorCode());
}

bool TQLCDBurnerBaseAction::InitBurner() {
  // An action that needs no drive succeeds here without a recorder, so its DoAction must not use
  // CurrentRecorder.
  if (!UseDrive()) return true;
  String drive, productId;
  const String description = AliasToBurner(FCDBurner);
  // AliasToBurner reports an unknown alias by returning an error text instead of a description, so
  // this format check also has to stop that case.
  if (!SplitBurnerDescription(description, drive, productId)) {
    LogError(u"Error : invalid Burner Alias format - please redefine your alias");
    return false;
  }
  std::unique_ptr<media::IDiscMaster> master;
  try {
    master = media::DiscMedia().NewDiscMaster(ToUtf8(drive));
  } catch (const std::exception& e) {
    LogError(u"Error creating IMAPI2 objects - check the help for info on IMAP2 support!");
    LogError(MessageOf(e));
    return false;
  }
  // A drive letter is matched as Windows does, ignoring case; a Linux path exactly.
  const bool letter = drive.size() == 3 && drive[1] == u':';
  const String wanted = Trim(productId);
  for (int i = 0; i < master->Count(); ++i) {
    // The candidate goes straight into the field, so a match needs no further assignment. When the
    // loop ends without one, the reset below keeps the last recorder tried from being mistaken for
    // the chosen one.
    FCurrentRecorder = master->Item(i);
    const std::vector<std::string> volumes = FCurrentRecorder->VolumePathNames();
    if (volumes.empty()) continue;
    const String volume = FromUtf8(volumes.front());
    const bool sameDrive = letter ? SameText(volume, drive) : volume == drive;
    // Drive and product id must both agree, so a different device that now sits at the same
    // address is not used. Only the first volume path of each recorder is compared.
    if (sameDrive && SameText(Trim(FromUtf8(FCurrentRecorder->ProductId())), wanted)) {
      LogInfo(u"Using burner [" + description + u"]");
      return true;
    }
  }
  FCurrentRecorder.reset();
  LogError(WithOptionSettingHint<TQLCDOptions>(
      u"Unabled to match Burner Alias : [" + FCDBurner +
          u"] to a burner on this machine! Check your configured burner aliases in the options.",
      u"BurnerAlias0 and Burner0 (one numbered pair per burner)"));
  return false;
}

bool TQLCDBurnerBaseAction::Execute() {
  if (!InitBurner()) return false;
  // The destructor drops the recorder on a normal return and also when DoAction throws.
  struct TDone {
    TQLCDBurnerBaseAction& action;
    ~TDone() { action.DoneWithBurner(); }
  } done{*this};
  return DoAction();
}

bool TQLCDBurnerBaseAction::ValidateBurner(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!FCDBurner.empty()) return true;
  error->AddError(u"CD/DVD Burner", kBurnerNotSelected, nullptr);
  return false;
}

bool TQLCDBurnerBaseAction::CollectFiles(bool useFileSet, const String& fileSetName, TStringList& files,
                                         String& baseDir) {
  files.Clear();
  baseDir.clear();
  if (!useFileSet) {
    files.Assign(FFileListStr);
  } else {
    if (fileSetName.empty()) {
      LogError(u"FileSet name not set");
      return false;
    }
    std::shared_ptr<IProjectObjectService> service;
    IProjectObjectPtr object;
    std::shared_ptr<IQLFileSet> fileSet;
    try {
      service = GetProjectObjectService();
      if (service) object = service->AquireProjectObject(fileSetName, kFileSetObjectCategory);
      fileSet = std::dynamic_pointer_cast<IQLFileSet>(object);
    } catch (const std::exception& e) {
      // An acquired project object has to be given back on each way out, including the one where
      // it exists but is not a file set.
      if (object) service->ReleaseObject(object);
      LogError(u"Error getting FileSet : " + MessageOf(e));
      return false;
    }
    if (!fileSet) {
      if (object) service->ReleaseObject(object);
      LogError(u"File set object not found: " + fileSetName);
      return false;
    }
    // A failure while copying is only noted here, so that the single release after the block
    // serves both outcomes.
    bool copied = true;
    try {
      baseDir = fileSet->GetExpandedBaseDirectory();
      if (baseDir.empty() || (baseDir.back() != u'/' && baseDir.back() != u'\\')) baseDir += u'/';
      for (const TFileSetItem& item : fileSet->GetFileList()) files.Add(item.FileName);
    } catch (const std::exception& e) {
      LogError(u"Error adding files from FileSet : " + MessageOf(e));
      copied = false;
    }
    service->ReleaseObject(object);
    if (!copied) return false;
  }
  if (files.Count() == 0) {
    LogError(u"No files found.");
    return false;
  }
  return true;
}

void TQLCDBurnerBaseAction::ReportImageException(const std::exception& e) {
  LogError(u"Exception while creating ISO file system : " + MessageOf(e));
  // Errors of this type are reported by message alone; the stack trace is added for other
  // exceptions.
  if (dynamic_cast<const EOleSysError*>(&e)) return;
  const String trace = GetStackTrace(true, true, true);
  if (!trace.empty()) LogError(trace);
}

bool TQLCDBurnerBaseAction::PrepareWriter(TIMAPI2BurnVerificationLevel) {
  if (!FCurrentRecorder->IsRecorderSupported()) {
    LogError(u"Selected recorder is not supported by IMAPI2!");
    return false;
  }
  // The layer's writer takes every verification level: no warning to give.
  if (!FCurrentRecorder->IsCurrentMediaSupported()) {
    LogError(u"No supported media loaded in drive!");
    return false;
  }
  LogInfo(u"Media in drive is : [" + TIMAPI2Utils::GetMediaTypeString(FCurrentRecorder->CurrentPhysicalMediaType()) +
          u"]");
  return true;
}

void TQLCDBurnerBaseAction::WriteUpdate(const media::TWriteUpdate& update) {
  // Runs as the callback of the write. It only asks the recorder to cancel; the failed result
  // comes from BurnStream, which reads the same flag once Write has returned.
  if (FAbort) {
    LogWarning(u"Aborting burn");
    FCurrentRecorder->CancelWrite();
    return;
  }
  int percent = 0;
  // Both times must be positive, which avoids a division by zero before the total is known. With
  // 30 of 120 elapsed the result is 25.
  if (update.TotalTime > 0 && update.ElapsedTime > 0)
    percent = static_cast<int>(std::nearbyint(static_cast<double>(update.ElapsedTime) * 100 / update.TotalTime));
  const String text = TIMAPI2Utils::FormatDataWriteActionToString(update.CurrentAction);
  SendProgress(text, percent);
  // Progress is sent on each update, but the log gets a line only when the stage changes.
  if (update.CurrentAction != FLastWriteAction) {
    LogInfo(u"STATUS : " + text);
    FLastWriteAction = update.CurrentAction;
  }
}

bool TQLCDBurnerBaseAction::BurnStream(media::IImageStream& stream, bool testWrite, bool closeDisc, bool ejectAfter,
                                       TIMAPI2BurnVerificationLevel level) {
  // Puts back the field's initial value, so the stage an earlier run ended on does not suppress
  // this run's first status line.
  FLastWriteAction = 7;
  SendProgress(u"Starting Burn...", 0);
  LogInfo(u"Starting Burn....");
  if (testWrite) {
    LogInfo(u"Test Write mode active.. not actually burning.");
  } else {
    try {
      media::TWriteOptions options;
      options.CloseDisc = closeDisc;
      options.VerificationLevel = TIMAPI2Utils::GetBurnVerificationLevel(level);
      FCurrentRecorder->Write(stream, options, [this](const media::TWriteUpdate& u) { WriteUpdate(u); });
    } catch (const std::exception& e) {
      LogError(u"Error burning : " + MessageOf(e));
      return false;
    }
  }
  // A cancelled write may return without an exception, so the flag decides here, before success is
  // logged or the disc ejected.
  if (FAbort) {
    LogError(u"Aborted.");
    return false;
  }
  SendProgress(u"Burn successful.", 100);
  LogSuccess(u"Burn successful.");
  if (ejectAfter) EjectAfterWrite();
  return true;
}

// A disc error while ejecting is logged but does not change the result of the finished burn.
void TQLCDBurnerBaseAction::EjectAfterWrite() {
  Sleep(2000);
  LogInfo(u"Ejecting media...");
  try {
    FCurrentRecorder->EjectMedia();
    LogSuccess(u"Media Ejected.");
  } catch (const EOleSysError& e) {
    LogError(u"Error ejecting media : " + DiscErrorText(e));
  }
}

void TQLCDBurnerBaseAction::TerminateWithAbort() {
  TQLAction::TerminateAction();
  // The exchange sets the flag and reads its old value in one atomic step, so even simultaneous
  // calls log the message once.
  if (!FAbort.exchange(true)) LogInfo(u"Waiting to abort...");
}

}  // namespace ql::discpack
