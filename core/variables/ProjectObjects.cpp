// Project objects: the list with its per-object locks, the run-time and design-time services and
// the installed design service.
#include "core/variables/ProjectObjects.h"

#include "core/foundation/CriticalSection.h"
#include "base/Format.h"
#include "core/reflection/RttiDispatch.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

// One entry, owned by either FList or FRetired. Under FListLock, FLock is set exactly while
// FLockRefCount is above zero: AquireObject creates it for the first taker and ReleaseObject drops
// it at zero, so idle objects carry no critical section.
struct TQLProjectObjectList::TListItem {
  IProjectObjectPtr FProjectObject;
  // Shared so that a waiter's copy outlives the entry's removal.
  std::shared_ptr<TCriticalSection> FLock;
  // Counts the holder together with the callers still waiting to enter.
  int FLockRefCount = 0;
};

namespace {

// Runs with FListLock held, and that mutex is not re-entrant, so Get_Name and Get_Category must
// not call back into the list. Names are read afresh for each comparison, so a renamed object is
// found under its new name.
bool KeyMatches(const IProjectObjectPtr& object, const String& name, const String& category) {
  return SameText(object->Get_Name(), name) && SameText(object->Get_Category(), category);
}

}  // namespace

// Both are defined here because destroying the unique_ptr members needs the complete TListItem,
// which the header only forward-declares.
TQLProjectObjectList::TQLProjectObjectList() = default;
TQLProjectObjectList::~TQLProjectObjectList() = default;

int TQLProjectObjectList::IndexOfKey(const String& name, const String& category) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (KeyMatches(FList[i]->FProjectObject, name, category)) return static_cast<int>(i);
  return -1;
}

// Keeps an entry that is still held or awaited so that ReleaseObject can find its lock later. An
// item with a zero count would be destroyed on return, still inside the caller's FListLock, so
// callers pass on just the counted ones.
void TQLProjectObjectList::Retire(std::unique_ptr<TListItem> item) {
  if (item->FLockRefCount > 0) FRetired.push_back(std::move(item));
}

void TQLProjectObjectList::AddObject(const IProjectObjectPtr& object) {
  if (!object) return;
  const String name = object->Get_Name();
  const String category = object->Get_Category();
  std::lock_guard<std::mutex> guard(FListLock);
  // Check and insertion share one lock, so two threads cannot both add the same key. The first
  // registration stays and the later object is ignored without an error.
  if (IndexOfKey(name, category) >= 0) return;
  auto item = std::make_unique<TListItem>();
  item->FProjectObject = object;
  FList.push_back(std::move(item));
}

void TQLProjectObjectList::DeleteObject(const String& name, const String& category) {
  std::unique_ptr<TListItem> removed;  // the object is released outside the lock
  {
    std::lock_guard<std::mutex> guard(FListLock);
    const int i = IndexOfKey(name, category);
    if (i < 0) return;
    removed = std::move(FList[i]);
    FList.erase(FList.begin() + i);
    // A locked entry moves to FRetired. Any other stays in `removed`, so the object's destructor
    // runs after the guard's block ends, where it may use the list again.
    if (removed->FLockRefCount > 0) Retire(std::move(removed));
  }
}

IProjectObjectPtr TQLProjectObjectList::GetObjectByName(const String& name, const String& category) const {
  std::lock_guard<std::mutex> guard(FListLock);
  const int i = IndexOfKey(name, category);
  return i < 0 ? nullptr : FList[i]->FProjectObject;
}

void TQLProjectObjectList::Clear() {
  std::vector<std::unique_ptr<TListItem>> removed;
  {
    std::lock_guard<std::mutex> guard(FListLock);
    removed.swap(FList);
    // Of three entries with counts 0, 2 and 0, the middle one moves to FRetired and leaves a null
    // slot; the others are destroyed with the vector after FListLock is released.
    for (auto& item : removed)
      if (item->FLockRefCount > 0) Retire(std::move(item));
  }
}

void TQLProjectObjectList::ResetObjects() {
  // Works on a copy so that Reset may call into the list. An object removed meanwhile is still
  // reset; one added after the copy is not.
  std::vector<IProjectObjectPtr> objects;
  {
    std::lock_guard<std::mutex> guard(FListLock);
    for (const auto& item : FList) objects.push_back(item->FProjectObject);
  }
  for (const auto& object : objects) object->Reset();
}

bool TQLProjectObjectList::IsDuplicateObject(const String& name, const String& category) const {
  // Unnamed objects are not reported as duplicates, yet AddObject does compare empty names and
  // keeps one per category.
  if (name.empty()) return false;
  std::lock_guard<std::mutex> guard(FListLock);
  return IndexOfKey(name, category) >= 0;
}

// Finds and counts under FListLock, then waits without it, because the holder's ReleaseObject
// needs FListLock to leave. Returns null, with no lock taken, when the key is absent. A non-null
// result must be handed to ReleaseObject.
IProjectObjectPtr TQLProjectObjectList::AquireObject(const String& name, const String& category) {
  std::shared_ptr<TCriticalSection> lock;
  IProjectObjectPtr object;
  {
    std::lock_guard<std::mutex> guard(FListLock);
    const int i = IndexOfKey(name, category);
    if (i < 0) return nullptr;
    TListItem& item = *FList[i];
    ++item.FLockRefCount;  // counted before waiting, so the lock is not freed under the waiter
    if (!item.FLock) item.FLock = std::make_shared<TCriticalSection>();
    lock = item.FLock;
    object = item.FProjectObject;
  }
  // The entry may be removed during this wait. The local copies keep lock and object valid, so the
  // caller still gets the object, though it may no longer be listed.
  lock->Enter();
  return object;
}

// Matches by pointer rather than name, so an object renamed while held is still found.
void TQLProjectObjectList::ReleaseObject(const IProjectObjectPtr& object) {
  if (!object) return;
  std::lock_guard<std::mutex> guard(FListLock);
  auto release = [&](std::vector<std::unique_ptr<TListItem>>& items, bool dropWhenFree) {
    for (auto it = items.begin(); it != items.end(); ++it) {
      TListItem& item = **it;
      if (item.FProjectObject != object) continue;
      if (!item.FLock || item.FLockRefCount == 0) return true;
      --item.FLockRefCount;
      item.FLock->Leave();
      // With one holder and one waiter the count is 2: the first release makes it 1 and lets the
      // waiter enter, and the waiter's own release makes it 0 and frees the lock.
      if (item.FLockRefCount == 0) {
        item.FLock.reset();
        if (dropWhenFree) items.erase(it);
      }
      return true;
    }
    return false;
  };
  if (!release(FList, false)) release(FRetired, true);
}

int TQLProjectObjectList::GetCount() const {
  std::lock_guard<std::mutex> guard(FListLock);
  return static_cast<int>(FList.size());
}

// With the same name in several categories, the entry added first wins.
IProjectObjectPtr TQLProjectObjectList::FindObjectByName(const String& name) const {
  std::lock_guard<std::mutex> guard(FListLock);
  for (const auto& item : FList)
    if (SameText(item->FProjectObject->Get_Name(), name)) return item->FProjectObject;
  return nullptr;
}

IProjectObjectPtr TQLProjectObjectList::ProjectObjects(int index) const {
  std::lock_guard<std::mutex> guard(FListLock);
  if (index < 0 || index >= static_cast<int>(FList.size()))
    throw EListError(Format(u"List index out of bounds (%d)", index));
  return FList[index]->FProjectObject;
}

IProjectObjectPtr TQLProjectObjectList::GetObject(int index) const {
  std::lock_guard<std::mutex> guard(FListLock);
  if (index < 0 || index >= static_cast<int>(FList.size())) return nullptr;
  return FList[index]->FProjectObject;
}

// A negative start searches from 0, and a start at or past the end gives -1. Passing the last hit
// plus one continues a search.
int TQLProjectObjectList::GetIndexOfObject(const String& name, const String& category, int startIndex) const {
  std::lock_guard<std::mutex> guard(FListLock);
  for (int i = std::max(startIndex, 0); i < static_cast<int>(FList.size()); ++i)
    if (KeyMatches(FList[i]->FProjectObject, name, category)) return i;
  return -1;
}

int TQLProjectObjectList::GetIndexOfObject(const IProjectObjectPtr& object, int startIndex) const {
  std::lock_guard<std::mutex> guard(FListLock);
  for (int i = std::max(startIndex, 0); i < static_cast<int>(FList.size()); ++i)
    if (FList[i]->FProjectObject == object) return i;
  return -1;
}

// Includes retired entries, as a removed object keeps its lock until the last release.
bool TQLProjectObjectList::HasLockObject(const IProjectObjectPtr& object) const {
  std::lock_guard<std::mutex> guard(FListLock);
  for (const auto* items : {&FList, &FRetired})
    for (const auto& item : *items)
      if (item->FProjectObject == object) return item->FLock != nullptr;
  return false;
}

// These ids are the case labels in InvokeMethodOrGet and must change together with them.
DISPID TQLProjectObjectList::GetIDOfName(const String& name) {
  if (SameText(name, u"Get_Count") || SameText(name, u"Count")) return 200;
  if (SameText(name, u"FindObjectByName")) return 201;
  if (SameText(name, u"ProjectObjects")) return 202;
  return DISPID_UNKNOWN;
}

bool TQLProjectObjectList::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  switch (id) {
    case 200:
      CheckArgCount(args, 0);
      result = Variant(Get_Count());
      return true;
    case 201:
      CheckArgCount(args, 1);
      result = ProjectObjectToVariant(FindObjectByName(args[0].AsString()));
      return true;
    case 202:
      CheckArgCount(args, 1);
      result = ProjectObjectToVariant(ProjectObjects(args[0].AsInteger()));
      return true;
    default: return false;
  }
}

// --- the project-object service

TQLProjectObjectServiceImpl::TQLProjectObjectServiceImpl(std::shared_ptr<TQLProjectObjectList> list,
                                                         std::weak_ptr<IQLProjectObjectHost> rootProject)
    : FProjObjList(std::move(list)), FRootProject(std::move(rootProject)) {}

// Null for a project without a root and for one whose root has been destroyed; callers then stop
// at their own list.
std::shared_ptr<IProjectObjectService> TQLProjectObjectServiceImpl::RootService() const {
  std::shared_ptr<IQLProjectObjectHost> root = FRootProject.lock();
  return root ? root->GetProjectObjectService() : nullptr;
}

void TQLProjectObjectServiceImpl::RegisterObject(const IProjectObjectPtr& object) { FProjObjList->AddObject(object); }

void TQLProjectObjectServiceImpl::UnRegisterObject(const IProjectObjectPtr& object) {
  if (object) FProjObjList->DeleteObject(object->Get_Name(), object->Get_Category());
}

// Own objects hide the root's under the same key. The root is asked through its service, so that
// service applies its own fallback in turn.
IProjectObjectPtr TQLProjectObjectServiceImpl::GetRegisteredObject(const String& name, const String& category) {
  if (IProjectObjectPtr found = FProjObjList->GetObjectByName(name, category)) return found;
  std::shared_ptr<IProjectObjectService> root = RootService();
  return root ? root->GetRegisteredObject(name, category) : nullptr;
}

// Checks this list alone, so an included project may register a key that its root already uses.
bool TQLProjectObjectServiceImpl::IsDuplicateObject(const String& name, const String& category) {
  return FProjObjList->IsDuplicateObject(name, category);
}

IProjectObjectPtr TQLProjectObjectServiceImpl::AquireProjectObject(const String& name, const String& category) {
  if (IProjectObjectPtr found = FProjObjList->AquireObject(name, category)) return found;
  std::shared_ptr<IProjectObjectService> root = RootService();
  return root ? root->AquireProjectObject(name, category) : nullptr;
}

// Nothing records which list granted the lock, so both are told; a list without an entry for the
// object ignores the call.
void TQLProjectObjectServiceImpl::ReleaseObject(const IProjectObjectPtr& object) {
  FProjObjList->ReleaseObject(object);
  if (std::shared_ptr<IProjectObjectService> root = RootService()) root->ReleaseObject(object);
}

DISPID TQLProjectObjectServiceImpl::GetIDOfName(const String& name) {
  // The position gives the id: AquireProjectObject at index 4 becomes 205. Reordering the names
  // would send calls to the wrong case in InvokeMethodOrGet.
  static const char16_t* const kNames[] = {u"RegisterObject",    u"UnRegisterObject",    u"GetRegisteredObject",
                                           u"IsDuplicateObject", u"AquireProjectObject", u"ReleaseObject"};
  for (int i = 0; i < 6; ++i)
    if (SameText(name, kNames[i])) return 201 + i;
  return DISPID_UNKNOWN;
}

bool TQLProjectObjectServiceImpl::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  switch (id) {
    case 201:
    case 202:
    case 206: {
      CheckArgCount(args, 1);
      IProjectObjectPtr object = ProjectObjectFromVariant(args[0]);
      // A value that carries no project object is reported as not handled, before any list is
      // touched.
      if (!object) return false;
      if (id == 201)
        RegisterObject(object);
      else if (id == 202)
        UnRegisterObject(object);
      else
        ReleaseObject(object);
      return true;
    }
    case 203:
      CheckArgCount(args, 2);
      result = ProjectObjectToVariant(GetRegisteredObject(args[0].AsString(), args[1].AsString()));
      return true;
    case 204:
      CheckArgCount(args, 2);
      result = Variant(IsDuplicateObject(args[0].AsString(), args[1].AsString()));
      return true;
    case 205:
      CheckArgCount(args, 2);
      result = ProjectObjectToVariant(AquireProjectObject(args[0].AsString(), args[1].AsString()));
      return true;
    default: return false;
  }
}

// --- the design-time service

std::shared_ptr<IQLProjectObjectHost> TQLProjectObjectDesignServiceImpl::Project() const {
  // The strong reference made here keeps the project alive for the caller's work, which runs
  // without FLock.
  std::lock_guard<std::mutex> guard(FLock);
  return FProject.lock();
}

void TQLProjectObjectDesignServiceImpl::SetProject(std::weak_ptr<IQLProjectObjectHost> project) {
  std::lock_guard<std::mutex> guard(FLock);
  FProject = std::move(project);
}

// Builds a separate list, so later changes to the project's list do not show in it. Its entries
// have their own locks: acquiring through the copy does not exclude a holder in the project's
// list.
std::shared_ptr<IProjectObjectList> TQLProjectObjectDesignServiceImpl::GetObjectList(const String& category) {
  std::shared_ptr<IQLProjectObjectHost> project = Project();
  if (!project) throw Exception(u"FProject is nil in TQLProjectObjectDesignServiceImpl.GetObjectList");
  auto result = std::make_shared<TQLProjectObjectList>();
  std::shared_ptr<TQLProjectObjectList> source = project->GetProjectObjectList();
  for (int i = 0; source && i < source->GetCount(); ++i) {
    // The count and this access lock separately; if the list shrinks in between, GetObject gives
    // null and the check below skips it.
    IProjectObjectPtr object = source->GetObject(i);
    if (object && SameText(object->Get_Category(), category)) result->AddObject(object);
  }
  return result;
}

IProjectObjectPtr TQLProjectObjectDesignServiceImpl::GetRegisteredObject(const String& name, const String& category) {
  std::shared_ptr<IQLProjectObjectHost> project = Project();
  std::shared_ptr<IProjectObjectService> service = project ? project->GetProjectObjectService() : nullptr;
  return service ? service->GetRegisteredObject(name, category) : nullptr;
}

DISPID TQLProjectObjectDesignServiceImpl::GetIDOfName(const String& name) {
  if (SameText(name, u"GetObjectList")) return 200;
  if (SameText(name, u"GetRegisteredObject")) return 201;
  return DISPID_UNKNOWN;
}

bool TQLProjectObjectDesignServiceImpl::InvokeMethodOrGet(DISPID id, Variant& result,
                                                          const std::vector<Variant>& args) {
  switch (id) {
    case 200:
      CheckArgCount(args, 1);
      result = Variant(std::dynamic_pointer_cast<IDispatch>(GetObjectList(args[0].AsString())));
      return true;
    case 201:
      CheckArgCount(args, 2);
      result = ProjectObjectToVariant(GetRegisteredObject(args[0].AsString(), args[1].AsString()));
      return true;
    default: return false;
  }
}

// --- the installed design service and script values

namespace {
std::mutex gDesignServiceLock;
std::shared_ptr<IProjectObjectDesignService> gDesignService;
}  // namespace

std::shared_ptr<IProjectObjectDesignService> QLProjectObjectDesignServices() {
  std::lock_guard<std::mutex> guard(gDesignServiceLock);
  return gDesignService;
}

void SetQLProjectObjectDesignServices(std::shared_ptr<IProjectObjectDesignService> service) {
  std::shared_ptr<IProjectObjectDesignService> old;  // released outside the lock
  // Must come after `old`: locals are destroyed in reverse order, so the mutex is unlocked before
  // the previous service is released. The other way round, a service whose destructor calls the
  // accessor would deadlock.
  std::lock_guard<std::mutex> guard(gDesignServiceLock);
  old = std::move(gDesignService);
  gDesignService = std::move(service);
}

// An object that is neither an automation object nor a TObject gives an empty Variant, the same as
// null.
Variant ProjectObjectToVariant(const IProjectObjectPtr& object) {
  if (!object) return Variant();
  if (auto dispatch = std::dynamic_pointer_cast<IDispatch>(object)) return Variant(dispatch);
  if (auto typed = std::dynamic_pointer_cast<TObject>(object))
    return CoreScriptingService()->GetDispatchWrapper(typed, false);
  return Variant();
}

// Reverses ProjectObjectToVariant: an automation object is cast directly, and a wrapper is
// resolved to the object behind it. A number such as 5 has another variant type and yields null.
IProjectObjectPtr ProjectObjectFromVariant(const Variant& value) {
  if (value.VarType() != varDispatch) return nullptr;
  std::shared_ptr<IDispatch> dispatch = value.AsDispatch();
  if (auto object = std::dynamic_pointer_cast<IProjectObject>(dispatch)) return object;
  return std::dynamic_pointer_cast<IProjectObject>(RttiDispatchTarget(dispatch));
}

}  // namespace ql
