// The project root and its global scripts.
#include "core/project/Project.h"
#include "core/variables/ProjectObjects.h"

#include <functional>
#include <set>
#include <typeinfo>
#include <utility>

#include "core/appservices/ioc/IoC.h"
#include "base/Format.h"
#include "core/project/ProjectDescriptors.h"
#include "core/project/ProjectInfo.h"
#include "core/reflection/Rtti.h"
#include "core/project/dsl/DSLOpaqueObject.h"
#include "core/variables/Variable.h"
#include "core/variables/filesets/List.h"
#include "core/variables/filesets/Service.h"
#include "core/variables/propertysets/Service.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

namespace ql {
namespace {

// The category is compared before the cast, so an object that is a file set by type but stands
// under another category gives null, as does a null object. SameText ignores case, so the spelling
// of the category in a project file does not matter.
IQLFileSetPtr FileSetOf(const IProjectObjectPtr& object) {
  return object && SameText(object->Get_Category(), kFileSetObjectCategory)
             ? std::dynamic_pointer_cast<IQLFileSet>(object)
             : nullptr;
}

}  // namespace

// Keeps the order of the list but not its positions: for a list of a property set, file set A and
// file set B, A is at 0 here and at 1 in the list. An index into this result must not be passed to
// GetFileSetByIndex.
std::vector<IQLFileSetPtr> FileSetsOf(const TQLProjectObjectList& list) {
  std::vector<IQLFileSetPtr> sets;
  for (int i = 0; i < list.GetCount(); ++i)
    if (IQLFileSetPtr fs = FileSetOf(list.GetObject(i))) sets.push_back(std::move(fs));
  return sets;
}

namespace {

// Hands file sets to scripts as dispatch wrappers around the real objects. The service is held
// weakly, so the bridge does not prolong its life; once the service has gone, an acquire returns
// null and a release does nothing.
class TFileSetObjectBridge final : public IFileSetProjectObjectService {
 public:
  explicit TFileSetObjectBridge(std::weak_ptr<IProjectObjectService> service) : FService(std::move(service)) {}
  std::shared_ptr<IDispatch> AcquireProjectObject(const String& name, const String& category) override {
    const auto service = FService.lock();
    const IQLFileSetPtr fs =
        service ? std::dynamic_pointer_cast<IQLFileSet>(service->AquireProjectObject(name, category)) : nullptr;
    return fs ? std::make_shared<TQLFileSetWrapperImpl>(fs) : nullptr;
  }
  // The wrapper is unwrapped first, because the service knows the file set itself and not the
  // dispatch object made for it. An object that is not such a wrapper is ignored without an error.
  void ReleaseProjectObject(const std::shared_ptr<IDispatch>& object) override {
    const auto wrapper = std::dynamic_pointer_cast<TQLFileSetWrapperImpl>(object);
    if (const auto service = FService.lock(); service && wrapper) service->ReleaseObject(wrapper->FileSet());
  }

 private:
  std::weak_ptr<IProjectObjectService> FService;
};

}  // namespace

std::shared_ptr<IFileSetProjectObjectService> NewFileSetObjectBridge(std::weak_ptr<IProjectObjectService> service) {
  return std::make_shared<TFileSetObjectBridge>(std::move(service));
}

QL_DEFINE_CLASS(TQLProjectGlobalScript, TSerializableObject) {
  b.SerializeAs(u"project.globalscript").Implements<IQLProjectGlobalScript>();
  b.Script(u"Script", &TQLProjectGlobalScript::GetScript, &TQLProjectGlobalScript::SetScript);
  b.String(u"ScriptLanguage", &TQLProjectGlobalScript::GetScriptLanguage, &TQLProjectGlobalScript::SetScriptLanguage);
}

// Called for a property of whatever kind; just the place of the one declared with b.Script is
// kept. The language is a plain string property, so its place does not overwrite that of the
// script text.
void TQLProjectGlobalScript::PropertyPlaceRead(const TPropInfo& prop, TSourcePlace place) {
  if (prop.Kind() == TPropKind::Script) FScriptPlace = place;
}

// Objects made by the serializer go through Create rather than the bare constructor, because
// linking the collections to the project needs a shared owner that exists only after construction.
QL_DEFINE_CLASS(TQLProject, TSerializableObject) {
  b.SerializeAs(u"project").Implements<IQLProject>().Factory([] {
    return std::static_pointer_cast<TObject>(TQLProject::Create());
  });
  // Bound to SetCryptoLevel and not SetCryptoAlgorithm: on loading, the password in the file is
  // already encrypted with this level, so the algorithm must be set without converting the
  // password.
  b.Enum<TCryptoAlgorithm>(u"CryptoLevel", &TQLProject::GetCryptoLevel, &TQLProject::SetCryptoLevel)
      .Default(TCryptoAlgorithm::Blowfish)
      .Stored(&TQLProject::CryptoLevelStored);
  // Bound to the field, so the encrypted text is read and written as it stands. Going through
  // SetEditPassword here would encrypt it a second time.
  b.String(u"EncryptedEditPassword", &TQLProject::FEncryptedEditPassword);
  b.String(u"Name", &TQLProject::GetName, &TQLProject::SetName);
  b.String(u"ProjectAuthor", &TQLProject::GetProjectAuthor, &TQLProject::SetProjectAuthor);
  b.String(u"ProjectID", &TQLProject::GetProjectID, &TQLProject::SetProjectID);
  b.String(u"ProjectNotes", &TQLProject::GetProjectNotes, &TQLProject::SetProjectNotes);
}

// The object list is shared between the project and the three services built on it, so a change
// made through one is seen by the others. The project cannot pass itself to its collections here,
// as no shared pointer owns it yet; Link does that later.
TQLProject::TQLProject()
    : FActionLists(TCoreIoC::Resolve<ITargetCollection>()),
      FVariables(TCoreIoC::Resolve<IVariableNameSpace>()),
      FProjObjList(std::make_shared<TQLProjectObjectList>()),
      FProjectInfo(std::make_unique<TQLProjectInfo>()) {
  FVariables->SetName(u"Project");
  FVariables->SetNameSpaceScope(vtProject);
  FProjectID = FId;
  FProjectObjectService = std::make_shared<TQLProjectObjectServiceImpl>(FProjObjList);
  FPropertySetService = std::make_shared<TQLPropertySetServiceImpl>(FProjObjList);
  FFileSetObjects = NewFileSetObjectBridge(FProjectObjectService);
  // The lambda captures the list and not the project, so the service can still list file sets if
  // someone holds it after the project has gone.
  FFileSetService = std::make_shared<TQLFileSetServiceImpl>([list = FProjObjList] { return FileSetsOf(*list); },
                                                            nullptr, FFileSetObjects);
  // Must follow the set-up of the collections, the object list and the project information, as it
  // uses them all without null checks. It also gives the new project its final id and marks it
  // modified.
  ResetToNewProject();
  FRuntimeDefinedVariable = TCoreIoC::Resolve<IVariableNameSpace>();
}

// Use this rather than make_shared alone: a project built without Link has targets and variables
// that do not know their project.
std::shared_ptr<TQLProject> TQLProject::Create() {
  auto project = std::make_shared<TQLProject>();
  project->Link();
  return project;
}

// The back references are cleared because the collections may be held by others and outlive the
// project. A destructor is noexcept by default, so an exception leaving it would end the process.
TQLProject::~TQLProject() {
  try {
    if (FActionLists) FActionLists->SetProject(nullptr);
    if (FVariables) {
      FVariables->Clear();
      FVariables->SetParentNamespace(nullptr);
    }
  } catch (...) {
    // Nothing may escape the destructor.
  }
}

// Shares ownership with the existing shared pointer but points at the IQLProject part, so no
// second reference count arises. Null while the constructor or destructor runs, and for a project
// not owned by a shared pointer.
IQLProjectPtr TQLProject::Self() {
  auto self = weak_from_this().lock();
  return self ? IQLProjectPtr(self, static_cast<IQLProject*>(this)) : nullptr;
}

// Reached from both Create and CreateEx, so a second call does nothing. The flag is set only once
// an owner is found: a call that comes too early leaves it clear, and a later one can still link.
void TQLProject::Link() {
  if (FLinked) return;
  IQLProjectPtr self = Self();
  if (!self) return;
  FLinked = true;
  FActionLists->SetProject(self);
  FVariables->SetProject(self);
}

void TQLProject::CreateEx(const ISerializablePtr& parentObject, const String& originalClass) {
  TSerializableObject::CreateEx(parentObject, originalClass);
  Link();
}

// FId and FProjectID start out as the same new GUID; SetProjectID may later make them differ. The
// debugging information is dropped rather than emptied, and ProjectDebuggingInfo makes it again on
// demand with the file name of that moment.
void TQLProject::ResetToNewProject() {
  FActionLists->Reset();
  FVariables->Clear();
  FProjObjList->Clear();
  FProjectAuthor.clear();
  FProjectNotes.clear();
  FFileName.clear();
  FId = NewGUIDText();
  FProjectID = FId;
  FModified = true;
  FProjectInfo->SetProjectFilename(String());
  FProjectDebuggingInfo.reset();
}

// The children come in a fixed order: targets, variables, then global scripts. Saving and
// ValidateProjectIDs see the project through this method, so what it skips is skipped there too.
void TQLProject::GetChildren(const TSerializeChildProc& proc) {
  FActionLists->GetChildren(proc);
  FVariables->GetChildren(proc);
  std::vector<IQLProjectGlobalScriptPtr> scripts;
  {
    // The list is copied under the lock and walked without it. The mutex is not recursive, so a
    // callback that asked this project for a global script would deadlock if the lock were still
    // held.
    std::lock_guard<std::mutex> guard(FLock);
    scripts = FGlobalScripts;
  }
  // GetProjectGlobalScript creates an empty script for a language merely asked about. Leaving out
  // blank ones keeps such a lookup from adding a block to the children.
  for (const IQLProjectGlobalScriptPtr& script : scripts)
    if (!Trim(script->GetScript()).empty()) proc(script);
}

namespace {
// A variable read from the file, known by its type table: the cross-cast would search the whole
// class tree for each of a project's thousands of variables. Only when the implementation is the
// very object (a proxy's is not).
IVariablePtr AsVariable(const ISerializablePtr& child) {
  TObject* impl = child->GetImplementation();
  // A dynamic_cast to void* yields the address of the whole object, so equal addresses prove that
  // both pointers name one object. Only then are the static casts valid; the result shares the
  // ownership of the child. Otherwise the slower cast below decides.
  if (impl && impl->ClassInfo().InheritsFrom(TCustomVariable::StaticClassInfo()) &&
      dynamic_cast<void*>(impl) == dynamic_cast<void*>(child.get()))
    return IVariablePtr(child, static_cast<IVariable*>(static_cast<TCustomVariable*>(impl)));
  return std::dynamic_pointer_cast<IVariable>(child);
}
}  // namespace

// Sorts a child read from the file into the collection it belongs to. A null child, or one of a
// kind not listed here, is passed over without an error.
void TQLProject::AddChildObject(const ISerializablePtr& child) {
  if (!child) return;
  const std::type_info* type = &typeid(*child);
  // The kind is remembered for the last class seen, so 3000 variables of one class in a row go
  // through the casts once. Comparing addresses is enough: if one type had two type_info objects,
  // the casts would merely run again.
  if (type != FLastChildType) {
    // In this order: a child that is several kinds counts as the first of them.
    FLastChildKind = std::dynamic_pointer_cast<ITarget>(child)                  ? TChildKind::Target
                     : std::dynamic_pointer_cast<ITargetCollection>(child)      ? TChildKind::TargetCollection
                     : std::dynamic_pointer_cast<IVariableNameSpace>(child)     ? TChildKind::NameSpace
                     : std::dynamic_pointer_cast<IVariable>(child)              ? TChildKind::Variable
                     : std::dynamic_pointer_cast<IQLProjectGlobalScript>(child) ? TChildKind::GlobalScript
                                                                                : TChildKind::Other;
    FLastChildType = type;
  }
  switch (FLastChildKind) {
    case TChildKind::Target: FActionLists->AddChildObject(child); break;
    case TChildKind::TargetCollection: {
      auto targets = std::dynamic_pointer_cast<ITargetCollection>(child);
      // An older file's collection block: its targets join the project's collection as target
      // blocks do. Taking the collection whole would leave a project without its start target when
      // the block has no "Default", and saving that project and loading it again would add one.
      std::vector<ISerializablePtr> read;
      // Collected first and moved afterwards, because RemoveActionList changes the collection that
      // GetChildren would still be walking.
      targets->GetChildren([&read](const ISerializablePtr& target) { read.push_back(target); });
      for (const ISerializablePtr& target : read) {
        // Moved, not shared: a collection clears its targets' actions when it goes.
        targets->RemoveActionList(std::dynamic_pointer_cast<ITarget>(target));
        FActionLists->AddChildObject(target);
      }
      // Blocks of unknown type read inside the collection are written with the project's own.
      MoveOpaqueChildren(child.get(), AsSerializable());
      break;
    }
    case TChildKind::NameSpace: {
      auto nameSpace = std::dynamic_pointer_cast<IVariableNameSpace>(child);
      // Unlike a collection block, which is merged, a namespace block replaces: variables added
      // before it are dropped. The variable objects themselves are taken over and not copied.
      FVariables->Clear();
      for (const IVariablePtr& variable : nameSpace->Variables()) FVariables->AddVariable(variable);
      MoveOpaqueChildren(child.get(), AsSerializable());
      break;
    }
    case TChildKind::Variable: FVariables->AddVariable(AsVariable(child)); break;
    case TChildKind::GlobalScript: {
      std::lock_guard<std::mutex> guard(FLock);
      FGlobalScripts.push_back(std::dynamic_pointer_cast<IQLProjectGlobalScript>(child));
      break;
    }
    case TChildKind::Other: break;
  }
}

// Ends the use of the child cache, so the next AddChildObject works out the kind afresh. The file
// name is passed on again because the side files are found by it.
void TQLProject::Loaded() {
  FLastChildType = nullptr;
  FProjectInfo->SetProjectFilename(FFileName);
  if (FProjectDebuggingInfo) FProjectDebuggingInfo->SetProjectFilename(FFileName);
}

// The project information and the debugging information each keep the name for themselves, so it
// is passed to both. Debugging information not yet made gets it from ProjectDebuggingInfo.
void TQLProject::SetFileName(const String& value) {
  FFileName = value;
  FProjectInfo->SetProjectFilename(value);
  if (FProjectDebuggingInfo) FProjectDebuggingInfo->SetProjectFilename(value);
}

bool TQLProject::GetModified() const {
  return FModified || FProjectInfo->GetModified() || (FProjectDebuggingInfo && FProjectDebuggingInfo->GetModified());
}

// No password is kept as an empty string and not as encrypted empty text, so GetEditPassword can
// tell the two apart without decrypting.
void TQLProject::SetEditPassword(const String& value) {
  FEncryptedEditPassword = value.empty() ? String() : TCryptoUtils::EncryptString(FCryptoAlgorithm, value);
}

String TQLProject::GetEditPassword() const {
  if (FEncryptedEditPassword.empty()) return String();
  return TCryptoUtils::DecryptString(FCryptoAlgorithm, FEncryptedEditPassword);
}

// Anything but AES256 becomes Blowfish, so an unknown value never reaches the field. A stored
// password is left as it is; to change the algorithm of a project that has one, use
// SetCryptoAlgorithm.
void TQLProject::SetCryptoLevel(TCryptoAlgorithm value) {
  FCryptoAlgorithm = value == TCryptoAlgorithm::AES256 ? TCryptoAlgorithm::AES256 : TCryptoAlgorithm::Blowfish;
}

// Changes the algorithm and keeps the password readable. Going from Blowfish to AES256, the text
// is decrypted with Blowfish, encrypted with AES256, and only then does the field change. With no
// password, or the same algorithm, nothing is converted.
void TQLProject::SetCryptoAlgorithm(TCryptoAlgorithm value) {
  const TCryptoAlgorithm next =
      value == TCryptoAlgorithm::AES256 ? TCryptoAlgorithm::AES256 : TCryptoAlgorithm::Blowfish;
  if (next != FCryptoAlgorithm && !FEncryptedEditPassword.empty()) {
    // Decrypt first: a password that does not decrypt raises and leaves both unchanged.
    const String plain = TCryptoUtils::DecryptString(FCryptoAlgorithm, FEncryptedEditPassword);
    FEncryptedEditPassword = TCryptoUtils::EncryptString(next, plain);
  }
  FCryptoAlgorithm = next;
}

// Finds or creates, and so does not return null. Search and insertion happen under one lock, so
// two threads asking for the same new language get the same script. The language is compared
// without regard to case.
IQLProjectGlobalScriptPtr TQLProject::GetProjectGlobalScript(const String& scriptLanguage) {
  std::lock_guard<std::mutex> guard(FLock);
  for (const IQLProjectGlobalScriptPtr& script : FGlobalScripts)
    if (SameText(script->GetScriptLanguage(), scriptLanguage)) return script;
  auto script = std::make_shared<TQLProjectGlobalScript>();
  script->SetScriptLanguage(scriptLanguage);
  FGlobalScripts.push_back(script);
  return script;
}

IQLProjectGlobalScriptPtr TQLProject::GetProjectGlobalScript(int index) const {
  std::lock_guard<std::mutex> guard(FLock);
  if (index < 0 || index >= static_cast<int>(FGlobalScripts.size()))
    throw EListError(Format(u"List index out of bounds (%d)", index));
  return FGlobalScripts[static_cast<size_t>(index)];
}

int TQLProject::GetProjectGlobalScriptCount() const {
  std::lock_guard<std::mutex> guard(FLock);
  return static_cast<int>(FGlobalScripts.size());
}

// An empty value is ignored, so the id given by ResetToNewProject stays in place.
void TQLProject::SetProjectID(const String& value) {
  if (!value.empty()) FProjectID = value;
}

namespace {

// Visits an action before its children, depth first. The child count is read after the visit and
// again at each step, so children added by the visitor are walked too.
void WalkTree(const IQLActionPtr& action, const std::function<void(const IQLActionPtr&)>& visit) {
  if (!action) return;
  visit(action);
  for (int i = 0; i < action->GetChildActionCount(); ++i) WalkTree(action->GetChildAction(i), visit);
}

}  // namespace

namespace {

// The property by which a run-target action (and, unless runOnly, a target's log export) names a
// target by its id; reached by name, as their classes live above this layer.
const TPropInfo* TargetIDProperty(TObject& impl, bool runOnly) {
  // Null stands for "names no target", and also covers a property that cannot be written, because
  // ValidateProjectIDs writes new ids through the result.
  const TPropInfo* listID = impl.ClassInfo().FindProperty(u"ActionListID");
  if (!listID || !listID->IsWritable()) return nullptr;
  const String kind = GetSerializeName(impl);
  if (kind == u"action.target.execute") return listID;
  if (runOnly || kind != u"action.log.export") return nullptr;
  const TPropInfo* fragment = impl.ClassInfo().FindProperty(u"ExportFragment");
  // An export counts only while its fragment setting selects a target. The answer thus depends on
  // the action's values and not just on its class.
  return fragment && SameText(GetPropAsString(impl, fragment), u"expActionList") ? listID : nullptr;
}

}  // namespace

// Gives the targets passed in, without duplicates or nulls, followed by those they lead to through
// dependencies and run-target actions. With A depending on B, B running C and C depending on A,
// starting from A gives A, B, C; the set of seen targets ends the cycle.
std::vector<ITargetPtr> TQLProject::TargetsReachedFrom(const std::vector<ITargetPtr>& targets) {
  std::vector<ITargetPtr> reached;
  std::set<const ITarget*> seen;
  auto add = [&](const ITargetPtr& target) {
    if (target && seen.insert(target.get()).second) reached.push_back(target);
  };
  // A dependency or a call may name its target by name where the id finds none.
  auto find = [this](const String& id) {
    ITargetPtr target = FActionLists->GetListByTargetID(id);
    return target ? target : FActionLists->GetListByName(id);
  };
  for (const ITargetPtr& target : targets) add(target);
  // The result doubles as the work queue: add appends to it while it is walked, so the size is
  // read at each step. The pointer is copied out because an append may move the vector's storage.
  for (size_t i = 0; i < reached.size(); ++i) {
    const ITargetPtr target = reached[i];
    if (const ITargetDependenciesPtr dependencies = target->GetDependencies())
      for (const ITargetDependencyPtr& dependency : dependencies->GetItems())
        if (dependency) add(find(dependency->GetTargetID()));
    // Which property names a target depends on the class alone; a run of actions mostly shares one.
    const TClassInfo* lastClass = nullptr;
    const TPropInfo* listID = nullptr;
    WalkTree(target->GetRootAction(), [&](const IQLActionPtr& action) {
      TObject* impl = action->GetImplementation();
      if (&impl->ClassInfo() != lastClass) {
        lastClass = &impl->ClassInfo();
        // Caching by class is valid only because runOnly is true. With false, the log export case
        // would depend on each action's own settings.
        listID = TargetIDProperty(*impl, true);
      }
      if (listID) add(find(listID->GetString(*impl)));
    });
  }
  return reached;
}

// Works in two stages, target ids and then object ids, and returns one message per id changed. An
// empty list means that nothing was changed.
std::unique_ptr<TStringList> TQLProject::ValidateProjectIDs() {
  auto messages = std::make_unique<TStringList>();
  TStringList renamed;  // old=new
  std::set<String> targetIDs;
  for (int i = 0; i < FActionLists->GetCount(); ++i) {
    ITargetPtr target = FActionLists->GetListByIndex(i);
    const String oldID = target->GetTargetID();
    // Target ids are compared in upper case, so "ab1" and "AB1" clash. The target that comes first
    // in the collection keeps its id.
    if (targetIDs.count(UpperCase(oldID))) {
      target->GenerateNewID();
      renamed.Add(Format(u"%s=%s", oldID, target->GetTargetID()));
      messages->Add(Format(u"Duplicate target id [%s] found. Updated to [%s] so that it is unique.", oldID,
                           target->GetTargetID()));
    }
    targetIDs.insert(UpperCase(target->GetTargetID()));
  }

  if (renamed.Count() > 0) {
    // Only the first duplicate of an id is renamed per pass, so an old id maps to one new id.
    auto mapped = [&renamed](const String& id, String& newID) {
      const int k = renamed.IndexOfName(id);
      if (k < 0) return false;
      newID = renamed.ValueFromIndex(k);
      return true;
    };
    FActionLists->FixUpIds();
    for (int i = 0; i < FActionLists->GetCount(); ++i) {
      ITargetPtr target = FActionLists->GetListByIndex(i);
      ITargetDependenciesPtr deps = target->GetDependencies();
      String newID;
      for (int d = 0; deps && d < deps->GetCount(); ++d)
        if (mapped(deps->GetItem(d)->GetTargetID(), newID)) deps->GetItem(d)->SetTargetID(newID);
      WalkTree(target->GetRootAction(), [&](const IQLActionPtr& action) {
        TObject* impl = action->GetImplementation();
        // Looked up anew for each action, as log exports are included here and their answer can
        // differ between two actions of one class.
        if (const TPropInfo* listID = TargetIDProperty(*impl, false))
          if (mapped(listID->GetString(*impl), newID)) listID->SetString(*impl, newID);
      });
    }
  }

  // The set starts with the project's own id, so a child that shares it is the one renamed. The
  // walk passes itself to GetChildren, handling a parent before its children; whichever object is
  // met first keeps its id.
  std::set<String> objectIDs{GetObjectID()};
  std::function<void(const ISerializablePtr&)> visit = [&](const ISerializablePtr& object) {
    if (!object) return;
    const String oldID = object->GetObjectID();
    if (objectIDs.count(oldID)) {
      object->ResetID();
      messages->Add(Format(u"Duplicate action id [%s] found. Updated to [%s] so that it is unique.", oldID,
                           object->GetObjectID()));
    }
    objectIDs.insert(object->GetObjectID());
    object->GetChildren(visit);
  };
  GetChildren(visit);
  return messages;
}

void TQLProject::ReloadAllCustomActionsFromPackageDefs() {
  for (int i = 0; i < FActionLists->GetCount(); ++i)
    FActionLists->GetListByIndex(i)->ReloadAllCustomActionsFromPackageDefs();
}

// Looks at the start target alone: actions in other targets do not count, and a project without a
// start target has none.
bool TQLProject::GetProjectHasActions() const {
  ITargetPtr start = FActionLists->GetStartActionList();
  return start && start->HasActions();
}

void TQLProject::ResetBuildStatus() {
  for (int i = 0; i < FActionLists->GetCount(); ++i) FActionLists->GetListByIndex(i)->Reset();
}

// Counts the shared owners without becoming one, so the call does not raise the figure. Zero when
// no shared pointer owns the project.
long TQLProject::GetMyRefCount() const { return weak_from_this().use_count(); }

IQLActionValidateErrorListPtr TQLProject::ValidateProject(const IQLApplicationInstancePtr& appInstance) {
  std::vector<ITargetPtr> targets;
  for (int i = 0; i < FActionLists->GetCount(); ++i) targets.push_back(FActionLists->GetListByIndex(i));
  return ValidateTargets(appInstance, targets);
}

IQLActionValidateErrorListPtr TQLProject::ValidateTargets(const IQLApplicationInstancePtr& appInstance,
                                                          const std::vector<ITargetPtr>& targets) {
  auto list = TCoreIoC::Resolve<IQLActionValidateErrorList>();
  // A project without targets has no root action; its clashes are still listed, without one.
  IQLActionPtr firstRoot;
  bool rootFound = false;
  for (int i = 0; i < FProjObjList->GetCount(); ++i) {
    IProjectObjectPtr object = FProjObjList->GetObject(i);
    // Project objects and variables may not share a name. The check covers all project objects,
    // even when just some targets are validated.
    if (!object || !FVariables->IsVariableDefined(object->Get_Name())) continue;
    // The root action is looked up at the first clash only and reused for later ones. Without
    // targets it stays null, and the entry is added all the same.
    if (!std::exchange(rootFound, true) && FActionLists->GetCount() > 0)
      firstRoot = FActionLists->GetListByIndex(0)->GetRootAction();
    const IQLActionValidationErrorPtr entry = list->AddActionValidationError(firstRoot);
    entry->AddError(u"\"" + object->Get_Name() + u"\"",
                    object->Get_Category() + u" \"" + object->Get_Name() + u"\"  has the same name as a " + u"Quillon" +
                        u" variable.",
                    nullptr);
    // The clash stands where the object's block does, not at the first target.
    const auto serializable = std::dynamic_pointer_cast<ISerializable>(object);
    entry->SetPlace(serializable ? SourcePlaceOf(*serializable) : TSourcePlace());
  }
  for (const ITargetPtr& target : targets) {
    // One list passes through all the targets, so the current target is set on it just before that
    // target is validated.
    list->SetActionList(target->GetTargetID(), target->GetListName());
    target->ValidateActionList(appInstance, list);
  }
  return list;
}

IQLActionValidateErrorListPtr TQLProject::ValidateSelectedActions(const IQLApplicationInstancePtr& appInstance,
                                                                  const std::vector<IQLActionPtr>& actions,
                                                                  bool includeChildren) {
  auto list = TCoreIoC::Resolve<IQLActionValidateErrorList>();
  for (const IQLActionPtr& action : actions) action->InternalValidate(appInstance, list, includeChildren);
  return list;
}

void TQLProject::ResetProjectObjects() { FProjObjList->ResetObjects(); }

void TQLProject::ResetLocalVariables() {
  for (int i = 0; i < FActionLists->GetCount(); ++i)
    FActionLists->GetListByIndex(i)->ResetLocalVariablesForDesignTime();
}

// The engine registers the implementation; the project layer knows only the interface.
IProjectDebuggingInfo* TQLProject::ProjectDebuggingInfo() {
  // Made on first use, so GetModified, Loaded and SetFileName have to allow for null. The project
  // keeps ownership of what is returned; ResetToNewProject drops it, so callers should not hold
  // the pointer across a reset.
  if (!FProjectDebuggingInfo) {
    FProjectDebuggingInfo = TCoreIoC::Resolve<IProjectDebuggingInfo>();
    FProjectDebuggingInfo->SetProjectFilename(FFileName);
  }
  return FProjectDebuggingInfo.get();
}

IQLActionPtr TQLProject::FindActionByOriginalID(const String& id) const {
  for (int i = 0; i < FActionLists->GetCount(); ++i)
    if (IQLActionPtr action = FActionLists->GetListByIndex(i)->FindActionByOriginalID(id)) return action;
  return nullptr;
}

IVariablePtr TQLProject::AddRuntimeDefinedVariable(const String& name, TVariableType type, const String& formatString,
                                                   const String& defaultValue, bool makeEnv, bool isMacro,
                                                   bool isPersistent) {
  // Only a project included in another may define variables this way; on any other the call raises
  // before anything is added.
  if (!FIsIncluded)
    throw Exception(
        u"AddRuntimeDefinedVariable should not be called on a project which is not include another project.");
  return FRuntimeDefinedVariable->AddVariable(name, u"Runtime Defined", type, formatString, defaultValue, makeEnv,
                                              isMacro, isPersistent, String(), String());
}

void TQLProject::AddRuntimeDefinedVariable(const IVariablePtr& variable) {
  FRuntimeDefinedVariable->AddVariable(variable);
}

// ---- the project information side file ------------------------------------------------------

void TQLProject::ProjectInfoGetWatchesList(TStringList& list) { FProjectInfo->GetWatchesList(list); }
void TQLProject::ProjectInfoSetWatchesList(const TStringList& list) { FProjectInfo->SetWatchesList(list); }
// The algorithm is passed at each call, here and in the save and load below, so a change of the
// project's algorithm takes effect from the next call on.
void TQLProject::ProjectInfoUpdatePersistentVariables(const IVariableNameSpacePtr& nameSpace) {
  FProjectInfo->UpdatePersistentVariables(FCryptoAlgorithm, nameSpace);
}
void TQLProject::ProjectInfoSavePersistentVariables(const IVariableNameSpacePtr& nameSpace) {
  FProjectInfo->SavePersistentVariables(FCryptoAlgorithm, nameSpace);
}
void TQLProject::ProjectInfoLoadPersistentVariables(const IVariableNameSpacePtr& nameSpace) {
  FProjectInfo->LoadPersistentVariables(FCryptoAlgorithm, nameSpace);
}
void TQLProject::ProjectInfoSetCollapsedNodeStates(const TStringList& list) {
  FProjectInfo->SetCollapsedNodeStates(list);
}
void TQLProject::ProjectInfoGetCollapsedNodeStates(TStringList& list) { FProjectInfo->GetCollapsedNodeStates(list); }
void TQLProject::ProjectInfoActionPersistValue(const String& actionID, const String& valueName, const String& value) {
  FProjectInfo->ActionPersistValue(actionID, valueName, value);
}
String TQLProject::ProjectInfoActionRetrieveValue(const String& actionID, const String& valueName) {
  return FProjectInfo->ActionRetrieveValue(actionID, valueName);
}
void TQLProject::ProjectInfoActionClearPersistValues(const String& actionID) {
  FProjectInfo->ActionClearPersistValues(actionID);
}
void TQLProject::ProjectInfoPropertySetPersistValue(const String& setName, const String& valueName,
                                                    const String& value) {
  FProjectInfo->PropertySetPersistValue(setName, valueName, value);
}
String TQLProject::ProjectInfoPropertySetRetrieveValue(const String& setName, const String& valueName) {
  return FProjectInfo->PropertySetRetrieveValue(setName, valueName);
}
void TQLProject::ProjectInfoPropertySetClearValues(const String& setName) {
  FProjectInfo->PropertySetClearValues(setName);
}
bool TQLProject::ProjectInfoPropertySetSectionExists(const String& setName) {
  return FProjectInfo->PropertySetSectionExists(setName);
}
void TQLProject::ProjectInfoPropertySetGetNames(const String& setName, TStringList& list) {
  FProjectInfo->PropertySetGetNames(setName, list);
}
// The author and notes come from the project's current fields; the caller supplies just the
// results of the build.
void TQLProject::ProjectInfoApplyProjectProperties(double lastBuildStart, double lastBuildRun, bool lastBuildState,
                                                   const String& lastBuildID) {
  FProjectInfo->ApplyProjectProperties(FProjectAuthor, FProjectNotes, lastBuildStart, lastBuildRun, lastBuildState,
                                       lastBuildID);
}
void TQLProject::SaveProjectInfo() { FProjectInfo->Save(); }
void TQLProject::LoadProjectInfo(bool attemptToUpgrade) { FProjectInfo->Load(attemptToUpgrade); }
String TQLProject::GetProjectInfoFilename() const { return FProjectInfo->GetProjectInfoFilename(); }

// The project itself serves as the file set service. The returned pointer shares its ownership, so
// holding the service keeps the project alive.
std::shared_ptr<IQLFileSetService> TQLProject::GetFileSetAPI() {
  auto self = weak_from_this().lock();
  return self ? std::shared_ptr<IQLFileSetService>(self, static_cast<IQLFileSetService*>(this)) : nullptr;
}

IQLFileSetListPtr TQLProject::GetFileSetList() {
  const IQLFileSetListPtr list = TCoreIoC::Resolve<IQLFileSetList>();
  // Add is reached through a separate interface; a resolved list that lacks it is returned without
  // the project's file sets.
  if (auto add = std::dynamic_pointer_cast<IQLFileSetListPrivate>(list))
    for (const IQLFileSetPtr& fs : FileSetsOf(*FProjObjList)) add->Add(fs);
  return list;
}

IQLFileSetPtr TQLProject::GetFileSetByName(const String& name) {
  return FileSetOf(FProjObjList->GetObjectByName(name, kFileSetObjectCategory));
}

// The index counts all project objects, not just file sets: with a property set first and the
// wanted file set second it is 1. That is the numbering GetFileSetByIndex expects. The first match
// wins, and -1 means none.
int TQLProject::GetFileSetIndex(const String& name) {
  for (int i = 0; i < FProjObjList->GetCount(); ++i) {
    const IProjectObjectPtr object = FProjObjList->GetObject(i);
    if (object && SameText(object->Get_Name(), name) && std::dynamic_pointer_cast<IQLFileSet>(object)) return i;
  }
  return -1;
}

// Null when the object at that position is of another kind, so a loop over the positions has to
// check each result.
IQLFileSetPtr TQLProject::GetFileSetByIndex(int index) {
  return std::dynamic_pointer_cast<IQLFileSet>(FProjObjList->GetObject(index));
}

void RegisterProjectTypes() {
  TSerializationRegistry::RegisterClasses({&TQLProject::StaticClassInfo(), &TQLProjectGlobalScript::StaticClassInfo()});
  // Resolving IQLProject also goes through Create, so the project a caller receives is already
  // linked to its targets and variables.
  TCoreIoCRegister::RegisterType<IQLProject>([] { return std::static_pointer_cast<IQLProject>(TQLProject::Create()); },
                                             false);
  RegisterProjectRootMembers();
}

}  // namespace ql
