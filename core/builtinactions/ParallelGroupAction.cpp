// The parallel action group.
#include "core/builtinactions/ParallelGroupAction.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "core/actions/Service.h"
#include "core/engine/Stepping.Target.Runner.Thread.h"
#include "core/engine/Stepping.Target.h"
#include "core/serialization/Demand.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Runs the enabled children of a group at the same time, each moved for the run under the root of
// a pseudo target with its own runner thread. Execute snapshots the settings and checks the
// children, then either calls RunAsync or returns true so that the ordinary group logic runs them
// in turn. RunAsync starts the first threads and waits; as a thread ends, OnThreadTerminate starts
// a pending one or lowers the running count. Stop and terminate requests set a flag and wake the
// waiter. After joining the threads, RunAsync puts the children back and merges their results, and
// GetNextActionSource keeps them from running again.
QL_DEFINE_CLASS(TQLParallelGroupAction, TGroupAction) {
  using T = TQLParallelGroupAction;
  b.SerializeAs(u"action.group.parallel");
  b.Bool(u"DisableAsync", &T::GetDisableAsync, &T::SetDisableAsync).Default(false);
  // Not stored, as it is only a view in whole seconds of the millisecond property: 1500 ms reads
  // as 1 here, so storing it could lose the rest.
  b.Integer(u"ThreadStartDelay", &T::GetThreadStartDelay, &T::SetThreadStartDelay).Stored(false);
  b.Int64(u"ThreadStartDelayMs", &T::GetThreadStartDelayMs, &T::SetThreadStartDelayMs).Default(0);
  b.Bool(u"LimitThreads", &T::GetLimitThreads, &T::SetLimitThreads).Default(false);
  b.Integer(u"MaxThreads", &T::GetMaxThreads, &T::SetMaxThreads).Default(0);
}

const TQLActionTypeInfo& TQLParallelGroupAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"ASync Action Group", u"Parallel Thread Multiple", false};
  return info;
}

TQLParallelGroupAction::TQLParallelGroupAction() {
  FNameSpace->SetName(u"Async Group");
  SetCanTerminate(true);
}

TQLParallelGroupAction::~TQLParallelGroupAction() = default;

// With a limit of 4 and a delay of 500 the suffix is "[Thread Limit: 4, Delay Start: 500ms]".
// Disabling async hides both, since neither applies to a sequential run.
String TQLParallelGroupAction::GetFormattedDescription() const {
  String suffix;
  if (FDisableAsync) {
    suffix = u"[Async Disabled]";
  } else {
    String inner;
    if (FLimitThreads) inner = u"Thread Limit: " + IntToStr(FMaxThreads);
    if (FThreadStartDelayMs > 0) {
      if (!inner.empty()) inner += u", ";
      inner += u"Delay Start: " + IntToStr(static_cast<int64_t>(FThreadStartDelayMs)) + u"ms";
    }
    if (!inner.empty()) suffix = u"[" + inner + u"]";
  }
  return GetActionName() + u" " + suffix;
}

void TQLParallelGroupAction::SignalEvent() {
  {
    // The flag is set under the lock, so a waiter cannot test it, miss the change and then sleep
    // through the notification.
    std::lock_guard<std::mutex> lock(FEventLock);
    FEventSignalled = true;
  }
  FEvent.notify_all();
}

// The flag remembers a signal sent before the wait began, and the predicate ignores spurious
// wake-ups. Callers loop over short waits and test their own condition each time, so a time-out is
// not an error.
bool TQLParallelGroupAction::WaitEvent(uint32_t ms) {
  std::unique_lock<std::mutex> lock(FEventLock);
  const bool signalled = FEvent.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FEventSignalled; });
  FEventSignalled = false;
  return signalled;
}

// Two checks: first the immediate children, reporting every one of a forbidden type, then the
// whole tree below the group. Disabled children are checked as well.
bool TQLParallelGroupAction::CheckChildren() {
  bool ok = true;
  for (int i = 0; i < GetChildActionCount(); ++i) {
    const IQLActionPtr child = GetChildAction(i);
    switch (child->GetActionType()) {
      case atTryAction:
      case atCatchAction:
      case atFinallyAction:
      case atEndAction:
      case atElseAction:
      case atExitActionListAction:
        LogError(u"Action : " + child->GetDescription() + u" - cannot be an immediate child of an async group!");
        ok = false;
        break;
      default: break;
    }
  }
  if (!ok) return false;
  // Depth first, stopping at the first action that cannot run under async. It is a std::function
  // captured by reference because the lambda calls itself; the group itself is not tested, only
  // what lies below it.
  std::function<IQLActionPtr(const IQLActionPtr&)> find = [&find](const IQLActionPtr& parent) -> IQLActionPtr {
    for (int i = 0; i < parent->GetChildActionCount(); ++i) {
      const IQLActionPtr child = parent->GetChildAction(i);
      if (!child->CanRunUnderAsync()) return child;
      if (IQLActionPtr deeper = find(child)) return deeper;
    }
    return nullptr;
  };
  if (IQLActionPtr unsupported = find(AsAction())) {
    LogError(u"Action : " + unsupported->GetDescription() + u" - cannot run under async groups!");
    LogError(u"Unsupported actions found under ASync action group.");
    return false;
  }
  return true;
}

bool TQLParallelGroupAction::Execute() {
  // The same object may be executed again, so what the last run left behind is cleared first.
  FBuildStopped = false;
  FThreadsStarted = false;
  FStopRequested = false;
  {
    std::lock_guard<std::mutex> lock(FEventLock);
    FEventSignalled = false;
  }
  FCollectedErrors.clear();
  FCollectedErrorDescs.clear();
  // The run works from these copies, so a property set meanwhile takes effect at the next Execute.
  // GetNextActionSource reads the copy too and so agrees with the choice made here.
  FSnapDisableAsync = FDisableAsync;
  FSnapMaxThreads = FMaxThreads;
  FSnapLimitThreads = FLimitThreads;
  FSnapThreadStartDelayMs = FThreadStartDelayMs;

  // Checked before the choice of mode, so a group with unsuitable children fails in a sequential
  // run too.
  if (!CheckChildren()) return false;

  IQLActionContextPtr context = GetActionContext();
  IStepperPtr stepper = context ? context->GetStepper() : nullptr;
  FStepping = stepper && stepper->GetStepMode() == TSteppingMode::SteppingInto;
  if (FStepping || FSnapDisableAsync) {
    // Returning true without running anything is enough here: GetNextActionSource then leaves the
    // children to the ordinary group logic.
    LogInfo(u"Async disabled - running child actions sequentially");
    return true;
  }
  return RunAsync();
}

bool TQLParallelGroupAction::RunAsync() {
  bool result = true;
  IQLActionContextPtr context = GetActionContext();
  IStepperPtr stepper = context->GetStepper();
  LogInfo(u"Running child actions asynchronously");
  if (FSnapLimitThreads) LogInfo(u"Thread Limit: " + IntToStr(FSnapMaxThreads));
  if (FSnapThreadStartDelayMs > 0)
    LogInfo(u"Delay Start: " + IntToStr(static_cast<int64_t>(FSnapThreadStartDelayMs)) + u"ms");
  FRanAsync = true;
  // A package opened on demand registers into tables that other threads read without a lock: the
  // branches start with every package already open, so none opens while another branch reads.
  DemandRegistration(TRegistrationDemand::Everything);

  FRunList.clear();
  // Disabled and comment children get no thread. FRunList and FThreadItems are filled in the same
  // order, and the code below relies on one index fitting both.
  for (int i = 0; i < GetChildActionCount(); ++i) {
    const IQLActionPtr child = GetChildAction(i);
    if (child->GetEnabled() && child->GetActionType() != atCommentAction) FRunList.push_back(child);
  }

  const ITargetPtr current = context->GetCurrentActionList();
  const String targetID = current ? current->GetTargetID() : context->GetCurrentActionListID();
  const IQLActionPtr self = AsAction();
  {
    std::lock_guard<std::mutex> lock(FRunLock);
    const int count = static_cast<int>(FRunList.size());
    if (FSnapLimitThreads && count >= FSnapMaxThreads) {
      // With a limit of 3 and 5 children, 3 run and 2 are pending. MaxThreads is 0 until set, so
      // at least one thread is counted as running; the others then follow one by one.
      FRunningCount = std::max(FSnapMaxThreads, 1);
      FPendingCount = count - FRunningCount;
    } else {
      FRunningCount = count;
      FPendingCount = 0;
    }
    for (const IQLActionPtr& child : FRunList) {
      TThreadItem item;
      std::shared_ptr<TTarget> target = TTarget::CreatePseudoTarget(targetID, FNameSpace);
      if (current) target->SetRunInstance(current->GetRunInstance());
      // The pseudo target's root stands in for this group as the child's parent, so it takes over
      // the group's object ID and run count.
      const IQLActionPtr root = target->GetRootAction();
      root->SetObjectID(GetObjectID());
      root->SetRunCount(GetRunCount());
      child->InternalSetParent(root);
      root->AddChildAction(child);
      // Must follow the change of parent, because the namespace's parent depends on where the
      // action now hangs.
      if (auto owner = std::dynamic_pointer_cast<IOwnsVariableNamespace>(child)) owner->UpdateNamespaceParent();
      item.Target = target;
      item.Thread = std::make_unique<TTargetRunnerThread>(
          context->GetProject(), target, context->GetApplicationInstance(), FNameSpace, context->GetDependencyChain(),
          stepper ? stepper->GetCancellationToken() : nullptr);
      // The handler captures this, so the group must outlive the threads; the join further down
      // sees to that.
      item.Thread->SetTerminateEvent([this] { OnThreadTerminate(); });
      FThreadItems.push_back(std::move(item));
    }
  }
  // Set before the first start: a child may end at once, and OnThreadTerminate starts pending
  // threads only while this is true.
  FThreadsStarted = true;

  // Copied while no thread runs yet. FRunningCount can drop as early children end, and a loop over
  // the live count would then leave later threads unstarted.
  const int toStart = FRunningCount;
  for (int i = 0; i < toStart && !FStopRequested; ++i) {
    {
      std::lock_guard<std::mutex> lock(FRunLock);
      FThreadItems[static_cast<size_t>(i)].Thread->Start();
    }
    if (FSnapThreadStartDelayMs > 0) {
      // The pause between starts ends early on a stop.
      uint32_t waited = 0;
      while (waited < FSnapThreadStartDelayMs && !FStopRequested) {
        // Sleeps in slices of at most 100 ms, so a stop is noticed soon: a delay of 250 takes 100,
        // 100 and 50.
        const uint32_t step = std::min<uint32_t>(100, FSnapThreadStartDelayMs - waited);
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
        waited += step;
      }
    }
  }

  auto running = [this] {
    std::lock_guard<std::mutex> lock(FRunLock);
    return FRunningCount;
  };
  while (running() > 0 && !FStopRequested) WaitEvent(100);
  if (FStopRequested) {
    {
      std::lock_guard<std::mutex> lock(FRunLock);
      for (TThreadItem& item : FThreadItems)
        if (!item.Thread->GetFinished()) item.Thread->StopSignalled();
    }
    while (running() > 0) WaitEvent(100);
  }
  // A TerminateAction that begins from here on returns before it touches the thread items, which
  // are about to be taken down.
  FThreadsStarted = false;

  // Every thread has ended its run, but one may still be in its end handler, which takes the run
  // lock: the threads are joined before that lock is taken again.
  for (TThreadItem& item : FThreadItems) item.Thread->WaitFor();

  std::lock_guard<std::mutex> lock(FRunLock);
  for (size_t i = 0; i < FThreadItems.size(); ++i) {
    TThreadItem& item = FThreadItems[i];
    const IQLActionPtr child = FRunList[i];
    // Undoes the move made before the run: the child leaves the pseudo root, gets the group as
    // parent again, and its namespace follows.
    item.Target->GetRootAction()->RemoveChildAction(child);
    child->InternalSetParent(self);
    if (auto owner = std::dynamic_pointer_cast<IOwnsVariableNamespace>(child)) owner->UpdateNamespaceParent();
    result = result && item.Thread->GetRunResult();
    // The result stays false after the first failure, so every later child is asked for its errors
    // too. Children that ran well give empty texts, which add nothing.
    if (!result) {
      const String errors = item.Thread->GetErrors();
      const String desc = item.Thread->GetErrorActionDescription();
      if (!errors.empty()) FCollectedErrors += (FCollectedErrors.empty() ? u"" : u"\r\n\r\n") + errors;
      if (!desc.empty()) FCollectedErrorDescs += (FCollectedErrorDescs.empty() ? u"" : u"\r\n\n\n") + desc;
    }
    // A child that stopped the build marks the group as stopped, and its own stopped result
    // decides whether that counts as a failure.
    if (item.Thread->GetBuildStopped()) {
      FBuildStopped = true;
      result = result && item.Thread->GetBuildStoppedResult();
    }
    item.Thread.reset();
    item.Target.reset();
  }
  FRunList.clear();
  FThreadItems.clear();
  // A terminated group fails even when every child succeeded.
  return result && !GetTerminated();
}

// Runs on the ending child's thread. FTerminateLock is taken before FRunLock, and any new code
// must keep that order.
void TQLParallelGroupAction::OnThreadTerminate() {
  std::lock_guard<std::mutex> terminate(FTerminateLock);
  std::lock_guard<std::mutex> lock(FRunLock);
  if (FThreadsStarted && FPendingCount > 0 && !FStopRequested && !GetTerminated()) {
    // Pending children are the tail of FRunList: with 5 children and 2 pending the next index is
    // 3, then 4. The new thread takes the place of the ended one, so FRunningCount stays as it is.
    const size_t next = FRunList.size() - static_cast<size_t>(FPendingCount);
    --FPendingCount;
    FThreadItems[next].Thread->Start();
  } else {
    const int before = FRunningCount--;
    // The last running thread wakes RunAsync at once instead of leaving it to its 100 ms time-out.
    if (before <= 1) SignalEvent();
  }
}

void TQLParallelGroupAction::StopSignalled() {
  TGroupAction::StopSignalled();
  // The flag goes up before the signal, so that the woken waiter finds it set.
  FStopRequested = true;
  SignalEvent();
}

// Unlike StopSignalled, this reaches the child threads directly. Before the threads are set up
// there is nothing to pass on, and the base class has already done its part.
void TQLParallelGroupAction::TerminateAction() {
  TGroupAction::TerminateAction();
  if (!FThreadsStarted) return;
  FStopRequested = true;
  {
    std::lock_guard<std::mutex> lock(FRunLock);
    for (TThreadItem& item : FThreadItems)
      if (item.Thread && !item.Thread->GetFinished()) item.Thread->TerminateAction();
  }
  SignalEvent();
}

void TQLParallelGroupAction::GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) {
  // After an async run the children are done, so control goes back to the parent. In a sequential
  // run the base class hands them out one after the other.
  if (!FSnapDisableAsync && (!FStepping || FRanAsync)) {
    next = naDelegateToParent;
    return;
  }
  TGroupAction::GetNextActionSource(state, next);
}

// Execute does not clear FRanAsync, so it holds from one run to the next until this reset.
void TQLParallelGroupAction::ResetBuildStatus() {
  TGroupAction::ResetBuildStatus();
  FRanAsync = false;
}

// The children's merged errors win; the group's own are returned only when no child left a text.
String TQLParallelGroupAction::GetErrors() const {
  return FCollectedErrors.empty() ? TGroupAction::GetErrors() : FCollectedErrors;
}

String TQLParallelGroupAction::GetErrorActionDescription() {
  return FCollectedErrorDescs.empty() ? TGroupAction::GetErrorActionDescription() : FCollectedErrorDescs;
}

namespace ParallelGroupAction {

void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"Flow Control", ActionClassOf<TQLParallelGroupAction>(),
                                        u"PARALLELACTIONGROUP");
  });
}

}  // namespace ParallelGroupAction

}  // namespace ql
