// The IoC container's store: registration records keyed by interface type and name, and the
// activator that constructs implementation classes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "base/Text.h"

namespace ql {

// One instance made for a registration: the object itself, and the same object seen as the
// registered interface (empty when it does not implement it).
struct TIoCInstance {
  std::shared_ptr<void> Object;
  std::shared_ptr<void> AsInterface;
};

// Makes one instance; Object stays empty when none could be made.
using TIoCFactory = std::function<TIoCInstance()>;

// A function that returns an instance of interface I, or nothing.
template <class I>
using TActivatorDelegate = std::function<std::shared_ptr<I>()>;

// One registration; the store owns it.
struct TIoCRegistration {
  std::type_index IInterface = typeid(void);
  String InterfaceName;           // the interface's short name, for messages
  TIoCFactory ImplClass;          // constructs the implementation class, or empty
  TIoCFactory ActivatorDelegate;  // calls the registered activator function, or empty
  bool IsSingleton = false;
  TIoCInstance Instance;  // the singleton once created
};

// Registrations keyed by interface type plus registration name (ignoring case).
// Thread-safety: FData guards the map and every held instance and is never held while calling
// out. Monitor, a re-entrant lock, is held while an instance is created or a singleton stored or
// cleared, so service constructors run one at a time and may resolve other services; a held
// singleton is handed out without waiting for Monitor. Clear only after other threads have ended.
class TIoCContainerStore {
 public:
  TIoCContainerStore();
  ~TIoCContainerStore();
  TIoCContainerStore(const TIoCContainerStore&) = delete;
  TIoCContainerStore& operator=(const TIoCContainerStore&) = delete;

  // Raises EIoCRegistrationException when the key is taken; the existing registration stays.
  void Add(std::unique_ptr<TIoCRegistration> registration, StringView name);
  // The instance seen as the interface; raises EIoCResolutionException on every failure.
  std::shared_ptr<void> Resolve(const std::type_info& type, StringView name);
  // Whether a registration exists for the key (resolving it may still fail).
  bool IsRegistered(const std::type_info& type, StringView name);
  // Drops the held singleton of the unnamed registration.
  void ReleaseSingleton(const std::type_info& type);
  // Frees every registration and the instances it holds, and starts a new generation.
  void Clear();
  // Counts the container's lives: 1 at first, one more after each Clear.
  uint64_t Generation() const { return FGeneration.load(std::memory_order_acquire); }

 private:
  using Key = std::pair<std::type_index, String>;

  TIoCRegistration* Find(const std::type_info& type, StringView name);

  std::recursive_mutex Monitor;
  std::mutex FData;
  std::map<Key, std::unique_ptr<TIoCRegistration>> FItems;
  std::atomic<uint64_t> FGeneration{1};
};

// The process-wide store, created on first use.
TIoCContainerStore& IocContainerInfo();
// Frees every registration of the process-wide store; later use starts from an empty store.
void IocContainerCleanUp();

// Constructs classes through their constructor without parameters.
class TClassActivator {
 public:
  // A new instance, or empty when C has no constructor without parameters.
  template <class C>
  static std::shared_ptr<C> CreateInstance() {
    if constexpr (std::is_default_constructible_v<C>)
      return std::make_shared<C>();
    else
      return nullptr;
  }
};

namespace ioc_detail {

template <class I, class C>
TIoCInstance CreateClassInstance() {
  std::shared_ptr<C> object = TClassActivator::CreateInstance<C>();
  if (!object) return {};
  std::shared_ptr<I> view;
  if constexpr (std::is_convertible_v<C*, I*>)
    view = object;
  else if constexpr (std::is_polymorphic_v<C> && std::is_polymorphic_v<I>)
    view = std::dynamic_pointer_cast<I>(object);
  return {object, view};
}

}  // namespace ioc_detail
}  // namespace ql
