// Registering services with the IoC container, and the container's exception classes.
#pragma once

#include <memory>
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

}  // namespace ql
