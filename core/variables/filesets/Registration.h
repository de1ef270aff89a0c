// Registration that tolerates a second call for the same interface.
#pragma once

#include "core/appservices/ioc/IoC.h"
#include "core/appservices/ioc/Register.h"

namespace ql::filesets_detail {

template <class I, class C>
void RegisterOnce(bool isSingleton) {
  if (TCoreIoC::IsRegistered<I>()) return;  // asked, not thrown and caught at every start
  try {
    TCoreIoCRegister::RegisterType<I, C>(isSingleton);
  } catch (const EIoCRegistrationException&) {
    // registered meanwhile
  }
}

}  // namespace ql::filesets_detail
