// Fakes for the action tests: a run-time context that records what actions send and runs their
// scripts on a fake engine, an application instance, and a small action type with a property of
// its own.
#pragma once

#include <map>
#include <vector>

#include "core/actions/Base.h"
#include "core/actions/Script.h"
#include "core/actions/Service.h"
#include "platform/rtl/SysUtils.h"

namespace ql::acttest {

// One entry of the context's Messages or Groups list; the status is kept with the text so a test
// can check both at once.
struct TSent {
  String Text;
  TStatusTag Tag;
};

// Runs an action's script by handing its text and parameters to the test.
class TFakeScriptEngine final : public IQLActionScriptEngine {
 public:
  // Holds copies taken when the script was run, so later changes to the action's script do not
  // alter what a test reads from Runs.
  struct TRun {
    String Name, Language, Text;
    std::map<String, String> Params;  // parameter name -> kind ("const"/"var") and type info
  };
  // Has to be called before ExecuteScript, which finds the script through the stored action.
  // TRecordingContext::ExecuteScript keeps that order, and the provider sets the action back to
  // null on release.
  void SetAction(const IQLActionPtr& action) override { FAction = action; }
  IQLActionPtr GetAction() const override { return FAction; }
  void SetDisableDebugger(bool) override {}
  bool Evaluate(const String&) override { return true; }
  bool EvaluateScript(const String&, const String&, const String&) override { return true; }
  // The script text is recorded but not run. A script name the action does not know returns false
  // and leaves Runs and the result untouched; otherwise one TRun is added and the call succeeds.
  bool ExecuteScript(const String& scriptName, Variant& result, const String&, String&) override {
    auto* action = dynamic_cast<TQLAction*>(FAction->GetObjectImplmentation());
    IQLActionScriptPtr script = action->GetScriptByName(scriptName);
    if (!script) return false;
    TRun run{scriptName, script->GetScriptLanguage(), script->GetScript(), {}};
    IQLActionScriptParamsPtr params = script->Params();
    for (int i = 0; i < params->GetCount(); ++i) {
      IQLActionScriptParameterPtr p = params->GetItem(i);
      // A ptVar parameter with type info "Integer" is stored as "var:Integer", a constant one
      // without type info as plain "const". The map is keyed by name, so parameters sharing a name
      // would leave just the last.
      run.Params[p->GetName()] = String(p->GetParamType() == ptVar ? u"var" : u"const") +
                                 (p->GetParamTypeInfo().empty() ? String() : u":" + p->GetParamTypeInfo());
    }
    Runs.push_back(run);
    // Scripts always answer true here, so an action that asks a script for a yes or no gets a yes.
    result = Variant(true);
    return true;
  }
  bool IsRunning() const override { return false; }
  void InterruptScript() override {}

  std::vector<TRun> Runs;

 private:
  IQLActionPtr FAction;
};

class TFakeScriptEngineProvider final : public IQLScriptEngineProvider {
 public:
  // Notes which language was asked for and hands out the same engine whatever it is, so the runs
  // of all languages collect in one Runs list in the order they happened.
  IQLActionScriptEnginePtr GetScriptEngine(const String& language, bool) override {
    Languages.push_back(language);
    return Engine;
  }
  // Lets go of the action, so the shared engine does not keep it alive after the run.
  void ReleaseScriptEngine(const IQLActionScriptEnginePtr& engine, bool) override { engine->SetAction(nullptr); }
  IQLActionScriptEnginePtr GetEngineForAction(const IQLActionPtr&) override { return Engine; }

  std::shared_ptr<TFakeScriptEngine> Engine = std::make_shared<TFakeScriptEngine>();
  std::vector<String> Languages;
};

// Holds just enough state for actions to read: a test sets Project, Channel and the flags
// directly. Loading and exporting do nothing and return false, so code under test sees them as not
// done.
class TFakeApplicationInstance final : public IQLApplicationInstance {
 public:
  bool LoadProject(const String&, TProjectLogMode, const IQLApplicationInstancePtr&, bool,
                   const TDBProgressCallback&) override {
    return false;
  }
  void CloseProject() override { Project.reset(); }
  IQLProjectPtr GetProject() const override { return Project; }
  // The file name and the variable name space both come from Project, so without one they are
  // empty and null.
  String GetProjectFileName() const override { return Project ? Project->GetFileName() : String(); }
  IVariableNameSpacePtr GetVariableNameSpace() const override { return Project ? Project->GetVariables() : nullptr; }
  IMessageChannelPtr GetActionMessageChannel() const override { return Channel; }
  IMessageChannelPtr GetVariableMessageChannel() const override { return nullptr; }
  std::shared_ptr<IQLLogReceiver> GetLogReceiver() const override { return nullptr; }
  bool GetDisableSaveLogtoArchive() const override { return DisableSave; }
  String GetEntryActionListID() const override { return FEntry; }
  void SetEntryActionListID(const String& value) override { FEntry = value; }
  bool GetIsInteractive() const override { return false; }
  void SetIsInteractive(bool) override {}
  IQLApplicationInstancePtr GetParent() const override { return nullptr; }
  void SetParentApplication(const IQLApplicationInstancePtr&, bool) override {}
  void ResetNonProxyVariables() override {}
  // Only stores the flag, so a test can read from Modified whether the code under test marked the
  // project as changed.
  void SetModified(bool value) override { Modified = value; }
  bool ExportCurrentLog(const std::shared_ptr<IStringExpand>&, const String&, TExportFormat, const String&,
                        const String&, TQLLogExportOptions, const String&, const String&, const String&,
                        bool) override {
    return false;
  }
  bool ExportTargetLog(const std::shared_ptr<IStringExpand>&, const String&, const String&, TExportFormat,
                       const String&, const String&, TQLLogExportOptions, const String&, const String&,
                       const String&) override {
    return false;
  }
  bool ExportActionLog(const std::shared_ptr<IStringExpand>&, const String&, bool, const String&, TExportFormat,
                       const String&, const String&, TQLLogExportOptions, const String&, const String&,
                       const String&) override {
    return false;
  }

  IQLProjectPtr Project;
  IMessageChannelPtr Channel;  // the action channel; none unless a test gives one
  bool DisableSave = true;
  bool Modified = false;

 private:
  String FEntry;
};

// Records every message and group; runs scripts through the provider it is given.
class TRecordingContext final : public IQLActionContext {
 public:
  // The sending action is ignored here and in the other recording methods, so the lists show what
  // was sent and in which order, but not by whom.
  void SendProgress(const IQLActionPtr&, const String& text, int progress) override {
    Progress.push_back({text, progress});
  }
  void SendMessage(const IQLActionPtr&, const String& text, TStatusTag status) override {
    Messages.push_back({text, status});
  }
  void SendMetricInt(const IQLActionPtr&, const String& category, const String& metric, int value, bool) override {
    // Whole-number and text metrics share one form and one list: category Files, metric Copied and
    // value 3 give "Files/Copied=3".
    Metrics.push_back(category + u"/" + metric + u"=" + IntToStr(value));
  }
  void SendMetricString(const IQLActionPtr&, const String& category, const String& metric, const String& value,
                        bool) override {
    Metrics.push_back(category + u"/" + metric + u"=" + value);
  }
  void SendActionGroupEndMessage(const IQLActionPtr&, bool) override {}
  void SendActionPausingMessage(const IQLActionPtr&) override { ++Pauses; }
  void SendActionContinuingMessage() override { ++Continues; }
  void SendSetLogTitleMessage(const String& title) override { Titles.push_back(title); }
  // Log titles and action log titles go to the same list. Their order relative to each other is
  // kept, but an entry does not tell which kind it was.
  void SendSetActionLogTitleMessage(const IQLActionPtr&, const String& title) override { Titles.push_back(title); }
  void SendExportLogMessage() override {}
  void SendStartMessageGroup(const IQLActionPtr&, const String& groupName, TMessageGroupType,
                             TStatusTag status) override {
    // Starts and ends go to one list, as "start Name" and "end", so the nesting of groups can be
    // checked from the sequence.
    Groups.push_back({u"start " + groupName, status});
  }
  void SendEndMessageGroup(const IQLActionPtr&, TStatusTag status) override { Groups.push_back({u"end", status}); }
  IQLProjectPtr GetProject() const override { return nullptr; }
  IQLApplicationInstancePtr GetApplicationInstance() const override { return App; }
  std::shared_ptr<ITargetDependencyChain> GetDependencyChain() const override { return nullptr; }
  std::shared_ptr<IStepper> GetStepper() const override { return nullptr; }
  std::shared_ptr<ITargetsRunning> GetRunningList() const override { return nullptr; }
  bool GetEnableBreakPoints() const override { return false; }
  // Finds the script to learn its language, gets an engine for it from Provider, sets the action
  // on that engine and lets it look up the script again by name. Returns false when there is no
  // provider, script or engine; the error text is not passed on.
  bool ExecuteScript(const IQLActionPtr& action, const String& scriptName, Variant& result) override {
    auto* impl = dynamic_cast<TQLAction*>(action->GetObjectImplmentation());
    IQLActionScriptPtr script = impl ? impl->GetScriptByName(scriptName) : nullptr;
    if (!Provider || !script) return false;
    IQLActionScriptEnginePtr engine = Provider->GetScriptEngine(script->GetScriptLanguage(), false);
    if (!engine) return false;
    engine->SetAction(action);
    String error;
    const bool ok = engine->ExecuteScript(scriptName, result, String(), error);
    // Done whether the script succeeded or not, since releasing is what clears the action from the
    // engine. The outcome is therefore saved in ok first.
    Provider->ReleaseScriptEngine(engine, true);
    return ok;
  }
  // The function is not called, so work handed to Synchronize has no effect under this context.
  void Synchronize(const std::function<void()>&) override {}
  String GetCurrentActionListID() const override { return u"{target}"; }
  bool GetIsAsync() const override { return false; }
  void LockObject(const String&) override {}
  void UnLockObject(const String&) override {}
  ITargetPtr GetCurrentActionList() const override { return nullptr; }
  bool GetBuildStoppedResult() const override { return false; }
  bool GetBuildStopped() const override { return false; }
  bool GetExceptionOccurred() const override { return false; }
  int GetCallDepth() const override { return 0; }
  void SetCallDepth(int) override {}

  std::vector<TSent> Messages;
  std::vector<TSent> Groups;
  std::vector<std::pair<String, int>> Progress;
  std::vector<String> Metrics;
  std::vector<String> Titles;
  int Pauses = 0, Continues = 0;
  // Null until a test sets it, and until then ExecuteScript returns false for each script.
  std::shared_ptr<IQLScriptEngineProvider> Provider;
  // Present from the start, so actions that ask for the application instance get one without extra
  // setup.
  std::shared_ptr<TFakeApplicationInstance> App = std::make_shared<TFakeApplicationInstance>();
};

// "action.test.copy": one property of its own that must not be blank.
class TTestCopyAction : public TQLAction {
  QL_ACTION_CLASS(TTestCopyAction)

 public:
  String GetTargetFolder() const { return FTargetFolder; }
  void SetTargetFolder(const String& value) { FTargetFolder = value; }
  void GetPropertyAlias(TStringList& alias) override {
    // The base class adds its aliases first; the line below then maps this type's property to its
    // display name in the form property=alias.
    TQLAction::GetPropertyAlias(alias);
    alias.Add(u"TargetFolder=Target Folder");
  }
  bool Execute() override {
    String folder;
    // The folder is expanded at run time, so the stored expression stays as it was written. When
    // the expansion fails, Execute returns false before anything is logged as copied.
    if (!TryExpandExpression(u"TargetFolder", FTargetFolder, folder, true)) return false;
    LogInfo(u"Copying to " + folder);
    return true;
  }

 private:
  String FTargetFolder;
};

// "action.test.comment": a comment type (one script only).
class TTestCommentAction : public TQLAction {
  QL_ACTION_CLASS(TTestCommentAction)

 public:
  TTestCommentAction();
  // This override is what makes the type a comment to code that asks an instance for its action
  // type.
  TQLActionType GetActionType() const override { return atCommentAction; }
};

// Registers the test types with the action registry (once).
void RegisterTestActionTypes();

template <class T>
std::shared_ptr<T> Make() {
  return std::make_shared<T>();
}

}  // namespace ql::acttest
