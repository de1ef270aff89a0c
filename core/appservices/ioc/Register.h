// Registering services with the IoC container, and the container's exception classes.
#pragma once

#include <memory>
#include <mutex>
#include <typeinfo>

#include "core/appservices/ioc/Internal.h"
#include "base/Exception.h"
#include "core/foundation/TypeName.h"

namespace ql {

QL_DECLARE_EXCEPTION(EIoCException, Exception);
QL_DECLARE_EXCEPTION(EIoCRegistrationException, EIoCException);
QL_DECLARE_EXCEPTION(EIoCResolutionException, EIoCException);

// Registers implementations under their interface type and an optional name (names ignore case).
// Thread-safety: safe from any thread; registrations are made during start-up.
class TCoreIoCRegister {
 public:
  // Registers class C for interface I. A class that does not implement I is accepted here and
  // fails at its first resolution.
  template <class I, class C>
  static void RegisterType(bool isSingleton, StringView name = StringView()) {
    auto reg = NewRegistration<I>(isSingleton);
    reg->ImplClass = &ioc_detail::CreateClassInstance<I, C>;
    IocContainerInfo().Add(std::move(reg), name);
  }

  // Registers a function that makes the instances of interface I.
  template <class I>
  static void RegisterType(TActivatorDelegate<I> activator, bool isSingleton, StringView name = StringView()) {
    auto reg = NewRegistration<I>(isSingleton);
    reg->ActivatorDelegate = [activator = std::move(activator)]() -> TIoCInstance {
      std::shared_ptr<I> instance = activator ? activator() : nullptr;
      return {instance, instance};
    };
    IocContainerInfo().Add(std::move(reg), name);
  }

 private:
  template <class I>
  static std::unique_ptr<TIoCRegistration> NewRegistration(bool isSingleton) {
    auto reg = std::make_unique<TIoCRegistration>();
    reg->IInterface = typeid(I);
    reg->InterfaceName = TypeShortName(typeid(I));
    reg->IsSingleton = isSingleton;
    return reg;
  }
};

// A once-flag for registration routines: the routine runs once per life of the container, and again
// after ReleaseSingletons emptied it, so that a process can bring the core up a second time. A run
// that raises counts as not run. Thread-safety: concurrent callers wait for the first.
class TIoCOnceFlag {
 public:
  template <class F>
  void Run(F&& routine) {
    std::lock_guard<std::mutex> lock(FLock);
    const uint64_t generation = IocContainerInfo().Generation();
    if (FDoneIn == generation) return;
    routine();
    FDoneIn = generation;
  }

 private:
  std::mutex FLock;
  uint64_t FDoneIn = 0;
};

}  // namespace ql
