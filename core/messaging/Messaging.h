// Factories of channels and dispatchers.
#pragma once

#include "core/interfaces/MessageChannel.h"

namespace ql {

struct TMessageChannelFactory {
  // A new channel: enabled, without dispatchers.
  static IMessageChannelPtr CreateChannel();
};

struct TMessageDispatcherFactory {
  // A dispatcher that delivers on a thread of its own.
  static IMessageDispatcherPtr CreateDispatcher();
  // A dispatcher that delivers on the host's main thread.
  static IMessageDispatcherPtr CreateUIDispatcher();
};

}  // namespace ql
