// Targets, the target collection and target parameters.
#include "core/engine/Stepping.Target.h"

#include <algorithm>
#include <functional>

#include "base/Format.h"
#include "core/actions/Interfaces.h"
#include "core/actions/Root.h"
#include "core/appservices/ioc/Register.h"
#include "core/engine/Stepping.Target.Dependency.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

namespace ql {
namespace {

// Depth first in child order, the given action first; stops when visit answers true.
bool FindInTree(const IQLActionPtr& action, const std::function<bool(const IQLActionPtr&)>& visit) {
  // The action is dereferenced unchecked, so it must not be null. The child count is read after
  // visit has run and again on each pass, so the walk follows the children as they stand then.
  if (visit(action)) return true;
  for (int i = 0; i < action->GetChildActionCount(); ++i)
    if (FindInTree(action->GetChildAction(i), visit)) return true;
  return false;
}

// Answers the first match in walk order, or null when nothing matches. For a root with children A
// and B, where A holds A1, the order is root, A, A1, B, so A1 wins over an equal match in B.
IQLActionPtr FindAction(const IQLActionPtr& root, const std::function<bool(const IQLActionPtr&)>& matches) {
  IQLActionPtr found;
  FindInTree(root, [&](const IQLActionPtr& a) {
    if (!matches(a)) return false;
    found = a;
    return true;
  });
  return found;
}

TVariableType VariableTypeOf(TTargetParamType type) {
  switch (type) {
    case paInteger: return btInteger;
    case paFloat: return btDouble;
    case paBoolean: return btBoolean;
    case paDateTime: return btDateTime;
    // Leaves the switch for the shared return, which also turns a value outside the enum into
    // btString.
    case paString: break;
  }
  return btString;
}

}  // namespace

// ---- TTargetParameter ----------------------------------------------------------------------

QL_DEFINE_CLASS(TTargetParameter, TCustomVariable) {
  b.SerializeAs(u"target.arg").SerializeClassAlias(u"TQLActionListParameter").Implements<ITargetParameter>();
  b.String(u"Name", &TTargetParameter::GetName, &TTargetParameter::SetName);
  // The default has to agree with the type the constructor sets, so that a parameter read without
  // a ParamType equals a new one.
  b.Enum<TTargetParamType>(u"ParamType", &TTargetParameter::GetParamType, &TTargetParameter::SetParamType)
      .Default(paString);
  b.String(u"ReturnValueTo", &TTargetParameter::GetReturnValueToVariable, &TTargetParameter::SetReturnValueToVariable);
  b.Integer(u"DisplayOrder", &TTargetParameter::GetDisplayOrder, &TTargetParameter::SetDisplayOrder);
  b.String(u"DefaultValue", &TTargetParameter::GetDefaultValue, &TTargetParameter::SetDefaultValue);
}

TTargetParameter::TTargetParameter() {
  FVariableScope = vtParameters;
  SetParamType(paString);
}

// Keeps the parameter type and the variable type in step: paFloat, for example, also sets
// btDouble. Writing FParamType alone would let the two drift apart.
void TTargetParameter::SetParamType(TTargetParamType newValue) {
  FParamType = newValue;
  SetVariableType(VariableTypeOf(newValue));
}

IVariablePtr TTargetParameter::Clone() const {
  auto copy = std::make_shared<TTargetParameter>();
  // CopyFrom is handed the whole source, while the fields declared by this class are copied one by
  // one below. A new field needs its own line here or clones lose it.
  copy->CopyFrom(*this);
  copy->FParamType = FParamType;
  copy->FReturnValueTo = FReturnValueTo;
  copy->FDisplayOrder = FDisplayOrder;
  return copy;
}

// ---- TTargetParametersCollection -----------------------------------------------------------

QL_DEFINE_CLASS(TTargetParametersCollection, TVariableNamespace) {
  b.SerializeAs(u"target.args")
      .SerializeAsAlias(u"actionlist.parameters")
      .SerializeClassAlias(u"TQLActionListParametersCollection");
  b.Implements<ITargetParametersCollection>();
}

TTargetParametersCollection::TTargetParametersCollection() {
  SetName(u"TargetParameters");
  SetNameSpaceScope(vtParameters);
}

TTargetParametersCollection::~TTargetParametersCollection() {
  try {
    Clear();
  } catch (...) {
    // Nothing may escape the destructor.
  }
}

ITargetParameterPtr TTargetParametersCollection::AddNewParameter(const String& name) {
  auto parameter = std::make_shared<TTargetParameter>();
  parameter->SetName(name);
  AddVariable(parameter);
  return parameter;
}

void TTargetParametersCollection::AddExistingParameter(const ITargetParameterPtr& parameter) {
  // The parameter may come from elsewhere with another scope, so it is set before the collection
  // takes it. AddNewParameter needs no such step because the constructor has set it.
  parameter->SetVariableScope(vtParameters);
  AddVariable(parameter);
}

void TTargetParametersCollection::RemoveParam(const ITargetParameterPtr& parameter) {
  // Removal goes by name and not by identity: another object with the same name takes out the one
  // held here. A null parameter is ignored.
  if (parameter) RemoveVariable(parameter->GetName());
}

ITargetParameterPtr TTargetParametersCollection::GetParamByName(const String& name) const {
  // A variable that is held under this name but is not an ITargetParameter gives null.
  return std::dynamic_pointer_cast<ITargetParameter>(GetVariable(name));
}

std::vector<ITargetParameterPtr> TTargetParametersCollection::ToList() const {
  std::vector<ITargetParameterPtr> list;
  for (const IVariablePtr& v : Variables())
    if (auto parameter = std::dynamic_pointer_cast<ITargetParameter>(v)) list.push_back(std::move(parameter));
  return list;
}

ITargetParametersCollectionPtr TTargetParametersCollection::Clone() const {
  auto copy = std::make_shared<TTargetParametersCollection>();
  copy->SetName(u"ClonedTargetParameters");
  // Copies what ToList answers, so a variable that is not an ITargetParameter is left behind. The
  // copy gets no parent namespace here; TTarget::Clone sets it afterwards.
  for (const ITargetParameterPtr& parameter : ToList()) copy->AddVariable(parameter->Clone());
  return copy;
}

// ---- TTarget -------------------------------------------------------------------------------

QL_DEFINE_CLASS(TTarget, TSerializableObject) {
  b.SerializeAs(u"target").SerializeAsAlias(u"actionlist").SerializeClassAlias(u"TQLActionList");
  b.Implements<ITarget>();
  b.String(u"TargetID", &TTarget::GetTargetID, &TTarget::SetTargetID);
  b.String(u"Name", &TTarget::GetListName, &TTarget::SetListName);
  // A second name for the same value: reading it sets the target ID, and Stored(false) keeps it
  // from being written beside TargetID.
  b.String(u"UniqueID", &TTarget::GetTargetID, &TTarget::SetTargetID).Stored(false);
}

TTarget::TTarget()
    : FTargetID(FId),
      FRootAction(std::make_shared<TRootAction>()),
      FParameters(std::make_shared<TTargetParametersCollection>()),
      FDependencies(std::make_shared<TTargetDependencies>()) {
  // The root action works with the parameters through this link. Whoever replaces either
  // FRootAction or FParameters has to set it again, as AddChildObject, Root and Clone do.
  FRootAction->SetVariableNameSpace(FParameters);
}

TTarget::~TTarget() = default;

// Builds a target whose parameters sit under the given namespace and which answers to the caller's
// ID instead of the one the constructor took from FId.
std::shared_ptr<TTarget> TTarget::CreatePseudoTarget(const String& targetID, const IVariableNameSpacePtr& nameSpace) {
  auto target = std::make_shared<TTarget>();
  target->FParameters->SetParentNamespace(nameSpace);
  target->FParameters->SetName(u"PseudoTargetParameters");
  target->FRootAction->SetRunCount(1);
  target->FTargetID = targetID;
  target->FIsPseudo = true;
  return target;
}

void TTarget::GetChildren(const TSerializeChildProc& proc) {
  if (FParameters->GetCount() > 0) proc(FParameters);
  // Root() makes a kept tree first, so walking the children of a deferred target parses its block
  // and can throw the parse error. Empty parameter and dependency collections are not handed out
  // at all.
  proc(Root());
  if (FDependencies->GetCount() > 0) proc(FDependencies);
}

void TTarget::AddChildObject(const ISerializablePtr& child) {
  // The root test has to come before the plain action test. A root action is an IQLAction too and
  // would otherwise end up in FOldRoot, leaving the target with its empty initial root.
  if (auto root = std::dynamic_pointer_cast<IRootAction>(child)) {
    if (FDeferred) DropDeferred();  // a second root block replaces the kept one, as it would a made one
    FRootAction = root;
    FRootAction->SetVariableNameSpace(FParameters);
  } else if (auto action = std::dynamic_pointer_cast<IQLAction>(child)) {
    FOldRoot = action;  // an older file kept the tree under a plain action
  } else if (auto parameter = std::dynamic_pointer_cast<ITargetParameter>(child)) {
    FParameters->AddExistingParameter(parameter);  // an older file kept parameters under the target
  } else if (auto parameters = std::dynamic_pointer_cast<ITargetParametersCollection>(child)) {
    // The new collection replaces the old one as a whole, so parameters added earlier are gone. A
    // tree still kept is linked to the new collection when Root() makes it.
    FParameters = parameters;
    FRootAction->SetVariableNameSpace(FParameters);
  } else if (auto dependencies = std::dynamic_pointer_cast<ITargetDependencies>(child)) {
    FDependencies = dependencies;
  }
}

void TTarget::Loaded() {
  if (auto project = std::dynamic_pointer_cast<IQLProject>(GetRootObject())) {
    const IVariableNameSpacePtr variables = project->GetVariables();
    FParameters->SetParentNamespace(variables);
    FParameters->SetMessageChannel(variables->GetMessageChannel());
  }
  // Uses FRootAction and not Root(), so that finishing the load does not parse a kept tree.
  FRootAction->SetVariableNameSpace(FParameters);
  if (FOldRoot) {
    std::vector<IQLActionPtr> children;
    // The children are listed before the first one moves, since SetParent may take each out of
    // FOldRoot while the loop counts through it. With A, B and C, moving A would shift B to index
    // 0, and index 1 would then give C.
    for (int i = 0; i < FOldRoot->GetChildActionCount(); ++i) children.push_back(FOldRoot->GetChildAction(i));
    for (const IQLActionPtr& child : children) child->SetParent(Root());
    FOldRoot.reset();
  }
}

const IRootActionPtr& TTarget::Root() const {
  // The quick way out once the tree is made. The acquire pairs with the release at the end of this
  // function, so a thread that reads false also sees the finished FRootAction.
  if (!FHasDeferred.load(std::memory_order_acquire)) return FRootAction;
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // A thread that waited for the lock while another made the tree finds FDeferred null here and
  // goes straight to the return.
  if (IDeferredBlockPtr block = std::move(FDeferred)) {
    // FDeferred has to be empty before Make runs, because Make comes back through AddChildObject,
    // which drops a kept block when it finds one. The mutex is recursive for such calls back into
    // the target; a nested Root() on this thread gets the current FRootAction.
    FDeferred.reset();
    auto* self = const_cast<TTarget*>(this);
    // A block that fails to parse stays kept, so that the next walk reports the same error.
    try {
      block->Make(self->AsSerializable(), FLoadWarnings);
    } catch (...) {
      FDeferred = std::move(block);
      throw;
    }
    // The block hands its root to AddChildObject; the project may have moved since the load.
    FRootAction->SetRootObject(GetRootObject());
    FRootAction->SetVariableNameSpace(FParameters);
    // Stored last, when the tree has its root object and namespace. Any earlier, another thread
    // could skip the lock and get a half-made tree. After a failed Make the flag stays true, and
    // the next call tries again.
    FHasDeferred.store(false, std::memory_order_release);
  }
  return FRootAction;
}

bool TTarget::GetActionsDeferred() const { return FHasDeferred.load(std::memory_order_acquire); }

// Throws the kept block away without parsing it and leaves FRootAction as it is. From then on
// Root() answers that action directly.
void TTarget::DropDeferred() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FDeferred.reset();
  FHasDeferred.store(false, std::memory_order_release);
}

void TTarget::PropertyPlaceRead(const TPropInfo& prop, TSourcePlace place) {
  // Only the property named TargetID records its place; an ID read through UniqueID leaves
  // FTargetIDPlace untouched.
  if (SameText(prop.Name(), u"TargetID")) FTargetIDPlace = place;
}

std::vector<TLoadWarning> TTarget::TakeLoadWarnings() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Taking empties the list, so a second call gives nothing and RefusingLoadWarnings no longer
  // sees what was taken. Warnings from a deferred tree arrive only once Root() has made it.
  return std::exchange(FLoadWarnings, {});
}

std::vector<TLoadWarning> TTarget::RefusingLoadWarnings() const {
  std::vector<TLoadWarning> refusing;
  // A target allowed to run with unknown parts refuses nothing, whatever was collected. Otherwise
  // unknown types and unknown values count, and other kinds of warning are passed over.
  if (FRunsWithUnknown) return refusing;
  std::lock_guard<std::recursive_mutex> guard(FLock);
  for (const TLoadWarning& warning : FLoadWarnings)
    if (warning.Kind == TLoadWarningKind::UnknownType || warning.Kind == TLoadWarningKind::UnknownValue)
      refusing.push_back(warning);
  return refusing;
}

// The start target runs whenever no target is named: it is read at load, so that a build of it
// does not check its text first and then read it all the same.
bool TTarget::DefersChild(const TClassInfo& cls) const {
  // Compares the address of the class info, so exactly TRootAction is deferred and not a class
  // derived from it. FName is looked at during this call, so the name has to be read before the
  // root block for the Default test to work.
  return &cls == &TRootAction::StaticClassInfo() && !SameText(FName, u"Default");
}

void TTarget::SetDeferredChild(IDeferredBlockPtr block) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FDeferred = std::move(block);
  // The flag follows the block under the same lock. A null block clears it, and Root() then
  // answers FRootAction at once.
  FHasDeferred.store(FDeferred != nullptr, std::memory_order_release);
}

void TTarget::KeepLoadWarnings(std::vector<TLoadWarning> warnings) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FLoadWarnings.insert(FLoadWarnings.end(), std::make_move_iterator(warnings.begin()),
                       std::make_move_iterator(warnings.end()));
}

void TTarget::GenerateNewID() {
  // A collection holding this target keeps its own copy of the ID as the key. After a change here,
  // FixUpIds has to run before the target can be found by its new ID.
  FId = NewGUIDText();
  FTargetID = FId;
}

bool TTarget::ValidateActionList(const IQLApplicationInstancePtr& appInstance,
                                 const IQLActionValidateErrorListPtr& errorList) {
  return Root()->InternalValidate(appInstance, errorList, true);
}

void TTarget::Reset() {
  // A tree not made yet has never run.
  if (!GetActionsDeferred()) Root()->ResetBuildStatus();
  if (!FIsIncluded) FRunInstance = 0;
}

void TTarget::ReloadAllCustomActionsFromPackageDefs() {
  // The visitor answers false each time, so the walk covers the whole tree instead of ending at
  // the first custom action.
  FindInTree(Root(), [](const IQLActionPtr& action) {
    if (auto custom = std::dynamic_pointer_cast<IQLCustomUserAction>(action)) custom->ReloadFromActionDef();
    return false;
  });
}

bool TTarget::HasActions() const {
  // Having children is not enough: the root must also find one it can execute, so a tree without
  // such a child counts as empty.
  return Root()->GetChildActionCount() > 0 && Root()->GetFirstExcutableChildAction() != nullptr;
}

IQLActionPtr TTarget::FindActionByID(const String& id) const {
  return FindAction(Root(), [&](const IQLActionPtr& a) { return a->GetObjectID() == id; });
}

IQLActionPtr TTarget::FindActionByOriginalID(const String& id) const {
  return FindAction(Root(), [&](const IQLActionPtr& a) { return a->GetOriginalActionID() == id; });
}

IQLActionPtr TTarget::FindActionByDescription(const String& description) const {
  return FindAction(Root(), [&](const IQLActionPtr& a) { return a->GetDescription() == description; });
}

// Counts the whole tree and not just the top level. A root with two children, one of which has a
// child of its own, is four visits, and starting from -1 gives 3.
int TTarget::GetActionCount() const {
  int count = -1;  // the root is not counted
  FindInTree(Root(), [&](const IQLActionPtr&) {
    ++count;
    return false;
  });
  return count;
}

void TTarget::ResetLocalVariablesForDesignTime() {
  // Going through Root() on a kept tree would parse it merely to reset it.
  if (!GetActionsDeferred()) Root()->ResetLocalVariblesForDesignTime();
}

void TTarget::Clear() { Root()->Clear(); }

void TTarget::SetProject(const std::shared_ptr<IQLProject>& project) {
  const ISerializablePtr root = std::dynamic_pointer_cast<ISerializable>(project);
  SetRootObject(root);
  // A kept tree takes the target's root object when it is made.
  FRootAction->SetRootObject(root);
  // A null project is accepted and detaches the target: the root object and the parent namespace
  // both become null.
  FParameters->SetParentNamespace(project ? project->GetVariables() : nullptr);
}

ITargetPtr TTarget::Clone(const ISerializablePtr& newRoot, const IVariableNameSpacePtr& nameSpace) {
  // Without a new root the copy belongs to the same root object as this target. One of the two
  // must exist.
  const ISerializablePtr root = newRoot ? newRoot : Root()->GetRootObject();
  QL_ASSERT(root != nullptr);
  auto copy = std::make_shared<TTarget>();
  {
    // Held over the whole copy, so that the tree and the warnings cannot be changed by another
    // thread under this lock. Root() locks again inside, which the recursive mutex allows.
    std::lock_guard<std::recursive_mutex> guard(FLock);
    auto tree = std::dynamic_pointer_cast<IRootAction>(Root()->CloneAction(true, root, true));
    QL_ASSERT(tree != nullptr);
    copy->FRootAction = tree;
    copy->FDependencies = FDependencies->Clone();
    copy->FParameters = FParameters->Clone();
    copy->FName = FName;
  }
  // The cloned parameters take the caller's namespace as parent, not the one the source had. The
  // link from the tree to its parameters is then made anew, since both were copied separately.
  copy->FParameters->SetParentNamespace(nameSpace);
  copy->FRootAction->SetVariableNameSpace(copy->FParameters);
  // The copy answers to the same ID as its source. PushTarget relies on equal IDs to find the
  // entry that a target is to stand in for.
  copy->FTargetID = FTargetID;
  copy->FProxy = root;
  copy->FRootAction->ResetBuildStatus();
  return copy;
}

// ---- TTargetCollection ---------------------------------------------------------------------

QL_DEFINE_CLASS(TTargetCollection, TSerializableObject) {
  b.SerializeAs(u"targets").SerializeAsAlias(u"actionlists").SerializeClassAlias(u"TQLActionListCollection");
  b.Implements<ITargetCollection>();
}

// Clearing a kept tree would make it first, only to drop it.
static void ClearTarget(const ITargetPtr& target) {
  if (auto* own = dynamic_cast<TTarget*>(target.get())) own->DropDeferred();
  target->Clear();
}

TTargetCollection::~TTargetCollection() {
  try {
    for (const TEntry& entry : FList) ClearTarget(entry.Target);
  } catch (...) {
    // Nothing may escape the destructor.
  }
}

void TTargetCollection::GetChildren(const TSerializeChildProc& proc) {
  for (const TEntry& entry : FList) {
    auto pushed = FPushedTargets.find(entry.Target->GetTargetID());
    proc(pushed != FPushedTargets.end() ? pushed->second : entry.Target);
  }
}

void TTargetCollection::AddChildObject(const ISerializablePtr& child) {
  auto target = std::dynamic_pointer_cast<ITarget>(child);
  if (!target) {
    // A null child ends here as well and is reported with an empty class name.
    TObject* impl = child ? child->GetImplementation() : nullptr;
    throw Exception(u"Attempting to add " + (impl ? impl->ClassName() : String()) + u" to ActionListCollection");
  }
  if (SameText(target->GetListName(), u"Default")) {
    // There is one Default and it stands first. Adding a new Default D to the list A, Default, B
    // removes the old one and gives D, A, B.
    if (ITargetPtr old = GetListByName(u"Default")) RemoveActionList(old);
    FList.insert(FList.begin(), TEntry{target->GetTargetID(), target});
    target->SetIsMain(true);
  } else {
    FList.push_back(TEntry{target->GetTargetID(), target});
  }
}

int TTargetCollection::IndexOfKey(const String& id) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (SameText(FList[i].Key, id)) return static_cast<int>(i);
  return -1;
}

void TTargetCollection::CheckIndex(int index) const {
  if (index < 0 || index >= GetCount()) throw EListError(Format(u"List index out of bounds (%d)", index));
}

// Puts a target in the place of the listed one with the same ID until PopTarget. This goes one
// level deep per ID: a second push before the pop throws, and does so before anything has changed.
void TTargetCollection::PushTarget(const ITargetPtr& target) {
  const String id = target->GetTargetID();
  const int index = IndexOfKey(id);
  QL_ASSERT(index >= 0);
  if (FPushedTargets.count(id)) throw EListError(u"Duplicates not allowed");
  TEntry& entry = FList[static_cast<size_t>(index)];
  FPushedTargets.emplace(id, entry.Target);
  entry.Target = target;
}

// Looks the original up by ID, so any target with that ID will do as the argument. The original
// goes back into the list before its map entry is erased, since the iterator is still needed for
// it.
void TTargetCollection::PopTarget(const ITargetPtr& target) {
  const String id = target->GetTargetID();
  auto pushed = FPushedTargets.find(id);
  QL_ASSERT(pushed != FPushedTargets.end());
  const int index = IndexOfKey(id);
  QL_ASSERT(index >= 0);
  FList[static_cast<size_t>(index)].Target = pushed->second;
  FPushedTargets.erase(pushed);
}

ITargetPtr TTargetCollection::AddNewActionList(const String& name) {
  // Names are compared without regard to case, so "build" is refused when "Build" exists.
  if (GetListByName(name)) throw Exception(u"Target : [" + name + u"] already exists");
  auto target = std::make_shared<TTarget>();
  target->SetListName(name);
  if (auto project = FProject.lock()) target->SetProject(project);
  FList.push_back(TEntry{target->GetTargetID(), target});
  return target;
}

void TTargetCollection::Insert(const ITargetPtr& target, int index) {
  if (auto project = FProject.lock()) {
    target->SetRootObject(std::dynamic_pointer_cast<ISerializable>(project));
    target->GetParameters()->SetParentNamespace(project->GetVariables());
  }
  TEntry entry{target->GetTargetID(), target};
  // An index out of range appends instead of failing. With three entries, -1 and 3 both add at the
  // end, while 1 puts the target before the second entry.
  if (index < 0 || index >= GetCount())
    FList.push_back(std::move(entry));
  else
    FList.insert(FList.begin() + index, std::move(entry));
}

void TTargetCollection::RemoveActionList(const ITargetPtr& target) {
  // Matches the object itself and not its ID or name; a target that is not listed is ignored.
  auto it = std::find_if(FList.begin(), FList.end(), [&](const TEntry& e) { return e.Target == target; });
  if (it != FList.end()) FList.erase(it);
}

ITargetPtr TTargetCollection::GetListByIndex(int index) const {
  CheckIndex(index);
  return FList[static_cast<size_t>(index)].Target;
}

ITargetPtr TTargetCollection::GetListByName(const String& name) const {
  for (const TEntry& entry : FList)
    if (SameText(entry.Target->GetListName(), name)) return entry.Target;
  return nullptr;
}

ITargetPtr TTargetCollection::GetListByTargetID(const String& id) const {
  const int index = IndexOfKey(id);
  if (index < 0) return nullptr;
  const ITargetPtr& target = FList[static_cast<size_t>(index)].Target;
  // The key may be older than the target's ID. If an entry keyed A now holds a target with ID B,
  // asking for A finds the key but fails this test, and asking for B finds no key. Both give null
  // until FixUpIds runs.
  return SameText(target->GetTargetID(), id) ? target : nullptr;
}

void TTargetCollection::Swap(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  // Key and target move together, so lookups by ID still work after the swap.
  std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
}

void TTargetCollection::Reset() {
  for (const TEntry& entry : FList) ClearTarget(entry.Target);
  FList.clear();
  // The list ends with one fresh main target, which AddNewActionList also attaches to the project
  // if there is one.
  AddNewActionList(u"Default")->SetIsMain(true);
}

void TTargetCollection::SetProject(const std::shared_ptr<IQLProject>& project) {
  // Held weakly, so the collection does not keep its project alive. Methods that add targets lock
  // it first and skip the attachment when it is gone.
  FProject = project;
  for (const TEntry& entry : FList) entry.Target->SetProject(project);
}

void TTargetCollection::FixUpIds() {
  for (TEntry& entry : FList) entry.Key = entry.Target->GetTargetID();
}

void TTargetCollection::Add(const ITargetPtr& target) {
  // Sets the root object only; unlike Insert, it leaves the parent namespace of the parameters as
  // the caller set it.
  if (auto project = FProject.lock()) target->SetRootObject(std::dynamic_pointer_cast<ISerializable>(project));
  FList.push_back(TEntry{target->GetTargetID(), target});
}

void RegisterTargetTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    TSerializationRegistry::RegisterClasses({&TTarget::StaticClassInfo(), &TTargetCollection::StaticClassInfo(),
                                             &TTargetParameter::StaticClassInfo(),
                                             &TTargetParametersCollection::StaticClassInfo()});
    // Only the name of the type differs, so the value text passes through unchanged.
    TSerializationRegistry::RegisterTypeConversion(u"TQLActionListParamType", u"TTargetParamType",
                                                   [](const String& text) { return text; });
  });
  // The container registration has a once flag of its own, separate from the one for
  // serialization, so either part runs according to its own flag when this is called again.
  static TIoCOnceFlag iocOnce;
  iocOnce.Run([] {
    TCoreIoCRegister::RegisterType<ITargetCollection, TTargetCollection>(false);
    TCoreIoCRegister::RegisterType<ITarget, TTarget>(false);
  });
}

}  // namespace ql
