// Helpers for the built-in action tests: one run of an action as the action base's lifecycle will
// do it (a status the type set for itself is kept), a walk of an action tree the way the target
// runner steps it (condition through the script engine, run, next action), and small trees with
// a namespace of their own.
#pragma once

#include <functional>
#include <vector>

#include "core/actions/Root.h"
#include "core/actions/TestSupport.h"
#include "core/variables/Namespace.h"
#include "core/variables/TestSupport.h"

namespace ql::bitest {

using acttest::TRecordingContext;
using acttest::TSent;

// Reaches the protected work of an action type.
struct TExecuteAccess : TQLAction {
  static bool Run(TQLAction& action) { return (action.*&TExecuteAccess::Execute)(); }
};

// Starts the action under the context and runs its work once.
inline bool RunOnce(TQLAction& action, const IQLActionContextPtr& context) {
  action.StartAction(context);
  action.SetActionStatus(bsRunning);
  const bool result = TExecuteAccess::Run(action);
  const TQLActionStatus status = action.GetActionStatus();
  if (!result)
    action.SetActionStatus(bsError);
  else if (status != bsSkipped && status != bsCompletedSkipped)
    action.SetActionStatus(bsCompleted);
  return result;
}

inline bool RunOnce(const IQLActionPtr& action, const IQLActionContextPtr& context) {
  return RunOnce(*dynamic_cast<TQLAction*>(action->GetObjectImplmentation()), context);
}

// A script engine whose Boolean evaluation the test decides.
class TConditionEngine final : public IQLActionScriptEngine {
 public:
  void SetAction(const IQLActionPtr& action) override { FAction = action; }
  IQLActionPtr GetAction() const override { return FAction; }
  void SetDisableDebugger(bool) override {}
  bool Evaluate(const String&) override { return OnEvaluate ? OnEvaluate(FAction) : true; }
  bool EvaluateScript(const String&, const String&, const String&) override { return true; }
  bool ExecuteScript(const String&, Variant&, const String&, String&) override { return true; }
  bool IsRunning() const override { return false; }
  void InterruptScript() override {}

  std::function<bool(const IQLActionPtr&)> OnEvaluate;

 private:
  IQLActionPtr FAction;
};

// A tree under a root with a namespace of its own, and the runner's stepping over it.
class TTree {
 public:
  TTree() {
    vartest::EnsureVariableTypes();
    FNameSpace = std::make_shared<TVariableNamespace>();
    FRoot = std::make_shared<TRootAction>();
    FRoot->SetVariableNameSpace(FNameSpace);
  }
  template <class T>
  std::shared_ptr<T> Add(const IQLActionPtr& parent = nullptr, const String& description = String()) {
    auto action = std::make_shared<T>();
    action->SetParent(parent ? parent : IQLActionPtr(FRoot));
    if (!description.empty()) action->SetDescription(description);
    return action;
  }
  IVariablePtr AddVariable(const String& name, const String& value, TVariableType type = btString) {
    IVariablePtr v =
        FNameSpace->AddVariable(name, String(), type, String(), value, false, false, false, String(), String());
    v->SetAsVariant(Variant(value));
    return v;
  }
  String Value(const String& name) const { return VarToStr(FNameSpace->GetVariableValue(name)); }

  // Steps from the first action of the tree: between actions the stop test, then the condition
  // through the engine (a false one skips the action), the run, and the action's next action.
  // Stops after limit steps so that a broken loop fails the test instead of hanging it.
  std::vector<IQLActionPtr> Walk(const std::function<bool()>& stopRequested = nullptr, int limit = 1000) {
    std::vector<IQLActionPtr> ran;
    IQLActionPtr next = FRoot->GetFirstExcutableChildAction();
    while (next && limit-- > 0) {
      if (stopRequested && stopRequested()) break;
      IQLActionPtr action = next;
      if (!ConditionHolds(action)) {
        action->SetActionStatus(bsSkipped);
      } else {
        RunOnce(action, Context);
        ran.push_back(action);
      }
      next = action->GetNextAction(Context, action);
    }
    return ran;
  }

  // What the context recorded, as texts.
  std::vector<String> Texts() const {
    std::vector<String> texts;
    for (const TSent& m : Context->Messages) texts.push_back(m.Text);
    return texts;
  }

  std::shared_ptr<TRecordingContext> Context = std::make_shared<TRecordingContext>();
  std::shared_ptr<TConditionEngine> Engine = std::make_shared<TConditionEngine>();
  std::shared_ptr<TRootAction> FRoot;
  std::shared_ptr<TVariableNamespace> FNameSpace;

 private:
  bool ConditionHolds(const IQLActionPtr& action) {
    IQLActionScriptPtr condition = action->GetCondition();
    if (!condition || Trim(condition->GetScript()).empty()) return true;
    Engine->SetAction(action);
    const bool holds = Engine->Evaluate(condition->GetName());
    Engine->SetAction(nullptr);
    return holds;
  }
};

}  // namespace ql::bitest
