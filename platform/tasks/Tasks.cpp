// Tasks on std::thread: a message loop per worker task, timers computed in the loop, and replies
// routed to the owner's queue or to a monitor.
#include "platform/tasks/Tasks.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "base/Exception.h"
#include "platform/rtl/Heap.h"

namespace ql {

TTaskValue TTaskValue::FromException(std::exception_ptr error) {
  TTaskValue result;
  result.FValue = std::move(error);
  return result;
}

// Throws for a value of another kind, whereas AsException answers null for one.
int64_t TTaskValue::AsInteger() const {
  if (const int64_t* v = std::get_if<int64_t>(&FValue)) return *v;
  throw EInvalidCast("The task message value is not an integer.");
}

std::exception_ptr TTaskValue::AsException() const {
  if (const std::exception_ptr* e = std::get_if<std::exception_ptr>(&FValue)) return *e;
  return nullptr;
}

// A message without a handler is dropped silently. Nothing here locks FHandlers and the task's
// loop reads it on the task's thread, so handlers are to be registered before Run or on that
// thread.
void TTaskWorker::DispatchMessage(TTaskMessage& message) {
  auto it = FHandlers.find(message.MsgID);
  if (it != FHandlers.end()) it->second(message);
}

void TTaskWorker::RegisterMessageHandler(uint16_t msgID, std::function<void(TTaskMessage&)> handler) {
  FHandlers[msgID] = std::move(handler);
}

namespace {

// A task thread runs a build's actions: it makes and frees records and texts all through it.
constexpr std::size_t kThreadHeap = std::size_t{8} << 20;

// The atomic flag lets running code poll without a lock, while the manual-reset event serves those
// who sleep and lets all of them through. Signal sets the flag first, so a thread woken by the
// event finds it set already.
class TCancellationToken : public ICancellationToken {
 public:
  void Signal() override {
    FSignalled = true;
    FEvent.SetEvent();
  }
  void Clear() override {
    FSignalled = false;
    FEvent.ResetEvent();
  }
  bool IsSignalled() const override { return FSignalled; }
  bool WaitFor(uint32_t timeoutMs) override {
    return FSignalled || FEvent.WaitFor(timeoutMs) == TWaitResult::wrSignaled;
  }

 private:
  std::atomic<bool> FSignalled{false};
  TEvent FEvent{true, false};
};

using TClock = std::chrono::steady_clock;

}  // namespace

ICancellationTokenPtr CreateCancellationToken() { return std::make_shared<TCancellationToken>(); }

// What a monitor has been told and not yet handled.
struct TTaskEventMonitor::TState {
  struct TEventEntry {
    ITaskControlPtr Task;
    bool Terminated;
    TTaskMessage Message;
    TTaskTerminatedProc Handler;  // the task's own termination handler, run after the monitor's
  };
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TEventEntry> FEvents;

  void Push(TEventEntry entry) {
    {
      std::lock_guard<std::mutex> l(FLock);
      FEvents.push_back(std::move(entry));
    }
    FChanged.notify_all();
  }
};

class TTaskImpl;
// The task whose thread this is, null on other threads. Run reads it to learn which task starts
// another, and Terminate to see that a task is ending itself.
thread_local TTaskImpl* tCurrentTask = nullptr;

// Thread-safety: FLock guards the queues, the timers and the life flags.
class TTaskImpl : public ITask, public std::enable_shared_from_this<TTaskImpl> {
 public:
  TTaskImpl(TTaskWorkerPtr worker, std::function<void(ITask&)> body, String name)
      : FWorker(std::move(worker)),
        FBody(std::move(body)),
        FName(std::move(name)),
        FToken(CreateCancellationToken()),
        FOwnerSide(*this, true),
        FTaskSide(*this, false) {}

  // ITask
  const String& Name() const override { return FName; }
  ITaskComm& Comm() override { return FTaskSide; }
  ICancellationTokenPtr CancellationToken() const override {
    std::lock_guard<std::mutex> l(FLock);
    return FToken;
  }
  // An unknown name gives a default value, not an error.
  TTaskValue Param(const String& name) const override {
    std::lock_guard<std::mutex> l(FLock);
    auto it = FParams.find(name);
    return it == FParams.end() ? TTaskValue() : it->second;
  }
  bool Terminated() const override { return FTerminateRequested; }

  ITaskComm& OwnerComm() { return FOwnerSide; }

  // Code that has already fetched the earlier token keeps it, so a shared token belongs here
  // before Run.
  void CancelWith(const ICancellationTokenPtr& token) {
    std::lock_guard<std::mutex> l(FLock);
    FToken = token;
  }
  void SetParameter(const String& name, TTaskValue value) {
    std::lock_guard<std::mutex> l(FLock);
    FParams[name] = std::move(value);
  }
  // The first firing comes one interval from now. The same timerID replaces the earlier timer and
  // starts its interval afresh.
  void SetTimer(uint32_t timerID, uint32_t intervalMs, uint16_t msgID) {
    {
      std::lock_guard<std::mutex> l(FLock);
      FTimers[timerID] =
          TTimer{std::chrono::milliseconds(intervalMs), msgID, TClock::now() + std::chrono::milliseconds(intervalMs)};
    }
    FWake.notify_all();
  }
  void SetOnTerminated(TTaskTerminatedProc handler) {
    std::lock_guard<std::mutex> l(FLock);
    FOnTerminated = std::move(handler);
  }
  // Only later messages go to the monitor; those already in FOwnerInbox stay there for Receive.
  void SetMonitor(const std::shared_ptr<TTaskEventMonitor::TState>& monitor) {
    std::lock_guard<std::mutex> l(FLock);
    FMonitor = monitor;
  }
  void SetHandle(const std::weak_ptr<ITaskControl>& handle) { FHandle = handle; }
  static const std::shared_ptr<TTaskEventMonitor::TState>& StateOf(const TTaskEventMonitor& monitor) {
    return monitor.FState;
  }

  // A second call does nothing. FJoinLock keeps Join and Release away from FThread until it is
  // assigned. The thread's lambda holds a shared_ptr to the task, so the object outlives its
  // thread even when the owner lets go; the starting task is held weakly and is not kept alive.
  void Run() {
    std::lock_guard<std::mutex> j(FJoinLock);
    std::lock_guard<std::mutex> l(FLock);
    if (FStarted) return;
    FStarted = true;
    if (tCurrentTask) FOwnerTask = tCurrentTask->weak_from_this();
    FThread = std::thread([self = shared_from_this()] {
      PrepareThreadHeap(kThreadHeap);
      self->Execute();
    });
  }

  // False when the task was not started, when Initialize failed or threw, and also when the task
  // has already ended, however well it began.
  bool WaitForInit() {
    std::unique_lock<std::mutex> l(FLock);
    if (!FStarted) return false;
    FChanged.wait(l, [this] { return FInitDone; });
    return FInitOK && !FEnded;
  }

  // A task that was never started counts as ended.
  bool WaitFor(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> l(FLock);
    if (!FStarted) return true;
    auto ended = [this] { return FEnded; };
    if (timeoutMs == kInfinite)
      FChanged.wait(l, ended);
    else if (!FChanged.wait_for(l, std::chrono::milliseconds(timeoutMs), ended))
      return false;
    // The join must not happen under FLock, which the ending thread may still need. Joining after
    // FEnded also means that a termination handler run on the task's thread has finished before
    // this returns.
    l.unlock();
    Join();
    return true;
  }

  bool Terminate(uint32_t timeoutMs) {
    RequestTerminate();
    if (tCurrentTask == this) return false;  // cannot wait for itself
    return WaitFor(timeoutMs);
  }

  // The flag is atomic for Terminated(), yet set under FLock: otherwise the loop could check it,
  // miss the notify and sleep on. A body is not interrupted and has to look at Terminated()
  // itself; the cancellation token is left alone.
  void RequestTerminate() {
    {
      std::lock_guard<std::mutex> l(FLock);
      FTerminateRequested = true;
    }
    FWake.notify_all();
  }

  std::exception_ptr FatalException() const {
    std::lock_guard<std::mutex> l(FLock);
    return FFatal;
  }
  // Hands the exception over: a later FatalException returns null.
  std::exception_ptr DetachException() {
    std::lock_guard<std::mutex> l(FLock);
    return std::exchange(FFatal, nullptr);
  }

  // The owner's handle is gone: end the task; never wait for the own thread.
  void Release() {
    RequestTerminate();
    std::lock_guard<std::mutex> j(FJoinLock);
    if (!FThread.joinable()) return;
    if (FThread.get_id() == std::this_thread::get_id()) {
      FThread.detach();
      return;
    }
    FThread.join();
  }

  // Calls handed to this task's loop by the tasks it started.
  void PostCall(std::function<void()> call) {
    {
      std::lock_guard<std::mutex> l(FLock);
      FCalls.push_back(std::move(call));
    }
    FWake.notify_all();
  }
  bool Ended() const {
    std::lock_guard<std::mutex> l(FLock);
    return FEnded;
  }

 private:
  struct TTimer {
    std::chrono::milliseconds Interval;
    uint16_t MsgID;
    TClock::time_point Due;
  };

  // One end of the conversation. The owner's end sends to FTaskInbox and receives from
  // FOwnerInbox, the task's end the other way round. Receive does not wait: it answers false when
  // its inbox is empty.
  class TEndpoint : public ITaskComm {
   public:
    TEndpoint(TTaskImpl& task, bool ownerSide) : FTask(task), FOwnerSide(ownerSide) {}
    void Send(uint16_t msgID, TTaskValue value) override {
      TTaskMessage m{msgID, std::move(value)};
      if (FOwnerSide)
        FTask.PostToTask(std::move(m));
      else
        FTask.PostToOwner(std::move(m));
    }
    bool Receive(TTaskMessage& message) override {
      return FOwnerSide ? FTask.TakeOwnerMessage(message) : FTask.TakeTaskMessage(message);
    }

   private:
    TTaskImpl& FTask;
    const bool FOwnerSide;
  };

  void PostToTask(TTaskMessage message) {
    {
      std::lock_guard<std::mutex> l(FLock);
      FTaskInbox.push_back(std::move(message));
    }
    FWake.notify_all();
  }
  void PostToOwner(TTaskMessage message) {
    std::shared_ptr<TTaskEventMonitor::TState> monitor;
    {
      std::lock_guard<std::mutex> l(FLock);
      monitor = FMonitor;
      if (!monitor) {
        FOwnerInbox.push_back(std::move(message));
        return;
      }
    }
    // Pushed after FLock is released, so the task's lock and the monitor's are not held together.
    // The handle is null once the owner's last reference is gone.
    monitor->Push({FHandle.lock(), false, std::move(message), nullptr});
  }
  bool TakeTaskMessage(TTaskMessage& message) {
    std::lock_guard<std::mutex> l(FLock);
    if (FTaskInbox.empty()) return false;
    message = std::move(FTaskInbox.front());
    FTaskInbox.pop_front();
    return true;
  }
  bool TakeOwnerMessage(TTaskMessage& message) {
    std::lock_guard<std::mutex> l(FLock);
    if (FOwnerInbox.empty()) return false;
    message = std::move(FOwnerInbox.front());
    FOwnerInbox.pop_front();
    return true;
  }

  void Join() {
    std::lock_guard<std::mutex> j(FJoinLock);
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
  }

  // The worker's path is Initialize, Loop, Cleanup; the last two run only if Initialize returned
  // true. Exceptions are caught at each stage, because one leaving the thread would end the
  // process, and the first is kept as the fatal one.
  void Execute() {
    tCurrentTask = this;
    std::exception_ptr fatal;
    if (FWorker) {
      FWorker->FTask = this;
      bool ok = false;
      try {
        ok = FWorker->Initialize();
      } catch (...) {
        fatal = std::current_exception();
      }
      // Signalled even after a failure, or WaitForInit would wait forever.
      SignalInit(ok);
      if (ok) {
        try {
          Loop();
        } catch (...) {
          fatal = std::current_exception();
        }
        try {
          FWorker->Cleanup();
        } catch (...) {
          // An error from the loop is the cause and is not replaced by one from Cleanup.
          if (!fatal) fatal = std::current_exception();
        }
      }
    } else {
      SignalInit(true);
      try {
        FBody(*this);
      } catch (...) {
        fatal = std::current_exception();
      }
    }
    Finish(fatal);
    tCurrentTask = nullptr;
  }

  void SignalInit(bool ok) {
    {
      std::lock_guard<std::mutex> l(FLock);
      FInitDone = true;
      FInitOK = ok;
    }
    FChanged.notify_all();
  }

  // One step at a time: calls of ended child tasks, then messages, then due timers.
  void Loop() {
    std::unique_lock<std::mutex> l(FLock);
    for (;;) {
      // Looked at before every step, so messages still queued at that moment are not dispatched.
      if (FTerminateRequested) return;
      if (!FCalls.empty()) {
        std::function<void()> call = std::move(FCalls.front());
        FCalls.pop_front();
        // Handlers run unlocked, because they may send messages or set timers, which take FLock.
        // One that throws leaves the loop and ends the task.
        l.unlock();
        call();
        l.lock();
        continue;
      }
      if (!FTaskInbox.empty()) {
        TTaskMessage m = std::move(FTaskInbox.front());
        FTaskInbox.pop_front();
        l.unlock();
        FWorker->DispatchMessage(m);
        l.lock();
        continue;
      }
      TClock::time_point now = TClock::now();
      TTimer* due = nullptr;
      for (auto& [id, timer] : FTimers)
        if (!due || timer.Due < due->Due) due = &timer;
      if (due && due->Due <= now) {
        // Counted from now, not from the missed time, so a late timer fires once and does not
        // catch up: with an interval of 100 ms, due at 1000 but reached at 1350, it fires once and
        // is next due at 1450.
        due->Due = now + due->Interval;
        TTaskMessage m{due->MsgID, {}};
        l.unlock();
        FWorker->DispatchMessage(m);
        l.lock();
        continue;
      }
      auto wake = [this] { return FTerminateRequested || !FCalls.empty() || !FTaskInbox.empty(); };
      if (due)
        FWake.wait_until(l, due->Due, wake);
      else
        FWake.wait(l, wake);
    }
  }

  // Hands the termination handler to one place: the loop of the task that started this one, if
  // that has not ended; else the monitor's queue; else it runs here on the ending thread. The
  // monitor hears of the end in each case, with an empty handler if the starting task took it.
  void Finish(std::exception_ptr fatal) {
    TTaskTerminatedProc handler;
    std::shared_ptr<TTaskEventMonitor::TState> monitor;
    std::shared_ptr<TTaskImpl> ownerTask;
    {
      std::lock_guard<std::mutex> l(FLock);
      // Stored before anyone is told, so a termination handler can already read FatalException.
      FFatal = fatal;
      handler = std::move(FOnTerminated);
      monitor = FMonitor;
      ownerTask = FOwnerTask.lock();
    }
    ITaskControlPtr handle = FHandle.lock();
    if (ownerTask && ownerTask->Ended()) ownerTask.reset();
    if (ownerTask && handler) {
      // The captured handle keeps the control alive until the starting task's loop has run the
      // call.
      ownerTask->PostCall([handler, handle] { handler(handle); });
      handler = nullptr;
    }
    if (monitor) {
      monitor->Push({handle, true, {}, std::move(handler)});
      handler = nullptr;
    }
    {
      std::lock_guard<std::mutex> l(FLock);
      // Set only after the monitor's entry is queued, so an owner that returns from WaitFor finds
      // the termination in its next ProcessMessages.
      FEnded = true;
    }
    FChanged.notify_all();
    if (handler) handler(handle);
  }

  const TTaskWorkerPtr FWorker;
  const std::function<void(ITask&)> FBody;
  const String FName;
  mutable std::mutex FLock;
  std::mutex FJoinLock;
  std::condition_variable FWake;     // the task's loop
  std::condition_variable FChanged;  // init and end, for waiting owners
  ICancellationTokenPtr FToken;
  std::map<String, TTaskValue> FParams;
  std::map<uint32_t, TTimer> FTimers;
  std::deque<TTaskMessage> FTaskInbox;
  std::deque<TTaskMessage> FOwnerInbox;
  std::deque<std::function<void()>> FCalls;
  TTaskTerminatedProc FOnTerminated;
  std::shared_ptr<TTaskEventMonitor::TState> FMonitor;
  std::weak_ptr<TTaskImpl> FOwnerTask;
  // Weak on purpose: a strong reference would keep the control alive from within, and its
  // destructor, which ends the task, would not run.
  std::weak_ptr<ITaskControl> FHandle;
  std::thread FThread;
  std::atomic<bool> FTerminateRequested{false};
  bool FStarted = false;
  bool FInitDone = false;
  bool FInitOK = false;
  bool FEnded = false;
  std::exception_ptr FFatal;
  TEndpoint FOwnerSide;
  TEndpoint FTaskSide;
};

namespace {

// The owner's reference: its release ends the task.
class TTaskControl : public ITaskControl {
 public:
  explicit TTaskControl(std::shared_ptr<TTaskImpl> task) : FTask(std::move(task)) {}
  ~TTaskControl() override { FTask->Release(); }

  const String& Name() const override { return FTask->Name(); }
  ITaskComm& Comm() override { return FTask->OwnerComm(); }
  ICancellationTokenPtr CancellationToken() const override { return FTask->CancellationToken(); }
  ITaskControl& CancelWith(const ICancellationTokenPtr& token) override {
    FTask->CancelWith(token);
    return *this;
  }
  ITaskControl& SetParameter(const String& name, TTaskValue value) override {
    FTask->SetParameter(name, std::move(value));
    return *this;
  }
  ITaskControl& SetTimer(uint32_t timerID, uint32_t intervalMs, uint16_t msgID) override {
    FTask->SetTimer(timerID, intervalMs, msgID);
    return *this;
  }
  ITaskControl& OnTerminated(TTaskTerminatedProc handler) override {
    FTask->SetOnTerminated(std::move(handler));
    return *this;
  }
  ITaskControl& MonitorWith(TTaskEventMonitor& monitor) override;
  ITaskControl& Run() override {
    FTask->Run();
    return *this;
  }
  bool WaitForInit() override { return FTask->WaitForInit(); }
  bool Terminate(uint32_t timeoutMs) override { return FTask->Terminate(timeoutMs); }
  bool WaitFor(uint32_t timeoutMs) override { return FTask->WaitFor(timeoutMs); }
  std::exception_ptr FatalException() const override { return FTask->FatalException(); }
  std::exception_ptr DetachException() override { return FTask->DetachException(); }

 private:
  std::shared_ptr<TTaskImpl> FTask;
};

// The handle is set before the control is returned, so before Run can start a thread that reads it
// without a lock.
ITaskControlPtr MakeControl(std::shared_ptr<TTaskImpl> task) {
  auto control = std::make_shared<TTaskControl>(task);
  task->SetHandle(control);
  return control;
}

}  // namespace

ITaskControl& TTaskControl::MonitorWith(TTaskEventMonitor& monitor) {
  FTask->SetMonitor(TTaskImpl::StateOf(monitor));
  return *this;
}

// The worker form leaves the body empty and the other form leaves the worker null; Execute chooses
// its path by the worker.
ITaskControlPtr CreateTask(const TTaskWorkerPtr& worker, const String& name) {
  if (!worker) throw EArgumentNilException("CreateTask needs a worker.");
  return MakeControl(std::make_shared<TTaskImpl>(worker, nullptr, name));
}

ITaskControlPtr CreateTask(std::function<void(ITask&)> body, const String& name) {
  if (!body) throw EArgumentNilException("CreateTask needs a body.");
  return MakeControl(std::make_shared<TTaskImpl>(nullptr, std::move(body), name));
}

TTaskEventMonitor::TTaskEventMonitor() : FState(std::make_shared<TState>()) {}

// `events` is declared before the lock and so is destroyed after the unlock. Its entries may hold
// the last reference to a task, whose release waits for a thread that may still want to push here.
TTaskEventMonitor::~TTaskEventMonitor() {
  std::deque<TState::TEventEntry> events;
  std::lock_guard<std::mutex> l(FState->FLock);
  events.swap(FState->FEvents);
}

// Handlers run on the calling thread, with the lock released so that tasks can go on posting. The
// timeout covers only the wait for a first event; after that the queue is worked until empty,
// including what arrives meanwhile.
void TTaskEventMonitor::ProcessMessages(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> l(FState->FLock);
  if (FState->FEvents.empty() && timeoutMs > 0) {
    auto pending = [this] { return !FState->FEvents.empty(); };
    if (timeoutMs == kInfinite)
      FState->FChanged.wait(l, pending);
    else
      FState->FChanged.wait_for(l, std::chrono::milliseconds(timeoutMs), pending);
  }
  while (!FState->FEvents.empty()) {
    TState::TEventEntry entry = std::move(FState->FEvents.front());
    FState->FEvents.pop_front();
    l.unlock();
    if (!entry.Terminated) {
      if (FOnTaskMessage) FOnTaskMessage(entry.Task, entry.Message);
    } else {
      if (FOnTaskTerminated) FOnTaskTerminated(entry.Task);
      if (entry.Handler) entry.Handler(entry.Task);
    }
    l.lock();
  }
}

}  // namespace ql
