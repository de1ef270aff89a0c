// The property-set type registry and the registrations of the property-set classes.
#include "core/variables/propertysets/Registry.h"

#include "core/appservices/ioc/IoC.h"
#include "core/variables/propertysets/Custom.h"
#include "core/variables/propertysets/UserDef.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Linear scan in registration order that ignores case. It takes no lock itself: the callers
// already hold FLock, and a std::mutex locked twice by one thread would deadlock. The returned
// pointer refers to a record owned by FClasses.
const TQLPropertySetTypeReg* TQLPropertySetTypeRegistry::Find(const String& typeName) const {
  for (const auto& reg : FClasses)
    if (SameText(reg->ATypeName, typeName)) return reg.get();
  return nullptr;
}

// Lookup and append share one lock, so two threads registering the same name cannot both succeed.
// The first registration wins; false tells the caller that nothing was stored.
bool TQLPropertySetTypeRegistry::AddOnce(TQLPropertySetTypeReg reg) {
  std::lock_guard<std::mutex> guard(FLock);
  if (Find(reg.ATypeName)) return false;
  FClasses.push_back(std::make_unique<TQLPropertySetTypeReg>(std::move(reg)));
  return true;
}

void TQLPropertySetTypeRegistry::RegisterPropertySetClass(const TClassInfo& cls) {
  // The null definition marks a built-in type: CreatePropertySet then skips Setup.
  AddOnce({&cls, nullptr, PropertySetTypeNameOf(cls)});
}

void TQLPropertySetTypeRegistry::RegisterUserPropertySet(const std::shared_ptr<IQLUserPropertySetDef>& definition) {
  if (!definition) return;
  const TClassInfo& cls = TQLCustomPropertySetObject::StaticClassInfo();
  // The serialize name is bound only when the type name was new, so an ignored duplicate leaves
  // the serialization registry alone. Every user type shares one class and differs only by its
  // definition and names.
  if (AddOnce({&cls, definition, definition->GetTypeName()}))
    TSerializationRegistry::RegisterClass(cls, definition->GetSerializeTypeName());
}

void TQLPropertySetTypeRegistry::GetTypeNames(TStringList& list) const {
  std::lock_guard<std::mutex> guard(FLock);
  list.Clear();
  for (const auto& reg : FClasses) list.Add(reg->ATypeName);
}

IPropertySetPtr TQLPropertySetTypeRegistry::CreatePropertySet(const String& typeName) const {
  // The record is copied under the lock and used after it is released, so NewInstance and Setup
  // run without FLock. The copied shared_ptr keeps the definition alive meanwhile.
  TQLPropertySetTypeReg reg;
  {
    std::lock_guard<std::mutex> guard(FLock);
    if (const TQLPropertySetTypeReg* found = Find(typeName)) reg = *found;
  }
  IPropertySetPtr set;
  if (reg.AClass) set = std::dynamic_pointer_cast<IPropertySet>(reg.AClass->NewInstance());
  // One exception covers two cases: an unknown name, which leaves AClass null, and a class whose
  // instance is not an IPropertySet.
  if (!set) throw EPropertySetException(u"Invalid property set type : " + typeName);
  if (reg.APropertySetDef)
    if (auto custom = std::dynamic_pointer_cast<IQLCustomPropertySet>(set)) custom->Setup(reg.APropertySetDef);
  return set;
}

std::shared_ptr<IQLUserPropertySetDef> TQLPropertySetTypeRegistry::GetPropertySetDef(const String& typeName) const {
  std::lock_guard<std::mutex> guard(FLock);
  const TQLPropertySetTypeReg* reg = Find(typeName);
  // A null result means either an unknown name or a built-in type, which has no definition.
  return reg ? reg->APropertySetDef : nullptr;
}

namespace PropertySetsRegistry {

void RegisterTypes() {
  static TIoCOnceFlag once;
  once.Run([] {
    TSerializationRegistry::RegisterClasses({&TQLCustomPropertySetObject::StaticClassInfo(),
                                             &TQLWin32VersionNumberPropertySetObject::StaticClassInfo(),
                                             &TQLWin32VersionInfoPropertySet::StaticClassInfo(),
                                             &TQLDotNetVersionNumberPropertySetObject::StaticClassInfo(),
                                             &TQLDotNetVersionInfoPropertySetObject::StaticClassInfo()});
    TCoreIoCRegister::RegisterType<IQLPropertySetTypeRegistry, TQLPropertySetTypeRegistry>(true);
  });
}

void RegisterPropertySetTypes() {
  // No once-flag is needed here, since AddOnce ignores names that are already known.
  std::shared_ptr<IQLPropertySetTypeRegistry> registry = TPropertySetServices::TypeRegistry();
  // The order of these calls sets the order in which GetTypeNames lists the types.
  registry->RegisterPropertySetClass(TQLWin32VersionNumberPropertySetObject::StaticClassInfo());
  registry->RegisterPropertySetClass(TQLWin32VersionInfoPropertySet::StaticClassInfo());
  registry->RegisterPropertySetClass(TQLDotNetVersionNumberPropertySetObject::StaticClassInfo());
  registry->RegisterPropertySetClass(TQLDotNetVersionInfoPropertySetObject::StaticClassInfo());
}

}  // namespace PropertySetsRegistry

}  // namespace ql
