// The anti-recursion guard.
#include "core/variables/AntiRecursion.h"

#include <functional>

namespace ql {

bool TVariableAntiRecursion::TryPushVariable(const String& AVariable) {
  const size_t hash = std::hash<String>()(AVariable);
  for (size_t i = 0; i < FStack.size(); ++i)
    if (FHashes[i] == hash && FStack[i] == AVariable) return false;
  if (FStack.empty()) {  // chains are short; spare the early regrowths
    FStack.reserve(8);
    FHashes.reserve(8);
  }
  FStack.push_back(AVariable);
  FHashes.push_back(hash);
  return true;
}

bool TVariableAntiRecursion::TryPopVariable(const String& AVariable) {
  if (FStack.empty() || FStack.back() != AVariable) return false;
  FStack.pop_back();
  FHashes.pop_back();
  return true;
}

}  // namespace ql
