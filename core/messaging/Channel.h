// The message channel: fans each posted message out to its subscribed dispatchers.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/interfaces/MessageChannel.h"
#include "core/messaging/Dispatchers.h"
#include "core/variables/MessageInterest.h"

namespace ql {

// Dispatchers are held weakly, in subscription order, without duplicates: a dispatcher whose last
// owner lets go leaves the channel by itself. The list is replaced on change and shared by the
// posts in progress, so a post never holds the lock while it hands messages on.
// Thread-safety: every operation may be called from any thread.
class TOrvelMessageChannel : public TWeakReferencedObject, public IMessageChannel, public IMessageInterest {
 public:
  TOrvelMessageChannel();
  ~TOrvelMessageChannel() override;

  bool GetEnabled() const override;
  void SetEnabled(bool value) override;
  String GetOwnerID() const override;
  void SetOwnerID(const String& value) override;
  TOnErrorMethod GetOnError() const override;
  void SetOnError(TOnErrorMethod value) override;
  bool GetIncludeParentID() const override;
  void SetIncludeParentID(bool value) override;
  TChannelHelper GetQueue() override { return FHelper; }
  void Subscribe(const IMessageDispatcherPtr& dispatcher) override;
  void UnSubscribe(const IMessageDispatcher* dispatcher) override;
  void HandleError(const String& errorText) override;
  // Drops the message while disabled; may wait for the back-pressure gate before anything else.
  void PostMessage(const TOrvelMessagePtr& message) override;

  // The subscribed dispatchers still alive, in subscription order.
  std::vector<IMessageDispatcherPtr> GetDispatchers() const;
  // True when an enabled subscriber's target handles the id, or has no target yet to ask.
  bool IsWanted(uint32_t msgID) const override;
  // True when there are enabled subscribers and each one's target reads only trouble.
  bool IsOnlyTroubleWanted() const override;

 private:
  struct TEntry {
    const IMessageDispatcher* Key;
    std::weak_ptr<IMessageDispatcher> Dispatcher;
  };
  using TEntries = std::vector<TEntry>;

  // Every post takes it for the copy of one pointer: a lock that never enters the kernel.
  mutable TQueueLock FDispatchersLock;
  std::shared_ptr<const TEntries> FDispatchers;
  // Entries of FDispatchers; lets IsWanted answer an empty channel without the lock.
  std::atomic<size_t> FDispatcherCount{0};
  std::atomic<bool> FEnabled{true};
  mutable std::mutex FLock;  // the settings below
  TOnErrorMethod FOnError;
  String FOwnerID;
  bool FIncludeParentID = false;
  TChannelHelper FHelper;
};

// Stands for another channel with an owner id of its own: with IncludeParentID set the owner id is
// the wrapped channel's, a comma and the own one. Everything else goes to the wrapped channel; its
// helper therefore posts straight to the wrapped channel.
// Thread-safety: every operation may be called from any thread.
class TOrvelMessageChannelProxy : public TWeakReferencedObject, public IMessageChannel, public IMessageInterest {
 public:
  explicit TOrvelMessageChannelProxy(IMessageChannelPtr actualChannel);

  bool GetEnabled() const override { return FActualChannel->GetEnabled(); }
  void SetEnabled(bool value) override { FActualChannel->SetEnabled(value); }
  String GetOwnerID() const override;
  void SetOwnerID(const String& value) override;
  TOnErrorMethod GetOnError() const override { return FActualChannel->GetOnError(); }
  void SetOnError(TOnErrorMethod value) override { FActualChannel->SetOnError(std::move(value)); }
  bool GetIncludeParentID() const override;
  void SetIncludeParentID(bool value) override;
  TChannelHelper GetQueue() override { return FActualChannel->GetQueue(); }
  void Subscribe(const IMessageDispatcherPtr& dispatcher) override { FActualChannel->Subscribe(dispatcher); }
  void UnSubscribe(const IMessageDispatcher* dispatcher) override { FActualChannel->UnSubscribe(dispatcher); }
  void HandleError(const String& errorText) override { FActualChannel->HandleError(errorText); }
  void PostMessage(const TOrvelMessagePtr& message) override { FActualChannel->PostMessage(message); }
  // The wrapped channel's answers; yes (and not only trouble) when it cannot tell.
  bool IsWanted(uint32_t msgID) const override;
  bool IsOnlyTroubleWanted() const override;

  const IMessageChannelPtr& GetActualChannel() const { return FActualChannel; }

 private:
  const IMessageChannelPtr FActualChannel;
  mutable std::mutex FLock;
  String FOwnerID;
  bool FIncludeParentID = false;
};

}  // namespace ql
