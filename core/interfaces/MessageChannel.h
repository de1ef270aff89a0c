// The message channel through which the core posts build events and change notices, the dispatcher
// and target interfaces, and the variable-change message. The engine supplies the implementations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/Exception.h"
#include "base/Text.h"
#include "core/foundation/WeakReference.h"
#include "platform/com/Variant.h"

namespace ql {

enum TVariableScope : uint8_t;

// Filler after the id of every record; nothing reads or writes it.
struct TMessageFiller {
  uint8_t Bytes[12];
};

// Base of every message record a channel carries. A record is posted as one shared, immutable copy
// that every subscribed dispatcher queues; a receiver reads MsgID before it knows the record's type.
struct TOrvelMessage {
  explicit TOrvelMessage(uint32_t id) : MsgID(id) {}
  virtual ~TOrvelMessage() = default;
  uint32_t MsgID;
  TMessageFiller Dummy;
};
using TOrvelMessagePtr = std::shared_ptr<const TOrvelMessage>;

// A variable's value changed (set, appended, reset or a macro re-read). Carries no date-time.
struct TCoreVariableChangeMessage : TOrvelMessage {
  static constexpr uint32_t ID = 5190;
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

// Takes one posted message.
using TPostMessageProc = std::function<void(const TOrvelMessagePtr&)>;
// Receives an error text of a channel.
using TOnErrorMethod = std::function<void(const String&)>;

// Wraps message records and posts them; posting does not wait for delivery.
class TChannelHelper {
 public:
  // Raises EAssertionFailed "proc cannot be nil!" for an empty proc.
  explicit TChannelHelper(TPostMessageProc proc) : FPostMessageProc(std::move(proc)) {
    if (!FPostMessageProc) AssertionFailed("proc cannot be nil!", __FILE__, __LINE__);
  }
  template <class TMessage>
  void Send(TMessage message) const {
    FPostMessageProc(std::make_shared<const TMessage>(std::move(message)));
  }
  // Send with the record built in place from the constructor's arguments.
  template <class TMessage, class... TArgs>
  void Emplace(TArgs&&... args) const {
    FPostMessageProc(std::make_shared<const TMessage>(std::forward<TArgs>(args)...));
  }

 private:
  TPostMessageProc FPostMessageProc;
};

// Receives delivered records; routes each by its MsgID (ids without a handler are ignored).
class IMessageTarget {
 public:
  virtual ~IMessageTarget() = default;
  virtual void Dispatch(const TOrvelMessage& message) = 0;
  // Whether Dispatch does anything with records of this id; a channel asks it to learn whether a
  // record is worth building. A target that cannot tell says yes.
  virtual bool Handles(uint32_t) const { return true; }
  // Whether Dispatch does anything only with what went wrong: warning and error status records,
  // the ends of failed actions, and the starts of their actions (for their titles).
  virtual bool ReadsOnlyTrouble() const { return false; }
};

class IMessageChannel;
using IMessageChannelPtr = std::shared_ptr<IMessageChannel>;

// A queue between a channel and one target.
// Thread-safety: every operation may be called from any thread.
class IMessageDispatcher {
 public:
  virtual ~IMessageDispatcher() = default;
  // Unsubscribes from the current channel and subscribes to the given one (none: to nothing).
  virtual void SetChannel(const IMessageChannelPtr& value) = 0;
  virtual IMessageChannelPtr GetChannel() const = 0;
  // The target is not owned; it must outlive its time as the dispatcher's target.
  virtual void SetTarget(IMessageTarget* value) = 0;
  virtual IMessageTarget* GetTarget() const = 0;
  virtual bool GetEnabled() const = 0;
  // A disabled dispatcher drops newly posted messages; what is queued stays queued.
  virtual void SetEnabled(bool value) = 0;
  // Queues a message for delivery (dropped while disabled).
  virtual void PostMessage(const TOrvelMessagePtr& message) = 0;
};
using IMessageDispatcherPtr = std::shared_ptr<IMessageDispatcher>;

// A channel of messages from the core to its subscribed dispatchers.
// Thread-safety: implementations accept posts, subscriptions and setting changes from any thread.
class IMessageChannel {
 public:
  virtual ~IMessageChannel() = default;
  virtual bool GetEnabled() const = 0;
  virtual void SetEnabled(bool value) = 0;
  virtual String GetOwnerID() const = 0;
  virtual void SetOwnerID(const String& value) = 0;
  virtual TOnErrorMethod GetOnError() const = 0;
  virtual void SetOnError(TOnErrorMethod value) = 0;
  virtual bool GetIncludeParentID() const = 0;
  virtual void SetIncludeParentID(bool value) = 0;
  // The helper that posts on this channel (for a proxy: on the channel it wraps).
  virtual TChannelHelper GetQueue() = 0;
  // Adds a dispatcher once; a second subscription of the same one changes nothing.
  virtual void Subscribe(const IMessageDispatcherPtr& dispatcher) = 0;
  virtual void UnSubscribe(const IMessageDispatcher* dispatcher) = 0;
  // Passes the text to the error callback when one is set.
  virtual void HandleError(const String& errorText) = 0;
  // Hands the message to every subscribed dispatcher (dropped while disabled).
  virtual void PostMessage(const TOrvelMessagePtr& message) = 0;
};

}  // namespace ql
