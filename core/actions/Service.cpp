// The action type registry.
#include "core/actions/Service.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "core/actions/Base.h"
#include "core/appservices/Constants.h"
#include "core/appservices/ioc/IoC.h"
#include "core/appservices/ioc/Register.h"
#include "core/serialization/Demand.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Moves on whenever a registry is made or dropped or its types change; the image indexes
// remembered before are then looked up again.
std::atomic<uint64_t> gTypesGeneration{1};

// Call this after the maps have changed, not before: a reader that sees the new number must also
// find the new types. The release half of the increment pairs with the acquire loads in
// ClassImageIndex.
void TypesChanged() { gTypesGeneration.fetch_add(1, std::memory_order_acq_rel); }

// Image indexes by class, valid for one generation only. Lock guards both other members.
// Generation starts at 0 and the counter at 1, so a fresh cache does not pass for a current one.
struct TImageIndexCache {
  std::mutex Lock;
  uint64_t Generation = 0;
  std::unordered_map<const TClassInfo*, int> ByClass;
};

// A local static is built at first use, so the cache is there even when a static initializer
// elsewhere asks first. The two holders below work the same way.
TImageIndexCache& ImageIndexCache() {
  static TImageIndexCache cache;
  return cache;
}

TRegisterPropertyEditorProc& PropertyEditorProc() {
  static TRegisterPropertyEditorProc proc;
  return proc;
}

TActionImageLoader& ImageLoader() {
  static TActionImageLoader loader;
  return loader;
}

// Gives null when no loader is set or when it raises; the type is then registered without an
// image.
TActionImagePtr LoadImage(const String& name) {
  try {
    return ImageLoader() ? ImageLoader()(name) : nullptr;
  } catch (const std::exception&) {
    return nullptr;  // an image never fails a registration
  }
}

bool Is16(const TActionImagePtr& image) { return image && image->Width == 16 && image->Height == 16; }

// Reads a record of the registry without copying it.
class TBuildActionTestInfo final : public IBuildActionInfo {
 public:
  explicit TBuildActionTestInfo(TQLActionTypeDataPtr data) : FData(std::move(data)) {}
  TQLActionClass ActionClass() const override { return FData->ActionClass; }
  String ClassName() const override { return FData->ClassName(); }
  String Name() const override { return FData->Name; }
  String Category() const override { return FData->Category; }
  String ActionTypeID() const override { return FData->ActionTypeID; }
  int ImageIndex() const override { return FData->ImageIndex; }
  String Package() const override { return FData->Package; }
  String Keywords() const override { return FData->Keywords; }

 private:
  TQLActionTypeDataPtr FData;
};

// Holds the list of types as it was when GetCategories ran. Later registrations do not show up in
// it, but the records themselves are shared with the registry.
class TBuildActionTestCategory final : public IBuildActionCategory {
 public:
  TBuildActionTestCategory(String name, std::vector<TQLActionTypeDataPtr> types)
      : FName(std::move(name)), FTypes(std::move(types)) {}
  String Name() const override { return FName; }
  // Makes new wrappers at each call, so compare entries by their contents and not by pointer.
  std::vector<IBuildActionInfoPtr> Actions() const override {
    std::vector<IBuildActionInfoPtr> list;
    for (const TQLActionTypeDataPtr& t : FTypes) list.push_back(std::make_shared<TBuildActionTestInfo>(t));
    return list;
  }

 private:
  String FName;
  std::vector<TQLActionTypeDataPtr> FTypes;
};

// BeginUpdate, the call, EndUpdate (also when the call raises).
template <class F>
void Bracket(const IActionRegistrationNotifierPtr& n, F call) {
  n->BeginUpdate();
  try {
    call();
  } catch (...) {
    n->EndUpdate();
    throw;
  }
  n->EndUpdate();
}

}  // namespace

void SetRegisterPropertyEditorProc(TRegisterPropertyEditorProc proc) { PropertyEditorProc() = std::move(proc); }
// Images are loaded while a type is being registered, so a loader set later does nothing for the
// types already there.
void SetActionImageLoader(TActionImageLoader loader) { ImageLoader() = std::move(loader); }

int TSharedImageList::Add(const TActionImagePtr& image) {
  FImages.push_back(image);
  return GetCount() - 1;
}

void TSharedImageList::Replace(int index, const TActionImagePtr& image) {
  if (index >= 0 && index < GetCount()) FImages[static_cast<size_t>(index)] = image;
}

// Null for an index outside the list, which covers the -1 of a type without an image.
TActionImagePtr TSharedImageList::GetImage(int index) const {
  return index >= 0 && index < GetCount() ? FImages[static_cast<size_t>(index)] : nullptr;
}

String TQLActionTypeData::ClassName() const { return ActionClass ? ActionClass->ClassInfo().ClassName() : String(); }

// The names must stay in the order of TQLImageType, because GetBuiltInImageIndex returns the
// ordinal without looking at the list: aiBuild is 0 and BUILD is added first, aiExecuteCondition
// is 14 and ExecuteCondition is added last. Images of registered types follow from index 15.
TCoreActionService::TCoreActionService() {
  static const Char* const kBuiltIn[] = {
      u"BUILD",         u"ACTIONLIST",         u"STATUSRUNNING",     u"STATUSCOMPLETE",
      u"STATUSERROR",   u"STATUSERRORIGNORED", u"STATUSSKIPPED",     u"TEXTNODE",
      u"BREAKPOINT",    u"DISABLEDBREAKPOINT", u"CURRENTBREAKPOINT", u"WARNING",
      u"ProgramOutput", u"OtherMessages",      u"ExecuteCondition"};
  for (const Char* name : kBuiltIn) {
    auto image = std::make_shared<TActionImage>();
    image->Name = name;
    FImages.Add(image);
  }
  TypesChanged();
}

// Indexes remembered from this registry must not answer for the next one.
TCoreActionService::~TCoreActionService() { TypesChanged(); }

// Categories match without regard to case, and the spelling of the first registration stays as the
// name. A new one goes into both the map and FOrdered, which share the object; it is placed before
// the first name not less than its own, so FOrdered stays sorted without a separate sort.
TCoreActionService::TCategory& TCoreActionService::FindOrAddCategory(const String& name) {
  const String key = LowerCase(name);
  auto it = FCategories.find(key);
  if (it != FCategories.end()) return *it->second;
  auto category = std::make_shared<TCategory>();
  category->Name = name;
  FCategories[key] = category;
  auto pos = std::find_if(FOrdered.begin(), FOrdered.end(),
                          [&](const std::shared_ptr<TCategory>& c) { return !(c->Name < name); });
  FOrdered.insert(pos, category);
  return *category;
}

// Gives the type its place and inserts it there, keeping Types ascending by Order. A type of group
// 1 gets 65536 or a little more, so it lands ahead of a package's type at 1073741824 even when it
// is registered much later.
void TCoreActionService::AddToCategory(TCategory& category, const TQLActionTypeDataPtr& data) {
  data->Order = FInGroup ? FGroupOrder++ : FLateOrder++;
  auto pos = std::upper_bound(category.Types.begin(), category.Types.end(), data->Order,
                              [](uint32_t order, const TQLActionTypeDataPtr& t) { return order < t->Order; });
  category.Types.insert(pos, data);
}

// Each group has a range of 65536 places: group 2 starts at 131072. Ungrouped types count from 1
// << 30, so group numbers must stay below 16384 to come first. Groups do not nest, since a second
// call simply moves the counter.
void TCoreActionService::BeginOrderedGroup(uint32_t group) {
  FInGroup = true;
  FGroupOrder = group << 16;
}
void TCoreActionService::EndOrderedGroup() { FInGroup = false; }

// The loop walks FNotifiers itself, so a listener must not add or remove listeners from within its
// callbacks.
void TCoreActionService::Announce(const TQLActionTypeData& data) {
  for (const IActionRegistrationNotifierPtr& n : FNotifiers) Bracket(n, [&] { n->ActionTypeRegistered(data); });
}

// A miss may only mean that the type is still waiting to be registered. The demand can register it
// on the spot, which adds to FByKey, hence the second search. A lookup can therefore change the
// registry although the method is const. ByName does the same for display names.
TQLActionTypeDataPtr TCoreActionService::ByKey(const String& key) const {
  const String lower = LowerCase(key);
  auto it = FByKey.find(lower);
  if (it == FByKey.end() && DemandRegistration(TRegistrationDemand::ClassName, lower)) it = FByKey.find(lower);
  return it == FByKey.end() ? nullptr : it->second;
}

TQLActionTypeDataPtr TCoreActionService::ByName(const String& name) const {
  const String lower = LowerCase(name);
  auto it = FByName.find(lower);
  if (it == FByName.end() && DemandRegistration(TRegistrationDemand::ActionName, lower)) it = FByName.find(lower);
  return it == FByName.end() ? nullptr : it->second;
}

// A null class or a class name already present is ignored, so the first registration wins. The
// record goes into its category and both maps before Announce, so that a listener can look up the
// type it is being told about.
void TCoreActionService::RegisterActionType(const String& category, TQLActionClass actionClass,
                                            const String& imageResourceName) {
  if (!actionClass) return;
  const TClassInfo& cls = actionClass->ClassInfo();
  const String classKey = LowerCase(cls.ClassName());
  if (FByKey.count(classKey)) return;
  TCategory& cat = FindOrAddCategory(category);
  const TQLActionTypeInfo& info = actionClass->TypeInfo();
  auto data = std::make_shared<TQLActionTypeData>();
  data->ActionClass = actionClass;
  data->Name = info.ActionName;
  data->Category = category;
  data->Package = FCurrentPackage;
  data->Keywords = info.ActionKeywords;
  // Outside the IDE no image is loaded. An image of another size than 16 by 16 is not used either,
  // and ImageIndex then stays -1.
  if (_ISIDE() && !imageResourceName.empty()) {
    TActionImagePtr image = LoadImage(imageResourceName);
    if (Is16(image)) data->ImageIndex = FImages.Add(image);
  }
  AddToCategory(cat, data);
  FByName[LowerCase(data->Name)] = data;
  FByKey[classKey] = data;
  TypesChanged();
  Announce(*data);
  TSerializationRegistry::RegisterClass(cls);
}

TQLActionClass TCoreActionService::FindActionClass(const String& name) const {
  TQLActionTypeDataPtr data = ByName(name);
  return data ? data->ActionClass : nullptr;
}

// Pages are kept by class, whether or not the class is registered as a type. Repeated calls
// append, and duplicates stay.
void TCoreActionService::RegisterPropertyPages(TQLActionClass actionClass,
                                               const std::vector<TPropertyPageClass>& pages) {
  std::vector<TPropertyPageClass>& list = FPages[actionClass];
  list.insert(list.end(), pages.begin(), pages.end());
}

void TCoreActionService::RegisterPropertyEditor(const String& propertyType, const String& componentClass,
                                                const String& propertyName, const String& editorClass) {
  // Without a designer there is no procedure, and the registration is dropped.
  if (PropertyEditorProc()) PropertyEditorProc()(propertyType, componentClass, propertyName, editorClass);
}

std::vector<IBuildActionCategoryPtr> TCoreActionService::GetCategories() const {
  // Types still waiting would be absent from the list, so all are registered before it is built.
  DemandRegistration(TRegistrationDemand::Everything);
  std::vector<IBuildActionCategoryPtr> list;
  for (const auto& c : FOrdered) list.push_back(std::make_shared<TBuildActionTestCategory>(c->Name, c->Types));
  return list;
}

std::vector<TQLActionTypeDataPtr> TCoreActionService::RegisteredTypes() const {
  std::vector<TQLActionTypeDataPtr> types;
  for (const auto& c : FOrdered) types.insert(types.end(), c->Types.begin(), c->Types.end());
  return types;
}

void TCoreActionService::AddRegistrationNotifier(const IActionRegistrationNotifierPtr& notifier, bool replay) {
  if (!notifier) return;
  FNotifiers.push_back(notifier);
  if (!replay) return;
  DemandRegistration(TRegistrationDemand::Everything);
  // The whole replay is a single update for the listener, in the order of categories and of types
  // within them, whereas later registrations each come in an update of their own.
  Bracket(notifier, [&] {
    for (const auto& c : FOrdered)
      for (const TQLActionTypeDataPtr& t : c->Types) notifier->ActionTypeRegistered(*t);
  });
}

void TCoreActionService::RemoveRegistrationNotifier(const IActionRegistrationNotifierPtr& notifier) {
  FNotifiers.erase(std::remove(FNotifiers.begin(), FNotifiers.end(), notifier), FNotifiers.end());
}

std::vector<TPropertyPageClass> TCoreActionService::GetPropertyPageClasses(TQLActionClass actionClass) const {
  auto it = FPages.find(actionClass);
  return it == FPages.end() ? std::vector<TPropertyPageClass>() : it->second;
}

String TCoreActionService::GetPackageOfActionName(const String& name) const {
  TQLActionTypeDataPtr data = ByName(name);
  return data ? data->Package : String();
}

String TCoreActionService::GetPackageOfActionType(const String& key) const {
  TQLActionTypeDataPtr data = ByKey(key);
  return data ? data->Package : String();
}

String TCoreActionService::GetActionNameOfType(const String& key) const {
  TQLActionTypeDataPtr data = ByKey(key);
  return data ? data->Name : String();
}

int TCoreActionService::GetTypeImageIndex(const String& key) const {
  TQLActionTypeDataPtr data = ByKey(key);
  return data ? data->ImageIndex : -1;
}

// Looks up by class name. A custom type is filed under its id instead, so it is found here only
// when the two are equal apart from case.
int TCoreActionService::GetClassImageIndex(const TClassInfo& actionClass) const {
  return GetTypeImageIndex(actionClass.ClassName());
}

void TCoreActionService::AssignImageIndex(TQLAction& action) const {
  action.SetimageIndex(GetClassImageIndex(action.ClassInfo()));
}

void TCoreActionService::NotifyRegistrationStarting() {
  for (const IActionRegistrationNotifierPtr& n : FNotifiers) n->RegistrationStarting();
}

void TCoreActionService::NotifyRegistrationFinished() {
  for (const IActionRegistrationNotifierPtr& n : FNotifiers) n->RegistrationFinished();
}

// Like RegisterActionType, but filed under the custom id and with the image passed in. A known id
// returns before SerializeAs is checked; an empty SerializeAs raises before anything has been
// changed.
void TCoreActionService::RegisterCustomActionType(const TCustomActionRegoRec& record) {
  const String key = LowerCase(record.CustomActionID);
  if (FByKey.count(key)) return;
  if (record.SerializeAs.empty()) throw Exception(u"Action [" + record.Name + u"] had no serialize as value");
  TCategory& cat = FindOrAddCategory(record.Category);
  auto data = std::make_shared<TQLActionTypeData>();
  data->ActionClass = record.ActionClass;
  data->Name = record.Name;
  data->Category = record.Category;
  data->ActionTypeID = record.CustomActionID;
  data->Package = record.Package;
  data->Keywords = record.SearchKeyWords;
  if (record.Bitmap) {
    // Takes the slot left by the last unregistered type, if there is one. Say a type with image 17
    // is unregistered: the next one with a fitting bitmap gets 17 again, and the list does not
    // grow.
    const int slot = FFreedImageSlot;
    FFreedImageSlot = -1;
    if (Is16(record.Bitmap)) {
      if (slot >= 0) {
        FImages.Replace(slot, record.Bitmap);
        data->ImageIndex = slot;
      } else {
        data->ImageIndex = FImages.Add(record.Bitmap);
      }
    }
  }
  AddToCategory(cat, data);
  FByName[LowerCase(data->Name)] = data;
  FByKey[key] = data;
  TypesChanged();
  Announce(*data);
  // A record without a class is still listed and can be found by name and id, but there is nothing
  // to serialize.
  if (record.ActionClass) TSerializationRegistry::RegisterClass(record.ActionClass->ClassInfo(), record.SerializeAs);
}

void TCoreActionService::UnregisterActionType(const String& name, const String& category, const String& key) {
  // Listeners hear of the removal while the type can still be looked up, and they are told even
  // when the lookup below finds nothing.
  for (const IActionRegistrationNotifierPtr& n : FNotifiers) Bracket(n, [&] { n->ActionTypeUnregistered(key); });
  TQLActionTypeDataPtr data = key.empty() ? ByName(name) : ByKey(key);
  if (!data) return;
  FByName.erase(LowerCase(data->Name));
  // Must build the same key the registration used: the custom id where there is one, otherwise the
  // class name.
  FByKey.erase(LowerCase(data->ActionTypeID.empty() ? data->ClassName() : data->ActionTypeID));
  TCategory& cat = FindOrAddCategory(category);
  cat.Types.erase(std::remove(cat.Types.begin(), cat.Types.end(), data), cat.Types.end());
  // The image stays in the list, because taking it out would shift the index of every image after
  // it. Only the slot is remembered, and only the latest one.
  if (data->ImageIndex >= 0) FFreedImageSlot = data->ImageIndex;
  TypesChanged();
}

std::shared_ptr<ICoreActionService> ActionService() { return TCoreIoC::Resolve<ICoreActionService>(); }

namespace {
// The container knows the registry as ICoreActionService alone. The other interfaces are not
// related to that one, so a dynamic cast through the object is needed to reach them.
template <class I>
std::shared_ptr<I> ServiceAs() {
  auto service = std::dynamic_pointer_cast<I>(ActionService());
  if (!service) throw Exception(u"The action service does not implement that interface");
  return service;
}
}  // namespace

std::shared_ptr<IActionServiceInternal> ActionServiceInternal() { return ServiceAs<IActionServiceInternal>(); }
std::shared_ptr<ICoreActionImageManager> ActionImageManager() { return ServiceAs<ICoreActionImageManager>(); }
int ClassImageIndex(const TClassInfo& actionClass) {
  // Every action that runs shows its image index, and finding the manager costs more than the run
  // of a small action.
  const uint64_t generation = gTypesGeneration.load(std::memory_order_acquire);
  // A run meets one class after the other: the last answer on this thread is asked for again
  // without the shared table's lock.
  struct TLastAnswer {
    uint64_t Generation = 0;
    const TClassInfo* Class = nullptr;
    int Index = 0;
  };
  // One answer per thread, so it needs no lock. It holds only while both the class and the
  // generation match.
  thread_local TLastAnswer last;
  if (last.Class == &actionClass && last.Generation == generation) return last.Index;
  TImageIndexCache& cache = ImageIndexCache();
  {
    std::lock_guard<std::mutex> lock(cache.Lock);
    // The first caller after a change empties the table for everyone, so its entries all belong to
    // one generation.
    if (cache.Generation != generation) {
      cache.ByClass.clear();
      cache.Generation = generation;
    }
    const auto it = cache.ByClass.find(&actionClass);
    if (it != cache.ByClass.end()) {
      last = {generation, &actionClass, it->second};
      return it->second;
    }
  }
  // The lock is not held here, since the lookup may register a waiting type and run listeners. Two
  // threads may then look up the same class; emplace keeps the first entry.
  const int index = ActionImageManager()->GetClassImageIndex(actionClass);
  std::lock_guard<std::mutex> lock(cache.Lock);
  // Remembers the index only if nothing changed meanwhile. If the lookup itself registered the
  // type, the counter went from, say, 7 to 8: this call returns its index unremembered, and the
  // next one looks it up and stores it under 8. A -1 may be stored too, as a later registration
  // moves the counter.
  if (cache.Generation == generation && gTypesGeneration.load(std::memory_order_acquire) == generation) {
    cache.ByClass.emplace(&actionClass, index);
    last = {generation, &actionClass, index};
  }
  return index;
}

std::shared_ptr<ICoreCustomActionRegister> CustomActionRegister() { return ServiceAs<ICoreCustomActionRegister>(); }

void RegisterActionServiceTypes() {
  static TIoCOnceFlag once;
  once.Run([] { TCoreIoCRegister::RegisterType<ICoreActionService, TCoreActionService>(true); });
}

// Releases only the container's reference; a caller still holding a pointer keeps the registry
// alive until it lets go.
void ShutdownActionService() { TCoreIoC::ReleaseSingleton<ICoreActionService>(); }

}  // namespace ql
