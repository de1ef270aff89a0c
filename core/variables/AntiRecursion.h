// The guard that stops one chain of expansions from entering a variable it is already computing.
#pragma once

#include <memory>
#include <vector>

#include "base/Text.h"
#include "core/interfaces/AntiRecursion.h"

namespace ql {

// One stack of names for one chain of calls.
// Thread-safety: none; a guard belongs to the one thread that runs its chain.
class TVariableAntiRecursion : public IVariableAntiRecursion {
 public:
  bool TryPushVariable(const String& AVariable) override;
  bool TryPopVariable(const String& AVariable) override;
  size_t Count() const { return FCount; }

 private:
  // Hashes beside the names: most pushes compare against names of the same length and prefix.
  // Slots past FCount keep their buffers, so a guard that sees thousands of pushes (a namespace
  // reset) allocates only for its deepest chain.
  std::vector<String> FStack;
  std::vector<size_t> FHashes;
  size_t FCount = 0;
};

}  // namespace ql
