// The message channel through which the core posts change notices, and the variable-change message.
// Only the operations the variables need are declared here; the engine supplies the channel.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Text.h"
#include "core/foundation/WeakReference.h"
#include "platform/com/Variant.h"

namespace ql {

enum TVariableScope : uint8_t;

// Base of every message record a channel carries.
struct TOrvelMessage {
  explicit TOrvelMessage(int32_t id) : MsgID(id) {}
  virtual ~TOrvelMessage() = default;
  int32_t MsgID;
};
using TOrvelMessagePtr = std::shared_ptr<const TOrvelMessage>;

// A variable's value changed (set, appended, reset or a macro re-read).
struct TCoreVariableChangeMessage : TOrvelMessage {
  static constexpr int32_t ID = 5190;
  TCoreVariableChangeMessage(String name, Variant value, TVariableScope scope, bool isReset, String projectID)
      : TOrvelMessage(ID),
        Name(std::move(name)),
        Value(std::move(value)),
        VariableScope(scope),
        IsReset(isReset),
        ProjectID(std::move(projectID)) {}
  String Name;
  Variant Value;
  TVariableScope VariableScope;
  bool IsReset;
  String ProjectID;
};

class IMessageChannel;

// Wraps message records and posts them; posting does not wait for delivery.
class TChannelHelper {
 public:
  explicit TChannelHelper(IMessageChannel& channel) : FChannel(channel) {}
  template <class TMessage>
  void Send(TMessage message);

 private:
  IMessageChannel& FChannel;
};

// A channel of messages from the core to its subscribers.
// Thread-safety: implementations accept posts and setting changes from any thread.
class IMessageChannel {
 public:
  virtual ~IMessageChannel() = default;
  virtual void SetEnabled(bool value) = 0;
  virtual bool GetEnabled() const = 0;
  virtual void SetOwnerID(const String& value) = 0;
  virtual String GetOwnerID() const = 0;
  TChannelHelper GetQueue() { return TChannelHelper(*this); }
  // Hands the message to the channel's dispatcher.
  virtual void PostMessage(TOrvelMessagePtr message) = 0;
};
using IMessageChannelPtr = std::shared_ptr<IMessageChannel>;

template <class TMessage>
void TChannelHelper::Send(TMessage message) {
  FChannel.PostMessage(std::make_shared<const TMessage>(std::move(message)));
}

}  // namespace ql
