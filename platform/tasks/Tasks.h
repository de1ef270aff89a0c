// Named tasks on threads of their own, with two-way message queues, periodic timers, cancellation
// tokens, named parameters, and a monitor that delivers a task's replies on the thread that pumps it.
#pragma once

#include <any>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <unordered_map>
#include <variant>

#include "base/Text.h"
#include "platform/tasks/Sync.h"

namespace ql {

// What a task message carries: nothing, an integer, an object or interface (any shared pointer,
// read back as the same type), or an exception.
class TTaskValue {
 public:
  TTaskValue() = default;
  TTaskValue(int64_t value) : FValue(value) {}       // NOLINT: implicit, as the integer forms of Send
  TTaskValue(int value) : FValue(int64_t{value}) {}  // NOLINT
  template <class T>
  TTaskValue(std::shared_ptr<T> object) : FValue(std::any(std::move(object))) {}  // NOLINT
  static TTaskValue FromException(std::exception_ptr error);

  bool IsEmpty() const { return FValue.index() == 0; }
  bool IsInteger() const { return FValue.index() == 1; }
  bool IsObject() const { return FValue.index() == 2; }
  bool IsException() const { return FValue.index() == 3; }
  // Raises EInvalidCast when the value is no integer.
  int64_t AsInteger() const;
  // The object as stored; none when the value is no object of that type.
  template <class T>
  std::shared_ptr<T> AsObject() const {
    if (const std::any* a = std::get_if<std::any>(&FValue))
      if (const auto* p = std::any_cast<std::shared_ptr<T>>(a)) return *p;
    return nullptr;
  }
  std::exception_ptr AsException() const;

 private:
  std::variant<std::monostate, int64_t, std::any, std::exception_ptr> FValue;
};

struct TTaskMessage {
  uint16_t MsgID = 0;
  TTaskValue MsgData;
};

// Thread-safety: every operation may be called from any thread.
class ICancellationToken {
 public:
  virtual ~ICancellationToken() = default;
  virtual void Signal() = 0;
  virtual void Clear() = 0;
  virtual bool IsSignalled() const = 0;
  // Waits until signalled or timeoutMs passed; true when signalled.
  virtual bool WaitFor(uint32_t timeoutMs) = 0;
};
using ICancellationTokenPtr = std::shared_ptr<ICancellationToken>;

ICancellationTokenPtr CreateCancellationToken();

// One side of a task's two-way channel: what it sends arrives at the other side.
// Thread-safety: every operation may be called from any thread.
class ITaskComm {
 public:
  virtual ~ITaskComm() = default;
  virtual void Send(uint16_t msgID, TTaskValue value = {}) = 0;
  // Takes the oldest message sent to this side; false when none is waiting.
  virtual bool Receive(TTaskMessage& message) = 0;
};

// The task as its own code sees it.
class ITask {
 public:
  virtual ~ITask() = default;
  virtual const String& Name() const = 0;
  // The task's side: sends go to the owner (and to its monitor).
  virtual ITaskComm& Comm() = 0;
  virtual ICancellationTokenPtr CancellationToken() const = 0;
  // A parameter given before Run; empty when none has that name.
  virtual TTaskValue Param(const String& name) const = 0;
  // True once the owner asked the task to end.
  virtual bool Terminated() const = 0;
};

// A worker lives in a task: the task calls Initialize on its thread, hands it every message that
// arrives (its own timers included) one at a time, and calls Cleanup when it ends.
class TTaskWorker {
 public:
  virtual ~TTaskWorker() = default;
  // False ends the task at once; the owner's WaitForInit then answers false.
  virtual bool Initialize() { return true; }
  virtual void Cleanup() {}
  // Calls the handler registered for the id; ids without one are ignored.
  virtual void DispatchMessage(TTaskMessage& message);
  // The task it runs in; none before it is put into one.
  ITask* Task() const { return FTask; }

 protected:
  void RegisterMessageHandler(uint16_t msgID, std::function<void(TTaskMessage&)> handler);

 private:
  friend class TTaskImpl;
  ITask* FTask = nullptr;
  std::unordered_map<uint16_t, std::function<void(TTaskMessage&)>> FHandlers;
};
using TTaskWorkerPtr = std::shared_ptr<TTaskWorker>;

class ITaskControl;
using ITaskControlPtr = std::shared_ptr<ITaskControl>;
class TTaskEventMonitor;

using TTaskTerminatedProc = std::function<void(const ITaskControlPtr&)>;

// The task as its owner sees it. Releasing the last reference to a running task terminates it.
// Thread-safety: every operation may be called from any thread; set-up calls belong before Run.
class ITaskControl {
 public:
  virtual ~ITaskControl() = default;
  virtual const String& Name() const = 0;
  // The owner's side: sends go to the task.
  virtual ITaskComm& Comm() = 0;
  virtual ICancellationTokenPtr CancellationToken() const = 0;
  // Makes the task use the given token instead of its own.
  virtual ITaskControl& CancelWith(const ICancellationTokenPtr& token) = 0;
  virtual ITaskControl& SetParameter(const String& name, TTaskValue value) = 0;
  // Every intervalMs the task receives msgID (a second timer with the same id replaces the first).
  virtual ITaskControl& SetTimer(uint32_t timerID, uint32_t intervalMs, uint16_t msgID) = 0;
  // Called once the task has ended: started from inside another task, on that task's thread
  // between its messages; under a monitor, from the monitor's ProcessMessages; otherwise on the
  // ending task's own thread.
  virtual ITaskControl& OnTerminated(TTaskTerminatedProc handler) = 0;
  virtual ITaskControl& MonitorWith(TTaskEventMonitor& monitor) = 0;
  virtual ITaskControl& Run() = 0;
  // Waits until the worker has initialised; false when it failed or the task already ended.
  virtual bool WaitForInit() = 0;
  // Asks the task to end and waits up to timeoutMs; true when it has ended.
  virtual bool Terminate(uint32_t timeoutMs = kInfinite) = 0;
  // Waits up to timeoutMs for the task to end on its own; true when it has ended.
  virtual bool WaitFor(uint32_t timeoutMs) = 0;
  // The exception that ended the task, none when it ended normally or is still running.
  virtual std::exception_ptr FatalException() const = 0;
  // Takes the fatal exception over; FatalException answers none afterwards.
  virtual std::exception_ptr DetachException() = 0;
};

// A task around a worker: it runs a message loop on its own thread until terminated.
ITaskControlPtr CreateTask(const TTaskWorkerPtr& worker, const String& name);
// A task that runs one body; messages sent to it wait until the body reads them.
ITaskControlPtr CreateTask(std::function<void(ITask&)> body, const String& name);

// Delivers the replies and the ends of the tasks put under it, on the thread that calls
// ProcessMessages (the host's main thread).
// Thread-safety: tasks report from their threads; ProcessMessages on the owner's thread only.
class TTaskEventMonitor {
 public:
  using TMessageProc = std::function<void(const ITaskControlPtr&, TTaskMessage&)>;

  TTaskEventMonitor();
  ~TTaskEventMonitor();
  TTaskEventMonitor(const TTaskEventMonitor&) = delete;
  TTaskEventMonitor& operator=(const TTaskEventMonitor&) = delete;

  void SetOnTaskMessage(TMessageProc handler) { FOnTaskMessage = std::move(handler); }
  void SetOnTaskTerminated(TTaskTerminatedProc handler) { FOnTaskTerminated = std::move(handler); }
  // Runs the handlers for everything reported so far, waiting up to timeoutMs when nothing is.
  // An exception a handler raises leaves this call; what is not yet handled stays pending.
  void ProcessMessages(uint32_t timeoutMs = 0);

 private:
  friend class TTaskImpl;
  struct TState;
  std::shared_ptr<TState> FState;
  TMessageProc FOnTaskMessage;
  TTaskTerminatedProc FOnTaskTerminated;
};

}  // namespace ql
