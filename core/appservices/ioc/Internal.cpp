// The IoC store: registration, resolution and release under one re-entrant lock.
#include "core/appservices/ioc/Internal.h"

#include "core/appservices/ioc/Register.h"
#include "base/Format.h"
#include "core/foundation/TypeName.h"

namespace ql {
namespace {

// Stores registrations by interface type and lower-case name and turns them into instances on
// request. Resolve finds the record under FData and returns a held singleton at once; otherwise it
// takes Monitor, looks again and lets CreateInstance run the factory. Where both locks are held,
// Monitor is taken before FData, and that order must stay to avoid a deadlock.
std::shared_ptr<void> AsInterface(const TIoCRegistration& reg, const TIoCInstance& instance) {
  if (!instance.AsInterface)
    throw EIoCResolutionException(Format(u"The Implementation registered for type %s does not actually implement %s",
                                         reg.InterfaceName, reg.InterfaceName));
  return instance.AsInterface;
}

TIoCInstance CreateInstance(const TIoCRegistration& reg) {
  if (reg.ImplClass) {
    TIoCInstance instance = reg.ImplClass();
    if (!instance.Object)
      throw EIoCResolutionException(Format(
          u"The Implementation registered for type %s has no constructor without parameters", reg.InterfaceName));
    return instance;
  }
  TIoCInstance instance;
  if (reg.ActivatorDelegate) instance = reg.ActivatorDelegate();
  // Also reached when the record has neither factory. The exception leaves Resolve before anything
  // is stored, so the next call tries again.
  if (!instance.Object)
    throw EIoCResolutionException(
        Format(u"The Activator Delegate registered for type %s did not instantiate an instance", reg.InterfaceName));
  return instance;
}

}  // namespace

TIoCContainerStore::TIoCContainerStore() = default;
TIoCContainerStore::~TIoCContainerStore() = default;

// The caller must hold FData. The record still belongs to the map, so the pointer is good only
// until Clear.
TIoCRegistration* TIoCContainerStore::Find(const std::type_info& type, StringView name) {
  auto it = FItems.find(Key(std::type_index(type), AsciiLower(name)));
  return it == FItems.end() ? nullptr : it->second.get();
}

void TIoCContainerStore::Add(std::unique_ptr<TIoCRegistration> registration, StringView name) {
  std::lock_guard<std::mutex> data(FData);
  // Lower-casing the name here and in Find makes "Primary" and "PRIMARY" the same key.
  Key key(registration->IInterface, AsciiLower(name));
  if (FItems.count(key))
    throw EIoCRegistrationException(Format(u"An implementation for type %s with name %s is already registered with IoC",
                                           registration->InterfaceName, name));
  FItems.emplace(std::move(key), std::move(registration));
}

bool TIoCContainerStore::IsRegistered(const std::type_info& type, StringView name) {
  std::lock_guard<std::mutex> data(FData);
  return Find(type, name) != nullptr;
}

std::shared_ptr<void> TIoCContainerStore::Resolve(const std::type_info& type, StringView name) {
  // Records are never removed while other threads run, and their factories never change.
  TIoCRegistration* reg;
  TIoCInstance instance;
  {
    std::lock_guard<std::mutex> data(FData);
    reg = Find(type, name);
    if (!reg) throw EIoCResolutionException(Format(u"No implementation registered for type %s", TypeShortName(type)));
    // The copy shares ownership, so the instance survives a ReleaseSingleton that runs right after
    // FData is left.
    if (reg->IsSingleton) instance = reg->Instance;
  }
  // For a transient, instance is still empty here, so it goes on to be created.
  if (instance.Object) return AsInterface(*reg, instance);

  std::lock_guard<std::recursive_mutex> monitor(Monitor);
  if (reg->IsSingleton) {
    // Another thread may have created it while this one waited.
    std::lock_guard<std::mutex> data(FData);
    instance = reg->Instance;
  }
  if (!instance.Object) {
    // FData must be free here: the constructor may call Resolve, which locks it, and a std::mutex
    // cannot be locked twice by one thread.
    instance = CreateInstance(*reg);
    if (reg->IsSingleton) {
      std::lock_guard<std::mutex> data(FData);
      // Stored even when AsInterface is empty; later calls then raise the same error without
      // constructing again.
      reg->Instance = instance;
    }
  }
  return AsInterface(*reg, instance);
}

void TIoCContainerStore::ReleaseSingleton(const std::type_info& type) {
  TIoCInstance released;  // dies after the locks are left: its destructor may use the container
  std::lock_guard<std::recursive_mutex> monitor(Monitor);
  std::lock_guard<std::mutex> data(FData);
  TIoCRegistration* reg = Find(type, StringView());
  if (!reg) throw EIoCResolutionException(Format(u"No implementation registered for type %s", TypeShortName(type)));
  // Leaves an empty instance behind, so the next Resolve creates a new one; a transient's record
  // is untouched.
  if (reg->IsSingleton) released = std::exchange(reg->Instance, TIoCInstance());
}

void TIoCContainerStore::Clear() {
  // Declared before the locks so that it is destroyed after them: destructors of the held
  // instances may call the container again.
  std::map<Key, std::unique_ptr<TIoCRegistration>> items;
  std::lock_guard<std::recursive_mutex> monitor(Monitor);
  std::lock_guard<std::mutex> data(FData);
  items.swap(FItems);
  FGeneration.fetch_add(1, std::memory_order_acq_rel);
}

TIoCContainerStore& IocContainerInfo() {
  // Never destroyed: singletons the host did not release must not die after what they use.
  static TIoCContainerStore* const store = new TIoCContainerStore();
  return *store;
}

void IocContainerCleanUp() { IocContainerInfo().Clear(); }

}  // namespace ql
