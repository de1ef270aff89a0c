// A stand-in project for part of a build: everything goes to the real project except the project
// objects and their three services, which are the proxy's own, so that objects a run defines stay
// apart from the real project.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "core/interfaces/Interfaces.h"
#include "core/serialization/Common.h"
#include "platform/rtl/Classes.h"
#include "core/variables/ProjectObjects.h"
#include "core/variables/filesets/Interfaces.h"

namespace ql {

// A declaration is enough here, because the class is used just as the target of a shared_ptr
// member.
class IFileSetProjectObjectService;

// Lets code that holds a project find out, by a cast to this interface, that it has a proxy, and
// reach the project behind it.
class IQLProjectProxy {
 public:
  virtual ~IQLProjectProxy() = default;
  // Goes back one step: it is the project the proxy was made for. For a proxy made on another
  // proxy, that is the inner proxy.
  virtual IQLProjectPtr RootProject() const = 0;
};

// Thread-safety: that of the real project and of the project-object lists.
class TProjectProxy final : public TSerializableObject,
                            public IQLProject,
                            public IQLProjectProxy,
                            public IQLFileSetService,
                            public IGetProjectObjListPriv {
  QL_CLASS(TProjectProxy)

 public:
  static std::shared_ptr<TProjectProxy> CreateProxy(const IQLProjectPtr& project);
  // Public because make_shared has to call it. The project must not be null, as the forwarding
  // methods below dereference it without a check.
  explicit TProjectProxy(IQLProjectPtr project);
  ~TProjectProxy() override;

  IQLProjectPtr RootProject() const override { return FProject; }

  // Own objects first, then the real project's that no own object of the same name and category
  // hides. Built anew at every call.
  std::shared_ptr<TQLProjectObjectList> GetProjectObjectList() override;
  // Objects registered through this service land in the proxy's own list. The real project's list
  // does not grow, while GetProjectObjectList shows the new object at once because it merges at
  // every call.
  std::shared_ptr<IProjectObjectService> GetProjectObjectService() override { return FProjectObjectService; }
  std::shared_ptr<IPropertySetService> GetPropertySetService() override { return FPropertySetService; }
  std::shared_ptr<TQLFileSetServiceImpl> GetFileSetService() override { return FFileSetService; }
  // Returns the proxy itself as the file-set interface, not the object that GetFileSetService
  // returns.
  std::shared_ptr<IQLFileSetService> GetFileSetAPI() override;
  // Counts the shared owners of the proxy. The temporary weak pointer adds none, so each further
  // copy of a shared_ptr raises the result by exactly 1.
  long GetMyRefCount() const override { return weak_from_this().use_count(); }
  // The live list of own objects, without those of the real project. Use it to change what the
  // proxy holds: GetProjectObjectList returns a fresh copy, and additions to that copy reach
  // neither project.
  std::shared_ptr<TQLProjectObjectList> GetProjObjList() override { return FProjObjList; }

  // Positions: the merged list, then the real project's file sets.
  IQLFileSetListPtr GetFileSetList() override;
  // Tries the proxy's own file sets, then the real project, so an own set hides a real one of the
  // same name.
  IQLFileSetPtr GetFileSetByName(const String& name) override;
  // The result is meant for GetFileSetByIndex, which counts positions in the same way. It is -1 if
  // neither the merged list nor the real project has the name. Registering an own object can shift
  // positions, so an index should not be kept across such a change.
  int GetFileSetIndex(const String& name) override;
  IQLFileSetPtr GetFileSetByIndex(int index) override;

  // Passed to the real project.
  String GetName() const override { return FProject->GetName(); }
  void SetName(const String& value) override { FProject->SetName(value); }
  String GetFileName() const override { return FProject->GetFileName(); }
  TSourcePlace GetBlockPlace() const override { return FProject->GetBlockPlace(); }
  void SetFileName(const String& value) override { FProject->SetFileName(value); }
  // The flag lives in the real project alone. Setting it here marks that project as modified, also
  // for everyone who holds it directly.
  void SetModified(bool value) override { FProject->SetModified(value); }
  bool GetModified() const override { return FProject->GetModified(); }
  void SetIsIncluded(bool value) override { FProject->SetIsIncluded(value); }
  bool GetIsIncluded() const override { return FProject->GetIsIncluded(); }
  void SetEditPassword(const String& value) override { FProject->SetEditPassword(value); }
  String GetEditPassword() const override { return FProject->GetEditPassword(); }
  IQLProjectGlobalScriptPtr GetProjectGlobalScript(const String& scriptLanguage) override {
    return FProject->GetProjectGlobalScript(scriptLanguage);
  }
  IQLProjectGlobalScriptPtr GetProjectGlobalScript(int index) const override {
    // as_const leaves the overload by index as the sole candidate, because the one that takes a
    // language is not const.
    return std::as_const(*FProject).GetProjectGlobalScript(index);
  }
  int GetProjectGlobalScriptCount() const override { return FProject->GetProjectGlobalScriptCount(); }
  // Works on the real project, so ids that it replaces change there. The caller owns the returned
  // list of messages.
  std::unique_ptr<TStringList> ValidateProjectIDs() override { return FProject->ValidateProjectIDs(); }
  // The same collection that the real project returns, not a copy, so changes to targets made
  // through the proxy are changes to the real project.
  ITargetCollectionPtr GetActionLists() const override { return FProject->GetActionLists(); }
  IVariableNameSpacePtr GetVariables() const override { return FProject->GetVariables(); }
  IVariableNameSpacePtr GetRuntimeDefinedVariables() const override { return FProject->GetRuntimeDefinedVariables(); }
  String GetProjectAuthor() const override { return FProject->GetProjectAuthor(); }
  String GetProjectNotes() const override { return FProject->GetProjectNotes(); }
  void SetProjectAuthor(const String& value) override { FProject->SetProjectAuthor(value); }
  void SetProjectNotes(const String& value) override { FProject->SetProjectNotes(value); }
  String GetProjectID() const override { return FProject->GetProjectID(); }
  void SetProjectID(const String& value) override { FProject->SetProjectID(value); }
  TCryptoAlgorithm GetCryptoAlgorithm() const override { return FProject->GetCryptoAlgorithm(); }
  void SetCryptoAlgorithm(TCryptoAlgorithm value) override { FProject->SetCryptoAlgorithm(value); }
  void ReloadAllCustomActionsFromPackageDefs() override { FProject->ReloadAllCustomActionsFromPackageDefs(); }
  bool GetProjectHasActions() const override { return FProject->GetProjectHasActions(); }
  void ResetBuildStatus() override { FProject->ResetBuildStatus(); }
  // The real project validates itself and is not given this proxy as an argument. The same holds
  // for the two methods that validate targets and selected actions.
  IQLActionValidateErrorListPtr ValidateProject(const IQLApplicationInstancePtr& appInstance) override {
    return FProject->ValidateProject(appInstance);
  }
  std::vector<ITargetPtr> TargetsReachedFrom(const std::vector<ITargetPtr>& targets) override {
    return FProject->TargetsReachedFrom(targets);
  }
  IQLActionValidateErrorListPtr ValidateTargets(const IQLApplicationInstancePtr& appInstance,
                                                const std::vector<ITargetPtr>& targets) override {
    return FProject->ValidateTargets(appInstance, targets);
  }
  IQLActionValidateErrorListPtr ValidateSelectedActions(const IQLApplicationInstancePtr& appInstance,
                                                        const std::vector<IQLActionPtr>& actions,
                                                        bool includeChildren) override {
    return FProject->ValidateSelectedActions(appInstance, actions, includeChildren);
  }
  // Acts on the real project; the proxy's own list, FProjObjList, is not touched here.
  void ResetProjectObjects() override { FProject->ResetProjectObjects(); }
  void ResetLocalVariables() override { FProject->ResetLocalVariables(); }
  IProjectDebuggingInfo* ProjectDebuggingInfo() override { return FProject->ProjectDebuggingInfo(); }
  IQLActionPtr FindActionByOriginalID(const String& id) const override { return FProject->FindActionByOriginalID(id); }
  // Variables defined during a run are not kept apart as project objects are: they go to the real
  // project and outlive the proxy. That project decides whether the call is allowed, and
  // TQLProject raises an exception unless it is marked as included.
  IVariablePtr AddRuntimeDefinedVariable(const String& name, TVariableType type, const String& formatString,
                                         const String& defaultValue, bool makeEnv, bool isMacro,
                                         bool isPersistent) override {
    return FProject->AddRuntimeDefinedVariable(name, type, formatString, defaultValue, makeEnv, isMacro, isPersistent);
  }
  void AddRuntimeDefinedVariable(const IVariablePtr& variable) override {
    FProject->AddRuntimeDefinedVariable(variable);
  }
  // From here on the calls concern the project info, which the proxy does not hold itself. Values
  // stored through it are therefore shared with the real project and with other proxies of it.
  void ProjectInfoGetWatchesList(TStringList& list) override { FProject->ProjectInfoGetWatchesList(list); }
  void ProjectInfoSetWatchesList(const TStringList& list) override { FProject->ProjectInfoSetWatchesList(list); }
  void ProjectInfoUpdatePersistentVariables(const IVariableNameSpacePtr& nameSpace) override {
    FProject->ProjectInfoUpdatePersistentVariables(nameSpace);
  }
  void ProjectInfoSavePersistentVariables(const IVariableNameSpacePtr& nameSpace) override {
    FProject->ProjectInfoSavePersistentVariables(nameSpace);
  }
  void ProjectInfoLoadPersistentVariables(const IVariableNameSpacePtr& nameSpace) override {
    FProject->ProjectInfoLoadPersistentVariables(nameSpace);
  }
  void ProjectInfoSetCollapsedNodeStates(const TStringList& list) override {
    FProject->ProjectInfoSetCollapsedNodeStates(list);
  }
  void ProjectInfoGetCollapsedNodeStates(TStringList& list) override {
    FProject->ProjectInfoGetCollapsedNodeStates(list);
  }
  void ProjectInfoActionPersistValue(const String& actionID, const String& valueName, const String& value) override {
    FProject->ProjectInfoActionPersistValue(actionID, valueName, value);
  }
  String ProjectInfoActionRetrieveValue(const String& actionID, const String& valueName) override {
    return FProject->ProjectInfoActionRetrieveValue(actionID, valueName);
  }
  void ProjectInfoActionClearPersistValues(const String& actionID) override {
    FProject->ProjectInfoActionClearPersistValues(actionID);
  }
  void ProjectInfoPropertySetPersistValue(const String& setName, const String& valueName,
                                          const String& value) override {
    FProject->ProjectInfoPropertySetPersistValue(setName, valueName, value);
  }
  String ProjectInfoPropertySetRetrieveValue(const String& setName, const String& valueName) override {
    return FProject->ProjectInfoPropertySetRetrieveValue(setName, valueName);
  }
  void ProjectInfoPropertySetClearValues(const String& setName) override {
    FProject->ProjectInfoPropertySetClearValues(setName);
  }
  bool ProjectInfoPropertySetSectionExists(const String& setName) override {
    return FProject->ProjectInfoPropertySetSectionExists(setName);
  }
  void ProjectInfoPropertySetGetNames(const String& setName, TStringList& list) override {
    FProject->ProjectInfoPropertySetGetNames(setName, list);
  }
  void ProjectInfoApplyProjectProperties(double lastBuildStart, double lastBuildRun, bool lastBuildState,
                                         const String& lastBuildID) override {
    FProject->ProjectInfoApplyProjectProperties(lastBuildStart, lastBuildRun, lastBuildState, lastBuildID);
  }
  void SaveProjectInfo() override { FProject->SaveProjectInfo(); }
  void LoadProjectInfo(bool attemptToUpgrade) override { FProject->LoadProjectInfo(attemptToUpgrade); }
  String GetProjectInfoFilename() const override { return FProject->GetProjectInfoFilename(); }

 private:
  // A strong reference, so the real project lives at least as long as the proxy. Set once in the
  // constructor and released in the destructor.
  IQLProjectPtr FProject;
  std::shared_ptr<IProjectObjectService> FProjectObjectService;
  std::shared_ptr<IPropertySetService> FPropertySetService;
  // Made from FProjectObjectService and passed on to FFileSetService, so it has to be created
  // between the two.
  std::shared_ptr<IFileSetProjectObjectService> FFileSetObjects;
  std::shared_ptr<TQLFileSetServiceImpl> FFileSetService;
  // The own objects, shared with the services above. It is never replaced while the proxy lives; a
  // new list would leave the services working on the old one.
  std::shared_ptr<TQLProjectObjectList> FProjObjList;
};

}  // namespace ql
