// The loop action base.
#include "core/builtinactions/BaseIterator.h"

#include <algorithm>

#include "core/appservices/scripting/ScriptingService.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Drives a loop as a series of runs of the same action. Execute passes either the set-up or the
// step to the next value to RunLoopStep, and GetNextActionSource then sends the tree walk to the
// children, back to the loop or up to the parent. The flags for initialised, known count,
// requested exit and finished loop carry the state between those calls, and NoMoreIterations reads
// three of them to decide the end. The state setters pass each change on to an injected iterator,
// so code here has to go through them for a mirror to keep up.
struct TLoopScript {
  const Char* Name;
  const Char* Param;  // the second parameter after "Action", or none
};

// One table feeds both the creation of the scripts and their parameters. The names must match
// those passed to RunEventScript, which skips a parameter it cannot find.
constexpr TLoopScript kLoopScripts[] = {{u"OnFirstRun", nullptr},
                                        {u"OnAfterInitialisation", u"IterationCount"},
                                        {u"OnAfterEachIteration", u"Iteration"},
                                        {u"OnBeforeEachIteration", u"Iteration"}};

String Dashes() { return String(54, u'-'); }

}  // namespace

// A counted loop that ran to its end stands one past its count, so the smaller number is shown:
// count 3 with iteration 4 gives "Completed x 3". "Iteration 5 of 10" is exactly 17 characters and
// stays whole, while "Iteration 10 of 100" has 19 and becomes "10/100".
String GetIteratorStatusText(bool done, int currentIteration, bool countKnown, int iterationCount) {
  if (done) return u"Completed x " + IntToStr(std::min(currentIteration, iterationCount));
  String text = u"Iteration " + IntToStr(currentIteration);
  if (countKnown) text += u" of " + IntToStr(iterationCount);
  if (text.size() <= 17) return text;
  return countKnown ? IntToStr(currentIteration) + u"/" + IntToStr(iterationCount) : IntToStr(currentIteration);
}

QL_DEFINE_CLASS(TQLBaseIterator, TQLAction) {
  using T = TQLBaseIterator;
  b.String(u"QLVariable", &T::GetQLVariable, &T::SetQLVariable).TypeName(u"TVariableName");
  b.Integer(u"IterationCount", &T::GetIterationCount, &T::SetIterationCount).Stored(false);
  // No setter is given, so the iteration number can only be read through this property.
  b.Integer(u"CurrentIteration", &T::GetCurrentIteration).Stored(false);
  b.Bool(u"VariableNotCompulsory", &T::GetVariableNotCompulsory, &T::SetVariableNotCompulsory).Stored(false);
  b.Bool(u"FailIfNoIterations", &T::GetFailIfNoIterations, &T::SetFailIfNoIterations).Default(false);
}

TQLBaseIterator::TQLBaseIterator() = default;

void TQLBaseIterator::AddActionScripts() {
  TQLAction::AddActionScripts();
  for (const TLoopScript& spec : kLoopScripts) InitialiseScriptParams(AddScript(spec.Name));
}

// Clearing first makes a repeated call harmless: the parameters are rebuilt, not added twice. A
// script that is not in the table keeps the parameters it has.
void TQLBaseIterator::InitialiseScriptParams(const IQLActionScriptPtr& script) {
  if (!script) return;
  for (const TLoopScript& spec : kLoopScripts) {
    if (!SameText(script->GetName(), spec.Name)) continue;
    IQLActionScriptParamsPtr params = script->Params();
    params->Clear();
    params->Add(u"Action", ptConst);
    if (spec.Param) params->Add(spec.Param, ptConst);
    return;
  }
}

void TQLBaseIterator::Inject(const IQLActionPtr& value) {
  TQLAction::Inject(value);
  // The cast gives null when the injected action does not follow loops, and the setters then
  // change this object alone. The mirror receives later changes only; the present state is not
  // copied to it here.
  FInjectedIterator = std::dynamic_pointer_cast<IQLInjectedIterator>(value);
}

// ---- state ------------------------------------------------------------------------------------

void TQLBaseIterator::SetIterationCount(int value) {
  FIterationCount = value;
  // Nothing else in the class raises this flag. The base NoMoreIterations ends a loop whose count
  // is unknown, so a counted loop has to set its count in BeforeFirstIteration, after any Reset.
  FCountKnown = true;
  if (FInjectedIterator) FInjectedIterator->SetIterationCount(value);
}

void TQLBaseIterator::SetCurrentIteration(int value) {
  FCurrentIteration = value;
  if (FInjectedIterator) FInjectedIterator->SetCurrentIteration(value);
}

void TQLBaseIterator::SetInitialised(bool value) {
  FInitialised = value;
  if (FInjectedIterator) FInjectedIterator->SetInitialised(value);
}

void TQLBaseIterator::SetInternalRunCount(int value) {
  FInternalRunCount = value;
  if (FInjectedIterator) FInjectedIterator->SetInternalRunCount(value);
}

void TQLBaseIterator::SetExitLoopCalled(bool value) {
  FExitRequested = value;
  if (FInjectedIterator) FInjectedIterator->SetExitLoopCalled(value);
}

void TQLBaseIterator::Reset() {
  // Only an initialised loop has state to drop, so a second call ends here and does not reach the
  // mirror. The iteration number and the count are kept, which lets GetStatusText still report
  // them.
  if (!FInitialised) return;
  FExitRequested = false;
  FCountKnown = false;
  FInitialised = false;
  FLoopFinished = false;
  if (FInjectedIterator) FInjectedIterator->Reset();
}

void TQLBaseIterator::ResetBuildStatus() {
  TQLAction::ResetBuildStatus();
  Reset();
}

// An exit request outranks everything else. Before initialisation the answer is false, as there is
// no count to compare yet. With count 3, iterations 1 to 3 go on and 4 ends the loop; with count
// 0, iteration 1 already ends it.
bool TQLBaseIterator::NoMoreIterations() {
  if (FExitRequested) return true;
  if (!FInitialised) return false;
  return !(FCountKnown && FIterationCount >= FCurrentIteration);
}

// ---- designer ---------------------------------------------------------------------------------

void TQLBaseIterator::GetHiddenProperties(TStringList& props) {
  TQLAction::GetHiddenProperties(props);
  for (const Char* name : {u"IterationCount", u"CurrentIteration", u"VariableNotCompulsory"}) props.Add(name);
}

void TQLBaseIterator::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  alias.Add(u"[" + GetActionName() + u"]");
  alias.Add(u"QLVariable=Loop Value Variable");
  alias.Add(u"FailIfNoIterations=Fail if no iterations");
}

void TQLBaseIterator::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  desc.Add(u"QLVariable=The name of the variable that is set to the loop value for each iteration");
  desc.Add(u"FailIfNoIterations=Fail the action if no iterations will be performed");
}

String TQLBaseIterator::GetStatusText() const {
  const String text = TQLAction::GetStatusText();
  // Only a text starting with "Completed" is replaced by loop progress, because one finished run
  // of the action is not the end of the loop. Other texts pass through unchanged.
  if (!StartsStr(u"Completed", text)) return text;
  // NoMoreIterations is not const, since derived loops may change state in it, so the cast is
  // needed to ask it from here.
  auto* self = const_cast<TQLBaseIterator*>(this);
  const bool done = !FInitialised || self->NoMoreIterations();
  return GetIteratorStatusText(done, FCurrentIteration, FCountKnown, FIterationCount);
}

// ---- run --------------------------------------------------------------------------------------

void TQLBaseIterator::RunEventScript(const String& name, const String& paramName, int number, bool perPass) {
  IQLActionScriptPtr script = FindMadeScript(name);
  if (!script || script->GetScript().empty()) return;
  IQLActionScriptParamsPtr params = script->Params();
  if (auto p = params->GetItemByName(u"Action"))
    p->SetValue(
        CoreScriptingService()->GetDispatchWrapper(std::dynamic_pointer_cast<TObject>(shared_from_this()), false));
  if (!paramName.empty())
    if (auto p = params->GetItemByName(paramName)) p->SetValue(Variant(number));
  Variant result;
  if (ExecuteScript(name, result)) return;
  LogError(Dashes());
  LogError(u"Error in " + name + u" : " + script->GetScriptLanguage());
  if (perPass) LogError(u"Iterator stopped after " + IntToStr(number) + u" iterations");
  LogError(Dashes());
  throw Exception(u"Script error : ");
}

void TQLBaseIterator::AssignLoopValue(const Variant& value) {
  // Without a variable name the value is dropped, but the callers have already asked
  // GetCurrentValue for it.
  if (FQLVariable.empty()) return;
  SetVariable(FQLVariable, value);
  LogInfo(u"Variable " + FQLVariable + u" set to " + VarToStr(value));
}

void TQLBaseIterator::Initialise() {
  // Cleared before OnFirstRun, so an exit requested during that script still counts and leaves the
  // loop without a pass.
  SetExitLoopCalled(false);
  RunEventScript(u"OnFirstRun", String(), 0, false);
  // A loop with no pass leaves its variable as it was, though a sequence hook (the for loop's
  // start value) may have written it while setting up.
  const bool hadVariable = !FQLVariable.empty() && IsVariableDefined(FQLVariable);
  const Variant before = hadVariable ? GetVariableValue(FQLVariable) : Variant();
  // The empty message makes RunLoopStep log its general line about initialisation and nothing
  // more.
  if (!BeforeFirstIteration()) throw Exception(String());
  SetCurrentIteration(1);
  // This has to come before NoMoreIterations, which answers false for a loop that is not
  // initialised and would hide an empty sequence.
  SetInitialised(true);
  const bool noPasses = NoMoreIterations();
  // These checks raise EIteratorException, so the log shows just their message without the general
  // line.
  if (FFailIfNoIterations && noPasses)
    throw EIteratorException(u"Failing because there are no iterations to perform.");
  if (FQLVariable.empty() && !FVariableNotCompulsory)
    throw EIteratorException(u"No variable has been set for the iterator.");
  if (!FQLVariable.empty() && !IsVariableDefined(FQLVariable))
    throw EIteratorException(u"Iterator variable " + FQLVariable + u" has not been defined.");
  if (!noPasses) {
    AssignLoopValue(GetCurrentValue());
  } else {
    if (hadVariable) SetVariable(FQLVariable, before);
    // Ended for good: a sequence read from the restored variable cannot start again.
    SetExitLoopCalled(true);
  }
  RunEventScript(u"OnAfterInitialisation", u"IterationCount", FIterationCount, false);
}

// The order matters: the script and the hook still see the number of the pass that has just ended,
// and only then does the number advance. With count 3, the call after pass 3 moves to 4, finds the
// end and skips the assignment, so the variable keeps the third value.
void TQLBaseIterator::IterationTail() {
  RunEventScript(u"OnAfterEachIteration", u"Iteration", FCurrentIteration, true);
  AfterEachIteration();
  SetCurrentIteration(FCurrentIteration + 1);
  if (NoMoreIterations()) {
    LogSuccess(u"No more items found - iteration ended");
    SetExitLoopCalled(true);
    return;
  }
  try {
    AssignLoopValue(GetCurrentValue());
  } catch (const EIteratorException&) {
    // Passed on as it is, because the handler below would also catch this derived type and put a
    // prefix before its message.
    throw;
  } catch (const Exception& e) {
    throw Exception(u"Error Setting Variable: " + e.Message());
  }
}

bool TQLBaseIterator::Execute() {
  // An error from GetNextActionSource is reported here and cleared, and this run fails without
  // moving the iteration on.
  if (!FPendingError.empty()) {
    LogError(FPendingError);
    FPendingError.clear();
    return false;
  }
  // If the action's own run count has dropped below the internal one, counting starts again from
  // it: run count 0 with internal count 3 gives 1. Otherwise the internal count simply goes up by
  // one.
  SetInternalRunCount(GetRunCount() < FInternalRunCount ? GetRunCount() + 1 : FInternalRunCount + 1);
  // The walk marked the last round as finished, so the children are reset once before this run
  // begins another.
  if (FLoopFinished) {
    FLoopFinished = false;
    ResetChildrenAtRuntime(true);
  }
  if (!RunLoopStep(
          *this, FInitialised, FCurrentIteration, [this] { Initialise(); }, [this] { return FInitialised; },
          [this] { IterationTail(); }))
    return false;
  bool result = true;
  if (NoMoreIterations()) {
    // The run that finds the end performs no pass and is taken back. Three passes need four runs,
    // and the count goes 1, 2, 3, 4 and back to 3.
    SetInternalRunCount(FInternalRunCount - 1);
    try {
      AfterLastIteration();
    } catch (const EIteratorException& e) {
      LogError(e.Message());
      result = false;
    } catch (const Exception& e) {
      LogError(u"Error cleaning up after iterator : " + e.Message());
      result = false;
    }
  }
  return result;
}

bool RunLoopStep(TQLAction& loop, bool initialised, const int& currentIteration,
                 const std::function<void()>& initialise, const std::function<bool()>& isInitialised,
                 const std::function<void()>& next) {
  try {
    if (!initialised) {
      try {
        initialise();
        // Raised inside the same try block, so it is logged like any other failed initialisation.
        if (!isInitialised()) throw Exception(u"An unknown error prevented initialisation.");
      } catch (const EIteratorException&) {
        // EIteratorException derives from Exception, so without this handler it would get the
        // general line; the outer handler logs only its message.
        throw;
      } catch (const Exception& e) {
        loop.LogError(u"The iterator could not be initialised.");
        if (!e.Message().empty()) loop.LogError(e.Message());
        return false;
      }
    } else {
      try {
        next();
      } catch (const EIteratorException&) {
        throw;
      } catch (const Exception& e) {
        loop.LogError(u"Error updating iterator status after iteration #" + IntToStr(currentIteration) + u" : ");
        loop.LogError(e.Message());
        return false;
      }
    }
  } catch (const EIteratorException& e) {
    if (!e.Message().empty()) loop.LogError(e.Message());
    return false;
  }
  return true;
}

void TQLBaseIterator::GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) {
  if (!FInitialised) {
    next = naDelegateToParent;
    return;
  }
  try {
    if (state == nsBeforeChildren) {
      if (!NoMoreIterations()) {
        // Chosen before the script runs. If OnBeforeEachIteration fails, the handler below
        // replaces the choice with the loop itself.
        next = naFirstChild;
        RunEventScript(u"OnBeforeEachIteration", u"Iteration", FCurrentIteration, true);
      } else {
        next = naDelegateToParent;
        FLoopFinished = true;
      }
    } else if (NoMoreIterations()) {
      SetActionStatus(bsCompleted);
      next = naDelegateToParent;
      FLoopFinished = true;
    } else {
      // Running the loop again calls IterationTail, which moves on to the next value.
      next = naSelf;
    }
  } catch (const Exception& e) {
    // Reported by the next run of the loop, which then fails.
    FPendingError = e.Message();
    next = naSelf;
  }
  // An exit request is used up once the walk has acted on it. FLoopFinished stays set and keeps
  // GetNextAction from returning to the children.
  if (state == nsAfterChildren) SetExitLoopCalled(false);
}

// A pass that has not ended goes on with the child after the asking one, or with the loop itself.
IQLActionPtr TQLBaseIterator::GetNextAction(const IQLActionPtr& action) {
  IQLActionPtr next = TQLAction::GetNextAction(action);
  // In these cases the base class's answer stands; the rest applies only to a child asking in the
  // middle of a pass.
  if (!FInitialised || FLoopFinished || !IsChildAction(action) || NoMoreIterations()) return next;
  IQLActionPtr child = GetNextExcutableChildAction(action);
  // After the last child the loop itself comes next, so its next run can finish the pass and fetch
  // a new value.
  return child ? child : AsAction();
}

}  // namespace ql
