// The process-wide registry of what scripts may see besides their own code (constants, global
// objects, global-function classes, script methods of classes, wrapper classes, indexed
// properties), the member tables it builds of classes, and the generic dispatch wrapper that
// scripts call objects through.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Text.h"
#include "core/reflection/MethodTable.h"
#include "core/reflection/RttiDispatch.h"
#include "platform/com/Dispatch.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

// How a registered method takes its arguments: one variant per parameter, or a script procedure
// or function that takes the whole argument array (and answers a variant).
enum TMemberType { mtRttiMember, mtScriptProc, mtScriptFunc };

// One parameter a script passes: its type, the variant type it accepts and its name, and the
// parameter's place among all the method's parameters.
struct TParamTypeRec {
  const TRttiType* RttiType = nullptr;
  uint16_t VarType = varEmpty;
  String Name;
  size_t Position = 0;
};
using TParamTypeList = std::vector<TParamTypeRec>;

// Reads and writes one indexed property (`Strings[3]`, `Values["name"]`) of the wrapped object.
// Stateless; a member table holds one instance per member. Thread-safety: that of the object.
class TIndexedPropertyAccessor {
 public:
  virtual ~TIndexedPropertyAccessor() = default;
  virtual void SetValue(TObject& instance, const std::vector<Variant>& index, const Variant& value) = 0;
  virtual void GetValue(TObject& instance, const std::vector<Variant>& index, Variant& value) = 0;
  // The member a script reaches without a name (DispID 0).
  virtual bool IsDefault() const { return false; }
  virtual bool CanGet() const { return true; }
  virtual bool CanSet() const { return true; }
};
// Makes an accessor of one class.
using TIndexedPropertyAccessorClass = std::function<std::unique_ptr<TIndexedPropertyAccessor>()>;
template <class A>
TIndexedPropertyAccessorClass AccessorClass() {
  return [] { return std::make_unique<A>(); };
}

// One member scripts see: a method, a published property or an indexed-property accessor, under
// its script name.
class TMemberData {
 public:
  const TRttiMethod* FMethod = nullptr;          // a method member
  const TPropInfo* FProperty = nullptr;          // a property member
  std::unique_ptr<TParamTypeList> FccParamList;  // for code completion, optional
  std::unique_ptr<TParamTypeList> FParamList;    // absent when nothing can be passed
  std::unique_ptr<TIndexedPropertyAccessor> FAccessor;
  TIndexedPropertyAccessorClass FAccessorClass;
  String FAlias;
  TMemberType FMemberType = mtRttiMember;

  const TParamTypeList* GetCodeCompletionParamList() const {
    return FccParamList ? FccParamList.get() : FParamList.get();
  }
  // The same member with a fresh accessor and copies of both parameter lists.
  std::shared_ptr<TMemberData> Clone() const;
};
using TMemberDataPtr = std::shared_ptr<TMemberData>;

// Script names to members, names compared without ASCII case, in the order added.
class TMemberList {
 public:
  using TItem = std::pair<String, TMemberDataPtr>;
  bool Contains(StringView name) const;
  TMemberDataPtr Find(StringView name) const;
  // False (and nothing added) when the name is taken.
  bool Add(const String& name, TMemberDataPtr member);
  const std::vector<TItem>& Items() const { return FItems; }
  size_t Count() const { return FItems.size(); }

 private:
  std::vector<TItem> FItems;
  std::unordered_map<String, size_t> FIndex;  // upper-cased name
};
using TMemberListPtr = std::shared_ptr<const TMemberList>;

// Indexed properties of a wrapper class: name to accessor class, in registration order.
using TIndexedProperties = std::vector<std::pair<String, TIndexedPropertyAccessorClass>>;

// May change which members a scan takes: the method visibilities, the property visibilities and a
// third number (3, unused).
using TMemberListFilter =
    std::function<void(TMemberVisibilities& methodVisibility, TMemberVisibilities& propertyVisibility, int& third)>;
// The filter that sets exactly these visibilities.
TMemberListFilter MakeMemberFilter(TMemberVisibilities methods, TMemberVisibilities properties);

// The variant type a parameter of this type accepts; false for types scripts cannot pass.
bool FindVarType(const TRttiType& type, uint16_t& varType);
// Whether an argument variant may be passed for a parameter that accepts paramVarType.
bool IsVarTypeCompatible(const Variant& argument, uint16_t paramVarType);

// Class-level state: one registry for the whole process, filled at start-up and emptied by
// Cleanup at shut-down. Thread-safety: safe from any thread; registrations are made at start-up.
class TDispatchWrapperData {
 public:
  TDispatchWrapperData() = delete;

  // Scans the class into the member cache unless a class of its name is there already (the
  // first scan fixes the table, whatever filter later callers pass).
  static void RegisterClassInCache(const TClassInfo& cls, const TMemberListFilter& filter);
  // The member table a wrapper of the class uses: the scanned members, then the registered
  // methods of the class and its ancestors, then the class's own indexed properties.
  static TMemberListPtr GetMemberListForClass(const TClassInfo& cls, const TMemberListFilter& filter);
  // Adds the class's published properties the list lacks.
  static void GetPropertiesForClass(const TClassInfo& cls, TMemberList& list);
  // Adds the registered methods of the class and its ancestors the list lacks, the most derived first.
  static void GetRegisteredMethodsForClass(const TClassInfo& cls, TMemberList& list);
  // The wrapper class registered for the class or its nearest ancestor; none when there is none.
  static const TClassInfo* GetWrapperClass(const TClassInfo& cls);

  // What the script engines announce, in registration order.
  static std::vector<std::pair<String, Variant>> GetConstants();
  static bool FindConstant(StringView name, Variant& value);
  static std::vector<const TClassInfo*> GetGlobalWrapperClasses();
  static std::vector<std::pair<String, std::shared_ptr<IDispatch>>> GetGlobalObjects();
  static std::vector<const TClassInfo*> GetRegisteredClasses();
  // Grows with every change to the constants, global-function classes and global objects, so that
  // what a script site built from them is rebuilt only when they changed.
  static uint64_t GetGlobalsVersion();
  // The registered method of that script name of exactly this class; none when there is none.
  static TMemberDataPtr FindRegisteredMethod(const TClassInfo& cls, StringView scriptName);
  // The registered methods of exactly this class, in registration order.
  static std::vector<TMemberList::TItem> RegisteredMethodsOf(const TClassInfo& cls);

  // A class without a type table (the string list) is known to the registry by a stand-in class
  // info; the first registration of a C++ type wins.
  static void RegisterStandInClass(std::type_index type, const TClassInfo& standIn);
  static const TClassInfo* StandInClass(std::type_index type);
  // Whether a wrapper class is registered for the class a C++ type stands for.
  static bool HasWrapper(std::type_index type);

  // Empties every container; wrappers already handed out keep working. Scripts must not run after it.
  static void Cleanup();

 private:
  friend class TDispatchWrapperRegistry;
};

// The registrations and the wrapping, all class-level. Thread-safety: safe from any thread.
class TDispatchWrapperRegistry {
 public:
  TDispatchWrapperRegistry() = delete;

  // Adds or replaces the constant (names compared without ASCII case).
  static void RegisterConstant(const String& name, const Variant& value);
  // Adds the object unless the name (compared with case) is taken.
  static void RegisterGlobalObject(const String& name, const std::shared_ptr<IDispatch>& dispatch);
  // Appends the class unless listed; its public and published methods become global functions.
  static void RegisterGlobalWrapper(const TClassInfo& cls);
  // The first registration of a class wins.
  static void RegisterWrapper(const TClassInfo& cls, const TClassInfo& wrapperClass);
  // The first registration of a name for a wrapper class wins.
  static void RegisterIndexedPropertyAccessor(const TClassInfo& wrapperClass, const String& name,
                                              TIndexedPropertyAccessorClass accessor);
  // A method of the class (or an ancestor) under the script name, or its own name when that is
  // empty; the first registration of a script name for a class wins. Raises "No RTTI for class "
  // + class name when the class has no method table, "No RTTI for method : " + method name when
  // its table lacks the method.
  static void RegisterMethod(const TClassInfo& cls, const String& methodName, const String& scriptName);
  static void RegisterScriptProc(const TClassInfo& cls, const String& methodName, const String& scriptName);
  static void RegisterScriptFunction(const TClassInfo& cls, const String& methodName, const String& scriptName);
  // The class-level members (constructors, class methods) a class wrapper shows.
  static void RegisterClass(const TClassInfo& cls, const TMemberListFilter& filter);

  // The object's own dispatch when it has one, else a wrapper (GetDispatchWrapper2 with the
  // instance check on). None for none.
  static std::shared_ptr<IDispatch> GetDispatchWrapper(const std::shared_ptr<TObject>& object, bool owns);
  // A wrapper: of the registered wrapper class (public methods, published properties), else a
  // generic one over the class's member table (by the class's own attributes only). With the
  // instance check on, an object that is a dispatch answers itself.
  static std::shared_ptr<IDispatch> GetDispatchWrapper2(const std::shared_ptr<TObject>& object, bool checkInstance,
                                                        bool owns);
  // The same, the generic wrapper also showing public methods.
  static std::shared_ptr<IDispatch> GetDispatchWrapper3(const std::shared_ptr<TObject>& object, bool checkInstance,
                                                        bool owns);
  // The wrapper of an object of a class without type table, by the wrapper class registered for
  // its stand-in; none when there is none.
  template <class T>
  static std::shared_ptr<IDispatch> GetStandInWrapper(const std::shared_ptr<T>& object, bool owns) {
    return object ? WrapStandIn(object, typeid(T), owns) : nullptr;
  }
  static std::shared_ptr<IDispatch> WrapStandIn(const std::shared_ptr<void>& object, std::type_index type, bool owns);
  // A wrapper over the class itself with its class-level members; none when the class has no such
  // table (RegisterClass).
  static std::shared_ptr<IDispatch> GetClassDispatchWrapper(const TClassInfo& cls);
  // A new instance of a global-function class as the dispatch the engines add with its members as
  // global names; none when the class cannot be made.
  static std::shared_ptr<IDispatch> CreateGlobalWrapper(const TClassInfo& cls);
  // The object behind a wrapper variant; none for anything else.
  static std::shared_ptr<TObject> ObjectFromVar(const Variant& value);

 private:
  static void RegisterAMethod(TMemberType kind, const TClassInfo& cls, const String& methodName,
                              const String& scriptName);
  static std::shared_ptr<IDispatch> Wrap(const std::shared_ptr<TObject>& object, bool checkInstance, bool owns,
                                         const TMemberListFilter& wrapperFilter, const TMemberListFilter& tableFilter);
};

// The generic dispatch over an object (or, in class mode, a class) driven by a member table.
// DispIDs: the default indexed property 0, the other members 1, 2, ... in table order, then, for
// a component that owns components, one id skipped and the components by their names.
// The wrapper holds the object weakly unless it owns it: a call once the object is gone answers
// DISP_E_EXCEPTION "object no longer exists". Thread-safety: one script thread at a time.
class TDispatchWrapper : public TObject,
                         public IDispatch,
                         public IDispatchWrapper,
                         public std::enable_shared_from_this<TDispatchWrapper> {
  QL_CLASS(TDispatchWrapper)

 public:
  TDispatchWrapper(const std::shared_ptr<TObject>& source, bool owns, TMemberListPtr members);
  // Class mode: the class's constructors and class methods.
  TDispatchWrapper(const TClassInfo& cls, TMemberListPtr members);
  ~TDispatchWrapper() override;

  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override;
  HRESULT Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result, TExcepInfo* excepInfo,
                 unsigned* argErr) override;
  HRESULT GetTypeInfoCount(unsigned& count) override;
  std::shared_ptr<TObject> GetObject() const override;

  static bool IsValidDispID(DISPID id) { return id >= 0; }

 protected:
  // For wrappers that wrap themselves (WrapItself).
  TDispatchWrapper();

  // Wraps itself (GetObject answers the wrapper) with the member table of its own class.
  void WrapItself(TMemberListPtr members);

  HRESULT InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args, unsigned* argErr);
  HRESULT InvokePropertyPut(DISPID id, const Variant& value, const std::vector<Variant>& index);
  HRESULT ExecuteMethod(const TMemberData& member, TObject* self, const std::vector<Variant>& args, Variant& result,
                        unsigned* argErr);
  HRESULT ExecuteScriptMethod(const TMemberData& member, TObject* self, const std::vector<Variant>& args,
                              Variant& result);

 private:
  // The object the members run on; raises when it is gone. None in class mode.
  std::shared_ptr<TObject> LiveSource() const;
  void BuildDispIDs(TMemberListPtr members);

  std::unordered_map<String, DISPID> FDispIDs;   // upper-cased name
  std::map<DISPID, TMemberDataPtr> FMemberList;  // shares the members of FMembers
  TMemberListPtr FMembers;
  std::shared_ptr<TObject> FStrong;
  std::weak_ptr<TObject> FWeak;
  bool FWrapsItself = false;
  const TClassInfo* FClass = nullptr;  // class mode
  DISPID FComponentIDStart = -1;
};

// A hand-written wrapper class: it wraps itself (its own methods and published properties, which
// forward to the object it holds). Registered for a class with RegisterWrapper, it is made through
// its type table and bound with CreateWrapper.
class TBaseWrapper : public TDispatchWrapper {
  QL_CLASS(TBaseWrapper)

 public:
  // The virtual constructor: takes the object (a TObject for classes with a type table, the
  // stand-in's C++ type otherwise) and builds the DispIDs of the wrapper's own class.
  virtual void CreateWrapper(const std::shared_ptr<void>& object, bool owns, const TMemberListFilter& filter);

 protected:
  TBaseWrapper() = default;
};

// The base of classes whose public methods become global script functions; the engines make one
// per engine (TDispatchWrapperRegistry::CreateGlobalWrapper).
class TGlobalWrapper : public TBaseWrapper {
  QL_CLASS(TGlobalWrapper)

 public:
  // Wraps itself: public methods, no properties.
  virtual void CreateGlobalWrapper();

 protected:
  TGlobalWrapper() = default;
};

}  // namespace ql
