// The project root: the object a loaded project is, owning its targets, variables, global scripts,
// run-time objects with their services, the project information side file and the debugging
// information; and the project-level script.
#pragma once

#include <memory>
#include <typeinfo>
#include <mutex>
#include <vector>

#include "core/foundation/Crypto.h"
#include "core/interfaces/Interfaces.h"
#include "core/serialization/Common.h"
#include "core/interfaces/Variables.h"
#include "core/variables/ProjectObjects.h"
#include "core/variables/filesets/Interfaces.h"

namespace ql {

class TStringList;
class TQLProjectInfo;
class IPropertySetService;
class TQLFileSetServiceImpl;
class IFileSetProjectObjectService;

QL_ENUM_INFO(TCryptoAlgorithm, Blowfish, AES256)

// "project.globalscript". Thread-safety: none.
class TQLProjectGlobalScript : public TSerializableObject, public IQLProjectGlobalScript, public IPropertyPlaces {
  QL_CLASS(TQLProjectGlobalScript)

 public:
  String GetScriptLanguage() const override { return FScriptLanguage; }
  String GetScript() const override { return FScript; }
  void SetScriptLanguage(const String& value) override { FScriptLanguage = value; }
  void SetScript(const String& value) override { FScript = value; }
  TSourcePlace GetScriptPlace() const override { return FScriptPlace; }
  void PropertyPlaceRead(const TPropInfo& prop, TSourcePlace place) override;

 private:
  TSourcePlace FScriptPlace;
  String FScript;
  String FScriptLanguage;
};

// "project". Make it with Create (or through its type table or the IoC container), which links
// the targets and variables back to it.
// Thread-safety: GetProjectGlobalScript by language takes the project's lock; everything else
// is used from one thread at a time.
class TQLProject final : public TSerializableObject,
                         public IQLProject,
                         public IQLFileSetService,
                         public IGetProjectObjListPriv {
  QL_CLASS(TQLProject)

 public:
  TQLProject();
  ~TQLProject() override;
  static std::shared_ptr<TQLProject> Create();

  void CreateEx(const ISerializablePtr& parentObject, const String& originalClass) override;
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  void Loaded() override;

  String GetName() const override { return FName; }
  void SetName(const String& value) override { FName = value; }
  String GetFileName() const override { return FFileName; }
  TSourcePlace GetBlockPlace() const override { return GetSourcePlace(); }
  void SetFileName(const String& value) override;
  void SetModified(bool value) override { FModified = value; }
  bool GetModified() const override;
  void SetIsIncluded(bool value) override { FIsIncluded = value; }
  bool GetIsIncluded() const override { return FIsIncluded; }
  void SetEditPassword(const String& value) override;
  String GetEditPassword() const override;
  IQLProjectGlobalScriptPtr GetProjectGlobalScript(const String& scriptLanguage) override;
  IQLProjectGlobalScriptPtr GetProjectGlobalScript(int index) const override;
  int GetProjectGlobalScriptCount() const override;
  std::unique_ptr<TStringList> ValidateProjectIDs() override;
  ITargetCollectionPtr GetActionLists() const override { return FActionLists; }
  IVariableNameSpacePtr GetVariables() const override { return FVariables; }
  std::shared_ptr<TQLProjectObjectList> GetProjectObjectList() override { return FProjObjList; }
  std::shared_ptr<IProjectObjectService> GetProjectObjectService() override { return FProjectObjectService; }
  std::shared_ptr<IPropertySetService> GetPropertySetService() override { return FPropertySetService; }
  std::shared_ptr<TQLFileSetServiceImpl> GetFileSetService() override { return FFileSetService; }
  std::shared_ptr<IQLFileSetService> GetFileSetAPI() override;
  IVariableNameSpacePtr GetRuntimeDefinedVariables() const override { return FRuntimeDefinedVariable; }

  // The file sets among the project objects; indexes are those of the project-object list.
  IQLFileSetListPtr GetFileSetList() override;
  IQLFileSetPtr GetFileSetByName(const String& name) override;
  int GetFileSetIndex(const String& name) override;
  IQLFileSetPtr GetFileSetByIndex(int index) override;
  String GetProjectAuthor() const override { return FProjectAuthor; }
  String GetProjectNotes() const override { return FProjectNotes; }
  void SetProjectAuthor(const String& value) override { FProjectAuthor = value; }
  void SetProjectNotes(const String& value) override { FProjectNotes = value; }
  String GetProjectID() const override { return FProjectID; }
  void SetProjectID(const String& value) override;
  TCryptoAlgorithm GetCryptoAlgorithm() const override { return FCryptoAlgorithm; }
  // Re-encrypts a stored edit password with the new algorithm, so that it still reads back.
  void SetCryptoAlgorithm(TCryptoAlgorithm value) override;
  void ReloadAllCustomActionsFromPackageDefs() override;
  bool GetProjectHasActions() const override;
  void ResetBuildStatus() override;
  long GetMyRefCount() const override;
  IQLActionValidateErrorListPtr ValidateProject(const IQLApplicationInstancePtr& appInstance) override;
  std::vector<ITargetPtr> TargetsReachedFrom(const std::vector<ITargetPtr>& targets) override;
  IQLActionValidateErrorListPtr ValidateTargets(const IQLApplicationInstancePtr& appInstance,
                                                const std::vector<ITargetPtr>& targets) override;
  IQLActionValidateErrorListPtr ValidateSelectedActions(const IQLApplicationInstancePtr& appInstance,
                                                        const std::vector<IQLActionPtr>& actions,
                                                        bool includeChildren) override;
  void ResetProjectObjects() override;
  void ResetLocalVariables() override;
  IProjectDebuggingInfo* ProjectDebuggingInfo() override;
  IQLActionPtr FindActionByOriginalID(const String& id) const override;
  // Raises Exception unless the project is included.
  IVariablePtr AddRuntimeDefinedVariable(const String& name, TVariableType type, const String& formatString,
                                         const String& defaultValue, bool makeEnv, bool isMacro,
                                         bool isPersistent) override;
  void AddRuntimeDefinedVariable(const IVariablePtr& variable) override;

  void ProjectInfoGetWatchesList(TStringList& list) override;
  void ProjectInfoSetWatchesList(const TStringList& list) override;
  void ProjectInfoUpdatePersistentVariables(const IVariableNameSpacePtr& nameSpace) override;
  void ProjectInfoSavePersistentVariables(const IVariableNameSpacePtr& nameSpace) override;
  void ProjectInfoLoadPersistentVariables(const IVariableNameSpacePtr& nameSpace) override;
  void ProjectInfoSetCollapsedNodeStates(const TStringList& list) override;
  void ProjectInfoGetCollapsedNodeStates(TStringList& list) override;
  void ProjectInfoActionPersistValue(const String& actionID, const String& valueName, const String& value) override;
  String ProjectInfoActionRetrieveValue(const String& actionID, const String& valueName) override;
  void ProjectInfoActionClearPersistValues(const String& actionID) override;
  void ProjectInfoPropertySetPersistValue(const String& setName, const String& valueName, const String& value) override;
  String ProjectInfoPropertySetRetrieveValue(const String& setName, const String& valueName) override;
  void ProjectInfoPropertySetClearValues(const String& setName) override;
  bool ProjectInfoPropertySetSectionExists(const String& setName) override;
  void ProjectInfoPropertySetGetNames(const String& setName, TStringList& list) override;
  void ProjectInfoApplyProjectProperties(double lastBuildStart, double lastBuildRun, bool lastBuildState,
                                         const String& lastBuildID) override;
  void SaveProjectInfo() override;
  void LoadProjectInfo(bool attemptToUpgrade) override;
  String GetProjectInfoFilename() const override;

  std::shared_ptr<TQLProjectObjectList> GetProjObjList() override { return FProjObjList; }

  TQLProjectInfo& ProjectInfo() { return *FProjectInfo; }

  // The stored forms (CryptoLevel is written only for AES256; any value but AES256 reads as
  // Blowfish, and reading it never touches the stored password).
  TCryptoAlgorithm GetCryptoLevel() const { return FCryptoAlgorithm; }
  void SetCryptoLevel(TCryptoAlgorithm value);
  bool CryptoLevelStored() const { return FCryptoAlgorithm != TCryptoAlgorithm::Blowfish; }
  String FEncryptedEditPassword;

 private:
  // Links the targets and variables to this project; runs once the project is shared.
  void Link();
  void ResetToNewProject();
  IQLProjectPtr Self();

  ITargetCollectionPtr FActionLists;
  IVariableNameSpacePtr FVariables;
  String FName;
  String FProjectID;
  bool FModified = false;
  String FFileName;
  std::shared_ptr<TQLProjectObjectList> FProjObjList;
  std::vector<IQLProjectGlobalScriptPtr> FGlobalScripts;
  String FProjectAuthor, FProjectNotes;
  std::shared_ptr<IProjectObjectService> FProjectObjectService;
  std::shared_ptr<IPropertySetService> FPropertySetService;
  std::shared_ptr<IFileSetProjectObjectService> FFileSetObjects;  // what FFileSetService locks through
  std::shared_ptr<TQLFileSetServiceImpl> FFileSetService;
  std::unique_ptr<TQLProjectInfo> FProjectInfo;
  IProjectDebuggingInfoPtr FProjectDebuggingInfo;  // made on first use
  bool FIsIncluded = false;
  IVariableNameSpacePtr FRuntimeDefinedVariable;
  TCryptoAlgorithm FCryptoAlgorithm = TCryptoAlgorithm::Blowfish;
  mutable std::mutex FLock;
  bool FLinked = false;
  // The kind of child the last type added was, so that a run of variables is not cast four ways
  // each; forgotten when a load ends.
  enum class TChildKind { Target, TargetCollection, NameSpace, Variable, GlobalScript, Other };
  const std::type_info* FLastChildType = nullptr;
  TChildKind FLastChildKind = TChildKind::Other;
};

// The serialization registrations of the project and its script, and IQLProject with the IoC
// container (a new project per resolution), and the project's members of the expression root.
// Once per process.
void RegisterProjectTypes();

// The file sets among a project-object list, in list order (shared by the project and its proxy).
std::vector<IQLFileSetPtr> FileSetsOf(const TQLProjectObjectList& list);
// Lets a file-set service lock file sets through a project-object service; the automation object
// it hands out wraps the locked file set.
std::shared_ptr<IFileSetProjectObjectService> NewFileSetObjectBridge(std::weak_ptr<IProjectObjectService> service);

}  // namespace ql
