// The project notification service and its process-wide instance.
#include "core/engine/ProjectRunnerMessageServiceImpl.h"

#include <algorithm>

#include "base/Exception.h"

namespace ql {

// Keeps subscribers with their filter masks and passes project notifications to those whose mask
// admits the id. FLock guards the list; this look-up does not take it, so its callers must hold
// it.
bool TProjectMessageService::FindMask(const IProjectRunnerMessageSubscriber* subscriber, uint32_t& mask) const {
  for (const auto& [s, m] : FSubscribers)
    if (s.get() == subscriber) {
      mask = m;
      return true;
    }
  return false;
}

bool TProjectMessageService::SubScribe(const IProjectRunnerMessageSubscriberPtr& subscriber, uint32_t filterMask) {
  if (!subscriber) throw EArgumentNilException("SubScribe needs a subscriber.");
  std::lock_guard<std::mutex> l(FLock);
  uint32_t mask;
  if (FindMask(subscriber.get(), mask)) return false;
  FSubscribers.emplace_back(subscriber, filterMask);
  return true;
}

void TProjectMessageService::UnSubScribe(const IProjectRunnerMessageSubscriberPtr& subscriber) {
  std::lock_guard<std::mutex> l(FLock);
  std::erase_if(FSubscribers, [&](const auto& entry) { return entry.first == subscriber; });
}

void TProjectMessageService::SendProjectMessage(const TProjectRunnerMessage& message) {
  QL_ASSERT(message.Msg > 1280);
  std::vector<IProjectRunnerMessageSubscriberPtr> subscribers;
  {
    std::lock_guard<std::mutex> l(FLock);
    // Copies the shared pointers, so a subscriber stays alive during its call even if it is
    // unsubscribed meanwhile.
    for (const auto& entry : FSubscribers) subscribers.push_back(entry.first);
  }
  for (const IProjectRunnerMessageSubscriberPtr& subscriber : subscribers) {
    uint32_t mask;
    {
      std::lock_guard<std::mutex> l(FLock);
      // Looks again, so a subscriber removed since the copy, perhaps by an earlier Dispatch, is
      // skipped.
      if (!FindMask(subscriber.get(), mask)) continue;
    }
    // With mask 1281, id 1281 passes, but 1282 & 1281 gives 1280 and is held back; mask 1283
    // admits both.
    if (mask == 0 || (message.Msg & mask) == message.Msg) subscriber->Dispatch(message);
  }
}

IProjectRunnerMessageServicePtr ProjectRunnerMessageService() {
  static const IProjectRunnerMessageServicePtr service = std::make_shared<TProjectMessageService>();
  return service;
}

}  // namespace ql
