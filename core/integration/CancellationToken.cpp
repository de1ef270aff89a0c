// The standard cancellation token and the factory of token sources.
#include "core/integration/CancellationToken.h"

#include <mutex>

#include "base/Exception.h"

namespace ql::http {

TCancellationToken::TCancellationToken() : FEvent(true, false) {}

TCancellationToken::~TCancellationToken() { FEvent.Set(); }

bool TCancellationToken::IsCancelled() const { return FIsCancelled.load(); }

// The flag is set before the event, so a thread woken by the event already finds IsCancelled true.
void TCancellationToken::Cancel() {
  FIsCancelled.store(true);
  FEvent.Set();
}

// Reverse order of Cancel: the event is cleared while the flag still says cancelled.
void TCancellationToken::Reset() {
  FEvent.Reset();
  FIsCancelled.store(false);
}

namespace {

std::mutex gClassLock;

TCancellationTokenSourceFactory::TTokenClass& RegisteredClass() {
  static TCancellationTokenSourceFactory::TTokenClass tokenClass;
  return tokenClass;
}

}  // namespace

ICancellationTokenSourcePtr TCancellationTokenSourceFactory::Create() {
  // The registered function is copied under the lock but called outside it, so it may itself call
  // RegisterTokenClass without deadlocking on the non-recursive mutex.
  TTokenClass tokenClass;
  {
    std::lock_guard<std::mutex> guard(gClassLock);
    tokenClass = RegisteredClass();
  }
  std::shared_ptr<TCancellationTokenBase> instance = tokenClass ? tokenClass() : std::make_shared<TCancellationToken>();
  // A null instance fails this cast too, so a function that returns nothing usable raises here.
  if (!std::dynamic_pointer_cast<ICancellationToken>(instance))
    throw Exception(u"Registered Token class does not implement required interface ICancellationToken");
  auto manage = std::dynamic_pointer_cast<ICancellationTokenManage>(instance);
  if (!manage)
    throw Exception(u"Registered Token class does not implement required interface ICancellationTokenManage");
  return std::make_shared<TCancellationTokenSource>(std::move(manage));
}

void TCancellationTokenSourceFactory::RegisterTokenClass(TTokenClass tokenClass) {
  std::lock_guard<std::mutex> guard(gClassLock);
  // An empty function stored here makes Create fall back to TCancellationToken.
  RegisteredClass() = std::move(tokenClass);
}

}  // namespace ql::http
