// Start-up registration that tolerates a second call (library load and explicit calls both run it).
#pragma once

#include "core/appservices/ioc/Register.h"

namespace ql::filesets_detail {

template <class I, class C>
void RegisterOnce(bool isSingleton) {
  try {
    TCoreIoCRegister::RegisterType<I, C>(isSingleton);
  } catch (const EIoCRegistrationException&) {
    // already registered
  }
}

}  // namespace ql::filesets_detail
