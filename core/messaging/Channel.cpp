// Posting copies nothing but a shared pointer to the current subscriber list.
#include "core/messaging/Channel.h"

#include <algorithm>

#include "base/Exception.h"
#include "core/messaging/Internal.h"

namespace ql {

// The list starts empty rather than null, because every reader dereferences it without a check.
// The helper's callback holds a bare pointer to this channel, so it must not post once the channel
// is gone.
TOrvelMessageChannel::TOrvelMessageChannel()
    : FDispatchers(std::make_shared<const TEntries>()),
      FHelper([this](const TOrvelMessagePtr& message) { PostMessage(message); }) {}

TOrvelMessageChannel::~TOrvelMessageChannel() = default;

bool TOrvelMessageChannel::GetEnabled() const { return FEnabled; }
void TOrvelMessageChannel::SetEnabled(bool value) { FEnabled = value; }

String TOrvelMessageChannel::GetOwnerID() const {
  std::lock_guard<std::mutex> l(FLock);
  return FOwnerID;
}
void TOrvelMessageChannel::SetOwnerID(const String& value) {
  std::lock_guard<std::mutex> l(FLock);
  FOwnerID = value;
}
TOnErrorMethod TOrvelMessageChannel::GetOnError() const {
  std::lock_guard<std::mutex> l(FLock);
  return FOnError;
}
void TOrvelMessageChannel::SetOnError(TOnErrorMethod value) {
  std::lock_guard<std::mutex> l(FLock);
  FOnError = std::move(value);
}
// The flag is only stored here: this class's GetOwnerID returns its own id whatever the value.
bool TOrvelMessageChannel::GetIncludeParentID() const {
  std::lock_guard<std::mutex> l(FLock);
  return FIncludeParentID;
}
void TOrvelMessageChannel::SetIncludeParentID(bool value) {
  std::lock_guard<std::mutex> l(FLock);
  FIncludeParentID = value;
}

void TOrvelMessageChannel::Subscribe(const IMessageDispatcherPtr& dispatcher) {
  if (!dispatcher) throw EArgumentNilException("Subscribe needs a dispatcher.");
  std::lock_guard<TQueueLock> l(FDispatchersLock);
  const TEntries& current = *FDispatchers;
  if (std::any_of(current.begin(), current.end(), [&](const TEntry& e) { return e.Key == dispatcher.get(); })) return;
  auto next = std::make_shared<TEntries>();
  next->reserve(current.size() + 1);
  // Posts may still be walking the current list, so it is never edited: a new one is built and
  // swapped in. Entries whose dispatcher has died are dropped on the way, which keeps the list
  // from growing with dead ones.
  for (const TEntry& e : current)
    if (!e.Dispatcher.expired()) next->push_back(e);
  next->push_back({dispatcher.get(), dispatcher});
  FDispatcherCount = next->size();
  FDispatchers = std::move(next);
}

// Matches by address and never locks the weak pointer, since a dispatcher calls this from its own
// destructor, when no strong reference can be had any more. A post that took the older list may
// still be running when this returns.
void TOrvelMessageChannel::UnSubscribe(const IMessageDispatcher* dispatcher) {
  std::lock_guard<TQueueLock> l(FDispatchersLock);
  const TEntries& current = *FDispatchers;
  if (std::none_of(current.begin(), current.end(), [&](const TEntry& e) { return e.Key == dispatcher; })) return;
  auto next = std::make_shared<TEntries>();
  for (const TEntry& e : current)
    if (e.Key != dispatcher) next->push_back(e);
  FDispatcherCount = next->size();
  FDispatchers = std::move(next);
}

void TOrvelMessageChannel::HandleError(const String& errorText) {
  // The handler is copied out first and called without the lock, so it may itself call the
  // channel's settings. With no handler set the error is dropped.
  TOnErrorMethod onError = GetOnError();
  if (onError) onError(errorText);
}

void TOrvelMessageChannel::PostMessage(const TOrvelMessagePtr& message) {
  if (!FEnabled) return;
  TMessagingControl::PushbackIfNeeded();
  std::shared_ptr<const TEntries> dispatchers;
  {
    std::lock_guard<TQueueLock> l(FDispatchersLock);
    dispatchers = FDispatchers;
  }
  // The strong reference taken here may turn out to be the last one, and then the dispatcher is
  // destroyed on this thread and calls UnSubscribe. That takes the list lock, which is not
  // recursive, so the loop must run without it.
  for (const TEntry& e : *dispatchers) {
    // Checked again for each dispatcher, so disabling the channel during a post stops the rest of
    // the delivery.
    if (!FEnabled) return;
    if (IMessageDispatcherPtr d = e.Dispatcher.lock())
      if (d->GetEnabled()) d->PostMessage(message);
  }
}

bool TOrvelMessageChannel::IsWanted(uint32_t msgID) const {
  // The count may include dispatchers that have died since the last change, so only zero is
  // conclusive; otherwise the list is walked.
  if (!FEnabled || FDispatcherCount.load(std::memory_order_relaxed) == 0) return false;
  std::shared_ptr<const TEntries> dispatchers;
  {
    std::lock_guard<TQueueLock> l(FDispatchersLock);
    dispatchers = FDispatchers;
  }
  for (const TEntry& e : *dispatchers)
    if (IMessageDispatcherPtr d = e.Dispatcher.lock())
      if (d->GetEnabled()) {
        const IMessageTarget* target = d->GetTarget();
        if (!target || target->Handles(msgID)) return true;
      }
  return false;
}

bool TOrvelMessageChannel::IsOnlyTroubleWanted() const {
  if (!FEnabled || FDispatcherCount.load(std::memory_order_relaxed) == 0) return false;
  std::shared_ptr<const TEntries> dispatchers;
  {
    std::lock_guard<TQueueLock> l(FDispatchersLock);
    dispatchers = FDispatchers;
  }
  // Stays false when no live, enabled dispatcher is found, so an empty channel does not claim to
  // want only trouble. One subscriber that reads everything, or has no target yet, settles the
  // answer as false.
  bool any = false;
  for (const TEntry& e : *dispatchers)
    if (IMessageDispatcherPtr d = e.Dispatcher.lock())
      if (d->GetEnabled()) {
        const IMessageTarget* target = d->GetTarget();
        if (!target || !target->ReadsOnlyTrouble()) return false;
        any = true;
      }
  return any;
}

std::vector<IMessageDispatcherPtr> TOrvelMessageChannel::GetDispatchers() const {
  std::shared_ptr<const TEntries> dispatchers;
  {
    std::lock_guard<TQueueLock> l(FDispatchersLock);
    dispatchers = FDispatchers;
  }
  // The result holds strong references, so these dispatchers stay alive as long as the caller
  // keeps it.
  std::vector<IMessageDispatcherPtr> result;
  for (const TEntry& e : *dispatchers)
    if (IMessageDispatcherPtr d = e.Dispatcher.lock()) result.push_back(std::move(d));
  return result;
}

TOrvelMessageChannelProxy::TOrvelMessageChannelProxy(IMessageChannelPtr actualChannel)
    : FActualChannel(std::move(actualChannel)) {
  // Tests the member, as the parameter has been moved from. The other methods rely on this check
  // and use the pointer without one.
  if (!FActualChannel) throw EArgumentNilException("A channel proxy needs the channel it stands for.");
}

String TOrvelMessageChannelProxy::GetOwnerID() const {
  String own;
  bool includeParent;
  {
    // Both settings are read under one lock so that they belong together, and it is released
    // before the wrapped channel takes its own. With "A" wrapped and "B" here the result is "A,B";
    // a wrapped proxy adds its own prefix the same way.
    std::lock_guard<std::mutex> l(FLock);
    own = FOwnerID;
    includeParent = FIncludeParentID;
  }
  if (!includeParent) return own;
  return FActualChannel->GetOwnerID() + u"," + own;
}

bool TOrvelMessageChannelProxy::IsWanted(uint32_t msgID) const {
  const auto* interest = dynamic_cast<const IMessageInterest*>(FActualChannel.get());
  return !interest || interest->IsWanted(msgID);
}

bool TOrvelMessageChannelProxy::IsOnlyTroubleWanted() const {
  // A wrapped channel without IMessageInterest gives false here but true in IsWanted: both answers
  // lean towards sending the message.
  const auto* interest = dynamic_cast<const IMessageInterest*>(FActualChannel.get());
  return interest && interest->IsOnlyTroubleWanted();
}

void TOrvelMessageChannelProxy::SetOwnerID(const String& value) {
  std::lock_guard<std::mutex> l(FLock);
  FOwnerID = value;
}

bool TOrvelMessageChannelProxy::GetIncludeParentID() const {
  std::lock_guard<std::mutex> l(FLock);
  return FIncludeParentID;
}

// Sets the proxy's own flag and is not passed on to the wrapped channel.
void TOrvelMessageChannelProxy::SetIncludeParentID(bool value) {
  std::lock_guard<std::mutex> l(FLock);
  FIncludeParentID = value;
}

}  // namespace ql
