// User-defined property sets: a set whose properties live in a property store, laid out by a
// property-set definition of an action-definition package, and its script object.
#pragma once

#include <memory>

#include "core/reflection/InterfacedDispatchWrapper.h"
#include "core/variables/propertysets/Objects.h"

namespace ql {

// Thread-safety: none; as every property set.
class TQLCustomPropertySetObject : public TQLPropertySetObject,
                                   public ISerializeAs,
                                   public IHasPropertyStore,
                                   public IQLCustomPropertySet,
                                   public ICustomPropertyObject {
  QL_CLASS(TQLCustomPropertySetObject)

 public:
  TQLCustomPropertySetObject();

  String TypeName() const override { return FTypeName; }
  String GetSerializeAs() const override;
  String GetPropertyAsString(const String& name, bool raiseExceptions) const override;
  bool HasProperty(const String& name) const override;
  void SetPropertyAsString(const String& name, const String& value, bool raiseExceptions) override;
  bool CanAcceptValue(const String& name, const String& value, String& typeName) const override;
  String ToString() const override { return String(); }
  Variant GetDispatchObject() override;
  std::shared_ptr<IPropertyStore> GetPropertyStore() const override { return FPropertyStore; }

  void Setup(const std::shared_ptr<IQLUserPropertySetDef>& definition) override;

  void UpdateProperty(const String& name, const String& value) override;
  void WriteProperties(ICustomPropertyWriter& writer) override;

  const String& GetCustomPropertySetTypeName() const { return FTypeName; }
  // Stores the name and lays the set out by the registered definition of that type, if any.
  void SetCustomPropertySetTypeName(const String& value);
  const String& TypeID() const { return FTypeID; }

 protected:
  std::vector<String> PropertyNames() const override;

 private:
  std::shared_ptr<IPropertyStore> FPropertyStore;
  String FTypeName;
  String FTypeID;
};

// "propertyset." + the type name in lower case without blanks and dots.
String UserPropertySetTypeID(const String& typeName);

// The script object of a user-defined set: its fixed members and every store property by name.
// Thread-safety: that of the store.
class TQLCustomPropertySetDispatchWrapper final : public TQLInterfacedDispatchWrapper {
 public:
  TQLCustomPropertySetDispatchWrapper(std::shared_ptr<IPropertyStore> store, const String& typeName);

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;
  bool InvokePropertyPut(DISPID id, const Variant& value) override;

 private:
  IPropertyPtr Find(const String& name) const;  // raises "Property :<name> not found"

  std::shared_ptr<IPropertyStore> FPropertyStore;
  String FTypeName;
};

}  // namespace ql
