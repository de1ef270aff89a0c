/*
 * Keeps the set of target ids already run in a call chain, plus a stack of sets put aside, so that
 * Reset and Restore nest like brackets, all under one mutex.
 */
#include "core/engine/Stepping.Target.DependencyChain.h"

namespace ql {

bool TTargetDependencyChain::HasRun(const String& targetID) const {
  std::lock_guard<std::mutex> lock(FLock);
  return FDependencyChain.count(targetID) != 0;
}

void TTargetDependencyChain::MarkAsRun(const String& targetID) {
  std::lock_guard<std::mutex> lock(FLock);
  FDependencyChain.insert(targetID);
}

void TTargetDependencyChain::Reset() {
  std::lock_guard<std::mutex> lock(FLock);
  FResetStack.push_back(std::move(FDependencyChain));
  // A moved-from set has no promised content, so it is cleared to be surely empty.
  FDependencyChain.clear();
}

void TTargetDependencyChain::Restore() {
  std::lock_guard<std::mutex> lock(FLock);
  // A Restore without a matching Reset leaves the current record alone.
  if (FResetStack.empty()) return;
  FDependencyChain = std::move(FResetStack.back());
  FResetStack.pop_back();
}

}  // namespace ql
