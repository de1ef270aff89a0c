// XML document objects, their registry and design-time listing.
#include "core/project/XMLObject.h"
#include "core/variables/ProjectObjects.h"

#include <mutex>

#include "base/Format.h"
#include "core/appservices/ioc/IoC.h"
#include "core/appservices/ioc/Register.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Keeps a mutex-guarded registry of XML object classes by type name, and lists the design-time
// project's XML objects filtered by those names. The static TXMLObjectTypeRegistry and
// TXMLObjectDesignService calls resolve the implementation from the IoC container each time, so
// RegisterXMLObjectModule has to run before them.
QL_DEFINE_CLASS(TQLXMLObject, TSerializableObject) {
  b.Implements<IQLXMLObject>();
  b.String(u"Name", &TQLXMLObject::GetName, &TQLXMLObject::SetName);
}

IQLXMLObjectPtr TQLXMLObjectList::GetXMLObject(int index) const {
  if (index < 0 || index >= GetCount()) throw EListError(Format(u"List index out of bounds (%d)", index));
  return FItems[static_cast<size_t>(index)];
}

IQLXMLObjectPtr TQLXMLObjectList::FindXMLObjectByName(const String& name) const {
  for (const auto& item : FItems)
    if (item && SameText(item->Get_Name(), name)) return item;
  return nullptr;
}

void TQLXMLObjectTypeRegistry::RegisterXMLObjectClass(const TClassInfo& cls) {
  // The type name is a virtual of the class: ask an instance.
  auto instance = std::dynamic_pointer_cast<TQLXMLObject>(cls.NewInstance());
  // A class whose instance is not a TQLXMLObject is skipped without an error.
  if (!instance) return;
  const String name = instance->GetTypeName();
  // Taken only after the instance was created and asked for its name, so no constructor or
  // GetTypeName code runs while the lock is held.
  std::lock_guard<std::mutex> lock(FLock);
  for (const auto& [known, _] : FClasses)
    if (SameText(known, name)) return;
  // Stores the address, so the class info must outlive the registry.
  FClasses.emplace_back(name, &cls);
}

void TQLXMLObjectTypeRegistry::GetClassList(TXMLObjectClassList& list) const {
  std::lock_guard<std::mutex> lock(FLock);
  // Replaces the caller's list with a copy, which can then be walked without the lock.
  list = FClasses;
}

const TClassInfo* TQLXMLObjectTypeRegistry::GetClass(const String& typeName) const {
  std::lock_guard<std::mutex> lock(FLock);
  for (const auto& [name, cls] : FClasses)
    if (SameText(name, typeName)) return cls;
  return nullptr;
}

IQLXMLObjectListPtr TQLXMLObjectDesignServices::GetXMLObjectList(const String& types) {
  auto result = std::make_shared<TQLXMLObjectList>();
  auto design = QLProjectObjectDesignServices();
  // The result is never null: with no design service or no objects, the caller gets an empty list.
  if (!design) return result;
  auto objects = design->GetObjectList(kXMLObjectCategory);
  if (!objects || objects->Get_Count() == 0) return result;
  TStringList names;
  names.SetCommaText(types);
  for (int i = 0; i < objects->Get_Count(); ++i) {
    auto object = std::dynamic_pointer_cast<IQLXMLObject>(objects->ProjectObjects(i));
    if (!object) continue;
    // An empty filter lets every XML object through. With "one,two", only objects whose TypeName
    // is found among those two entries are added.
    if (types.empty() || names.IndexOf(object->TypeName()) >= 0) result->AddXMLObject(object);
  }
  return result;
}

void TXMLObjectTypeRegistry::RegisterXMLObjectClass(const TClassInfo& cls) {
  TCoreIoC::Resolve<IQLXMLObjectTypeRegistry>()->RegisterXMLObjectClass(cls);
}

void TXMLObjectTypeRegistry::GetClassList(TXMLObjectClassList& list) {
  TCoreIoC::Resolve<IQLXMLObjectTypeRegistry>()->GetClassList(list);
}

const TClassInfo* TXMLObjectTypeRegistry::GetClass(const String& typeName) {
  return TCoreIoC::Resolve<IQLXMLObjectTypeRegistry>()->GetClass(typeName);
}

IQLXMLObjectListPtr TXMLObjectDesignService::GetXMLObjectList(const String& types) {
  return TCoreIoC::Resolve<IQLXMLObjectDesignServices>()->GetXMLObjectList(types);
}

void RegisterXMLObjectModule() {
  // The serialization and IoC registrations have separate guards, so each runs under its own once
  // flag.
  static std::once_flag once;
  std::call_once(once, [] { TSerializationRegistry::RegisterClass(TQLXMLObject::StaticClassInfo(), u"xmldoc"); });
  static TIoCOnceFlag iocOnce;
  iocOnce.Run([] {
    TCoreIoCRegister::RegisterType<IQLXMLObjectTypeRegistry, TQLXMLObjectTypeRegistry>(true);
    TCoreIoCRegister::RegisterType<IQLXMLObjectDesignServices, TQLXMLObjectDesignServices>(true);
  });
}

void RegisterXMLObjectTypes() {
  // Has to come first, since the next call resolves the registry from the container. Calling this
  // function again adds nothing, because a known type name is ignored.
  RegisterXMLObjectModule();
  TXMLObjectTypeRegistry::RegisterXMLObjectClass(TQLXMLObject::StaticClassInfo());
}

}  // namespace ql
