// The record of the targets that already ran in one call chain, so that each runs once in it.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "base/Text.h"

namespace ql {

// Thread-safety: shared by the runners of one chain across threads; every operation locks.
class ITargetDependencyChain {
 public:
  virtual ~ITargetDependencyChain() = default;
  virtual bool HasRun(const String& targetID) const = 0;
  virtual void MarkAsRun(const String& targetID) = 0;
  // Sets the current record aside and starts an empty one; Restore brings the last one back.
  virtual void Reset() = 0;
  virtual void Restore() = 0;
};
using ITargetDependencyChainPtr = std::shared_ptr<ITargetDependencyChain>;

class TTargetDependencyChain final : public ITargetDependencyChain {
 public:
  bool HasRun(const String& targetID) const override;
  void MarkAsRun(const String& targetID) override;
  void Reset() override;
  void Restore() override;

 private:
  mutable std::mutex FLock;
  std::set<String> FDependencyChain;  // exact case
  std::vector<std::set<String>> FResetStack;
};

}  // namespace ql
