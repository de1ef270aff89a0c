// The process-wide registry of script-visible things and the member tables of classes.
#include "core/appservices/scripting/DispatchWrapper.h"

#include <atomic>
#include <mutex>

#include "core/appservices/scripting/ClassInfo.h"
#include "core/serialization/Demand.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// ---- member tables ----

std::shared_ptr<TMemberData> TMemberData::Clone() const {
  // The RTTI pointers are shared, but the parameter lists are copied and the accessor is built
  // anew from its factory, so a clone does not depend on the lifetime of the member it came from.
  auto copy = std::make_shared<TMemberData>();
  copy->FMethod = FMethod;
  copy->FProperty = FProperty;
  copy->FAlias = FAlias;
  copy->FMemberType = FMemberType;
  copy->FAccessorClass = FAccessorClass;
  if (FAccessorClass) copy->FAccessor = FAccessorClass();
  if (FccParamList) copy->FccParamList = std::make_unique<TParamTypeList>(*FccParamList);
  if (FParamList) copy->FParamList = std::make_unique<TParamTypeList>(*FParamList);
  return copy;
}

bool TMemberList::Contains(StringView name) const { return FIndex.count(UpperCase(name)) != 0; }

TMemberDataPtr TMemberList::Find(StringView name) const {
  auto it = FIndex.find(UpperCase(name));
  return it == FIndex.end() ? nullptr : FItems[it->second].second;
}

// FIndex maps the upper-cased name to a position in FItems, which keeps the order of insertion.
// The size is read before the append, so the third member gets position 2. The first holder of a
// name wins: adding FOO after Foo returns false and drops the new member. Callers that go from a
// class up to its ancestors rely on this.
bool TMemberList::Add(const String& name, TMemberDataPtr member) {
  if (!FIndex.emplace(UpperCase(name), FItems.size()).second) return false;
  FItems.emplace_back(name, std::move(member));
  return true;
}

TMemberListFilter MakeMemberFilter(TMemberVisibilities methods, TMemberVisibilities properties) {
  return [methods, properties](TMemberVisibilities& m, TMemberVisibilities& p, int&) {
    m = methods;
    p = properties;
  };
}

// Decides which variant type a script passes for a type. varType is set just when the result is
// true. Characters and sets have no mapping, and MappableParams leaves such parameters out.
bool FindVarType(const TRttiType& type, uint16_t& varType) {
  switch (type.Kind) {
    case TRttiTypeKind::Integer:
    case TRttiTypeKind::Enumeration:
    case TRttiTypeKind::Int64:
      // A one-byte Boolean becomes varShortInt, and sizes other than 1, 2 and 4 become varInt64.
      // The exact width does not affect matching among these types, since they share the integer
      // group in IsVarTypeCompatible.
      varType = type.Size == 1 ? varShortInt : type.Size == 2 ? varSmallint : type.Size == 4 ? varInteger : varInt64;
      return true;
    case TRttiTypeKind::Float: varType = type.Size == 4 ? varSingle : varDouble; return true;
    case TRttiTypeKind::Class:
    case TRttiTypeKind::Record:
    case TRttiTypeKind::Interface:
    case TRttiTypeKind::DynArray:
    case TRttiTypeKind::ClassRef: varType = varDispatch; return true;
    case TRttiTypeKind::String: varType = varOleStr; return true;
    case TRttiTypeKind::Variant: varType = varVariant; return true;
    default: return false;
  }
}

namespace {

// The parameters of a method that scripts can pass; none when there are none.
std::unique_ptr<TParamTypeList> MappableParams(const TRttiMethod& method) {
  auto list = std::make_unique<TParamTypeList>();
  for (size_t i = 0; i < method.Params.size(); ++i) {
    const TRttiParameter& p = method.Params[i];
    uint16_t varType;
    // The last field keeps the place in the full declaration. With parameters of the kinds
    // Integer, Set and String the list holds positions 0 and 2, and ExecuteMethod uses them to
    // find a parameter's var flag.
    if (FindVarType(*p.Type, varType)) list->push_back(TParamTypeRec{p.Type, varType, p.Name, i});
  }
  // Null stands for no usable parameters, so callers can test the pointer and may read front() of
  // a list that exists.
  if (list->empty()) list.reset();
  return list;
}

TMemberDataPtr MethodMember(const TRttiMethod& method, const String& alias, TMemberType kind) {
  auto member = std::make_shared<TMemberData>();
  member->FMethod = &method;
  member->FParamList = MappableParams(method);
  member->FAlias = alias;
  member->FMemberType = kind;
  return member;
}

const TMemberAttributes kNoAttributes;

struct TCacheEntry {
  std::shared_ptr<const TMemberList> List;
};

// Lock guards the containers, while GlobalsVersion is atomic and can be read without it. Filters
// and accessor factories are called with the lock held, and the recursive mutex lets them call
// back into the registry on the same thread.
struct TRegistryData {
  std::recursive_mutex Lock;
  std::map<const TClassInfo*, std::shared_ptr<TMemberList>> RegisteredMethods;
  std::map<const TClassInfo*, const TClassInfo*> WrapperClasses;
  std::vector<std::pair<String, Variant>> Constants;
  std::unordered_map<String, size_t> ConstantIndex;  // upper-cased name
  std::vector<const TClassInfo*> GlobalWrapperClasses;
  std::unordered_map<String, TCacheEntry> RTTICache;  // upper-cased simple class name
  std::map<const TClassInfo*, TIndexedProperties> IndexedPropertyAccessors;
  std::vector<std::pair<const TClassInfo*, std::shared_ptr<const TMemberList>>> RegisteredClasses;
  std::vector<std::pair<String, std::shared_ptr<IDispatch>>> GlobalObjects;
  std::map<std::type_index, const TClassInfo*> StandIns;
  std::atomic<uint64_t> GlobalsVersion{1};
};

// A local static is built on first use, so registrations made during static initialisation in
// other source files find it ready whatever their order.
TRegistryData& Data() {
  static TRegistryData data;
  return data;
}

using TGuard = std::lock_guard<std::recursive_mutex>;

// One level of a class: its methods and properties as the visibilities and attributes say, then
// its ancestors'. Names already taken (by a descendant) win.
void ScanLevel(const TClassInfo& cls, TMemberList& list, bool includeMethods, bool includeProperties,
               const TMemberListFilter& filter) {
  // Three sources decide visibility, the later replacing the earlier: the defaults, with no
  // methods and published properties; the filter; and the expose attributes of the class. An
  // attribute's visibilities count for its own class, since the scan of the parent starts from the
  // defaults and the filter again.
  TMemberVisibilities methodVisibility;
  TMemberVisibilities propertyVisibility{mvPublished};
  int third = 3;
  if (filter) filter(methodVisibility, propertyVisibility, third);
  bool methodsInherited = true, propertiesInherited = true;
  String methodsExcluded, propertiesExcluded;
  const TRttiClassMembers* table = TRttiMethodTables::Find(cls);
  if (table && table->ExposeMethods()) {
    const TExposeAttribute& a = *table->ExposeMethods();
    methodVisibility = TMemberVisibilities();
    if (a.ExposePublic) methodVisibility.Include(mvPublic);
    if (a.ExposePublished) methodVisibility.Include(mvPublished);
    methodsInherited = a.IncludeInherited;
    methodsExcluded = a.ExcludedNames;
  }
  if (table && table->ExposeProperties()) {
    const TExposeAttribute& a = *table->ExposeProperties();
    propertyVisibility = TMemberVisibilities();
    if (a.ExposePublic) propertyVisibility.Include(mvPublic);
    if (a.ExposePublished) propertyVisibility.Include(mvPublished);
    propertiesInherited = a.IncludeInherited;
    propertiesExcluded = a.ExcludedNames;
  }

  if (includeMethods && !methodVisibility.Empty() && table) {
    for (const auto& m : table->Methods()) {
      const String alias = GetMemberAlias(m->Name, m->Attributes);
      if (alias.empty() || list.Contains(alias) || GetMemberHidden(m->Attributes)) continue;
      const bool callable = m->Kind == TRttiMethodKind::Procedure || m->Kind == TRttiMethodKind::Function;
      if (!methodVisibility.Contains(m->Visibility) || !callable) continue;
      if (!methodsExcluded.empty() && methodsExcluded.find(m->Name) != String::npos) continue;
      list.Add(alias, MethodMember(*m, alias, mtRttiMember));
    }
  }

  if (includeProperties && !propertyVisibility.Empty()) {
    for (const TPropInfo* p : cls.OwnProperties()) {
      const TMemberAttributes* found = table ? table->PropertyAttributes(p->Name()) : nullptr;
      const TMemberAttributes& attributes = found ? *found : kNoAttributes;
      // Every property of a type table is published.
      const bool visible = propertyVisibility.Contains(mvPublished) &&
                           (propertiesExcluded.empty() || propertiesExcluded.find(p->Name()) == String::npos);
      if (!visible && !attributes.ExposeProperty) continue;
      const String alias = attributes.ExposeProperty && !attributes.ExposeAlias.empty()
                               ? attributes.ExposeAlias
                               : GetMemberAlias(p->Name(), attributes);
      if (alias.empty() || list.Contains(alias)) continue;
      auto member = std::make_shared<TMemberData>();
      member->FProperty = p;
      member->FAlias = alias;
      list.Add(alias, std::move(member));
    }
  }

  // The parent is scanned while either kind is inherited, with one flag for each kind: with
  // methods off and properties on, the parent adds just its properties.
  if ((methodsInherited || propertiesInherited) && cls.Parent())
    ScanLevel(*cls.Parent(), list, methodsInherited, propertiesInherited, filter);
}

// The key is the simple name, so two classes of one simple name share a table, made from whichever
// was scanned first. BelongsTo keeps a property or method of one from running on an object of the
// other.
String CacheKey(const TClassInfo& cls) { return UpperCase(cls.ClassName()); }

// The classes from cls up to, not including, the root class.
template <class F>
void ForClassAndAncestors(const TClassInfo& cls, F&& visit) {
  for (const TClassInfo* c = &cls; c && c != &TObject::StaticClassInfo(); c = c->Parent()) visit(*c);
}

}  // namespace

// ---- TDispatchWrapperData ----

void TDispatchWrapperData::RegisterClassInCache(const TClassInfo& cls, const TMemberListFilter& filter) {
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  const String key = CacheKey(cls);
  // The first scan fixes the table until Cleanup, and the filters of later calls have no effect on
  // it. If GetDispatchWrapper2 is the first to wrap a class, the public methods that
  // GetDispatchWrapper3 asks for are not added afterwards.
  if (d.RTTICache.count(key)) return;
  auto list = std::make_shared<TMemberList>();
  ScanLevel(cls, *list, true, true, filter);
  d.RTTICache[key] = TCacheEntry{std::move(list)};
}

void TDispatchWrapperData::GetRegisteredMethodsForClass(const TClassInfo& cls, TMemberList& list) {
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  ForClassAndAncestors(cls, [&](const TClassInfo& c) {
    auto it = d.RegisteredMethods.find(&c);
    if (it == d.RegisteredMethods.end()) return;
    for (const auto& [name, member] : it->second->Items())
      if (member->FMethod) list.Add(name, member);
  });
}

// Starts from the cached scan and merges what has been registered since: methods of the class and
// its ancestors, then indexed properties. Scanned members keep their names against registered
// ones. The next call after a registration picks up the new member, while wrappers made before
// keep their old table.
TMemberListPtr TDispatchWrapperData::GetMemberListForClass(const TClassInfo& cls, const TMemberListFilter& filter) {
  RegisterClassInCache(cls, filter);
  TMemberList registered;
  GetRegisteredMethodsForClass(cls, registered);
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  TCacheEntry& entry = d.RTTICache[CacheKey(cls)];
  // Wrappers share the table, so a table that gains members is replaced, never changed.
  std::shared_ptr<TMemberList> grown;
  auto grow = [&]() -> TMemberList& {
    if (!grown) grown = std::make_shared<TMemberList>(*entry.List);
    return *grown;
  };
  for (const auto& [name, member] : registered.Items())
    if (!entry.List->Contains(name)) grow().Add(name, member->Clone());
  // Unlike registered methods, accessors are looked up for exactly this class and not for its
  // ancestors.
  auto indexed = d.IndexedPropertyAccessors.find(&cls);
  if (indexed != d.IndexedPropertyAccessors.end()) {
    for (const auto& [name, accessorClass] : indexed->second) {
      if (entry.List->Contains(name) || (grown && grown->Contains(name))) continue;
      auto member = std::make_shared<TMemberData>();
      member->FAlias = name;
      member->FAccessorClass = accessorClass;
      // One accessor serves the wrappers that share the table, so it must not be tied to one
      // object; GetValue and SetValue receive the object with the call.
      member->FAccessor = accessorClass();
      grow().Add(name, std::move(member));
    }
  }
  if (grown) entry.List = std::move(grown);
  return entry.List;
}

// If the class has no cached table yet, the scan made here becomes the shared one, with methods
// just where an expose attribute asks for them. Names already in the caller's list win.
void TDispatchWrapperData::GetPropertiesForClass(const TClassInfo& cls, TMemberList& list) {
  static const TMemberListFilter publishedOnly = MakeMemberFilter({}, {mvPublished});
  RegisterClassInCache(cls, publishedOnly);
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  for (const auto& [name, member] : d.RTTICache[CacheKey(cls)].List->Items())
    if (member->FProperty && !list.Contains(name)) list.Add(name, member);
}

const TClassInfo* TDispatchWrapperData::GetWrapperClass(const TClassInfo& cls) {
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  const TClassInfo* found = nullptr;
  ForClassAndAncestors(cls, [&](const TClassInfo& c) {
    // The return leaves the lambda, not the walk, so this test keeps a wrapper found for a nearer
    // class from being replaced by an ancestor's.
    if (found) return;
    auto it = d.WrapperClasses.find(&c);
    if (it != d.WrapperClasses.end()) found = it->second;
  });
  return found;
}

std::vector<std::pair<String, Variant>> TDispatchWrapperData::GetConstants() {
  // The demand precedes the lock and the read, so whatever it registers is part of the answer. The
  // result is a copy, which the caller can walk without holding the lock.
  DemandRegistration(TRegistrationDemand::ScriptGlobals);
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  return d.Constants;
}

bool TDispatchWrapperData::FindConstant(StringView name, Variant& value) {
  DemandRegistration(TRegistrationDemand::ScriptGlobals);
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  auto it = d.ConstantIndex.find(UpperCase(name));
  if (it == d.ConstantIndex.end()) return false;
  value = d.Constants[it->second].second;
  return true;
}

std::vector<const TClassInfo*> TDispatchWrapperData::GetGlobalWrapperClasses() {
  DemandRegistration(TRegistrationDemand::ScriptGlobals);
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  return d.GlobalWrapperClasses;
}

std::vector<std::pair<String, std::shared_ptr<IDispatch>>> TDispatchWrapperData::GetGlobalObjects() {
  DemandRegistration(TRegistrationDemand::ScriptGlobals);
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  return d.GlobalObjects;
}

std::vector<const TClassInfo*> TDispatchWrapperData::GetRegisteredClasses() {
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  std::vector<const TClassInfo*> classes;
  for (const auto& entry : d.RegisteredClasses) classes.push_back(entry.first);
  return classes;
}

TMemberDataPtr TDispatchWrapperData::FindRegisteredMethod(const TClassInfo& cls, StringView scriptName) {
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  auto it = d.RegisteredMethods.find(&cls);
  return it == d.RegisteredMethods.end() ? nullptr : it->second->Find(scriptName);
}

std::vector<TMemberList::TItem> TDispatchWrapperData::RegisteredMethodsOf(const TClassInfo& cls) {
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  auto it = d.RegisteredMethods.find(&cls);
  return it == d.RegisteredMethods.end() ? std::vector<TMemberList::TItem>() : it->second->Items();
}

void TDispatchWrapperData::RegisterStandInClass(std::type_index type, const TClassInfo& standIn) {
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  d.StandIns.emplace(type, &standIn);
}

const TClassInfo* TDispatchWrapperData::StandInClass(std::type_index type) {
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  auto it = d.StandIns.find(type);
  return it == d.StandIns.end() ? nullptr : it->second;
}

bool TDispatchWrapperData::HasWrapper(std::type_index type) {
  const TClassInfo* cls = StandInClass(type);
  return cls && GetWrapperClass(*cls);
}

// Live wrappers share ownership of their member tables, so those tables outlast the clearing of
// the cache. The version is raised and not reset, so a reader that remembers an older number can
// tell that the globals changed.
void TDispatchWrapperData::Cleanup() {
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  d.RegisteredMethods.clear();
  d.WrapperClasses.clear();
  d.Constants.clear();
  d.ConstantIndex.clear();
  d.GlobalWrapperClasses.clear();
  d.RTTICache.clear();
  d.IndexedPropertyAccessors.clear();
  d.RegisteredClasses.clear();
  d.GlobalObjects.clear();
  d.StandIns.clear();
  ++d.GlobalsVersion;
}

// New constants, global objects and global wrappers raise the number, as does Cleanup; method and
// class registrations do not.
uint64_t TDispatchWrapperData::GetGlobalsVersion() { return Data().GlobalsVersion.load(); }

// ---- TDispatchWrapperRegistry: registrations ----

void TDispatchWrapperRegistry::RegisterConstant(const String& name, const Variant& value) {
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  // emplace either claims the next position or finds the existing one. Registering FOO after Foo
  // replaces the value in the same slot and keeps the spelling Foo, so the positions in
  // ConstantIndex stay valid.
  auto [it, added] = d.ConstantIndex.emplace(UpperCase(name), d.Constants.size());
  if (added)
    d.Constants.emplace_back(name, value);
  else
    d.Constants[it->second].second = value;
  ++d.GlobalsVersion;
}

void TDispatchWrapperRegistry::RegisterGlobalObject(const String& name, const std::shared_ptr<IDispatch>& dispatch) {
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  for (const auto& entry : d.GlobalObjects)
    if (entry.first == name) return;
  d.GlobalObjects.emplace_back(name, dispatch);
  ++d.GlobalsVersion;
}

void TDispatchWrapperRegistry::RegisterGlobalWrapper(const TClassInfo& cls) {
  {
    TRegistryData& d = Data();
    TGuard guard(d.Lock);
    for (const TClassInfo* c : d.GlobalWrapperClasses)
      if (c == &cls) return;
    d.GlobalWrapperClasses.push_back(&cls);
    ++d.GlobalsVersion;
  }
  // If the class was not scanned before, this settles what its global wrapper offers: public and
  // published methods and no properties, apart from what expose attributes change. The filter in
  // CreateGlobalWrapper then finds a table already in place.
  TDispatchWrapperData::RegisterClassInCache(cls, MakeMemberFilter({mvPublic, mvPublished}, {}));
}

void TDispatchWrapperRegistry::RegisterWrapper(const TClassInfo& cls, const TClassInfo& wrapperClass) {
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  d.WrapperClasses.emplace(&cls, &wrapperClass);
}

// Order matters: among accessors flagged as default, BuildDispIDs gives ID 0 to the first one in
// the table. A name that differs just in case from an earlier one is ignored. The table picks up a
// new accessor at the next GetMemberListForClass for exactly this class.
void TDispatchWrapperRegistry::RegisterIndexedPropertyAccessor(const TClassInfo& wrapperClass, const String& name,
                                                               TIndexedPropertyAccessorClass accessor) {
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  TIndexedProperties& properties = d.IndexedPropertyAccessors[&wrapperClass];
  for (const auto& entry : properties)
    if (SameText(entry.first, name)) return;
  properties.emplace_back(name, std::move(accessor));
}

void TDispatchWrapperRegistry::RegisterMethod(const TClassInfo& cls, const String& methodName,
                                              const String& scriptName) {
  RegisterAMethod(mtRttiMember, cls, methodName, scriptName);
}

// A script procedure receives its arguments packed in one array through ExecuteScriptMethod and
// returns Null. A method from RegisterMethod has them converted one by one, and a script function
// differs from the procedure in handing back its result.
void TDispatchWrapperRegistry::RegisterScriptProc(const TClassInfo& cls, const String& methodName,
                                                  const String& scriptName) {
  RegisterAMethod(mtScriptProc, cls, methodName, scriptName);
}

void TDispatchWrapperRegistry::RegisterScriptFunction(const TClassInfo& cls, const String& methodName,
                                                      const String& scriptName) {
  RegisterAMethod(mtScriptFunc, cls, methodName, scriptName);
}

void TDispatchWrapperRegistry::RegisterAMethod(TMemberType kind, const TClassInfo& cls, const String& methodName,
                                               const String& scriptName) {
  const String key = scriptName.empty() ? methodName : scriptName;
  {
    TRegistryData& d = Data();
    TGuard guard(d.Lock);
    std::shared_ptr<TMemberList>& list = d.RegisteredMethods[&cls];
    if (!list) list = std::make_shared<TMemberList>();
    // A repeated registration ends here, before the RTTI checks, so it neither throws nor
    // invalidates the class info.
    if (list->Contains(key)) return;
    if (!TRttiMethodTables::HasTable(cls)) throw Exception(u"No RTTI for class " + cls.ClassName());
    const TRttiMethod* method = TRttiMethodTables::FindMethod(cls, methodName);
    if (!method) throw Exception(u"No RTTI for method : " + methodName);
    TMemberDataPtr member = MethodMember(*method, key, kind);
    // Registering DoFoo under the name Foo, where the class also has a typed Foo, stores the
    // parameters of Foo in FccParamList. Calls still go to DoFoo and use FParamList.
    if (!SameText(scriptName, methodName) && !scriptName.empty()) {
      // A script procedure registered under the name of a typed method shows the typed
      // parameters in code completion.
      if (const TRttiMethod* named = TRttiMethodTables::FindMethod(cls, scriptName))
        member->FccParamList = MappableParams(*named);
    }
    list->Add(key, std::move(member));
  }
  // Runs after the guard above is released. The table in RTTICache needs no reset, as
  // GetMemberListForClass merges the new method at the next request.
  InvalidateClassInfo(cls);
}

void TDispatchWrapperRegistry::RegisterClass(const TClassInfo& cls, const TMemberListFilter& filter) {
  const TClassInfo* wrapper = TDispatchWrapperData::GetWrapperClass(cls);
  TDispatchWrapperData::RegisterClassInCache(wrapper ? *wrapper : cls, filter);
  TRegistryData& d = Data();
  TGuard guard(d.Lock);
  for (const auto& entry : d.RegisteredClasses)
    if (entry.first == &cls) return;
  auto list = std::make_shared<TMemberList>();
  // Goes up through the root class too, nearest class first, so a class-level method of a
  // descendant hides an inherited one with the same alias. The list serves GetClassDispatchWrapper
  // and does not enter RTTICache.
  for (const TClassInfo* c = &cls; c; c = c->Parent()) {
    const TRttiClassMembers* table = TRttiMethodTables::Find(*c);
    if (!table) continue;
    for (const auto& m : table->Methods()) {
      if (!m->IsClassLevel()) continue;
      const String alias = GetMemberAlias(m->Name, m->Attributes);
      if (!list->Contains(alias)) list->Add(alias, MethodMember(*m, alias, mtRttiMember));
    }
  }
  d.RegisteredClasses.emplace_back(&cls, std::move(list));
}

// ---- TDispatchWrapperRegistry: wrapping ----

namespace {

const TMemberListFilter& WrapperClassFilter() {
  static const TMemberListFilter filter = MakeMemberFilter({mvPublic}, {mvPublic, mvPublished});
  return filter;
}

}  // namespace

std::shared_ptr<IDispatch> TDispatchWrapperRegistry::Wrap(const std::shared_ptr<TObject>& object, bool checkInstance,
                                                          bool owns, const TMemberListFilter& wrapperFilter,
                                                          const TMemberListFilter& tableFilter) {
  if (!object) return nullptr;
  // An object that is itself a dispatch goes back as it is, and the ownership flag then has no
  // effect: the returned pointer keeps the object alive.
  if (checkInstance)
    if (auto own = std::dynamic_pointer_cast<IDispatch>(object)) return own;
  if (const TClassInfo* wrapperClass = TDispatchWrapperData::GetWrapperClass(object->ClassInfo())) {
    // A registered wrapper class that gives no TBaseWrapper falls through to the generic wrapper
    // below. wrapperFilter applies to the wrapper's own class, tableFilter to the class of the
    // object.
    if (auto wrapper = std::dynamic_pointer_cast<TBaseWrapper>(wrapperClass->NewInstance())) {
      wrapper->CreateWrapper(std::shared_ptr<void>(object), owns, wrapperFilter);
      return wrapper;
    }
  }
  return std::make_shared<TDispatchWrapper>(
      object, owns, TDispatchWrapperData::GetMemberListForClass(object->ClassInfo(), tableFilter));
}

std::shared_ptr<IDispatch> TDispatchWrapperRegistry::GetDispatchWrapper(const std::shared_ptr<TObject>& object,
                                                                        bool owns) {
  return GetDispatchWrapper2(object, true, owns);
}

// With no table filter ScanLevel uses its defaults, so a first scan from here offers published
// properties, plus methods that are registered or exposed by attribute.
std::shared_ptr<IDispatch> TDispatchWrapperRegistry::GetDispatchWrapper2(const std::shared_ptr<TObject>& object,
                                                                         bool checkInstance, bool owns) {
  return Wrap(object, checkInstance, owns, WrapperClassFilter(), nullptr);
}

std::shared_ptr<IDispatch> TDispatchWrapperRegistry::GetDispatchWrapper3(const std::shared_ptr<TObject>& object,
                                                                         bool checkInstance, bool owns) {
  static const TMemberListFilter publicMethods = MakeMemberFilter({mvPublic}, {mvPublished});
  return Wrap(object, checkInstance, owns, WrapperClassFilter(), publicMethods);
}

std::shared_ptr<IDispatch> TDispatchWrapperRegistry::WrapStandIn(const std::shared_ptr<void>& object,
                                                                 std::type_index type, bool owns) {
  if (!object) return nullptr;
  const TClassInfo* cls = TDispatchWrapperData::StandInClass(type);
  const TClassInfo* wrapperClass = cls ? TDispatchWrapperData::GetWrapperClass(*cls) : nullptr;
  if (!wrapperClass) return nullptr;
  auto wrapper = std::dynamic_pointer_cast<TBaseWrapper>(wrapperClass->NewInstance());
  if (!wrapper) return nullptr;
  wrapper->CreateWrapper(object, owns, WrapperClassFilter());
  return wrapper;
}

// Works for classes passed to RegisterClass, compared exactly; others give null. The wrapper has
// no instance, so its methods run with a null self.
std::shared_ptr<IDispatch> TDispatchWrapperRegistry::GetClassDispatchWrapper(const TClassInfo& cls) {
  std::shared_ptr<const TMemberList> list;
  {
    TRegistryData& d = Data();
    TGuard guard(d.Lock);
    for (const auto& entry : d.RegisteredClasses)
      if (entry.first == &cls) list = entry.second;
  }
  if (!list) return nullptr;
  return std::make_shared<TDispatchWrapper>(cls, std::move(list));
}

std::shared_ptr<IDispatch> TDispatchWrapperRegistry::CreateGlobalWrapper(const TClassInfo& cls) {
  std::shared_ptr<TObject> instance = cls.NewInstance();
  if (!instance) return nullptr;
  // This test must come before the one for IDispatch. A global wrapper is a dispatch too, and
  // would be returned there without its member tables.
  if (auto global = std::dynamic_pointer_cast<TGlobalWrapper>(instance)) {
    global->CreateGlobalWrapper();
    return global;
  }
  if (auto own = std::dynamic_pointer_cast<IDispatch>(instance)) return own;
  // A plain class: its public methods over the instance the engine keeps.
  static const TMemberListFilter globalMethods = MakeMemberFilter({mvPublic, mvPublished}, {});
  // Ownership is on because the instance was created here; a weak link alone would not keep it
  // alive after this function returns.
  return std::make_shared<TDispatchWrapper>(instance, true,
                                            TDispatchWrapperData::GetMemberListForClass(cls, globalMethods));
}

std::shared_ptr<TObject> TDispatchWrapperRegistry::ObjectFromVar(const Variant& value) {
  // References are followed first, so a variable passed by reference works like its value. A value
  // that holds no dispatch gives null and does not throw.
  const Variant& v = value.Deref();
  if (v.VarType() != varDispatch) return nullptr;
  return RttiDispatchTarget(v.AsDispatch());
}

}  // namespace ql
