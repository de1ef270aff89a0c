// Managed calls that a stop can end, and the report of a managed exception.
#include "core/customactions/ManagedCall.h"

#include <chrono>
#include <deque>
#include <exception>
#include <thread>

#include "core/actions/Base.h"
#include "core/foundation/Strings.h"
#include "core/scripting/CLRHost.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// How long a stop waits for the runtime's abort to end a call before it says the call was left.
constexpr int kAbortWaitMs = 500;

// One call: its end is told through the wake of the stop it runs under.
struct TCallJob {
  std::function<Variant()> Call;
  std::shared_ptr<TManagedWake> Wake;
  bool Done = false;  // under Wake->Lock
  Variant Result;
  std::exception_ptr Failure;
  std::atomic<void*> ManagedThread{nullptr};
};
using TCallJobPtr = std::shared_ptr<TCallJob>;

// A thread that runs calls one at a time. Its queue outlives the worker when a call is left
// running: the thread then ends on its own once the call returns.
struct TWorkerQueue {
  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<TCallJobPtr> Jobs;
  bool Quit = false;
  bool Abandoned = false;
};
using TWorkerQueuePtr = std::shared_ptr<TWorkerQueue>;

void WorkerLoop(const TWorkerQueuePtr& queue) {
  for (;;) {
    TCallJobPtr job;
    {
      std::unique_lock<std::mutex> lock(queue->Lock);
      queue->Changed.wait(lock, [&] { return !queue->Jobs.empty() || queue->Quit; });
      if (queue->Jobs.empty()) return;
      job = std::move(queue->Jobs.front());
      queue->Jobs.pop_front();
    }
    if (auto* host = dynamic_cast<TOVCLRHost*>(CLRHost().get())) job->ManagedThread = host->CurrentManagedThread();
    Variant result;
    std::exception_ptr failure;
    try {
      result = job->Call();
    } catch (...) {
      failure = std::current_exception();
    }
    job->Call = nullptr;
    {
      std::lock_guard<std::mutex> guard(job->Wake->Lock);
      job->Result = std::move(result);
      job->Failure = failure;
      job->Done = true;
      job->Wake->Changed.notify_all();
    }
    // An aborted thread is not used again: its runtime state may still carry the abort.
    std::lock_guard<std::mutex> guard(queue->Lock);
    if (queue->Abandoned) return;
  }
}

class TCallWorker {
 public:
  TCallWorker() : FQueue(std::make_shared<TWorkerQueue>()), FThread([queue = FQueue] { WorkerLoop(queue); }) {}
  ~TCallWorker() {
    {
      std::lock_guard<std::mutex> guard(FQueue->Lock);
      FQueue->Quit = true;
      FQueue->Changed.notify_all();
      if (FQueue->Abandoned) {
        FThread.detach();
        return;
      }
    }
    FThread.join();
  }
  TCallWorker(const TCallWorker&) = delete;
  TCallWorker& operator=(const TCallWorker&) = delete;

  TCallJobPtr Post(std::function<Variant()> call, std::shared_ptr<TManagedWake> wake) {
    auto job = std::make_shared<TCallJob>();
    job->Call = std::move(call);
    job->Wake = std::move(wake);
    std::lock_guard<std::mutex> guard(FQueue->Lock);
    FQueue->Jobs.push_back(job);
    FQueue->Changed.notify_all();
    return job;
  }

  // The running call is given up: the thread is left to it and ends when it returns.
  void Abandon() {
    std::lock_guard<std::mutex> guard(FQueue->Lock);
    FQueue->Abandoned = true;
  }

 private:
  TWorkerQueuePtr FQueue;
  std::thread FThread;
};

// The worker of the calling thread, made on its first managed call; a worker whose call was
// left running is dropped and the next call makes a new one.
thread_local std::unique_ptr<TCallWorker> tWorker;

void AbortCall(const TCallJob& job) {
  void* thread = job.ManagedThread.load();
  if (!thread) return;
  NoteManagedCallLeftRunning();
  if (auto* host = dynamic_cast<TOVCLRHost*>(CLRHost().get())) host->AbortManagedThread(thread);
}

bool IsTraceLine(StringView line) {
  const size_t start = line.find_first_not_of(u" \t");
  if (start == StringView::npos) return false;
  const StringView trimmed = line.substr(start);
  return trimmed.rfind(u"at ", 0) == 0 || trimmed.rfind(u"--- End of", 0) == 0;
}

}  // namespace

void TManagedStop::Begin() {
  std::lock_guard<std::mutex> guard(FWake->Lock);
  FWake->Requested = false;
  FWake->Active = true;
  FTerminate = nullptr;
}

void TManagedStop::SetTerminate(std::function<void()> terminate) {
  std::lock_guard<std::mutex> guard(FWake->Lock);
  FTerminate = std::move(terminate);
}

void TManagedStop::End() {
  std::lock_guard<std::mutex> guard(FWake->Lock);
  FWake->Active = false;
  FTerminate = nullptr;
}

void TManagedStop::Request() {
  std::lock_guard<std::mutex> guard(FWake->Lock);
  if (!FWake->Active) return;
  FWake->Requested = true;
  FWake->Changed.notify_all();
}

void TManagedStop::EndNow() {
  std::lock_guard<std::mutex> guard(FWake->Lock);
  if (!FWake->Active) return;
  FWake->Requested = true;
  ++FWake->Terminates;
  FWake->Changed.notify_all();
}

Variant TManagedStop::Run(const String& actionName, const String& className, const std::function<Variant()>& call) {
  if (!tWorker) tWorker = std::make_unique<TCallWorker>();
  const TCallJobPtr job = tWorker->Post(call, FWake);
  std::unique_ptr<TCallWorker> terminator;
  TCallJobPtr terminateJob;
  bool finished;
  bool atOnce = false;
  {
    TManagedWake& wake = *FWake;
    std::unique_lock<std::mutex> lock(wake.Lock);
    const int terminates = wake.Terminates;
    auto now = [&] { return wake.Terminates != terminates; };
    wake.Changed.wait(lock, [&] { return job->Done || wake.Requested; });
    if (!job->Done) {
      // The class's Terminate may itself not return: it runs on a thread of its own.
      if (FTerminate) {
        terminator = std::make_unique<TCallWorker>();
        terminateJob = terminator->Post(
            [terminate = FTerminate] {
              terminate();
              return Variant();
            },
            FWake);
      }
      wake.Changed.wait_for(lock, std::chrono::milliseconds(kManagedStopGraceMs), [&] { return job->Done || now(); });
    }
    finished = job->Done;
    atOnce = now();
    if (terminateJob && !terminateJob->Done) terminator->Abandon();
  }
  terminator.reset();
  if (!finished) {
    tWorker->Abandon();
    tWorker.reset();
    AbortCall(*job);
    // The abort takes effect at the code's next safe point; code in a native call is left running.
    bool aborted;
    {
      std::unique_lock<std::mutex> lock(FWake->Lock);
      aborted = FWake->Changed.wait_for(lock, std::chrono::milliseconds(kAbortWaitMs), [&] { return job->Done; });
    }
    throw EManagedCallLeftRunning(
        u"The .NET action " + actionName + u" (class " + className + u") did not return " +
        (atOnce ? String(u"before the terminate request")
                : u"within " + IntToStr(kManagedStopGraceMs / 1000) + u" seconds of the stop request") +
        (aborted ? u": its thread was aborted" : u": it was left running") + u" and its result is dropped");
  }
  std::lock_guard<std::mutex> guard(FWake->Lock);
  if (job->Failure) std::rethrow_exception(job->Failure);
  return job->Result;
}

String ManagedExceptionHead(const ECLRException& e) {
  // The exception's text form carries its stack trace after the head: the trace is said apart.
  String head;
  bool inHead = true;
  ForEachLine(e.Message(), [&](StringView line) {
    if (!inHead) return;
    if (IsTraceLine(line)) {
      inHead = false;
      return;
    }
    if (!head.empty()) head += u' ';
    head.append(line);
  });
  return head;
}

void LogManagedExceptionDetail(TQLAction& action, const ECLRException& e) {
  action.LogInfo(u"Source     : " + e.Source());
  if (!e.StackTrace().empty()) action.LogInfo(u"StackTrace : " + e.StackTrace());
}

void LogManagedException(TQLAction& action, const String& prefix, const ECLRException& e) {
  action.LogError(prefix + ManagedExceptionHead(e));
  LogManagedExceptionDetail(action, e);
}

void LogHookError(TQLAction& action, const String& text) {
  String head, detail;
  bool inHead = true;
  ForEachLine(text, [&](StringView line) {
    if (inHead && (IsTraceLine(line) || line.rfind(u"Source : ", 0) == 0)) inHead = false;
    String& part = inHead ? head : detail;
    if (!part.empty()) part += inHead ? u" " : u"\r\n";
    part.append(line);
  });
  if (detail.empty()) return action.LogError(text);
  action.LogError(head);
  action.LogInfo(detail);
}

}  // namespace ql
