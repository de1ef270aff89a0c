// Resolving services from the IoC container, and releasing singletons.
#pragma once

#include <memory>
#include <typeinfo>

#include "core/appservices/ioc/Internal.h"
#include "core/appservices/ioc/Register.h"

namespace ql {

// Resolution by interface type. Transients are new on every call; a singleton is created once,
// on its first resolution, also when several threads ask at once.
// Thread-safety: safe from any thread; ReleaseSingletons only after all other threads have ended.
class TCoreIoC {
 public:
  // An instance of I; raises EIoCResolutionException when none can be had.
  template <class I>
  static std::shared_ptr<I> Resolve(StringView name = StringView()) {
    return std::static_pointer_cast<I>(IocContainerInfo().Resolve(typeid(I), name));
  }

  // Whether I has a registration of that name; lets optional services be asked for without the
  // cost of a failed resolution.
  template <class I>
  static bool IsRegistered(StringView name = StringView()) {
    return IocContainerInfo().IsRegistered(typeid(I), name);
  }

  // Drops the held instance of I's unnamed singleton; the next resolution creates a new one.
  template <class I>
  static void ReleaseSingleton() {
    IocContainerInfo().ReleaseSingleton(typeid(I));
  }

  // Frees every registration with its held instance. The host calls it last, after shut-down.
  static void ReleaseSingletons();
};

}  // namespace ql
