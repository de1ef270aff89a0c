// The check-ready and erase actions.
#include "packages/disc/actions/CheckEraseActions.h"

#include <cmath>

#include "packages/disc/DiscCommon.h"
#include "platform/rtl/SysUtils.h"

namespace ql::discpack {

namespace {
// Provides two actions that use the recorder without building or writing an image. One runs a
// fixed row of steps, such as eject, load, wait and check, where each step's outcome decides
// whether the row goes on, stops with an error or ends early with success. The other erases the
// loaded medium while holding exclusive access to the drive. Both rely on the base having resolved
// the recorder before DoAction starts, and turn recorder errors into log lines and a result.
constexpr const Char* kClientName = u"Quillon";
}  // namespace

// ---- check ready --------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLCDCheckReadyAction, TQLCDBurnerBaseAction) {
  using T = TQLCDCheckReadyAction;
  b.SerializeAs(u"action.burner.checkready");
  b.String(u"CDBurner", &T::GetCDBurner, &T::SetCDBurner);
// Registers one step as a property, pasting its number into the name and the accessors: 3 gives
// "Action3" with GetAction3 and SetAction3. GetPropertyAlias labels the steps up to kSteps, so the
// two have to be changed together.
#define QL_CHECK_STEP(n) \
  b.Enum<TCheckDiscActionType>(u"Action" #n, &T::GetAction##n, &T::SetAction##n).Default(cdatNothing)
  QL_CHECK_STEP(1);
  QL_CHECK_STEP(2);
  QL_CHECK_STEP(3);
  QL_CHECK_STEP(4);
  QL_CHECK_STEP(5);
  QL_CHECK_STEP(6);
  QL_CHECK_STEP(7);
  QL_CHECK_STEP(8);
#undef QL_CHECK_STEP
}

const TQLActionTypeInfo& TQLCDCheckReadyAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Check CD Ready", String(), false};
  return info;
}

String TQLCDCheckReadyAction::GetFormattedDescription() const { return GetActionName() + u" [ " + FCDBurner + u" ]"; }

void TQLCDCheckReadyAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  alias.Add(u"[Check Ready]");
  alias.Add(u"CDBurner=CD/DVD Burner Alias");
  for (int i = 1; i <= kSteps; ++i) alias.Add(u"Action" + IntToStr(i) + u"=Action " + IntToStr(i));
}

void TQLCDCheckReadyAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  desc.Add(kBurnerHelp);
}

bool TQLCDCheckReadyAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  return ValidateBurner(error);
}

bool TQLCDCheckReadyAction::DoAction() {
  // Steps run in order, and the break below leaves only the switch, so the loop moves on. A row in
  // which nothing stops or ends early, even one made up entirely of cdatNothing, succeeds.
  for (TCheckDiscActionType step : FActions) {
    switch (DoAnAction(step)) {
      case wtStopWithError: return false;
      case wtSkipRestWithSuccess: return true;
      case wtDoNextSubAct: break;
    }
  }
  return true;
}

bool TQLCDCheckReadyAction::Pause(int seconds) {
  LogInfo(u"Waiting " + IntToStr(seconds) + u" seconds...");
  // Converted to milliseconds, so 5 sleeps for 5000. The call blocks the run for that time.
  Sleep(static_cast<uint32_t>(seconds) * 1000);
  return true;
}

TWotToDoNext TQLCDCheckReadyAction::DoAnAction(TCheckDiscActionType step) {
  switch (step) {
    case cdatNothing: return wtDoNextSubAct;
    case cdatEject: return EjectDisc() ? wtDoNextSubAct : wtStopWithError;
    case cdatLoad: return LoadDisc() ? wtDoNextSubAct : wtStopWithError;
    case cdatWait5sec: Pause(5); return wtDoNextSubAct;
    case cdatWait10sec: Pause(10); return wtDoNextSubAct;
    case cdatWait30sec: Pause(30); return wtDoNextSubAct;
    case cdatWait60sec: Pause(60); return wtDoNextSubAct;
    // The two checks differ only when the disc is not ready: this one fails the action, the next
    // lets the row continue. A ready disc skips the remaining steps in both. Check without
    // failing, eject, load, then check with failing thus retries once, and leaves a disc that was
    // ready at first in place.
    case cdatCheckDiscReady_Fail: return CheckIfReady(10000) ? wtSkipRestWithSuccess : wtStopWithError;
    case cdatCheckDiscReady_NoFail: return CheckIfReady(10000) ? wtSkipRestWithSuccess : wtDoNextSubAct;
  }
  // Reached only by a value outside the listed steps, which then counts as doing nothing.
  return wtDoNextSubAct;
}

bool TQLCDCheckReadyAction::EjectDisc() {
  try {
    CurrentRecorder()->EjectMedia();
    LogSuccess(u"Disc ejected");
    return true;
  } catch (const std::exception& e) {
    LogError(u"Disc eject failed : " + MessageOf(e));
    return false;
  }
}

bool TQLCDCheckReadyAction::LoadDisc() {
  try {
    CurrentRecorder()->CloseTray();
    LogSuccess(u"Disc loaded");
    return true;
  } catch (const std::exception& e) {
    LogError(u"Disc load failed : " + MessageOf(e));
    return false;
  }
}

bool TQLCDCheckReadyAction::CheckIfReady(int timeoutMs) {
  const media::IDiscRecorderPtr& recorder = CurrentRecorder();
  LogInfo(u"Waiting for media..");
  bool supported = false;
  try {
    // Polls about once a second until the medium is accepted or the time is used up; 10000 allows
    // at most ten polls. The sleep also follows a successful poll, so a ready disc still takes
    // about a second. Time spent inside the recorder's own calls is not counted.
    for (int remaining = timeoutMs; !supported && remaining > 0; remaining -= 1000) {
      supported = recorder->IsCurrentMediaSupported();
      Sleep(1000);
    }
    if (supported)
      LogSuccess(u"Media in drive is : [" + TIMAPI2Utils::GetMediaTypeString(recorder->CurrentPhysicalMediaType()) +
                 u"]");
    else
      LogError(u"Disc not ready");
  } catch (const EOleSysError& e) {
    LogError(u"Error checking disc status : " + e.Message() + u"\r\n" + DiscErrorText(e));
  }
  return supported;
}

// ---- erase --------------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLCDEraseCDRWAction, TQLCDBurnerBaseAction) {
  using T = TQLCDEraseCDRWAction;
  b.SerializeAs(u"action.cd-dvd.erase");
  b.Bool(u"EjectAfter", &T::GetEjectAfter, &T::SetEjectAfter).Default(false);
  b.String(u"CDBurner", &T::GetCDBurner, &T::SetCDBurner);
  b.Bool(u"QuickErase", &T::GetQuickErase, &T::SetQuickErase).Default(true);
}

const TQLActionTypeInfo& TQLCDEraseCDRWAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Erase CD/DVD RW disc", String(), false};
  return info;
}

// Runs after the base constructor, which allows termination, and takes that back for erasing.
TQLCDEraseCDRWAction::TQLCDEraseCDRWAction() { SetCanTerminate(false); }

String TQLCDEraseCDRWAction::GetFormattedDescription() const { return GetActionName() + u" [ " + FCDBurner + u" ]"; }

void TQLCDEraseCDRWAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line : {u"[Erase CDRW]", u"CDBurner=CD/DVD Burner Alias", u"QuickErase=Quick Erase"})
    alias.Add(line);
}

void TQLCDEraseCDRWAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  desc.Add(kBurnerHelp);
  desc.Add(
      u"QuickErase=Quick erase will erase the media quickly i.e., data is still on the media, just the File and "
      u"Directory descriptor information is deleted.");
}

bool TQLCDEraseCDRWAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  return ValidateBurner(error);
}

int TQLCDEraseCDRWAction::ErasePercent(int elapsed, int total) {
  // Without a positive elapsed time and total there is nothing to divide, so progress stays at 0.
  // With 45 of 180 the result is 25.
  if (elapsed <= 0 || total <= 0) return 0;
  return static_cast<int>(std::nearbyint(static_cast<double>(elapsed) * 100 / total));
}

void TQLCDEraseCDRWAction::TerminateAction() {
  TQLAction::TerminateAction();
  LogInfo(u"Waiting to abort...");
}

bool TQLCDEraseCDRWAction::DoAction() {
  const media::IDiscRecorderPtr& recorder = CurrentRecorder();
  // The property asks for a quick erase while EraseMedia takes a full-erase flag, hence the
  // inversion. The default, quick, passes false.
  const bool fullErase = !FQuickErase;
  // Both checks come before exclusive access is taken, so these early returns have nothing to
  // release.
  if (!recorder->IsRecorderSupported()) {
    LogError(u"Selected recorder is not supported by IMAPI2!");
    return false;
  }
  if (!recorder->IsCurrentMediaSupported()) {
    LogError(u"No supported media loaded in drive!");
    return false;
  }
  LogInfo(u"Media in drive is : [" + TIMAPI2Utils::GetMediaTypeString(recorder->CurrentPhysicalMediaType()) + u"]");
  bool erased = false;
  try {
    recorder->AcquireExclusiveAccess(true, ToUtf8(kClientName));
    // Created only after the access was granted, so a failed request is not followed by a release.
    // Its destructor runs before the handlers below, which means that an erase error is logged
    // with the drive already released.
    struct TRelease {
      media::IDiscRecorder& recorder;
      ~TRelease() { recorder.ReleaseExclusiveAccess(); }
    } release{*recorder};
    LogInfo(u"Erasing...");
    recorder->EraseMedia(fullErase,
                         [this](int elapsed, int total) { SendProgress(u"Erasing..", ErasePercent(elapsed, total)); });
    LogSuccess(u"Erasing done.");
    // Set last, so an exception from the recorder leaves the result false.
    erased = true;
  } catch (const EOleSysError& e) {
    LogError(u"Error erasing : " + DiscErrorText(e));
  } catch (const std::exception& e) {
    LogError(u"Error erasing : " + MessageOf(e));
  }
  return erased;
}

}  // namespace ql::discpack
