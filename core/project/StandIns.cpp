// Stand-ins for targets and the debugging information.
#include "core/project/StandIns.h"

#include <algorithm>

#include "core/appservices/ioc/Register.h"
#include "base/Format.h"
#include "core/variables/Namespace.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Holds a project's targets, each with a root action, a parameter namespace and a dependency list,
// and carries them through serialization. GetChildren hands out what gets stored, AddChildObject
// sorts incoming children by interface, and Loaded then ties a target's namespace to its project.
// The collection keeps its project weakly and passes it to targets as they join. Building a target
// instantiates the registered "rootaction" class, so that registration has to come first.
template <class T, class I>
std::shared_ptr<I> As(const std::shared_ptr<T>& p) {
  return std::dynamic_pointer_cast<I>(p);
}

// The action layer registers the root class; this layer only knows its stored type id.
IRootActionPtr NewRootAction() {
  const TClassInfo* cls = TSerializationRegistry::FindClass(u"rootaction");
  auto root = std::dynamic_pointer_cast<IRootAction>(cls ? cls->NewInstance() : nullptr);
  // An unregistered id and a class that is not an IRootAction both end here, so a constructed
  // target has a root action; AddChildObject only ever swaps it for another non-null one.
  if (!root) throw Exception(u"class : rootaction not registered");
  return root;
}

}  // namespace

// ---- dependencies --------------------------------------------------------------------------

QL_DEFINE_CLASS(TTargetDependency, TSerializableObject) {
  b.SerializeAs(u"target.dependency").Implements<ITargetDependency>();
  b.String(u"TargetID", &TTargetDependency::GetTargetID, &TTargetDependency::SetTargetID);
  b.Bool(u"Enabled", &TTargetDependency::FEnabled).Default(true);
  b.Bool(u"ResetDependencyChain", &TTargetDependency::FResetDependencyChain).Default(false);
}

void TTargetDependency::GetChildren(const TSerializeChildProc& proc) {
  for (const ISerializablePtr& p : FParams) proc(p);
}

void TTargetDependency::AddChildObject(const ISerializablePtr& child) {
  if (child) FParams.push_back(child);
}

QL_DEFINE_CLASS(TTargetDependencies, TSerializableObject) {
  b.SerializeAs(u"target.dependencies").Implements<ITargetDependencies>();
}

ITargetDependencyPtr TTargetDependencies::GetItem(int index) const {
  // Checked before the cast, since -1 would turn into a huge size_t. With two items, 0 and 1 pass
  // while -1 and 2 raise.
  if (index < 0 || index >= GetCount()) throw EListError(Format(u"List index out of bounds (%d)", index));
  return FItems[static_cast<size_t>(index)];
}

void TTargetDependencies::GetChildren(const TSerializeChildProc& proc) {
  // Dependencies go out first, so a kept block that was read between two of them is written after
  // both; order within each group is preserved.
  for (const ITargetDependencyPtr& d : FItems) proc(d);
  for (const ISerializablePtr& child : FKeptChildren) proc(child);
}

void TTargetDependencies::AddChildObject(const ISerializablePtr& child) {
  // A child that is not a dependency is kept for writing back, and null is dropped, so neither
  // list gains a null entry here.
  if (auto d = As<ISerializable, ITargetDependency>(child))
    FItems.push_back(d);
  else if (child)
    FKeptChildren.push_back(child);
}

// ---- targets -------------------------------------------------------------------------------

QL_DEFINE_CLASS(TTarget, TSerializableObject) {
  b.SerializeAs(u"target").SerializeAsAlias(u"actionlist").SerializeClassAlias(u"TQLActionList");
  b.Implements<ITarget>();
  b.String(u"TargetID", &TTarget::GetTargetID, &TTarget::SetTargetID);
  b.String(u"Name", &TTarget::GetListName, &TTarget::SetListName);
}

// The target id starts out equal to the object's own id, until a stored TargetID or SetTargetID
// replaces it. The parameter namespace is linked to the fresh root action at once, so a target
// that is never loaded from a file has it too.
TTarget::TTarget()
    : FTargetID(FId), FRootAction(NewRootAction()), FDependencies(std::make_shared<TTargetDependencies>()) {
  auto parameters = std::make_shared<TVariableNamespace>();
  parameters->SetName(u"TargetParameters");
  parameters->SetNameSpaceScope(vtParameters);
  FParameters = parameters;
  FRootAction->SetVariableNameSpace(FParameters);
}

TTarget::~TTarget() = default;

void TTarget::GetChildren(const TSerializeChildProc& proc) {
  proc(FRootAction);
  // An empty list is left out of the output. Reading such a target back still gives a non-null
  // list, the one made by the constructor.
  if (FDependencies->GetCount() > 0) proc(FDependencies);
  for (const ISerializablePtr& child : FKeptChildren) proc(child);
}

void TTarget::AddChildObject(const ISerializablePtr& child) {
  if (auto root = As<ISerializable, IRootAction>(child)) {
    FRootAction = root;
    // The constructor linked only the root action being replaced here, so the incoming one needs
    // the namespace set again.
    FRootAction->SetVariableNameSpace(FParameters);
  } else if (auto deps = As<ISerializable, ITargetDependencies>(child)) {
    // Replaces the whole list: a second dependencies block would not be merged with the first.
    FDependencies = deps;
  } else if (child) {
    FKeptChildren.push_back(child);  // target parameters and the like, until the real target keeps them
  }
}

void TTarget::Loaded() {
  // Under a root that is not a project, the parent namespace and message channel stay as they
  // were; the root action is linked to the parameters either way.
  if (auto project = std::dynamic_pointer_cast<IQLProject>(GetRootObject())) {
    FParameters->SetParentNamespace(project->GetVariables());
    FParameters->SetMessageChannel(project->GetVariables()->GetMessageChannel());
  }
  FRootAction->SetVariableNameSpace(FParameters);
}

void TTarget::GenerateNewID() {
  // Both ids take the same new text. Changing FId alone would leave GetTargetID returning the old
  // value.
  FId = NewGUIDText();
  FTargetID = FId;
}

bool TTarget::ValidateActionList(const IQLApplicationInstancePtr& appInstance,
                                 const IQLActionValidateErrorListPtr& errorList) {
  return FRootAction->InternalValidate(appInstance, errorList, true);
}

namespace {
// Visits an action before its children, and children in index order. The visitor cannot stop the
// walk early.
void WalkActions(const IQLActionPtr& action, const std::function<void(const IQLActionPtr&)>& visit) {
  visit(action);
  for (int i = 0; i < action->GetChildActionCount(); ++i) WalkActions(action->GetChildAction(i), visit);
}
}  // namespace

void TTarget::Reset() { FRootAction->ResetBuildStatus(); }

bool TTarget::HasActions() const {
  // Children alone are not enough: a root whose GetFirstExcutableChildAction returns null counts
  // as having no actions.
  return FRootAction->GetChildActionCount() > 0 && FRootAction->GetFirstExcutableChildAction() != nullptr;
}

IQLActionPtr TTarget::FindActionByOriginalID(const String& id) const {
  IQLActionPtr found;
  WalkActions(FRootAction, [&](const IQLActionPtr& a) {
    // The first match in walk order wins, because later ones see found already set. The id
    // comparison is exact, unlike the SameText lookups of the collection.
    if (!found && a->GetOriginalActionID() == id) found = a;
  });
  return found;
}

void TTarget::ResetLocalVariablesForDesignTime() { FRootAction->ResetLocalVariblesForDesignTime(); }

void TTarget::SetProject(const std::shared_ptr<IQLProject>& project) {
  // A null project casts to a null root, so passing null detaches the target: root object and
  // parent namespace are both cleared.
  ISerializablePtr root = std::dynamic_pointer_cast<ISerializable>(project);
  SetRootObject(root);
  FRootAction->SetRootObject(root);
  FParameters->SetParentNamespace(project ? project->GetVariables() : nullptr);
}

QL_DEFINE_CLASS(TTargetCollection, TSerializableObject) {
  b.SerializeAs(u"targets").SerializeAsAlias(u"actionlists").SerializeClassAlias(u"TQLActionListCollection");
  b.Implements<ITargetCollection>();
}

void TTargetCollection::GetChildren(const TSerializeChildProc& proc) {
  for (const ITargetPtr& t : FList) proc(t);
}

void TTargetCollection::AddChildObject(const ISerializablePtr& child) {
  auto target = As<ISerializable, ITarget>(child);
  if (!target) {
    // A null child raises as well, with an empty class name in the message.
    TObject* impl = child ? child->GetImplementation() : nullptr;
    throw Exception(u"Attempting to add " + (impl ? impl->ClassName() : String()) + u" to ActionListCollection");
  }
  Attach(target);
  if (SameText(target->GetListName(), u"Default")) {
    // The new target is not in the list yet, so this lookup can only find an older one. Reading
    // "default" into [Default, Build] removes the old entry and inserts in front, giving [default,
    // Build]. Other names are appended without a duplicate check.
    if (ITargetPtr old = GetListByName(u"Default")) RemoveActionList(old);
    FList.insert(FList.begin(), target);
    target->SetIsMain(true);
  } else {
    FList.push_back(target);
  }
}

ITargetPtr TTargetCollection::GetListByIndex(int index) const {
  if (index < 0 || index >= GetCount()) throw EListError(Format(u"List index out of bounds (%d)", index));
  return FList[static_cast<size_t>(index)];
}

ITargetPtr TTargetCollection::GetListByName(const String& name) const {
  for (const ITargetPtr& t : FList)
    if (SameText(t->GetListName(), name)) return t;
  return nullptr;
}

ITargetPtr TTargetCollection::GetListByTargetID(const String& id) const {
  for (const ITargetPtr& t : FList)
    if (SameText(t->GetTargetID(), id)) return t;
  return nullptr;
}

void TTargetCollection::Attach(const ITargetPtr& target) {
  // Without a live project the target is left untouched; a later SetProject reaches it through the
  // list.
  if (auto project = FProject.lock()) target->SetProject(project);
}

ITargetPtr TTargetCollection::AddNewActionList(const String& name) {
  if (GetListByName(name)) throw Exception(u"Target : [" + name + u"] already exists");
  auto target = std::make_shared<TTarget>();
  target->SetListName(name);
  Attach(target);
  FList.push_back(target);
  return target;
}

void TTargetCollection::Insert(const ITargetPtr& target, int index) {
  Attach(target);
  // Any index outside the list appends. With two targets, 0 inserts in front, while 2 and -1 both
  // add at the end.
  if (index < 0 || index >= GetCount())
    FList.push_back(target);
  else
    FList.insert(FList.begin() + index, target);
}

void TTargetCollection::RemoveActionList(const ITargetPtr& target) {
  // Matches the same object, not an equal name; a target that is not in the list is ignored.
  auto it = std::find(FList.begin(), FList.end(), target);
  if (it != FList.end()) FList.erase(it);
}

void TTargetCollection::Reset() {
  // Clearing has to come first, because AddNewActionList raises when "Default" already exists.
  FList.clear();
  ITargetPtr main = AddNewActionList(u"Default");
  main->SetIsMain(true);
}

void TTargetCollection::SetProject(const std::shared_ptr<IQLProject>& project) {
  // Remembered for targets added later, which get it from Attach; the loop below covers those
  // already listed.
  FProject = project;
  SetRootObject(std::dynamic_pointer_cast<ISerializable>(project));
  for (const ITargetPtr& t : FList) t->SetProject(project);
}

void RegisterStandInTypes() {
  TSerializationRegistry::RegisterClasses({&TTargetDependency::StaticClassInfo(),
                                           &TTargetDependencies::StaticClassInfo(), &TTarget::StaticClassInfo(),
                                           &TTargetCollection::StaticClassInfo()});
  // Only the collection and the target are mapped to interfaces; the dependency classes are
  // registered for serialization alone.
  TCoreIoCRegister::RegisterType<ITargetCollection, TTargetCollection>(false);
  TCoreIoCRegister::RegisterType<ITarget, TTarget>(false);
}

}  // namespace ql
