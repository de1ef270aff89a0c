// Factories of channels and dispatchers.
#include "core/messaging/Messaging.h"

#include "core/messaging/Channel.h"
#include "core/messaging/Dispatchers.h"

namespace ql {

// Ties the channel and dispatcher interfaces to concrete classes, so callers need only the
// interfaces; each call returns a new object owned by the caller.
IMessageChannelPtr TMessageChannelFactory::CreateChannel() { return std::make_shared<TOrvelMessageChannel>(); }

IMessageDispatcherPtr TMessageDispatcherFactory::CreateDispatcher() {
  return std::make_shared<TThreadedMessageDispatcher>();
}

// Records reach the target only while the main thread pumps, for example through CheckSynchronize;
// until then they queue up.
IMessageDispatcherPtr TMessageDispatcherFactory::CreateUIDispatcher() {
  return std::make_shared<TUIMessageDispatcher>();
}

}  // namespace ql
