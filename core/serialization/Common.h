// The serialization framework: the base of every stored object, the registry of stored type names,
// the shared property list of each stored type, and the hooks readers and writers share.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "base/Exception.h"
#include "core/foundation/SourcePlace.h"
#include "core/foundation/WeakReference.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

class TEncoding;
class TSerializableObject;

QL_ENUM(TObjectState, osReading, osWriting, osDestroying)
using TObjectStates = TEnumSet<TObjectState>;

QL_ENUM(TCustomPropType, ptString, ptInteger, ptBoolean, ptDouble, ptDateTime, ptStrings)

class ISerializable;
using ISerializablePtr = std::shared_ptr<ISerializable>;
using TSerializeChildProc = std::function<void(const ISerializablePtr& child)>;

// What every stored object offers readers and writers. Interfaces that extend it derive from it
// virtually, so one object implements it once.
class ISerializable {
 public:
  virtual ~ISerializable() = default;
  // Calls proc once per child, in the order the children are written.
  virtual void GetChildren(const TSerializeChildProc& proc) = 0;
  // Takes a child a reader has just read completely.
  virtual void AddChildObject(const ISerializablePtr& child) = 0;
  // The object behind the interface (its type table is what writers walk).
  virtual TObject* GetImplementation() = 0;
  virtual ISerializablePtr GetRootObject() const = 0;
  virtual void SetRootObject(const ISerializablePtr& root) = 0;
  virtual const String& GetObjectID() const = 0;
  virtual void SetObjectID(const String& id) = 0;
  virtual void SetObjectStates(TObjectStates states) = 0;
  virtual TObjectStates GetObjectStates() const = 0;
  virtual void Loaded() = 0;
  virtual void ResetID() = 0;
  virtual void RestoreID() = 0;
  virtual void ResetAllIDs() = 0;
  // Maps a property name of an older file to the current name.
  virtual String GetRenamedProperty(const String& name) const = 0;
};

// An object that decides its stored type name itself.
class ISerializeAs {
 public:
  virtual ~ISerializeAs() = default;
  virtual String GetSerializeAs() const = 0;
};

// How a writer receives user-defined properties.
class ICustomPropertyWriter {
 public:
  virtual ~ICustomPropertyWriter() = default;
  virtual void WriteProperty(const String& name, TCustomPropType type, const String& value) = 0;
};

// An object with user-defined properties besides its class properties.
class ICustomPropertyObject {
 public:
  virtual ~ICustomPropertyObject() = default;
  virtual void UpdateProperty(const String& name, const String& value) = 0;
  virtual bool HasProperty(const String& name) const = 0;
  virtual void WriteProperties(ICustomPropertyWriter& writer) = 0;
};

// Base of every stored object. Create it through its type table (or make_shared) and then
// CreateEx, which readers call with the parent; a fresh id is given at construction, or, for the
// classes that defer it, when first read or when reading the object ends without setting one.
// Thread-safety: none of its own; an object tree belongs to one thread at a time (a deferred id
// is made once even when two threads read it first together).
class TSerializableObject : public TObject, public TWeakReferencedObject, public virtual ISerializable {
  QL_CLASS(TSerializableObject)

 public:
  TSerializableObject();
  ~TSerializableObject() override;

  // The second half of construction that readers run: stores the original class name.
  // Classes that need their parent override it (and call the base).
  virtual void CreateEx(const ISerializablePtr& parentObject, const String& originalClass);
  // Makes an instance of a stored class and runs CreateEx on it; nullptr for abstract classes or
  // classes that are not stored objects.
  static std::shared_ptr<TSerializableObject> NewInstance(const TClassInfo& cls, const ISerializablePtr& parentObject,
                                                          const String& originalClass);

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  TObject* GetImplementation() override { return this; }
  ISerializablePtr GetRootObject() const override { return FRootObject.lock(); }
  void SetRootObject(const ISerializablePtr& root) override { FRootObject = root; }
  const String& GetObjectID() const override {
    if (FIdPending.load(std::memory_order_acquire)) MakeDeferredID();
    return FId;
  }
  void SetObjectID(const String& id) override {
    FId = id;
    FIdPending.store(false, std::memory_order_release);
  }
  void SetObjectStates(TObjectStates states) override {
    FObjectStates = states;
    if (!states.Contains(osReading) && FIdPending.load(std::memory_order_acquire)) MakeDeferredID();
  }
  TObjectStates GetObjectStates() const override { return FObjectStates; }
  void Loaded() override {}
  void ResetID() override;
  void RestoreID() override;
  void ResetAllIDs() override;
  String GetRenamedProperty(const String& name) const override { return name; }
  // Where the object's block stands in the file it was read from (none when it was made otherwise).
  TSourcePlace GetSourcePlace() const { return FSourcePlace; }
  void SetSourcePlace(TSourcePlace place) { FSourcePlace = place; }

  const String& OriginalClass() const;
  // This object as the interface, sharing ownership (empty when it is not owned by a shared_ptr).
  ISerializablePtr AsSerializable();

 protected:
  // For classes made by the thousand while a project loads, whose file nearly always sets the
  // id: when NewInstance is making the object, no id is made now (a GUID's text costs more than
  // the rest of the object); an object made any other way gets its id at once.
  struct TDeferID {};
  explicit TSerializableObject(TDeferID);
  // Called once a deferred id has been made (FId holds it).
  virtual void DeferredIDMade() {}

  std::weak_ptr<ISerializable> FRootObject;
  mutable String FId;
  TObjectStates FObjectStates;
  TSourcePlace FSourcePlace;

 private:
  void MakeDeferredID() const;

  mutable std::atomic<bool> FIdPending{false};
  // Only the older formats' readers give an original class: it is kept in a table of its own, so
  // that the many objects without one do not carry room for it.
  bool FHasOriginalClass = false;
};

// Where a stored object's block stands in the file it was read from; none for an object made
// otherwise or one that is no TSerializableObject.
TSourcePlace SourcePlaceOf(ISerializable& object);

// An object that keeps the places of some of its value lines (or of a script's first line): the
// reader tells it each line it reads into a property.
class IPropertyPlaces {
 public:
  virtual ~IPropertyPlaces() = default;
  virtual void PropertyPlaceRead(const TPropInfo& prop, TSourcePlace place) = 0;
};

// The cached, sorted property list of one stored type.
struct TRttiCacheItem {
  const TClassInfo* rType = nullptr;
  std::vector<const TPropInfo*> props;
  String typeName;
};

// "class : <name> not registered" and the like; ClassType() is the stored type name.
class ESerializableClassNotFound : public Exception {
 public:
  ESerializableClassNotFound(const String& classType, const String& message)
      : Exception(message), FClassType(classType) {}
  const char* ClassName() const override { return "ESerializableClassNotFound"; }
  const String& ClassType() const { return FClassType; }

 private:
  String FClassType;
};

using TTypeConversionFunc = std::function<String(const String& storedText)>;

// Maps classes to stored type names and back, with aliases of older files. Filled during start-up
// on one thread and only read afterwards, so it takes no lock.
class TSerializationRegistry {
 public:
  TSerializationRegistry() = delete;

  static void RegisterClass(const TClassInfo& cls, StringView name = {});
  static void RegisterClasses(std::initializer_list<const TClassInfo*> classes);
  static void RegisterClassAlias(const TClassInfo& cls, StringView oldClassName);
  // "Serialization type name : <name> is already registered!" for a taken name.
  static void RegisterProxy(const TClassInfo& proxyClass, StringView name, StringView id);
  static void RegisterTypeConversion(StringView oldTypeName, StringView newTypeName, TTypeConversionFunc convert);
  // An empty new name removes the pair.
  static void RegisterEnumValueAlias(const TEnumInfo& enumType, StringView oldName, StringView newName);

  static const TClassInfo* FindClass(StringView name, String& id);
  static const TClassInfo* FindClass(StringView name);
  static const TClassInfo* FindClassByClassName(StringView className);
  static String FindSerializeName(const TClassInfo& cls);
  // The lower-cased keys: stored type names; class names and old class names.
  static std::vector<String> RegisteredTypeNames();
  static std::vector<String> RegisteredClassNames();
  static String GetClassAlias(StringView className);
  static String GetEnumValueAlias(const TEnumInfo& enumType, StringView storedName);
  static TTypeConversionFunc GetTypeConvertor(StringView oldTypeName, StringView newTypeName);
};

// The stored type name of an object: its own ISerializeAs answer, else its class's registered name.
String GetSerializeName(TObject& object);
// The property list shared by every object of the object's stored type, built on first use.
const TRttiCacheItem& GetObjectTypeInfo(TObject& object);

// The encoding project files are written in: UTF-8 when FileEncoding is exactly "UTF-8", else
// UTF-16 little endian.
const TEncoding* GetDefaultFileEncoding();
String GetFileEncoding();
void SetFileEncoding(const String& value);  // hosts may set it; "UTF-16" at start

// Called for a stored type that is not registered; set raiseException to make the reader fail.
using TClassNotFoundProc = std::function<void(const String& className, bool& raiseException)>;
void SetClassNotFoundProc(TClassNotFoundProc proc);
const TClassNotFoundProc& GetClassNotFoundProc();

}  // namespace ql
