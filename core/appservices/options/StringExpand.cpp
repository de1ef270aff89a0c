/*
 * Holds one process-wide factory that a registration call replaces and each request for an
 * expander calls.
 */
#include <mutex>

#include "base/Exception.h"
#include "core/appservices/options/Interfaces.h"

namespace ql {

namespace {

std::mutex& FactoryLock() {
  static std::mutex lock;
  return lock;
}

TStringExpandFactory& Factory() {
  static TStringExpandFactory factory;
  return factory;
}

}  // namespace

void SetStringExpandFactory(TStringExpandFactory factory) {
  std::lock_guard guard(FactoryLock());
  Factory() = std::move(factory);
}

IStringExpandPtr NewStringExpand() {
  TStringExpandFactory factory;
  {
    // Copied under the lock but called outside it, so a factory may itself use these functions
    // without deadlock.
    std::lock_guard guard(FactoryLock());
    factory = Factory();
  }
  if (!factory) throw Exception(u"No option-string expander is registered");
  return factory();
}

}  // namespace ql
