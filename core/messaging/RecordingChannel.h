// A message channel for tests: keeps every posted message in order instead of delivering it.
#pragma once

#include <mutex>
#include <vector>

#include "core/interfaces/MessageChannel.h"

namespace ql {

// Subscriptions are ignored: nothing is delivered.
// Thread-safety: every operation may be called from any thread.
class TRecordingMessageChannel : public TWeakReferencedObject, public IMessageChannel {
 public:
  void SetEnabled(bool value) override {
    std::lock_guard<std::mutex> l(FLock);
    FEnabled = value;
  }
  bool GetEnabled() const override {
    std::lock_guard<std::mutex> l(FLock);
    return FEnabled;
  }
  void SetOwnerID(const String& value) override {
    std::lock_guard<std::mutex> l(FLock);
    FOwnerID = value;
  }
  String GetOwnerID() const override {
    std::lock_guard<std::mutex> l(FLock);
    return FOwnerID;
  }
  TOnErrorMethod GetOnError() const override {
    std::lock_guard<std::mutex> l(FLock);
    return FOnError;
  }
  void SetOnError(TOnErrorMethod value) override {
    std::lock_guard<std::mutex> l(FLock);
    FOnError = std::move(value);
  }
  bool GetIncludeParentID() const override {
    std::lock_guard<std::mutex> l(FLock);
    return FIncludeParentID;
  }
  void SetIncludeParentID(bool value) override {
    std::lock_guard<std::mutex> l(FLock);
    FIncludeParentID = value;
  }
  // The helper's lambda keeps a bare pointer to this channel, so the channel must outlive every
  // use of the helper. A message sent through it goes to PostMessage and lands in the same ordered
  // list as a direct post.
  TChannelHelper GetQueue() override {
    return TChannelHelper([this](const TOrvelMessagePtr& m) { PostMessage(m); });
  }
  void Subscribe(const IMessageDispatcherPtr&) override {}
  void UnSubscribe(const IMessageDispatcher*) override {}
  void HandleError(const String& errorText) override {
    // GetOnError returns a copy and releases FLock before the handler runs. The handler may
    // therefore call back into this channel; with the lock still held, such a call would deadlock,
    // since std::mutex is not recursive.
    TOnErrorMethod onError = GetOnError();
    if (onError) onError(errorText);
  }
  void PostMessage(const TOrvelMessagePtr& message) override {
    // Recording does not look at FEnabled, so messages posted to a disabled channel are kept too.
    std::lock_guard<std::mutex> l(FLock);
    FMessages.push_back(message);
  }

  // The messages posted so far, in order.
  std::vector<TOrvelMessagePtr> Messages() const {
    std::lock_guard<std::mutex> l(FLock);
    // The list is copied while the lock is held, so a test can walk the result while other threads
    // go on posting.
    return FMessages;
  }
  // The variable-change messages posted so far.
  std::vector<TCoreVariableChangeMessage> VariableChanges() const {
    std::lock_guard<std::mutex> l(FLock);
    std::vector<TCoreVariableChangeMessage> result;
    // A message of another type, or a null pointer, makes the cast yield null and is skipped.
    // Matches are copied by value in posting order.
    for (const auto& m : FMessages)
      if (auto v = dynamic_cast<const TCoreVariableChangeMessage*>(m.get())) result.push_back(*v);
    return result;
  }
  void Clear() {
    std::lock_guard<std::mutex> l(FLock);
    FMessages.clear();
  }

 private:
  // Guards all the fields below; mutable so that the const getters can lock it.
  mutable std::mutex FLock;
  bool FEnabled = true;
  bool FIncludeParentID = false;
  String FOwnerID;
  TOnErrorMethod FOnError;
  std::vector<TOrvelMessagePtr> FMessages;
};

}  // namespace ql
