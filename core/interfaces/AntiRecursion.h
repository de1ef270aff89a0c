// The guard that stops one chain of expansions from entering a variable it is already computing.
#pragma once

#include <memory>

#include "base/Text.h"

namespace ql {

// Callers pass lower-cased full names; comparison is exact.
class IVariableAntiRecursion {
 public:
  virtual ~IVariableAntiRecursion() = default;
  // False, leaving the stack, when the name is already on it.
  virtual bool TryPushVariable(const String& AVariable) = 0;
  // False, leaving the stack, unless the name is on top.
  virtual bool TryPopVariable(const String& AVariable) = 0;
};
using IVariableAntiRecursionPtr = std::shared_ptr<IVariableAntiRecursion>;

}  // namespace ql
