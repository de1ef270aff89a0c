// The anti-recursion guard.
#include "core/variables/AntiRecursion.h"

#include <algorithm>


namespace ql {

bool TVariableAntiRecursion::TryPushVariable(const String& AVariable) {
  if (std::find(FStack.begin(), FStack.end(), AVariable) != FStack.end()) return false;
  FStack.push_back(AVariable);
  return true;
}

bool TVariableAntiRecursion::TryPopVariable(const String& AVariable) {
  if (FStack.empty() || FStack.back() != AVariable) return false;
  FStack.pop_back();
  return true;
}

}  // namespace ql
