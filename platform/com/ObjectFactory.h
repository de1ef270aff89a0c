// Objects made by class name (the programmatic ids scripts pass to CreateObject and
// `new ActiveXObject`): one table of named factories for the process, filled by the core and by
// packages.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/com/Dispatch.h"

namespace ql {

using TObjectFactoryFunc = std::function<std::shared_ptr<IDispatch>()>;

// Class names match without case (ASCII). Thread-safety: every operation may be called from any
// thread; a factory runs outside the table's lock, on the caller's thread.
class TObjectFactory {
 public:
  TObjectFactory() = delete;

  // Adds or replaces the factory of a class name. EArgumentException for an empty name or an empty
  // factory.
  static void Register(StringView className, TObjectFactoryFunc factory);
  // False when no factory had the name.
  static bool Unregister(StringView className);
  static bool IsRegistered(StringView className);
  // The registered names, in the spelling they were registered with, sorted without case.
  static std::vector<String> RegisteredNames();

  // A new object of the class. An unknown name raises EOleSysError with the result of run-time
  // error 429 and "ActiveX component can't create object: '<name>'"; a factory that answers no
  // object raises the same; what a factory raises passes through.
  static std::shared_ptr<IDispatch> Create(StringView className);
};

// The seam the script engines create objects through: TObjectFactory::Create.
std::shared_ptr<IDispatch> CreateObjectByName(StringView className);

}  // namespace ql
