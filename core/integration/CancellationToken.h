// Cancellation tokens for the HTTP client and for hosts: a token is a waitable event that one
// thread cancels and another includes in its wait (its handle is a pollable descriptor). The
// factory makes token sources over the registered token class.
// Thread-safety: Cancel and Reset may be called from any thread while others wait on the handle.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/tasks/WaitableEvent.h"

// The HTTP client's family of modules lives in its own namespace: the engine's task layer has a
// cancellation token of another shape under the same name.
namespace ql::http {

class ICancellationToken {
 public:
  virtual ~ICancellationToken() = default;
  // A descriptor that polls readable while the token is cancelled.
  virtual int GetHandle() const = 0;
  virtual bool IsCancelled() const = 0;
  virtual TEventWaitResult WaitFor(uint32_t timeoutMs) = 0;
};
using ICancellationTokenPtr = std::shared_ptr<ICancellationToken>;

class ICancellationTokenManage : public virtual ICancellationToken {
 public:
  virtual void Reset() = 0;
  virtual void Cancel() = 0;
};

class ICancellationTokenSource {
 public:
  virtual ~ICancellationTokenSource() = default;
  virtual void Reset() = 0;
  virtual void Cancel() = 0;
  virtual ICancellationTokenPtr Token() = 0;
};
using ICancellationTokenSourcePtr = std::shared_ptr<ICancellationTokenSource>;

// The base of every token class the factory can make.
class TCancellationTokenBase {
 public:
  virtual ~TCancellationTokenBase() = default;
};

// The standard token: a manual-reset event and a flag.
class TCancellationToken : public TCancellationTokenBase, public ICancellationTokenManage {
 public:
  TCancellationToken();
  // Wakes any thread still waiting on the handle before the event goes.
  ~TCancellationToken() override;
  int GetHandle() const override { return FEvent.Handle(); }
  bool IsCancelled() const override;
  TEventWaitResult WaitFor(uint32_t timeoutMs) override { return FEvent.WaitFor(timeoutMs); }
  void Cancel() override;
  void Reset() override;

 private:
  TWaitableEvent FEvent;
  std::atomic<bool> FIsCancelled{false};
};

class TCancellationTokenSource final : public ICancellationTokenSource {
 public:
  explicit TCancellationTokenSource(std::shared_ptr<ICancellationTokenManage> token) : FToken(std::move(token)) {}
  void Reset() override { FToken->Reset(); }
  void Cancel() override { FToken->Cancel(); }
  ICancellationTokenPtr Token() override { return FToken; }

 private:
  std::shared_ptr<ICancellationTokenManage> FToken;
};

class TCancellationTokenSourceFactory {
 public:
  // A class is its constructor: a function that makes a new instance.
  using TTokenClass = std::function<std::shared_ptr<TCancellationTokenBase>()>;

  // A source over a new instance of the registered class. Raises Exception when the instance
  // lacks ICancellationToken or ICancellationTokenManage.
  static ICancellationTokenSourcePtr Create();
  // Replaces the registered class; the checks run at the next Create. An empty function puts
  // the standard class back.
  static void RegisterTokenClass(TTokenClass tokenClass);
};

}  // namespace ql::http
