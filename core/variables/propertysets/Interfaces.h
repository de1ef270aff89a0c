// Property-set interfaces: the property set as scripts, custom actions and the core see it, the
// lists and services that find sets, the type registry, and the fixed type-name texts.
#pragma once

#include <memory>

#include "base/Exception.h"
#include "core/reflection/ActionCtx.h"
#include "core/variables/ProjectObjects.h"
#include "platform/com/Variant.h"

namespace ql {

class TObject;
class TStringList;
class IQLUserPropertySetDef;
class TClassInfo;

QL_DECLARE_EXCEPTION(EPropertySetException, Exception);

// A named, typed record of values. Property names ignore ASCII case. Failures raise (the
// automation objects in front of it turn them into error results).
class IPropertySet : public virtual IProjectObject {
 public:
  virtual String TypeName() const = 0;
  virtual String GetPropertyAsString(const String& name, bool raiseExceptions) const = 0;
  virtual bool HasProperty(const String& name) const = 0;
  virtual void SetPropertyAsString(const String& name, const String& value, bool raiseExceptions) = 0;
  // An automation object for the set.
  virtual Variant GetObject() = 0;
  virtual String GetPropertyList() const = 0;
  virtual bool CanAcceptValue(const String& name, const String& value, String& typeName) const = 0;
  virtual String ToString() const = 0;
  virtual std::shared_ptr<IStringsObject> Get_ExcludedProperties() const = 0;
  virtual std::shared_ptr<IStringsObject> Get_GetMemberNames() const = 0;
  virtual String GetPropertyAlias(const String& name) const = 0;
  virtual String GetPropertyListEx(bool applyExcludeOptions) const = 0;
};
using IPropertySetPtr = std::shared_ptr<IPropertySet>;

// The core's own face of a set.
class IPropertySetPrivate {
 public:
  virtual ~IPropertySetPrivate() = default;
  virtual TObject* GetImplementation() = 0;
  // nullptr for the built-in types.
  virtual std::shared_ptr<IPropertyStore> GetPropertyStore() const = 0;
};

class IHasPropertyStore {
 public:
  virtual ~IHasPropertyStore() = default;
  virtual std::shared_ptr<IPropertyStore> GetPropertyStore() const = 0;
};

class IQLCustomPropertySet {
 public:
  virtual ~IQLCustomPropertySet() = default;
  virtual void Setup(const std::shared_ptr<IQLUserPropertySetDef>& definition) = 0;
};

// Knows every property-set type by name (without ASCII case) and makes sets of it.
class IQLPropertySetTypeRegistry {
 public:
  virtual ~IQLPropertySetTypeRegistry() = default;
  // First registration of a type name wins.
  virtual void RegisterPropertySetClass(const TClassInfo& cls) = 0;
  virtual void RegisterUserPropertySet(const std::shared_ptr<IQLUserPropertySetDef>& definition) = 0;
  virtual void GetTypeNames(TStringList& list) const = 0;
  // EPropertySetException "Invalid property set type : <name>" for an unknown type.
  virtual IPropertySetPtr CreatePropertySet(const String& typeName) const = 0;
  virtual std::shared_ptr<IQLUserPropertySetDef> GetPropertySetDef(const String& typeName) const = 0;
};

// Property sets in insertion order.
class IPropertySetList {
 public:
  virtual ~IPropertySetList() = default;
  virtual int Get_Count() const = 0;
  virtual IPropertySetPtr FindPropertySetByName(const String& name) const = 0;
  virtual IPropertySetPtr PropertySets(int index) const = 0;  // EListError out of range
};

class IQLPropertySetListPrivate {
 public:
  virtual ~IQLPropertySetListPrivate() = default;
  virtual void Add(const IPropertySetPtr& propertySet) = 0;
};

// The property sets of a running project and, for an included project, of its root.
class IPropertySetService {
 public:
  virtual ~IPropertySetService() = default;
  // typeNames: a comma text of type names; empty for every type.
  virtual std::shared_ptr<IPropertySetList> GetPropertySetList(const String& typeNames) = 0;
  virtual IPropertySetPtr GetPropertySetByName(const String& name) = 0;
  virtual int GetPropertySetIndex(const String& name) = 0;
  virtual IPropertySetPtr GetPropertySetByIndex(int index) = 0;
};

// The property sets editors offer, from the installed design-time project-object service.
class IPropertySetDesignService {
 public:
  virtual ~IPropertySetDesignService() = default;
  virtual std::shared_ptr<IPropertySetList> GetPropertySetList(const String& typeNames) = 0;
};

// "\"Win32 Version Numbers\",\"Win32 Version Info\"".
String GetWin32PropertySetsStrs();
// "\".Net Assembly Numbers\",\".Net Assembly Info\"".
String GetDotNetPropertySetStrs();

// The property-set services from the IoC container.
class TPropertySetServices {
 public:
  static std::shared_ptr<IPropertySetDesignService> DesignService();
  static std::shared_ptr<IQLPropertySetTypeRegistry> TypeRegistry();
};

}  // namespace ql
