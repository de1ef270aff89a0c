// The wait action base.
#include "core/builtinactions/BaseWaitAction.h"

#include <chrono>
#include <cmath>

#include "core/appservices/scripting/ScriptingService.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Runs a wait as set-up, a first test, then rounds of sleeping and testing until the condition
// holds, the limit is reached or a stop or terminate request arrives. Execute does all this on one
// thread, while StopSignalled and TerminateAction reach it from others through FSignalled and
// FWaiting, both guarded by FEventLock, and the condition variable. A time-out is remembered in
// FTimedOut, which GetNextActionSource reads afterwards to skip the children. Set-up must succeed
// before clean-up is due.
String ErrorText(const std::exception& e) {
  const auto* error = dynamic_cast<const Exception*>(&e);
  return error ? error->Message() : FromUtf8(e.what());
}

}  // namespace

// Seconds and minutes are kept up to 119, so "1 minute" and "1 hour" do not occur, while days
// begin at 24 hours. Division drops the remainder: 179 seconds reads "2 minutes".
String WaitElapsedText(int64_t seconds) {
  int64_t n = seconds;
  const Char* unit = u" second";
  if (n >= 120) {
    n /= 60;
    unit = u" minute";
    if (n >= 120) {
      n /= 60;
      unit = u" hour";
      if (n > 23) {
        n /= 24;
        unit = u" day";
      }
    }
  }
  return IntToStr(n) + unit + (n == 1 ? u"" : u"s");
}

QL_DEFINE_CLASS(TBaseWaitAction, TQLAction) {
  using T = TBaseWaitAction;
  b.Implements<IQLWaitAction>();
  // The field is an unsigned 32-bit number; a 64-bit property can hold its whole range.
  b.Int64(u"PollInterval", &T::GetPollInterval, &T::SetPollInterval).TypeName(u"Cardinal");
  b.Bool(u"EnableTimeout", &T::GetEnableTimeout, &T::SetEnableTimeout);
  b.Int64(u"Timeout", &T::GetTimeoutSeconds, &T::SetTimeoutSeconds).TypeName(u"Cardinal");
  b.Bool(u"FailIfTimedOut", &T::GetFailTimeout, &T::SetFailTimeout);
}

TBaseWaitAction::TBaseWaitAction() { SetCanTerminate(true); }

void TBaseWaitAction::AddActionScripts() {
  TQLAction::AddActionScripts();
  InitialiseScriptParams(AddScript(u"OnSucceeded"));
  InitialiseScriptParams(AddScript(u"OnTimedOut"));
}

void TBaseWaitAction::InitialiseScriptParams(const IQLActionScriptPtr& script) {
  TQLAction::InitialiseScriptParams(script);
  if (!script) return;
  const bool timedOut = SameText(script->GetName(), u"OnTimedOut");
  if (!timedOut && !SameText(script->GetName(), u"OnSucceeded")) return;
  IQLActionScriptParamsPtr params = script->Params();
  params->Clear();
  params->Add(u"Action", ptConst);
  params->Add(u"Seconds", ptConst);
  // Only the time-out script gets "Fail", as a variable parameter, because Execute reads back what
  // the script left in it.
  if (timedOut) params->Add(u"Fail", ptVar);
}

double TBaseWaitAction::Now() const {
  if (FNow) return FNow();
  using namespace std::chrono;
  // A steady clock keeps the elapsed time right when the system time is changed during a wait.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int64_t TBaseWaitAction::ElapsedSeconds() const {
  // Part seconds are cut off, so 2.9 counts as 2, and a clock that runs backwards gives 0.
  return std::max<int64_t>(0, static_cast<int64_t>(std::floor(Now() - FStart)));
}

void TBaseWaitAction::WaitOnEvent(uint32_t milliseconds) {
  if (FWait) {
    FWait(milliseconds);
    return;
  }
  std::unique_lock<std::mutex> lock(FEventLock);
  // The predicate ignores spurious wake-ups and also sees a signal that was set before the sleep
  // began, so that one is not lost.
  FEvent.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return FSignalled; });
  FSignalled = false;
}

void TBaseWaitAction::StopSignalled() {
  TQLAction::StopSignalled();
  // Set before the wake-up, so the loop finds the flag as soon as it wakes.
  FStopFlag = true;
  {
    std::lock_guard<std::mutex> lock(FEventLock);
    // Changed under the lock, so it cannot slip in between the sleeper's check and its sleep.
    // Outside a wait there is nobody to wake.
    if (FWaiting) FSignalled = true;
  }
  FEvent.notify_all();
}

void TBaseWaitAction::TerminateAction() {
  // Comes before the wake-up because the woken loop asks GetTerminated.
  TQLAction::TerminateAction();
  {
    std::lock_guard<std::mutex> lock(FEventLock);
    if (FWaiting) FSignalled = true;
  }
  FEvent.notify_all();
}

void TBaseWaitAction::GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) {
  TQLAction::GetNextActionSource(state, next);
  // Applies whether the time-out failed the action or not, and overrides the base class's choice.
  if (FEnableTimeout && FTimedOut) next = naDelegateToParent;
}

bool TBaseWaitAction::RunWaitScript(const String& name, int64_t seconds, const Variant* fail, Variant* failAfter) {
  // Execute has already checked through FindMadeScript that this script exists and has text.
  IQLActionScriptPtr script = GetScriptByName(name);
  IQLActionScriptParamsPtr params = script->Params();
  if (auto p = params->GetItemByName(u"Action"))
    p->SetValue(
        CoreScriptingService()->GetDispatchWrapper(std::dynamic_pointer_cast<TObject>(shared_from_this()), false));
  if (auto p = params->GetItemByName(u"Seconds")) p->SetValue(Variant(static_cast<int>(seconds)));
  IQLActionScriptParameterPtr failParam = params->GetItemByName(u"Fail");
  if (fail && failParam) failParam->SetValue(*fail);
  Variant result;
  if (!ExecuteScript(name, result)) return false;
  if (failAfter && failParam) *failAfter = failParam->GetValue();
  return true;
}

bool TBaseWaitAction::Execute() {
  bool result = false;
  // A stop that came after the run started this action, but before its wait, still counts.
  FStopFlag = GetStopSignalled();
  // Cleared so that a time-out of an earlier run does not make this one skip its children.
  FTimedOut = false;
  try {
    InitialiseWaitFunction();
  } catch (const EWaitException& e) {
    if (!e.Message().empty()) LogError(e.Message());
    return false;
  } catch (const std::exception& e) {
    LogError(u"An error occured while preparing to wait : " + ErrorText(e));
    return false;
  }

  // Taken after set-up, so the time set-up needs does not count towards the limit.
  FStart = Now();
  SendProgress(u"Waiting...", 0);
  {
    std::lock_guard<std::mutex> lock(FEventLock);
    FWaiting = true;
    FSignalled = false;
  }
  try {
    // The first test comes before any sleep, so a condition that already holds costs no poll
    // interval.
    result = WaitFunction();
    // A zero limit is reached at once: there is nothing to wait for and no share of it to show.
    bool timeoutReached = FEnableTimeout && FTimeout == 0;
    int64_t elapsed = 0;
    int dots = 0;
    while (!GetTerminated() && !FStopFlag && !timeoutReached && !result) {
      const int64_t remaining = static_cast<int64_t>(FTimeout) - ElapsedSeconds();
      uint64_t seconds = FPollInterval;
      // The last sleep is shortened to end at the limit: interval 2 and limit 5 give sleeps of 2,
      // 2 and 1 seconds.
      if (remaining > 0 && remaining < static_cast<int64_t>(FPollInterval)) seconds = static_cast<uint64_t>(remaining);
      // A zero interval still yields the thread between two tests.
      const uint32_t ms = seconds == 0 ? 100 : static_cast<uint32_t>(std::min<uint64_t>(seconds * 1000, 0xFFFFFFFFu));
      WaitOnEvent(ms);
      elapsed = ElapsedSeconds();
      int percentage = 0;
      if (FEnableTimeout) {
        timeoutReached = elapsed >= static_cast<int64_t>(FTimeout);
        percentage = FTimeout ? static_cast<int>(std::min<int64_t>(100, elapsed * 100 / FTimeout)) : 100;
      }
      SendProgress(u"Waiting" + String(static_cast<size_t>(dots), u'.'), percentage);
      dots = (dots + 1) % 4;
      // Tested once more even when the limit has just been reached, so a condition that holds by
      // then beats the time-out.
      result = WaitFunction();
    }

    if (timeoutReached && !result) {
      elapsed = ElapsedSeconds();
      LogInfo(u"Timed out after " + IntToStr(elapsed) + u" seconds.");
      SendProgress(u"Timed out", 0);
      // The setting gives the first verdict; an OnTimedOut script can overturn it through "Fail".
      result = !FFailIfTimedOut;
      FTimedOut = true;
      IQLActionScriptPtr script = FindMadeScript(u"OnTimedOut");
      if (script && !script->GetScript().empty()) {
        const Variant fail(FFailIfTimedOut);
        Variant failAfter;
        if (!RunWaitScript(u"OnTimedOut", elapsed, &fail, &failAfter)) {
          LogError(u"A script error occured executing OnTimedOut");
          result = false;
        } else {
          if (failAfter.VarType() != varBoolean) throw EWaitException(u"Fail parameter must be set to a boolean value");
          result = !failAfter.AsBoolean();
        }
      }
      if (result)
        LogInfo(u"(Skipping child actions.)");
      else
        LogError(u"(Failing.)");
    }

    const String elapsedText = WaitElapsedText(ElapsedSeconds());
    if (GetTerminated()) {
      LogInfo(u"Terminated after " + elapsedText);
      SendProgress(u"Terminated", 0);
    } else if (FStopFlag) {
      LogInfo(u"Stopped after " + elapsedText);
      SendProgress(u"Stopped", 0);
    }

    // A time-out that lets the action go on also has a true result, but it must not run
    // OnSucceeded.
    if (result && !FTimedOut) {
      LogInfo(u"Continuing after " + elapsedText);
      IQLActionScriptPtr script = FindMadeScript(u"OnSucceeded");
      if (script && !script->GetScript().empty() &&
          !RunWaitScript(u"OnSucceeded", ElapsedSeconds(), nullptr, nullptr)) {
        LogError(u"A script error occured executing OnSucceeded");
        result = false;
      }
    }
  } catch (const EWaitException& e) {
    if (!e.Message().empty()) LogError(e.Message());
  } catch (const std::exception& e) {
    LogError(u"An error occured while waiting : " + ErrorText(e));
    SendProgress(u"Error", 0);
  }
  {
    std::lock_guard<std::mutex> lock(FEventLock);
    FWaiting = false;
    FSignalled = false;
  }
  // Reached after a failed test or script as well, since the handlers above do not return.
  FinalizeWaitFunction();
  return result;
}

}  // namespace ql
