// The project notification service.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "core/engine/ProjectRunnerMessageService.h"

namespace ql {

// Subscribers in subscription order with their masks. A send calls each subscriber that is still
// subscribed when its turn comes, outside the lock.
class TProjectMessageService : public IProjectRunnerMessageService {
 public:
  bool SubScribe(const IProjectRunnerMessageSubscriberPtr& subscriber, uint32_t filterMask) override;
  void UnSubScribe(const IProjectRunnerMessageSubscriberPtr& subscriber) override;
  void SendProjectMessage(const TProjectRunnerMessage& message) override;

 private:
  // Under FLock: the subscriber's mask, false when it is not subscribed.
  bool FindMask(const IProjectRunnerMessageSubscriber* subscriber, uint32_t& mask) const;

  mutable std::mutex FLock;
  std::vector<std::pair<IProjectRunnerMessageSubscriberPtr, uint32_t>> FSubscribers;
};

}  // namespace ql
