// Stored-object base, type-name registry and the property cache.
#include "core/serialization/Common.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

#include "core/serialization/Demand.h"
#include "core/serialization/EnumAliases.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// ---- TSerializableObject ----

QL_DEFINE_CLASS(TSerializableObject, TObject) {}

namespace {
// Set by NewInstance for the one object it is making: the first stored object constructed after
// it is that object (bases come before members), and takes the request whether it defers or not,
// so objects its constructor makes get their ids at once.
__attribute__((tls_model("initial-exec"))) thread_local bool tDeferIDRequested = false;
}  // namespace

// Gives an empty place when the implementation is not a TSerializableObject.
TSourcePlace SourcePlaceOf(ISerializable& object) {
  const auto* stored = dynamic_cast<const TSerializableObject*>(object.GetImplementation());
  return stored ? stored->GetSourcePlace() : TSourcePlace();
}

// This constructor does not defer, yet it must use up the request. Otherwise a deferring object
// made later as one of its members would take it.
TSerializableObject::TSerializableObject() : FId(NewGUIDText()) { tDeferIDRequested = false; }

// Leaves FId empty and marks it pending when NewInstance asked for that; an object made in any
// other way gets its id here. Relaxed order is enough, as no other thread can know the object yet.
TSerializableObject::TSerializableObject(TDeferID) {
  if (tDeferIDRequested) {
    tDeferIDRequested = false;
    FIdPending.store(true, std::memory_order_relaxed);
  } else {
    FId = NewGUIDText();
  }
}

// One lock serves all objects. A thread that waited for it finds the flag already cleared and
// leaves; without that second test the object would get another id after the first had been handed
// out.
void TSerializableObject::MakeDeferredID() const {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  if (!FIdPending.load(std::memory_order_relaxed)) return;
  FId = NewGUIDText();
  // Runs under the lock and before the flag is cleared, so an override must not ask for a deferred
  // id: the lock is not recursive, and the call would block.
  const_cast<TSerializableObject*>(this)->DeferredIDMade();
  // Cleared last, with release order, so a thread that sees false through an acquiring read also
  // sees the finished FId.
  FIdPending.store(false, std::memory_order_release);
}

namespace {
// The original class of each object that has one. Never destroyed: objects may die after the
// statics of this file.
struct TOriginalClasses {
  std::mutex Lock;
  std::unordered_map<const TSerializableObject*, String> Names;
};
TOriginalClasses& OriginalClasses() {
  static auto* const table = new TOriginalClasses();
  return *table;
}
}  // namespace

// The table is keyed by address. An entry left behind would pass to the next object made at the
// same address.
TSerializableObject::~TSerializableObject() {
  if (!FHasOriginalClass) return;
  TOriginalClasses& table = OriginalClasses();
  std::lock_guard<std::mutex> guard(table.Lock);
  table.Names.erase(this);
}

// A name adds or replaces the entry, an empty one removes it. The flag lets objects without an
// original class skip the table and its lock here, in OriginalClass and in the destructor.
void TSerializableObject::CreateEx(const ISerializablePtr&, const String& originalClass) {
  if (originalClass.empty() && !FHasOriginalClass) return;
  TOriginalClasses& table = OriginalClasses();
  std::lock_guard<std::mutex> guard(table.Lock);
  if (originalClass.empty())
    table.Names.erase(this);
  else
    table.Names.insert_or_assign(this, originalClass);
  // Must agree with the table: OriginalClass uses its search result unchecked when the flag is
  // set.
  FHasOriginalClass = !originalClass.empty();
}

// The reference stays good until the object dies or CreateEx changes its entry.
const String& TSerializableObject::OriginalClass() const {
  static const String kNone;
  if (!FHasOriginalClass) return kNone;
  TOriginalClasses& table = OriginalClasses();
  std::lock_guard<std::mutex> guard(table.Lock);
  // The node stays where it is while other objects' entries come and go.
  return table.Names.find(this)->second;
}

// Makes the object with its id deferred if its constructor allows that, then hands it the parent
// and the original class. Gives null when the class does not produce a stored object.
std::shared_ptr<TSerializableObject> TSerializableObject::NewInstance(const TClassInfo& cls,
                                                                      const ISerializablePtr& parentObject,
                                                                      const String& originalClass) {
  struct Request {
    Request() { tDeferIDRequested = true; }
    ~Request() { tDeferIDRequested = false; }  // also when no deferring base took it, or it threw
  };
  std::shared_ptr<TObject> made;
  {
    // Covers the construction only, so objects made later by CreateEx get their ids at once.
    Request request;
    made = cls.NewInstance();
  }
  // The object's own type table answers without the cast a reader would make for every block;
  // the cast stays for a table that does not say so.
  auto obj = made && made->ClassInfo().InheritsFrom(TSerializableObject::StaticClassInfo())
                 ? std::static_pointer_cast<TSerializableObject>(std::move(made))
                 : std::dynamic_pointer_cast<TSerializableObject>(std::move(made));
  // Called once a shared pointer owns the object, so AsSerializable already works inside an
  // override; in a constructor it would give null.
  if (obj) obj->CreateEx(parentObject, originalClass);
  return obj;
}

// No children here, so the id walks below stop at this object. A class that owns stored objects
// has to report them, or they keep their old ids.
void TSerializableObject::GetChildren(const TSerializeChildProc&) {}

void TSerializableObject::AddChildObject(const ISerializablePtr&) {}

// Gives this object a new id before its children, each of which then renews its own subtree.
void TSerializableObject::ResetID() {
  SetObjectID(NewGUIDText());
  GetChildren([](const ISerializablePtr& child) {
    if (child) child->ResetID();
  });
}

// Changes nothing on this object and only passes the call on to the children.
void TSerializableObject::RestoreID() {
  GetChildren([](const ISerializablePtr& child) {
    if (child) child->RestoreID();
  });
}

// Here it does the same as ResetID, but the children receive ResetAllIDs, so a class that treats
// the two differently is asked the right one at any depth.
void TSerializableObject::ResetAllIDs() {
  SetObjectID(NewGUIDText());
  GetChildren([](const ISerializablePtr& child) {
    if (child) child->ResetAllIDs();
  });
}

// The result shares ownership of the whole object while pointing at its ISerializable part. It is
// null when no shared pointer owns the object.
ISerializablePtr TSerializableObject::AsSerializable() {
  auto self = weak_from_this().lock();
  if (!self) return nullptr;
  return ISerializablePtr(self, static_cast<ISerializable*>(this));
}

// ---- registry ----

namespace {

struct TSerializationInfo {
  const TClassInfo* ClassType = nullptr;
  // Filled only by RegisterProxy; empty for ordinary classes.
  String ID;
};

// Text keys are stored in lower case, so a lookup must lower its argument first. Enum aliases keep
// their case and are compared without regard to it.
struct RegistryTables {
  std::unordered_map<const TClassInfo*, String> serializeNames;
  std::unordered_map<String, const TClassInfo*> registeredClasses;
  std::unordered_map<String, TSerializationInfo> registeredTypes;
  std::unordered_map<String, String> classAliases;
  std::unordered_map<const TEnumInfo*, std::vector<std::pair<String, String>>> enumAliases;
  std::unordered_map<String, TTypeConversionFunc> typeConversions;
};

RegistryTables& SerializationTables() {
  // Built on first use, so registrations made by static initializers elsewhere find the tables
  // ready.
  static RegistryTables tables;
  return tables;
}

}  // namespace

// The stored name is the given one, else the class's SerializeAs, else its class name. That last
// step is open only to the base class, TQLAction and classes with ISerializeAs; others without a
// name are left out.
void TSerializationRegistry::RegisterClass(const TClassInfo& cls, StringView givenName) {
  RegistryTables& t = SerializationTables();
  // Comes before the early return, so a class left out below still keeps its old name as an alias.
  if (!cls.SerializeClassAlias().empty()) RegisterClassAlias(cls, cls.SerializeClassAlias());
  String name(givenName);
  if (name.empty()) {
    name = cls.SerializeAs();
    if (name.empty() && &cls != &TSerializableObject::StaticClassInfo() && cls.ClassName() != u"TQLAction" &&
        !cls.Supports<ISerializeAs>())
      return;
  }
  if (name.empty()) name = cls.ClassName();
  name = LowerCase(name);
  t.serializeNames[&cls] = name;
  t.registeredClasses[LowerCase(cls.ClassName())] = &cls;
  // The first class keeps a stored name. If A and B both register "item", objects of both are
  // written as "item", but reading "item" makes an A. B's aliases are then not added either.
  if (t.registeredTypes.count(name) == 0) {
    t.registeredTypes[name] = TSerializationInfo{&cls, String()};
    for (const String& alias : cls.SerializeAsAliases()) {
      const String key = LowerCase(alias);
      if (t.registeredTypes.count(key) == 0) t.registeredTypes[key] = TSerializationInfo{&cls, String()};
    }
  }
}

void TSerializationRegistry::RegisterClasses(std::initializer_list<const TClassInfo*> classes) {
  for (const TClassInfo* c : classes) RegisterClass(*c);
}

void TSerializationRegistry::RegisterClassAlias(const TClassInfo& cls, StringView oldClassName) {
  SerializationTables().classAliases[LowerCase(oldClassName)] = cls.ClassName();
}

// Unlike RegisterClass, a name already taken raises here. FindClass hands the id back with the
// class.
void TSerializationRegistry::RegisterProxy(const TClassInfo& proxyClass, StringView name, StringView id) {
  RegistryTables& t = SerializationTables();
  const String key = LowerCase(name);
  if (t.registeredTypes.count(key))
    throw Exception(u"Serialization type name : " + String(name) + u" is already registered!");
  t.registeredTypes[key] = TSerializationInfo{&proxyClass, String(id)};
}

void TSerializationRegistry::RegisterTypeConversion(StringView oldTypeName, StringView newTypeName,
                                                    TTypeConversionFunc convert) {
  // "Integer" and "String" become the key "integer_string"; a later conversion for the same pair
  // replaces the earlier one.
  SerializationTables().typeConversions[LowerCase(oldTypeName) + u"_" + LowerCase(newTypeName)] = std::move(convert);
}

// Keeps at most one entry for each old name: a new call replaces it, and an empty new name removes
// it.
void TSerializationRegistry::RegisterEnumValueAlias(const TEnumInfo& enumType, StringView oldName, StringView newName) {
  auto& pairs = SerializationTables().enumAliases[&enumType];
  for (auto it = pairs.begin(); it != pairs.end(); ++it) {
    if (SameText(it->first, oldName)) {
      if (newName.empty())
        pairs.erase(it);
      else
        it->second = String(newName);
      // The loop must not go on after the erase, which makes its iterator invalid.
      return;
    }
  }
  if (!newName.empty()) pairs.emplace_back(String(oldName), String(newName));
}

const TClassInfo* TSerializationRegistry::FindClass(StringView name, String& id) {
  const auto& types = SerializationTables().registeredTypes;
  const String key = LowerCase(name);
  auto it = types.find(key);
  // A miss gives a waiting registration the chance to run. The search is then repeated, because
  // the table may have changed.
  if (it == types.end() && DemandRegistration(TRegistrationDemand::StoredType, key)) it = types.find(key);
  if (it == types.end()) {
    id.clear();
    return nullptr;
  }
  id = it->second.ID;
  return it->second.ClassType;
}

const TClassInfo* TSerializationRegistry::FindClass(StringView name) {
  String id;
  return FindClass(name, id);
}

// Old class names are translated first. After a demanded registration the translation is repeated
// too, since registering a class can add its alias.
const TClassInfo* TSerializationRegistry::FindClassByClassName(StringView className) {
  const auto& classes = SerializationTables().registeredClasses;
  auto it = classes.find(LowerCase(GetClassAlias(className)));
  if (it == classes.end() && DemandRegistration(TRegistrationDemand::ClassName, LowerCase(className)))
    it = classes.find(LowerCase(GetClassAlias(className)));
  return it == classes.end() ? nullptr : it->second;
}

// Lists what is registered so far; types still waiting for first use are missing, as nothing is
// demanded here.
std::vector<String> TSerializationRegistry::RegisteredTypeNames() {
  std::vector<String> names;
  for (const auto& entry : SerializationTables().registeredTypes) names.push_back(entry.first);
  return names;
}

std::vector<String> TSerializationRegistry::RegisteredClassNames() {
  std::vector<String> names;
  for (const auto& entry : SerializationTables().registeredClasses) names.push_back(entry.first);
  // Old names are listed too, because FindClassByClassName accepts them.
  for (const auto& entry : SerializationTables().classAliases) names.push_back(entry.first);
  return names;
}

String TSerializationRegistry::FindSerializeName(const TClassInfo& cls) {
  const auto& names = SerializationTables().serializeNames;
  auto it = names.find(&cls);
  // A class whose registration waits for first use (an object made directly, then written).
  if (it == names.end() && DemandRegistration(TRegistrationDemand::ClassName, LowerCase(cls.ClassName())))
    it = names.find(&cls);
  return it == names.end() ? String() : it->second;
}

// Follows one step only: an alias of an alias is not resolved further. A name without an alias
// comes back unchanged.
String TSerializationRegistry::GetClassAlias(StringView className) {
  const auto& aliases = SerializationTables().classAliases;
  auto it = aliases.find(LowerCase(className));
  return it == aliases.end() ? String(className) : it->second;
}

String TSerializationRegistry::GetEnumValueAlias(const TEnumInfo& enumType, StringView storedName) {
  const String* alias = ql::FindEnumValueAlias(enumType, storedName);
  return alias ? *alias : String(storedName);
}

// The pointer leads into the table, so it is good only until the aliases of this enum change. Null
// means no alias.
const String* FindEnumValueAlias(const TEnumInfo& enumType, StringView storedName) {
  const auto& all = SerializationTables().enumAliases;
  auto it = all.find(&enumType);
  if (it != all.end())
    for (const auto& [oldName, newName] : it->second)
      if (SameText(oldName, storedName) && !newName.empty()) return &newName;
  return nullptr;
}

// An unknown pair gives an empty function, which the caller must test before calling.
TTypeConversionFunc TSerializationRegistry::GetTypeConvertor(StringView oldTypeName, StringView newTypeName) {
  const auto& conv = SerializationTables().typeConversions;
  auto it = conv.find(LowerCase(oldTypeName) + u"_" + LowerCase(newTypeName));
  return it == conv.end() ? TTypeConversionFunc() : it->second;
}

// ---- property cache and module state ----

String GetSerializeName(TObject& object) {
  // The object's own answer wins over its class's registered name, so two objects of one class may
  // have different names.
  if (auto* as = dynamic_cast<ISerializeAs*>(&object)) return as->GetSerializeAs();
  return TSerializationRegistry::FindSerializeName(object.ClassInfo());
}

const TRttiCacheItem& GetObjectTypeInfo(TObject& object) {
  // Readers and writers may run on several threads; items are built once and never removed.
  // The key is the class as well as the stored name: two classes may be registered under one name
  // (the registry resolves the name to the first), and each must get its own property list, since
  // a property of one class read on an object of the other reads memory of the wrong type.
  static std::mutex lock;
  static std::map<std::pair<const TClassInfo*, String>, std::unique_ptr<TRttiCacheItem>> cache;
  const TClassInfo& cls = object.ClassInfo();
  // Built before the lock is taken, because asking for the name can run the object's own code or a
  // demanded registration.
  std::pair<const TClassInfo*, String> key(&cls, GetSerializeName(object));
  std::lock_guard<std::mutex> guard(lock);
  auto it = cache.find(key);
  if (it != cache.end()) return *it->second;
  auto item = std::make_unique<TRttiCacheItem>();
  item->rType = &cls;
  item->typeName = key.second;
  // The class's own properties come first, so one that it declares again hides the inherited one
  // of the same name. This must be done before the sort, which loses that order.
  for (const TPropInfo* p : cls.PropertiesOwnFirst()) {
    const bool seen = std::any_of(item->props.begin(), item->props.end(),
                                  [&](const TPropInfo* q) { return SameText(q->Name(), p->Name()); });
    if (!seen) item->props.push_back(p);
  }
  std::stable_sort(item->props.begin(), item->props.end(),
                   [](const TPropInfo* a, const TPropInfo* b) { return CompareText(a->Name(), b->Name()) < 0; });
  // The item lives on the heap, so this reference survives the move of its pointer into the map.
  const TRttiCacheItem& ref = *item;
  cache.emplace(std::move(key), std::move(item));
  return ref;
}

namespace {
std::mutex& StateLock() {
  static std::mutex m;
  return m;
}
String& FileEncodingValue() {
  // Used until SetFileEncoding is called.
  static String value = u"UTF-16";
  return value;
}
TClassNotFoundProc& ClassNotFoundValue() {
  static TClassNotFoundProc proc;
  return proc;
}
}  // namespace

const TEncoding* GetDefaultFileEncoding() {
  // Only the exact text "UTF-8" selects UTF-8; any other value gives UTF-16.
  return GetFileEncoding() == u"UTF-8" ? TEncoding::UTF8() : TEncoding::Unicode();
}

// Returns a copy made under the lock, as a reference would be read after the lock is gone.
String GetFileEncoding() {
  std::lock_guard<std::mutex> guard(StateLock());
  return FileEncodingValue();
}

void SetFileEncoding(const String& value) {
  std::lock_guard<std::mutex> guard(StateLock());
  FileEncodingValue() = value;
}

void SetClassNotFoundProc(TClassNotFoundProc proc) { ClassNotFoundValue() = std::move(proc); }

// Empty until a procedure is set, so test it before calling. The reference shows later changes.
const TClassNotFoundProc& GetClassNotFoundProc() { return ClassNotFoundValue(); }

}  // namespace ql
