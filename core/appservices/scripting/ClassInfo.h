// Descriptions of the script-visible members of a class (its registered script methods and its
// published properties) with type names managed code and editors understand ("Int32", "String",
// "Double", ...), their text rendering, and the process-wide cache of descriptions.
#pragma once

#include <memory>
#include <vector>

#include "base/Text.h"

namespace ql {

class TClassInfo;

// A method's result type. Immutable.
class ITypeInfo {
 public:
  virtual ~ITypeInfo() = default;
  virtual String GetName() const = 0;
  virtual const TClassInfo* GetClass() const = 0;  // for class types
  virtual bool IsClassType() const = 0;
  virtual String ToString() const = 0;  // the name
};

class IParameterInfo {
 public:
  virtual ~IParameterInfo() = default;
  virtual String GetName() const = 0;
  virtual String GetTypeName() const = 0;
  virtual bool GetIn() const = 0;
  virtual bool GetOut() const = 0;
  virtual const TClassInfo* GetClass() const = 0;
  // "var A : Int32" when out, else "const A : Int32".
  virtual String ToString() const = 0;
};
using IParameterInfoPtr = std::shared_ptr<const IParameterInfo>;

class IMethodInfo {
 public:
  virtual ~IMethodInfo() = default;
  virtual String GetName() const = 0;
  virtual const std::vector<IParameterInfoPtr>& GetParameters() const = 0;
  virtual std::shared_ptr<const ITypeInfo> GetReturnType() const = 0;  // none for a procedure
  // "function Sum(const A : Int32, const B : Int32) : Int32;" or "procedure Clear;".
  virtual String ToString() const = 0;
};
using IMethodInfoPtr = std::shared_ptr<const IMethodInfo>;

class IPropertyInfo {
 public:
  virtual ~IPropertyInfo() = default;
  virtual bool GetCanSet() const = 0;
  virtual bool GetCanGet() const = 0;
  virtual String GetTypeName() const = 0;
  virtual const TClassInfo* GetClass() const = 0;  // of an object-typed property
  virtual String GetName() const = 0;
  virtual bool GetIsDefault() const = 0;
  // "Property Count : Int32;".
  virtual String ToString() const = 0;
};
using IPropertyInfoPtr = std::shared_ptr<const IPropertyInfo>;

class IClassInfo {
 public:
  virtual ~IClassInfo() = default;
  // In collection order.
  virtual const std::vector<IPropertyInfoPtr>& GetProperties() const = 0;
  virtual IPropertyInfoPtr FindProperty(const String& name) const = 0;
  virtual const std::vector<IMethodInfoPtr>& GetMethods() const = 0;
  virtual String GetDefaultPropName() const = 0;
  // The registered wrapper class of the described class when there is one, else the class.
  virtual const TClassInfo& GetClass() const = 0;
  virtual String GetClassName() const = 0;
  // "type\r\n Name = class\r\n public\r\n  <method>\r\n published\r\n  <property>\r\n end;\r\n".
  virtual String ToString() const = 0;
};
using IClassInfoPtr = std::shared_ptr<const IClassInfo>;

// Thread-safety: safe from any thread.
class IClassInfoCache {
 public:
  virtual ~IClassInfoCache() = default;
  // The description of the class, made on first request; none for none.
  virtual IClassInfoPtr GetClassInfo(const TClassInfo* cls) = 0;
  // Forgets the class's description, so that the next request describes it anew.
  virtual void Invalidate(const TClassInfo& cls) = 0;
};

// The cache's singleton from the IoC container.
std::shared_ptr<IClassInfoCache> ClassInfoCache();
// Registers the cache with the IoC container; a second call does nothing.
void RegisterClassInfoCache();
// Invalidate on the cache when one is registered.
void InvalidateClassInfo(const TClassInfo& cls);

}  // namespace ql
