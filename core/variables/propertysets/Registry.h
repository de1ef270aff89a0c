// The property-set type registry: every property-set type by name, built-in and user-defined, and
// the module's registrations.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/variables/propertysets/Interfaces.h"

namespace ql {

struct TQLPropertySetTypeReg {
  const TClassInfo* AClass = nullptr;
  std::shared_ptr<IQLUserPropertySetDef> APropertySetDef;
  String ATypeName;
};

// Types in registration order, names without ASCII case. Thread-safety: safe from any thread.
class TQLPropertySetTypeRegistry final : public IQLPropertySetTypeRegistry {
 public:
  void RegisterPropertySetClass(const TClassInfo& cls) override;
  void RegisterUserPropertySet(const std::shared_ptr<IQLUserPropertySetDef>& definition) override;
  void GetTypeNames(TStringList& list) const override;
  IPropertySetPtr CreatePropertySet(const String& typeName) const override;
  std::shared_ptr<IQLUserPropertySetDef> GetPropertySetDef(const String& typeName) const override;

 private:
  const TQLPropertySetTypeReg* Find(const String& typeName) const;  // FLock held
  bool AddOnce(TQLPropertySetTypeReg reg);

  mutable std::mutex FLock;
  std::vector<std::unique_ptr<TQLPropertySetTypeReg>> FClasses;
};

namespace PropertySetsRegistry {
// The five property-set classes with the serialization registry, and the type registry as a
// singleton of the IoC container. Once per process; later calls do nothing.
void RegisterTypes();
// The four built-in types with the type registry, in their fixed order.
void RegisterPropertySetTypes();
}  // namespace PropertySetsRegistry

}  // namespace ql
