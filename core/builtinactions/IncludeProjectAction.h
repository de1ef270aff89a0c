// The include-project action: runs a target of another project file inside the current run, one
// call level deeper and on the caller's thread, either sharing the caller's variables or setting
// chosen variables of the included project and reading values back through out variables.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "core/actions/Base.h"
#include "core/builtinactions/ProjectParametersAction.h"

namespace ql {

class TTargetDependencyRunner;

// Thread-safety: Execute runs on the thread of the runner that steps the action (also under a
// parallel group); StopSignalled and TerminateAction come from other threads and reach the
// dependency runner of the current run under FRunnerLock, the only place it is shared.
class TCustomIncludeProjectAction : public TQLAction,
                                    public IActionRenameVariableReferences,
                                    public IActionSearchInternals,
                                    public IQLIncludeProjectAction {
  QL_CLASS(TCustomIncludeProjectAction)

 public:
  TCustomIncludeProjectAction();

  TQLActionType GetActionType() const override { return atIncludeProjectAction; }
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool CanRunUnderAsync() const override { return true; }
  String GetErrors() const override;
  String GetErrorActionDescription() override;
  void StopSignalled() override;
  void TerminateAction() override;

  // ---- IQLIncludeProjectAction: ProjectFile expanded, errors left in the text.
  String GetProjectFileName() const override;

  String GetProjectFile() const { return FProjectFile; }
  void SetProjectFile(const String& value) { FProjectFile = value; }
  bool GetShareHostVariableNameSpace() const { return FShareHostVariableNameSpace; }
  void SetShareHostVariableNameSpace(bool value) { FShareHostVariableNameSpace = value; }
  String GetRunActionList() const { return FRunActionList; }
  void SetRunActionList(const String& value) { FRunActionList = value; }
  bool GetFailIfUndefinedVars() const { return FFailIfUndefinedVars; }
  void SetFailIfUndefinedVars(bool value) { FFailIfUndefinedVars = value; }
  bool GetLogParameters() const { return FLogParameters; }
  void SetLogParameters(bool value) { FLogParameters = value; }

  // The older form of the parameters, lines of name=value: a line without "=" replaces the value of
  // the parameter before it. Writing adds to the collection; reading lists the collection.
  TStringList& GetParameters();
  void SetParameters(const TStringList& lines);

  IProjectParameterCollectionPtr GetParams() const { return FParams; }
  void SetParams(const IProjectParameterCollectionPtr& params) { FParams = params; }

  void RenameVariableReference(const String& oldName, const String& newName) override;
  void DoInternalSearch(const TSearchTestStringFunc& test, const TSearchRegisterResultProc& report) override;
  void DoInternalReplace(const String& propName, const String& oldText, const String& newText,
                         bool ignoreCase) override;

  // The parameters are stored as the action's own children, after the base's.
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  void Loaded() override;

 protected:
  bool Execute() override;

 private:
  struct TRun;

  bool LoadIncludedProject(TRun& run);
  bool GetIncludedProjectParameters(TRun& run);
  void ShareIncludedProjectVariables(TRun& run);
  bool SetParameterVariables(TRun& run);
  bool StartRunner(TRun& run);
  void FinishRun(TRun& run);
  bool UpdateOutputVariables(TRun& run);

  String FProjectFile;
  bool FShareHostVariableNameSpace = true;
  String FRunActionList;
  bool FFailIfUndefinedVars = false;
  bool FLogParameters = false;

  IProjectParameterCollectionPtr FParams;
  std::unique_ptr<TStringList> FOlderParameters;
  mutable std::recursive_mutex FRunnerLock;
  std::shared_ptr<TTargetDependencyRunner> FRunner;
  String FErrorText;
  String FErrorActionDesc;
};

// "action.project.include": the published form.
class TIncludeProjectAction : public TCustomIncludeProjectAction {
  QL_ACTION_CLASS(TIncludeProjectAction)

 public:
  int GetHelpTopicID() const override { return 501; }
  String GetQuickHelpFilename() const override { return u"IncludeQLProject.html"; }
};

// What the designer's file-name editor of ProjectFile offers in its open dialog.
struct TQLFileNameEdit {
  static String GetDefaultExtension() { return u".qlp8"; }
  static String GetFilter();
  static String GetDialogTitle() { return u"Select Project File"; }
};

namespace IncludeProjectAction {
// The action with the action type registry and its file-name editor. Once per process.
void RegisterActions();
}  // namespace IncludeProjectAction

}  // namespace ql
