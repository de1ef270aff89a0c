// Stacks and queues, the list of lists, the list-type registry and the design-time service.
#include "core/builtinactions/Lists.Interfaces.h"
#include "core/variables/ProjectObjects.h"

#include <chrono>
#include <thread>

#include "base/Format.h"
#include "core/reflection/Rtti.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Keeps stacks and queues of text items behind a mutex, and makes them findable by name and by
// type. Both kinds share one vector whose front is the head, so the list type matters only when an
// item goes in, while Pop and Peek work the same for both. Public operations take the lock
// themselves, and PushLocked relies on its caller holding it. RegisterListTypes enters the list
// class in the serialization and list-type registries, and the design service collects a project's
// lists by comparing their type names.
QL_DEFINE_CLASS(TQLListObject, TSerializableObject) {
  b.SerializeAs(u"list").Implements<IQLList>();
  b.String(u"Name", &TQLListObject::Get_Name, &TQLListObject::Set_Name);
  b.Enum<TQLListType>(u"ListType", &TQLListObject::GetListType, &TQLListObject::SetListType).Default(ltQueue);
}

// ---- the list object ----

String TQLListObject::Get_Name() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FName;
}

void TQLListObject::Set_Name(const String& value) {
  std::lock_guard<std::mutex> guard(FLock);
  FName = value;
}

void TQLListObject::ClearList() {
  std::lock_guard<std::mutex> guard(FLock);
  FItems.clear();
}

int TQLListObject::GetCount() const {
  std::lock_guard<std::mutex> guard(FLock);
  return static_cast<int>(FItems.size());
}

TQLListType TQLListObject::GetListType() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FListType;
}

// Changes only where later pushes go; items already in the list keep their order.
void TQLListObject::SetListType(TQLListType value) {
  std::lock_guard<std::mutex> guard(FLock);
  FListType = value;
}

// Pushing a, b, c stores a, b, c for a queue and c, b, a for a stack, so the front is the next
// item either way. The caller must hold FLock; taking it here again would lock a non-recursive
// mutex twice.
void TQLListObject::PushLocked(const String& item) {
  if (FListType == ltQueue)
    FItems.push_back(item);
  else
    FItems.insert(FItems.begin(), item);
}

// The text is split before the lock is taken, which keeps the locked part short. On a stack the
// last line ends at the head, since each line goes in front of the one before.
void TQLListObject::AddListItems(const String& text) {
  TStringList lines;
  lines.SetText(text);
  std::lock_guard<std::mutex> guard(FLock);
  for (int i = 0; i < lines.Count(); ++i) PushLocked(lines[i]);
}

void TQLListObject::Push(const String& item) {
  if (item.empty()) return;
  std::lock_guard<std::mutex> guard(FLock);
  PushLocked(item);
}

void TQLListObject::Push(const TStringList& items) {
  // One lock spans the whole batch, so items pushed by other branches cannot land between these.
  std::lock_guard<std::mutex> guard(FLock);
  for (int i = 0; i < items.Count(); ++i)
    if (!items[i].empty() && items[i] != u"\r\n") PushLocked(items[i]);
}

// A wait of 2 seconds gives a budget of 2000, spent in at most 200 sleeps of 10 ms; zero or less
// skips the wait. IsEmpty takes FLock for each test, so the loop must come before the guard below.
String TQLListObject::Pop(int waitSeconds) {
  // The wait polls without the lock, so that other branches can push meanwhile.
  for (int64_t budget = static_cast<int64_t>(waitSeconds) * 1000; budget > 0 && IsEmpty(); budget -= 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::lock_guard<std::mutex> guard(FLock);
  // Tested again under the lock, because another branch may have taken the item since the loop saw
  // it.
  if (FItems.empty()) {
    if (waitSeconds <= 0) throw Exception(u"No items in the list.");
    throw Exception(Format(u"No items in the list. Timed out after %d seconds.", waitSeconds));
  }
  String item = std::move(FItems.front());
  FItems.erase(FItems.begin());
  return item;
}

String TQLListObject::Peek() const {
  std::lock_guard<std::mutex> guard(FLock);
  if (FItems.empty()) throw Exception(u"No items in the list");
  return FItems.front();
}

void TQLListObject::Insert(const String& item, int index) {
  if (item.empty()) return;
  std::lock_guard<std::mutex> guard(FLock);
  // An index equal to the size is accepted and appends: with 3 items, 0 to 3 are valid. The index
  // counts from the head, whatever the list type.
  if (index < 0 || index > static_cast<int>(FItems.size()))
    throw EStringListError(Format(u"List index out of bounds (%d)", index));
  FItems.insert(FItems.begin() + index, item);
}

// Returns a copy, so the caller can walk it without the lock and later pushes do not show in it.
IInterfacedStringListPtr TQLListObject::GetListItems() const {
  auto copy = std::make_shared<TInterfacedStringList>();
  std::lock_guard<std::mutex> guard(FLock);
  for (const String& item : FItems) copy->Add(item);
  return copy;
}

// ---- the list of lists ----

IQLListPtr TQLListList::GetList(int index) const {
  if (index < 0 || index >= GetCount()) throw EListError(Format(u"List index out of bounds (%d)", index));
  return FLists[static_cast<size_t>(index)];
}

// A linear search in the order of AddList; null entries are skipped.
IQLListPtr TQLListList::FindListByName(const String& name) const {
  for (const IQLListPtr& list : FLists)
    if (list && SameText(list->Get_Name(), name)) return list;
  return nullptr;
}

// ---- the registry and the design service ----

namespace {

class TQLListTypeRegistry final : public IQLListTypeRegistry {
 public:
  void RegisterListClass(TQLListClass listClass) override {
    if (!listClass) return;
    // The class-level type name is that of a fresh instance.
    std::shared_ptr<TObject> made = listClass->NewInstance();
    // A class whose instances are not lists is ignored silently, like a null class.
    auto list = std::dynamic_pointer_cast<IQLList>(made);
    if (!list) return;
    std::lock_guard<std::mutex> guard(FLock);
    // The class pointer goes in through an aliasing shared_ptr with an empty owner: it holds the
    // address but never deletes it, as type tables are not heap objects of the registry.
    if (FClasses.IndexOf(list->TypeName()) < 0)
      FClasses.AddObject(list->TypeName(),
                         std::shared_ptr<void>(std::shared_ptr<void>(), const_cast<TClassInfo*>(listClass)));
  }
  void GetListClasses(TStringList& list) const override {
    std::lock_guard<std::mutex> guard(FLock);
    list.Assign(FClasses);
  }
  TQLListClass FindListClass(const String& typeName) const override {
    std::lock_guard<std::mutex> guard(FLock);
    const int index = FClasses.IndexOf(typeName);
    return index < 0 ? nullptr : static_cast<TQLListClass>(FClasses.Objects(index).get());
  }

 private:
  mutable std::mutex FLock;
  TStringList FClasses;
};

class TQLListDesignServices final : public IQLListDesignServices {
 public:
  // The result is never null: without a design service or any objects it is an empty list of
  // lists.
  IQLListListPtr GetLists(const String& typeNames) override {
    auto result = std::make_shared<TQLListList>();
    std::shared_ptr<IProjectObjectDesignService> design = QLProjectObjectDesignServices();
    if (!design) return result;
    std::shared_ptr<IProjectObjectList> objects = design->GetObjectList(kListObjectCategory);
    if (!objects || objects->Get_Count() == 0) return result;
    TStringList wanted;
    // An empty typeNames leaves no wanted names, which the test below takes as a match for every
    // list. Objects that are not lists fail the cast and are skipped.
    wanted.SetCommaText(typeNames);
    for (int i = 0; i < objects->Get_Count(); ++i)
      if (auto list = std::dynamic_pointer_cast<IQLList>(objects->ProjectObjects(i)))
        if (wanted.Count() == 0 || wanted.IndexOf(list->TypeName()) >= 0) result->AddList(list);
    return result;
  }
};

}  // namespace

std::shared_ptr<IQLListTypeRegistry> QLListTypeRegistry() {
  // The language runs a local static's initialization once even when several threads arrive
  // together, so no lock is needed here.
  static const auto registry = std::make_shared<TQLListTypeRegistry>();
  return registry;
}

std::shared_ptr<IQLListDesignServices> QLListDesignServices() {
  static const auto service = std::make_shared<TQLListDesignServices>();
  return service;
}

void RegisterListTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    TSerializationRegistry::RegisterClass(TQLListObject::StaticClassInfo());
    QLListTypeRegistry()->RegisterListClass(&TQLListObject::StaticClassInfo());
  });
}

}  // namespace ql
