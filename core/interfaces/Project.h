// A loaded project: its targets, variables, global scripts, project objects and information side
// file.
#pragma once

#include <memory>
#include <vector>

#include "base/Text.h"
#include "core/foundation/Crypto.h"
#include "core/interfaces/Forward.h"
#include "core/serialization/Common.h"
#include "core/interfaces/Variables.h"
#include "core/interfaces/ProjectObjects.h"

namespace ql {

class TStringList;

// One project-level script per script language.
class IQLProjectGlobalScript : public virtual ISerializable {
 public:
  virtual String GetScriptLanguage() const = 0;
  virtual String GetScript() const = 0;
  virtual void SetScriptLanguage(const String& value) = 0;
  virtual void SetScript(const String& value) = 0;
  // Where the script's first line stands in the project file (as IQLActionScript's).
  virtual TSourcePlace GetScriptPlace() const { return {}; }
};
using IQLProjectGlobalScriptPtr = std::shared_ptr<IQLProjectGlobalScript>;

// The project's own provider of its project-object list.
class IGetProjectObjListPriv {
 public:
  virtual ~IGetProjectObjListPriv() = default;
  virtual std::shared_ptr<TQLProjectObjectList> GetProjObjList() = 0;
};

// A loaded project. It is the host the project-object services ask for the root project's objects
// and the owner whose algorithm protects its variables' secrets.
class IQLProject : public virtual ISerializable, public IQLProjectObjectHost, public IProjectCryptoAlgorithm {
 public:
  // Where its block stands in the file it was read from: known only for a project text.
  virtual TSourcePlace GetBlockPlace() const { return {}; }
  virtual String GetName() const = 0;
  virtual void SetName(const String& value) = 0;
  virtual String GetFileName() const = 0;
  virtual void SetFileName(const String& value) = 0;
  virtual void SetModified(bool value) = 0;
  virtual bool GetModified() const = 0;
  virtual void SetIsIncluded(bool value) = 0;
  virtual bool GetIsIncluded() const = 0;
  virtual void SetEditPassword(const String& value) = 0;
  virtual String GetEditPassword() const = 0;
  virtual IQLProjectGlobalScriptPtr GetProjectGlobalScript(const String& scriptLanguage) = 0;
  virtual IQLProjectGlobalScriptPtr GetProjectGlobalScript(int index) const = 0;
  virtual int GetProjectGlobalScriptCount() const = 0;
  virtual std::unique_ptr<TStringList> ValidateProjectIDs() = 0;
  virtual ITargetCollectionPtr GetActionLists() const = 0;
  virtual IVariableNameSpacePtr GetVariables() const = 0;
  // GetProjectObjectService and GetProjectObjectList come from IQLProjectObjectHost.
  virtual std::shared_ptr<IPropertySetService> GetPropertySetService() = 0;
  // The automation service custom actions and scripts call, and the typed lookup (the project itself).
  virtual std::shared_ptr<TQLFileSetServiceImpl> GetFileSetService() = 0;
  virtual std::shared_ptr<IQLFileSetService> GetFileSetAPI() = 0;
  virtual IVariableNameSpacePtr GetRuntimeDefinedVariables() const = 0;
  virtual String GetProjectAuthor() const = 0;
  virtual String GetProjectNotes() const = 0;
  virtual void SetProjectAuthor(const String& value) = 0;
  virtual void SetProjectNotes(const String& value) = 0;
  virtual String GetProjectID() const = 0;
  virtual void SetProjectID(const String& value) = 0;
  // GetCryptoAlgorithm comes from IProjectCryptoAlgorithm.
  virtual void SetCryptoAlgorithm(TCryptoAlgorithm value) = 0;
  virtual void ReloadAllCustomActionsFromPackageDefs() = 0;
  virtual bool GetProjectHasActions() const = 0;
  virtual void ResetBuildStatus() = 0;
  virtual long GetMyRefCount() const = 0;
  virtual IQLActionValidateErrorListPtr ValidateProject(const IQLApplicationInstancePtr& appInstance) = 0;
  // The targets, then every target they reach (the targets they depend on and those their Run
  // Target actions name, and theirs in turn), each once; their actions are made.
  virtual std::vector<ITargetPtr> TargetsReachedFrom(const std::vector<ITargetPtr>& targets) = 0;
  // ValidateProject over the given targets only (the name clashes of run-time objects included).
  virtual IQLActionValidateErrorListPtr ValidateTargets(const IQLApplicationInstancePtr& appInstance,
                                                        const std::vector<ITargetPtr>& targets) = 0;
  virtual IQLActionValidateErrorListPtr ValidateSelectedActions(const IQLApplicationInstancePtr& appInstance,
                                                                const std::vector<IQLActionPtr>& actions,
                                                                bool includeChildren) = 0;
  virtual void ResetProjectObjects() = 0;
  virtual void ResetLocalVariables() = 0;
  virtual IProjectDebuggingInfo* ProjectDebuggingInfo() = 0;
  virtual IQLActionPtr FindActionByOriginalID(const String& id) const = 0;
  virtual IVariablePtr AddRuntimeDefinedVariable(const String& name, TVariableType type, const String& formatString,
                                                 const String& defaultValue, bool makeEnv, bool isMacro,
                                                 bool isPersistent) = 0;
  virtual void AddRuntimeDefinedVariable(const IVariablePtr& variable) = 0;

  // The project information side file.
  virtual void ProjectInfoGetWatchesList(TStringList& list) = 0;
  virtual void ProjectInfoSetWatchesList(const TStringList& list) = 0;
  virtual void ProjectInfoUpdatePersistentVariables(const IVariableNameSpacePtr& nameSpace) = 0;
  virtual void ProjectInfoSavePersistentVariables(const IVariableNameSpacePtr& nameSpace) = 0;
  virtual void ProjectInfoLoadPersistentVariables(const IVariableNameSpacePtr& nameSpace) = 0;
  virtual void ProjectInfoSetCollapsedNodeStates(const TStringList& list) = 0;
  virtual void ProjectInfoGetCollapsedNodeStates(TStringList& list) = 0;
  virtual void ProjectInfoActionPersistValue(const String& actionID, const String& valueName, const String& value) = 0;
  virtual String ProjectInfoActionRetrieveValue(const String& actionID, const String& valueName) = 0;
  virtual void ProjectInfoActionClearPersistValues(const String& actionID) = 0;
  virtual void ProjectInfoPropertySetPersistValue(const String& setName, const String& valueName,
                                                  const String& value) = 0;
  virtual String ProjectInfoPropertySetRetrieveValue(const String& setName, const String& valueName) = 0;
  virtual void ProjectInfoPropertySetClearValues(const String& setName) = 0;
  virtual bool ProjectInfoPropertySetSectionExists(const String& setName) = 0;
  virtual void ProjectInfoPropertySetGetNames(const String& setName, TStringList& list) = 0;
  virtual void ProjectInfoApplyProjectProperties(double lastBuildStart, double lastBuildRun, bool lastBuildState,
                                                 const String& lastBuildID) = 0;
  virtual void SaveProjectInfo() = 0;
  virtual void LoadProjectInfo(bool attemptToUpgrade) = 0;
  virtual String GetProjectInfoFilename() const = 0;
};
using IQLProjectPtr = std::shared_ptr<IQLProject>;

}  // namespace ql
