// The base of the actions that start child processes.
#include "core/actions/MultiExecAction.h"

#include "core/foundation/SystemUtils.h"
#include "core/foundation/WindowsUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {
constexpr const Char* kImpersonateTokenKey = u"hv7{)+9pkz4 ";
}

// Ties each property name to its getter and setter. The alias and help lists below repeat these
// names to the left of "=", so a renamed property has to be changed there as well.
QL_DEFINE_CLASS(TQLMultiExecAction, TQLAction) {
  using T = TQLMultiExecAction;
  b.Implements<IQLTimeoutAction>();
  b.Bool(u"EnableTimeout", &T::GetEnableTimeout, &T::SetEnableTimeout);
  // The unit is minutes; NewActionProcess converts to milliseconds.
  b.Int64(u"TimeoutLength", &T::GetTimeoutMinutes, &T::SetTimeoutMinutes);
  b.Bool(u"TerminateOnTimeout", &T::GetTerminateOnTimeout, &T::SetTerminateOnTimeout);
  b.Enum<TQLExecuteThreadPriority>(u"ProcessPriority", &T::GetProcessPriority, &T::SetProcessPriority);
  b.Int64(u"ProcessorAffinity", &T::GetProcessorAffinity, &T::SetProcessorAffinity);
  b.Bool(u"ImpersonateUser", &T::GetImpersonateUser, &T::SetImpersonateUser);
  b.String(u"ImpersonateToken", &T::GetImpersonateToken, &T::SetImpersonateToken).Encrypted(kImpersonateTokenKey);
  b.String(u"ImpersonateUserName", &T::GetImpersonateUserName, &T::SetImpersonateUserName);
  b.Bool(u"ImpersonateUseNetCredOnly", &T::GetImpersonateUseNetCredOnly, &T::SetImpersonateUseNetCredOnly);
  b.Bool(u"ExpandImpersonationToken", &T::GetExpandImpersonationToken, &T::SetExpandImpersonationToken);
  b.Bool(u"UseErrorDialogMonitor", &T::GetUseErrorDialogMonitor, &T::SetUseErrorDialogMonitor);
}

// Execute and NewActionProcess both read the time through FClock, so the start tick and the later
// tick come from the same source and can be subtracted.
TQLMultiExecAction::TQLMultiExecAction() : FClock([] { return GetTickCount(); }) {}

// Ends the loading phase, after which SetProcessorAffinity limits new values to this machine.
void TQLMultiExecAction::Loaded() {
  TQLAction::Loaded();
  FLoading = false;
}

void TQLMultiExecAction::SetProcessorAffinity(uint32_t value) {
  // With a system mask of 0x0F, setting 0x13 stores 0x03. While loading, 0x13 is stored as it is,
  // so a mask saved on a machine with more processors is not cut down just by being loaded here.
  FProcessorAffinity = FLoading ? value : static_cast<uint32_t>(value & TSystemUtils::GetSystemProcessorAffinity());
}

void TQLMultiExecAction::GetHiddenProperties(TStringList& props) { TQLAction::GetHiddenProperties(props); }

void TQLMultiExecAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line : {u"[Timeout]", u"EnableTimeout=Enable Timeout", u"TimeoutLength=Timeout Length", u"[Process]",
                           u"ProcessPriority=Priority", u"ProcessorAffinity=Processor Affinity",
                           u"UseErrorDialogMonitor=Monitor For Error Dialogs"})
    alias.Add(line);
}

void TQLMultiExecAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line :
       {u"EnableTimeout=Enables a timeout on the executable.",
        u"TimeoutLength=Timeout length in minutes. The process will be terminated if it has run for this many minutes "
        u"without exiting.",
        u"TerminateOnTimeout=If true, the executable will be terminated and the action will fail if it times out. If "
        u"false, Quillon will leave the action to complete on its own.",
        u"ProcessorAffinity=This is a bit mask of the processors on which the process will be allowed to run.",
        u"ProcessPriority=This specifies the priority at which the child process will run.",
        u"ImpersonateUser=Enable this option to have the action run as a different user.",
        u"UseErrorDialogMonitor=Enable this option to automatically watch for an error dialog which has stalled the "
        u"target process. The dialog will be closed, and if this is not possible the process will be terminated. This "
        u"option will not work with all applications."})
    desc.Add(line);
}

void TQLMultiExecAction::TerminateAction() {
  TQLAction::TerminateAction();
  std::lock_guard<std::mutex> lock(FProcessEventLock);
  // Outside a run there is no event, and then only the base class call has an effect.
  if (FTerminateEvent) FTerminateEvent->SetEvent();
}

// Hands out shared ownership, so a holder can go on using the event after DoExecute has let go of
// it. The result is null outside a run.
TQLEventPtr TQLMultiExecAction::GetTerminateEvent() const {
  std::lock_guard<std::mutex> lock(FProcessEventLock);
  return FTerminateEvent;
}

// The event that child processes watch is made for the run and let go after it.
bool TQLMultiExecAction::DoExecute() {
  {
    auto event = std::make_shared<TQLEvent>();
    std::lock_guard<std::mutex> lock(FProcessEventLock);
    FTerminateEvent = std::move(event);
  }
  // A destructor does the release so that the event is also dropped when the base class's
  // DoExecute throws.
  struct TRelease {
    TQLMultiExecAction& Action;
    ~TRelease() {
      // Declared before the lock and so destroyed after it: if this is the last reference, the
      // event is destroyed with the mutex already released.
      TQLEventPtr event;
      std::lock_guard<std::mutex> lock(Action.FProcessEventLock);
      std::swap(event, Action.FTerminateEvent);
    }
  } release{*this};
  return TQLAction::DoExecute();
}

// Begins an attempt by restarting the clock and clearing the time-out result, so each attempt has
// the full time limit. It starts no process itself.
bool TQLMultiExecAction::Execute() {
  FStartTick = FClock();
  FTimedOut = false;
  std::lock_guard<std::mutex> lock(FProcessEventLock);
  if (FTerminateEvent) {
    // One event serves the whole run, so a signal left from an earlier attempt would otherwise
    // stop this one at once. Reset and check happen under the lock that TerminateAction takes to
    // set the event, so its signal cannot fall between them.
    FTerminateEvent->ResetEvent();
    // A terminate that came after the run began, before this attempt, still ends its program.
    if (GetTerminated()) FTerminateEvent->SetEvent();
  }
  return true;
}

// Returns a process that is configured but not started. Its time-out is what remains of the
// attempt's limit, so Execute must have set FStartTick before.
IProcessPtr TQLMultiExecAction::NewActionProcess() {
  IProcessPtr process = CreateProcess();
  process->SetImpersonateUser(FImpersonateUser);
  process->SetImpersonateUserNetCredsOnly(FImpersonateUseNetCredOnly);
  if (FImpersonateUser) {
    try {
      // Expansion errors are thrown again with a prefix that tells whether the user name or the
      // password was at fault.
      process->SetImpersonateUserName(ExpandExpression(FImpersonateUserName, true));
    } catch (const Exception& e) {
      throw Exception(u"Could not expand variables in the impersonation username: " + e.Message());
    }
    // Unless expansion is switched on, the password is passed on literally, so characters that
    // look like a variable stay as they are.
    String password = FImpersonateToken;
    if (FExpandImpersonationToken) {
      try {
        password = ExpandExpression(FImpersonateToken, true);
      } catch (const Exception& e) {
        throw Exception(u"Could not expand variables in the impersonation password: " + e.Message());
      }
    }
    process->SetImpersonateUserPassword(password);
  }
  process->SetUseDialogMonitor(FUseErrorDialogMonitor);
  process->SetProcessorAffinity(FProcessorAffinity);
  process->SetThreadPriority(FProcessPriority);
  // A length of 0 counts as no limit, even with the time-out enabled.
  if (FEnableTimeout && FTimeoutLength > 0) {
    // Widened before multiplying, because 71583 minutes are 4294980000 ms, more than 32 bits hold.
    const uint64_t limit = uint64_t{FTimeoutLength} * 60000;
    const uint32_t elapsed = TWindowsUtils::GetElapsedTime(FStartTick, FClock());
    // With a limit of 10 minutes and 4 already used, 600000 - 240000 leaves 360000 ms. Once the
    // limit is used up the process gets 1 ms, so the value never reaches 0.
    const uint64_t left = elapsed < limit ? limit - elapsed : 1;
    // Capped, since a plain cast would wrap: 4294980000 ms would turn into 12704 ms.
    process->SetTimeout(static_cast<uint32_t>(left > 0xFFFFFFFFu ? 0xFFFFFFFFu : left));
    process->SetTerminateOnTimeout(FTerminateOnTimeout);
  }
  return process;
}

// Returns false for a time-out, a termination or a dialog that was not closed. A true result can
// still carry a message, so callers should not take a non-empty message for a failure.
bool TQLMultiExecAction::CheckProcessCleanExit(const IProcessPtr& process, String& message) {
  message.clear();
  IQLDialogMonitorPtr monitor = process->GetErrorDialogMonitor();
  // The time-out is asked first: a process killed at its limit reports why it was killed.
  if (FEnableTimeout && process->GetTimedOut()) {
    // Stays set until the next Execute clears it.
    FTimedOut = true;
    // Names the configured limit, although a process started late in the attempt had less time
    // than that.
    message = u"Execution timed out after " + UIntToStr(FTimeoutLength) + u" minutes.";
    return false;
  }
  if (process->GetTerminated()) {
    message = u"Process was terminated.";
    return false;
  }
  bool result = true;
  if (FUseErrorDialogMonitor && monitor && monitor->GetDialogState() != dsNoDialog) {
    if (monitor->GetDialogState() == dsDialogClosed) {
      message = u"Process displayed a modal dialog, which was then closed.";
    } else {
      message = u"Process displayed a modal dialog, and was terminated.";
      result = false;
    }
    const String text = monitor->GetDialogText();
    // The dialog's text is added whether the process went on or was terminated.
    if (!text.empty()) message += u"\r\nThe following text was read from the dialog (may be incomplete):\r\n" + text;
  }
  return result;
}

// Adds to the message instead of clearing it, so it can follow CheckProcessCleanExit and keep that
// method's text. Signal 0 means the process was not killed, and the message stays unchanged.
bool TQLMultiExecAction::CheckProcessNotKilled(const IProcessPtr& process, String& message) {
  const int signal = process->GetTermSignal();
  if (signal == 0) return true;
  if (!message.empty()) message += u"\r\n";
  message += KilledBySignalText(process->GetExecutable(), signal);
  return false;
}

}  // namespace ql
