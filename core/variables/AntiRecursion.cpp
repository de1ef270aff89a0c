// The anti-recursion guard.
#include "core/variables/AntiRecursion.h"

#include <functional>

namespace ql {

bool TVariableAntiRecursion::TryPushVariable(const String& AVariable) {
  const size_t hash = std::hash<String>()(AVariable);
  // The hash is compared first, so the full string comparison runs only when hashes match. A
  // repeated name is refused before anything changes.
  for (size_t i = 0; i < FCount; ++i)
    if (FHashes[i] == hash && FStack[i] == AVariable) return false;
  if (FCount == FStack.size()) {
    if (FStack.empty()) {  // chains are short; spare the early regrowths
      FStack.reserve(8);
      FHashes.reserve(8);
    }
    FStack.emplace_back();
    FHashes.emplace_back();
  }
  // When FCount is below the vector's size, this overwrites a slot left by an earlier pop.
  FStack[FCount] = AVariable;
  FHashes[FCount] = hash;
  ++FCount;
  return true;
}

bool TVariableAntiRecursion::TryPopVariable(const String& AVariable) {
  // Pops must mirror pushes in reverse order.
  if (FCount == 0 || FStack[FCount - 1] != AVariable) return false;
  --FCount;
  return true;
}

}  // namespace ql
