/*
 * Decides where a run goes on when an action inside a try block fails, stops the build, leaves the
 * target or exits a loop. UpdateExceptionStack comes before an action runs and pushes a frame or
 * moves the top frame to its next block; the StepAction methods come after it, put the
 * continuation in FNextAction and set handled when it replaces the action's own successor. A frame
 * maps an event to the catch, finally or end action and parks a pending error or stop on the end
 * action. UpdateExceptionStack reads it back there, so the finally block can run in between with
 * the stop flag cleared.
 */
#include "core/engine/Stepping.ActionExceptionStack.h"

#include "base/Exception.h"
#include "core/actions/Interfaces.h"

namespace ql {
namespace {

// The sibling that counts for the layout of a try block: comments and disabled actions are passed over.
IQLActionPtr NextBlockSibling(const IQLActionPtr& action) {
  // A disabled catch is passed over, so a finally behind it still belongs to the try. Any other
  // enabled action ends the search, which is why a group between try and catch hides the catch.
  // The result is null after the last sibling.
  IQLActionPtr next = action->GetNextSibling();
  while (next && (next->GetActionType() == atCommentAction || !next->GetEnabled())) next = next->GetNextSibling();
  return next;
}

// False for null, so callers can pass a sibling that may not exist.
bool IsType(const IQLActionPtr& action, TQLActionType type) { return action && action->GetActionType() == type; }

// The action must not be null. The cast is to a reference, so an action of another class throws
// std::bad_cast instead of giving a null to check.
IQLCatchAction& AsCatch(const IQLActionPtr& action) { return dynamic_cast<IQLCatchAction&>(*action); }
IQLEndAction& AsEnd(const IQLActionPtr& action) { return dynamic_cast<IQLEndAction&>(*action); }

}  // namespace

// ---- frame -------------------------------------------------------------------------------

void TQLExceptionFrame::SetTryAction(const IQLActionPtr& action) {
  // The block stays ebNone until StartBlock is called, and in that state the handlers answer null.
  QL_ASSERT(action);
  FTryAction = action;
  FCatchAction = FFinallyAction = FEndAction = nullptr;
  FExceptionOccurred = FStopOccurred = false;
  FCurrentBlock = ebNone;

  const IQLActionPtr next = NextBlockSibling(action);
  // With neither a catch nor a finally next, the search ends here and even a directly following
  // end action is not taken: for try, end the frame has no blocks at all, and a failure passes
  // through it to the enclosing frame.
  if (IsType(next, atCatchAction))
    FCatchAction = next;
  else if (IsType(next, atFinallyAction))
    FFinallyAction = next;
  else
    return;
  if (FCatchAction) {
    // HandleException sets this mark when it sends a failure to the catch, so an earlier pass
    // through the same actions may have left it on.
    AsCatch(FCatchAction).SetException(false);
    // Behind a catch either a finally or the end is accepted. In the first case the end is looked
    // for behind the finally below.
    const IQLActionPtr afterCatch = NextBlockSibling(FCatchAction);
    if (IsType(afterCatch, atFinallyAction))
      FFinallyAction = afterCatch;
    else if (IsType(afterCatch, atEndAction))
      FEndAction = afterCatch;
  }
  if (FFinallyAction) {
    const IQLActionPtr afterFinally = NextBlockSibling(FFinallyAction);
    if (IsType(afterFinally, atEndAction)) FEndAction = afterFinally;
  }
  // UpdateExceptionStack adds this flag to the runner's error state when the end is reached, so a
  // mark from an earlier pass would fail a block that went well.
  if (FEndAction) AsEnd(FEndAction).SetException(false);
}

// Entering the try or the catch starts with nothing pending, which also covers a retry that enters
// the same try again. An end action is not a block and is refused like any other type.
void TQLExceptionFrame::StartBlock(const IQLActionPtr& action) {
  QL_ASSERT(action);
  switch (action->GetActionType()) {
    case atTryAction:
      FCurrentBlock = ebTry;
      FExceptionOccurred = FStopOccurred = false;
      break;
    case atCatchAction:
      FCurrentBlock = ebCatch;
      FExceptionOccurred = FStopOccurred = false;
      break;
    case atFinallyAction:
      // A pending error or stop goes on after the finally block.
      FCurrentBlock = ebFinally;
      break;
    default: throw Exception(u"Invalid action passed to TQLExceptionFrame.StartBlock");
  }
}

IQLActionPtr TQLExceptionFrame::FinallyOrEnd() const { return FFinallyAction ? FFinallyAction : FEndAction; }

// The texts and flags wait on the end action while a finally block runs. Without an end action
// nothing is stored, and the error lives on only in FExceptionOccurred.
void TQLExceptionFrame::EndStoresErrors(const String& errorActionDesc, const String& errorMsgs) {
  if (!FEndAction) return;
  IQLEndAction& end = AsEnd(FEndAction);
  end.StoreErrors(errorActionDesc, errorMsgs);
  end.SetException(true);
  end.SetRunResult(false);
}

// The result is stored apart from the stop, because a build can also be stopped with success.
void TQLExceptionFrame::EndStoresStop(bool runResult) {
  if (!FEndAction) return;
  IQLEndAction& end = AsEnd(FEndAction);
  end.SetStopBuild(true);
  end.SetRunResult(runResult);
}

// Picks the next block outward from the one that failed. For try, catch, finally, end: a failure
// in the try goes to the catch, one in the catch to the finally, one in the finally to the end.
// Null means that this frame has nothing left to run and the caller must ask the enclosing one.
IQLActionPtr TQLExceptionFrame::HandleException(const String& errorActionDesc, const String& errorMsgs) {
  FExceptionOccurred = true;
  IQLActionPtr result;
  switch (FCurrentBlock) {
    case ebTry:
      // Returns before EndStoresErrors, so a caught error does not make the end action fail.
      if (FCatchAction) {
        IQLCatchAction& catchAction = AsCatch(FCatchAction);
        catchAction.SetErrors(errorActionDesc, errorMsgs);
        catchAction.SetException(true);
        FExceptionOccurred = false;  // the catch block handles it
        return FCatchAction;
      }
      result = FinallyOrEnd();
      break;
    // A catch block does not catch its own failure, so the error is stored on the end action and
    // the finally comes next.
    case ebCatch: result = FinallyOrEnd(); break;
    case ebFinally: result = FEndAction; break;
    case ebNone: return nullptr;
  }
  EndStoresErrors(errorActionDesc, errorMsgs);
  return result;
}

// Leaving the target is no error, so the catch is passed over and nothing is stored on the end
// action. The runner's FExitActionList carries the exit on from there.
IQLActionPtr TQLExceptionFrame::HandleAction_ExitActionList() {
  switch (FCurrentBlock) {
    case ebTry:
    case ebCatch: return FinallyOrEnd();
    case ebFinally: return FEndAction;
    case ebNone: break;
  }
  return nullptr;
}

// A stop takes the way of a failure but passes over the catch, even from inside the try.
// FStopOccurred stays set through the finally block, since StartBlock does not clear it there.
IQLActionPtr TQLExceptionFrame::HandleStopBuild(bool runResult) {
  FStopOccurred = true;
  IQLActionPtr result;
  switch (FCurrentBlock) {
    case ebTry:
    case ebCatch: result = FinallyOrEnd(); break;
    case ebFinally: result = FEndAction; break;
    case ebNone: return nullptr;
  }
  EndStoresStop(runResult);
  return result;
}

// ---- stack -------------------------------------------------------------------------------

void TQLActionExceptionBlockStack::PushTry(const IQLActionPtr& tryAction) {
  // SetTryAction resets the block to ebNone, so StartBlock has to come after it. A null action
  // fails its assertion before anything is pushed.
  auto frame = std::make_shared<TQLExceptionFrame>();
  frame->SetTryAction(tryAction);
  FStack.push_back(frame);
  frame->StartBlock(tryAction);
}

IQLExceptionFramePtr TQLActionExceptionBlockStack::Pop() {
  // back() on an empty vector is undefined, so an empty stack answers null here. The pointer is
  // copied before pop_back, which would otherwise release the last owner of the frame.
  if (FStack.empty()) return nullptr;
  IQLExceptionFramePtr top = FStack.back();
  FStack.pop_back();
  return top;
}

IQLExceptionFramePtr TQLActionExceptionBlockStack::Peek() const { return FStack.empty() ? nullptr : FStack.back(); }

int TQLActionExceptionBlockStack::Depth() const { return static_cast<int>(FStack.size()); }

void TQLActionExceptionBlockStack::Clear() { FStack.clear(); }

// ---- the runner's use of the frames ------------------------------------------------------

TTargetRunnerExceptionHandling::TTargetRunnerExceptionHandling(const IQLActionPtr& rootAction,
                                                               const ISteppingTargetStateSetterPtr& state,
                                                               const IQLActionContextPtr& context)
    : FRootAction(rootAction), FState(state), FContext(context) {}

// Must be called before the action runs and with the stack as the previous step left it. A catch,
// finally or end action without an open frame sets FFatalActionError and changes nothing else.
void TTargetRunnerExceptionHandling::UpdateExceptionStack(const IQLActionPtr& action) {
  IQLActionExceptionBlockStack& stack = *FExceptionBlockStack;
  switch (action->GetActionType()) {
    case atTryAction:
      // A retried try block keeps the frame it already has; the retry starts without a pending error.
      if (action->GetRetryCount() == 0) stack.PushTry(action);
      FExceptionOccurred = false;
      break;
    case atCatchAction:
      if (!stack.Peek()) {
        FFatalActionError = true;
        break;
      }
      stack.Peek()->StartBlock(action);
      // Reaching the catch puts the run back in order: the failure is now the catch block's
      // business and no longer counts in the result.
      FRunResult = true;
      FExceptionOccurred = false;
      break;
    case atFinallyAction:
      if (!stack.Peek()) {
        FFatalActionError = true;
        break;
      }
      // The actions of the finally block must run as in a build that was not stopped. The stop is
      // not lost: the frame keeps FStopOccurred, and the end action, if there is one, brings it
      // back.
      FState->SetBuildStopped(false);
      FState->SetBuildStoppedResult(true);
      stack.Peek()->StartBlock(action);
      break;
    case atEndAction: {
      if (!stack.Peek()) {
        FFatalActionError = true;
        break;
      }
      // The frame stays until the end action has run.
      const IQLEndAction& end = AsEnd(action);
      // What was parked on the end action is merged with what happened since. After a stop with
      // result false, the stopped flag becomes false || true = true and FRunResult becomes true &&
      // false = false, which StepAction_End then acts on.
      FExceptionOccurred = FExceptionOccurred || end.GetException();
      FState->SetBuildStopped(FState->GetBuildStopped() || end.GetStopBuild());
      FRunResult = FRunResult && end.GetRunResult();
      break;
    }
    default: break;
  }
}

template <class TAsk>
IQLActionPtr TTargetRunnerExceptionHandling::UnwindFrames(const IQLActionPtr& action, TAsk ask) {
  // The ask callable gets a frame and answers the action to go on with, or null to pass the event
  // outward.
  IQLActionExceptionBlockStack& stack = *FExceptionBlockStack;
  // A frame whose end action has run has no block left to offer, so the search starts with the
  // enclosing one.
  if (IsType(action, atEndAction)) stack.Pop();
  IQLActionPtr result;
  while (!result && stack.Depth() > 0) {
    const IQLExceptionFramePtr top = stack.Peek();
    result = ask(*top);
    // A frame that gave an answer stays on the stack, because its catch, finally or end action
    // still needs it. Frames without an answer are dropped for good.
    if (!result) stack.Pop();
  }
  return result;
}

// The error texts come from FCurrentAction, not from the argument, and are copied before any
// children are reset. The argument only tells whether an end action failed.
IQLActionPtr TTargetRunnerExceptionHandling::HandleAction_RaiseException(const IQLActionPtr& action) {
  FExceptionOccurred = true;
  const String errorActionDesc = FCurrentAction ? FCurrentAction->GetErrorActionDescription() : String();
  const String errorMsgs = FCurrentAction ? FCurrentAction->GetErrors() : String();
  IQLActionExceptionBlockStack& stack = *FExceptionBlockStack;
  IQLActionPtr result;
  if (stack.Depth() > 0) {
    // Done here rather than in UnwindFrames, because the retry check below must already see the
    // enclosing frame. UnwindFrames gets null later so that a second frame is not popped.
    if (IsType(action, atEndAction)) stack.Pop();
    if (const IQLExceptionFramePtr top = stack.Peek()) {
      const IQLActionPtr tryAction = top->GetTryAction();
      tryAction->ResetChildrenAtRuntime(false);
      // The count holds the retries already started. With a maximum of 2 it goes 0 to 1 and 1 to
      // 2, then 2 < 2 fails: three runs in all. The frame stays on the stack, and the count above
      // zero keeps UpdateExceptionStack from pushing another.
      if (static_cast<uint32_t>(tryAction->GetRetryCount()) < tryAction->GetMaxRetryAttempts()) {
        tryAction->SetRetryCount(tryAction->GetRetryCount() + 1);
        return tryAction;
      }
      result = UnwindFrames(nullptr, [&](IQLExceptionFrame& frame) {
        IQLActionPtr next = frame.HandleException(errorActionDesc, errorMsgs);
        // Follows the frame asked last: false when its catch takes the error, true when the error
        // is still pending on the way to a finally, an end or an outer frame.
        FExceptionOccurred = frame.ExceptionOccurred();
        return next;
      });
    }
  }
  if (!result) FRootAction->ResetChildrenAtRuntime(false);
  return result;
}

// Null means that no block has to run before the build ends. With no open frame the stop flags in
// the state are left as they are.
IQLActionPtr TTargetRunnerExceptionHandling::HandleAction_StopBuild(const IQLActionPtr& action, bool runResult) {
  FRootAction->ResetChildrenAtRuntime(false);
  if (FExceptionBlockStack->Depth() == 0) return nullptr;
  return UnwindFrames(action, [&](IQLExceptionFrame& frame) {
    IQLActionPtr next = frame.HandleStopBuild(runResult);
    // HandleStopBuild has just marked the frame, so the state reads stopped until
    // UpdateExceptionStack clears it on entry to the finally.
    FState->SetBuildStopped(frame.GetStopOccurred());
    return next;
  });
}

// Called once by the exit action and again at the end action of each block on the way out, moving
// one frame outward at a time.
IQLActionPtr TTargetRunnerExceptionHandling::HandleAction_ExitActionList(const IQLActionPtr& action) {
  FRootAction->ResetChildrenAtRuntime(false);
  if (FExceptionBlockStack->Depth() == 0) return nullptr;
  return UnwindFrames(action, [](IQLExceptionFrame& frame) { return frame.HandleAction_ExitActionList(); });
}

// FLoopNextAction, where the run continues once the loop is left, is found first. UnwindTryBlock
// then decides whether a try block inside the loop has to be given up on the way.
IQLActionPtr TTargetRunnerExceptionHandling::HandleExitLoop() {
  if (!IsType(FCurrentAction, atExitLoop))
    throw Exception(u"HandleExitLoopFromTryBlock called on non Exit Loop Action");
  FLoopAction = dynamic_cast<const IQLExitLoopAction&>(*FCurrentAction).GetLoopAction();
  QL_ASSERT(FLoopAction);
  FLoopNextAction = FCurrentAction->GetNextAction(FContext, FCurrentAction);
  IQLActionPtr result = UnwindTryBlock(FLoopNextAction);
  FLoopAction->ResetChildrenAtRuntime(true);
  return result;
}

// Gives up at most one frame per call. A source inside the try, catch or finally of that frame is
// replaced by the block that follows it; a source outside them, such as the action behind the
// loop, is returned as it is.
IQLActionPtr TTargetRunnerExceptionHandling::UnwindTryBlock(IQLActionPtr source) {
  const IQLExceptionFramePtr top = FExceptionBlockStack->Peek();
  // A try that encloses the loop is not under FLoopAction, so its frame survives. The loop exit is
  // then complete, and the lines at the bottom switch the exit mode off.
  if (source && top && FLoopAction && top->GetTryAction()->IsUnder(FLoopAction)) {
    IQLActionPtr result;
    const IQLActionPtr catchAction = top->GetCatchAction();
    const IQLActionPtr finallyAction = top->GetFinallyAction();
    const IQLActionPtr finallyOrEnd = finallyAction ? finallyAction : top->GetEndAction();
    if (source->IsUnder(top->GetTryAction()))
      result = catchAction ? catchAction : finallyOrEnd;
    else if (catchAction && source->IsUnder(catchAction))
      result = finallyOrEnd;
    else if (finallyAction && source->IsUnder(finallyAction))
      result = top->GetEndAction();
    if (!result) result = source;
    FExceptionOccurred = top->ExceptionOccurred();
    FExceptionBlockStack->Pop();
    return result;
  }
  FLoopNextAction = nullptr;
  FExitingLoop = false;
  return source;
}

// Works through a pending stop first, then a pending error, then a normal end, a loop exit or a
// target exit. A stop therefore wins when both a stop and an error are pending.
void TTargetRunnerExceptionHandling::StepAction_End(const IQLActionPtr& action, bool& handled, bool& result) {
  IQLActionExceptionBlockStack& stack = *FExceptionBlockStack;
  if (!result || FState->GetBuildStopped() || FExceptionOccurred) {
    if (FState->GetBuildStopped()) {
      if (stack.Depth() == 0) {
        result = FRunResult;
      } else {
        // The frame of this end action is popped on the way, so the answer comes from an enclosing
        // try block.
        FNextAction = HandleAction_StopBuild(action, FRunResult);
        const IQLEndAction& end = AsEnd(action);
        // HandleAction_StopBuild has changed the state through the enclosing frames. The end
        // action still holds the stop and its result, so both are set again from there.
        FState->SetBuildStopped(end.GetStopBuild());
        FState->SetBuildStoppedResult(end.GetRunResult());
        action->SetActionStatus(bsCompleted);
        // While an enclosing frame remains the run has to go on, so the step counts as good. Once
        // none is left the result of the stop becomes the result of the run.
        result = stack.Depth() > 0 ? true : FState->GetBuildStoppedResult();
      }
      handled = true;
    } else if (FExceptionOccurred) {
      // The end action fails on behalf of the block, so the error travels outward as if it had
      // been raised here, with the own frame popped first.
      FRunResult = false;
      if (stack.Depth() == 0) {
        result = false;
      } else {
        FNextAction = HandleAction_RaiseException(action);
        result = FNextAction ? true : FRunResult && FExceptionOccurred;
      }
      handled = true;
    }
    // A failed end action with nothing pending leaves handled false, so the caller treats it as an
    // ordinary failure.
    return;
  }
  if (!FExitActionList && !FExitingLoop) {
    // The block ended normally: the next action comes from the end action itself.
    if (const IQLExceptionFramePtr frame = stack.Pop()) {
      // The flags are taken over from the frame instead of being added, so an error that the catch
      // block dealt with is gone after the end.
      FExceptionOccurred = frame->ExceptionOccurred();
      FState->SetBuildStopped(frame->GetStopOccurred());
    }
  } else if (FExitingLoop && !FExitActionList) {
    FNextAction = UnwindTryBlock(action);
    handled = true;
  } else {
    if (stack.Depth() == 0) {
      result = FRunResult;
    } else {
      // Goes on to the finally or end of the next enclosing try. When there is none, the target is
      // left with the result gathered so far.
      FNextAction = HandleAction_ExitActionList(action);
      result = FNextAction ? true : FRunResult;
    }
    handled = true;
  }
}

// The build's result is saved in FRunResult and parked on the end action. When a finally or end
// must still run, result turns true so that the walk continues; a stop action that was skipped has
// no effect.
void TTargetRunnerExceptionHandling::StepAction_StopBuild(const IQLActionPtr& action, bool& handled, bool& result) {
  if (action->GetActionStatus() == bsSkipped) return;
  FRunResult = result;
  FNextAction = HandleAction_StopBuild(action, result);
  if (FNextAction) result = true;
  handled = true;
}

// The result is not touched, since leaving a target says nothing about success.
void TTargetRunnerExceptionHandling::StepAction_ExitTarget(const IQLActionPtr& action, bool& handled, bool&) {
  if (action->GetActionStatus() == bsSkipped) return;
  FNextAction = HandleAction_ExitActionList(action);
  handled = true;
}

// Compares the stopped flag with its value before the action, so a stop counts only when it came
// up while the called target ran.
void TTargetRunnerExceptionHandling::StepAction_RunTarget(const IQLActionPtr& action, bool& handled, bool& result,
                                                          bool buildStoppedBefore) {
  if (FState->GetBuildStopped() == buildStoppedBefore) return;
  FNextAction = HandleAction_StopBuild(action, FState->GetBuildStoppedResult());
  if (FNextAction) result = true;
  handled = true;
}

void TTargetRunnerExceptionHandling::StepAction_ExitLoop(const IQLActionPtr&, bool& handled, bool& result) {
  // A failed exit-loop action is left unhandled and takes the ordinary way of a failure.
  if (!result || FExceptionOccurred || FState->GetBuildStopped()) return;
  // Set before HandleExitLoop, because UnwindTryBlock clears it again when no try block inside the
  // loop is open.
  FExitingLoop = true;
  FNextAction = HandleExitLoop();
  handled = true;
}

// Acts like StepAction_RunTarget except when failures are ignored. In that case handled stays
// false, so the run goes on with the action's own successor.
void TTargetRunnerExceptionHandling::StepAction_IncludeProject(const IQLActionPtr& action, bool& handled, bool& result,
                                                               bool buildStoppedBefore) {
  if (FState->GetBuildStopped() == buildStoppedBefore) return;
  if (FState->GetBuildStopped() && action->GetIgnoreFailure()) {
    // The included project's stop does not stop this build.
    FState->SetBuildStopped(false);
    FState->SetBuildStoppedResult(true);
    result = true;
    return;
  }
  FNextAction = HandleAction_StopBuild(action, FState->GetBuildStoppedResult());
  handled = true;
  result = true;
}

}  // namespace ql
