// The base of the loop actions that run their children once per value of a sequence: it keeps
// the iteration state, sets the loop variable before each pass, runs the four loop event scripts,
// shows its progress as status text, and steers the tree walk back to itself after its last child
// until the sequence ends. A derived class supplies the sequence through the hooks.
#pragma once

#include <functional>

#include "core/actions/Base.h"

namespace ql {

// Raised by a loop hook to fail the loop with exactly its message.
QL_DECLARE_EXCEPTION(EIteratorException, Exception);

// How a mirrored copy of a loop (an injected action) follows the loop's progress.
class IQLInjectedIterator {
 public:
  virtual ~IQLInjectedIterator() = default;
  virtual void SetIterationCount(int value) = 0;
  virtual void SetCurrentIteration(int value) = 0;
  virtual void SetInitialised(bool value) = 0;
  virtual void SetInternalRunCount(int value) = 0;
  virtual void SetExitLoopCalled(bool value) = 0;
  virtual void Reset() = 0;
};

class TQLBaseIterator : public TQLAction,
                        public IQLIteratorAction,
                        public IQLActionNeedsRuntimeReset,
                        public IQLInjectedIterator {
  QL_CLASS(TQLBaseIterator)

 public:
  TQLBaseIterator();

  TQLActionType GetActionType() const override { return atIteratorAction; }
  String GetStatusText() const override;
  void ResetBuildStatus() override;
  void GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) override;
  using TQLAction::GetNextAction;
  IQLActionPtr GetNextAction(const IQLActionPtr& action) override;
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyHelp(TStringList& desc) override;
  void GetPropertyAlias(TStringList& alias) override;
  void AddActionScripts() override;
  void InitialiseScriptParams(const IQLActionScriptPtr& script) override;
  void Inject(const IQLActionPtr& value) override;

  // ---- the hooks ------------------------------------------------------------------------------
  virtual void SetQLVariable(const TVariableName& value) { FQLVariable = value; }
  // The loop value of the current pass.
  virtual Variant GetCurrentValue() = 0;
  // Without a known count a derived class must override it.
  virtual bool NoMoreIterations();
  // False makes initialisation fail.
  virtual bool BeforeFirstIteration() { return true; }
  virtual void AfterLastIteration() {}
  virtual void AfterEachIteration() {}
  bool IsLoopAction() const override { return true; }
  void ExitLoop() override { SetExitLoopCalled(true); }

  // ---- state ----------------------------------------------------------------------------------
  TVariableName GetQLVariable() const { return FQLVariable; }
  int GetIterationCount() const { return FIterationCount; }
  void SetIterationCount(int value) override;
  int GetCurrentIteration() const { return FCurrentIteration; }
  void SetCurrentIteration(int value) override;
  void SetInitialised(bool value) override;
  void SetInternalRunCount(int value) override;
  void SetExitLoopCalled(bool value) override;
  void Reset() override;
  bool GetInitialised() const { return FInitialised; }
  bool GetExitLoopCalled() const { return FExitRequested; }
  bool GetVariableNotCompulsory() const { return FVariableNotCompulsory; }
  void SetVariableNotCompulsory(bool value) { FVariableNotCompulsory = value; }
  bool GetFailIfNoIterations() const { return FFailIfNoIterations; }
  void SetFailIfNoIterations(bool value) { FFailIfNoIterations = value; }

 protected:
  bool Execute() override;

 private:
  void Initialise();
  void IterationTail();
  void AssignLoopValue(const Variant& value);
  // Runs one loop event script; a failing script is reported and raises.
  void RunEventScript(const String& name, const String& paramName, int number, bool perPass);

  TVariableName FQLVariable;
  int FIterationCount = 0;
  int FCurrentIteration = 0;
  bool FVariableNotCompulsory = false;
  bool FFailIfNoIterations = false;
  String FPendingError;
  bool FInitialised = false;
  int FInternalRunCount = 0;
  bool FCountKnown = false;
  bool FExitRequested = false;
  bool FLoopFinished = false;
  std::shared_ptr<IQLInjectedIterator> FInjectedIterator;
};

// One run of a loop past its pending error: the initialisation at its first run (which must leave the
// loop initialised), else the next iteration; a failure is logged with the loop messages and
// answers false. The loop's count is read when a failure is logged: the next iteration advances it
// before it stores the item, so the message names the iteration that failed.
bool RunLoopStep(TQLAction& loop, bool initialised, const int& currentIteration,
                 const std::function<void()>& initialise, const std::function<bool()>& isInitialised,
                 const std::function<void()>& next);

// The status text of a loop: "Completed x N" when done, else "Iteration N" (with " of M" when the
// count is known), cut to the bare numbers when longer than 17 characters.
String GetIteratorStatusText(bool done, int currentIteration, bool countKnown, int iterationCount);

}  // namespace ql
