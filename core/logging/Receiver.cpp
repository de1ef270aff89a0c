#include "core/logging/Receiver.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/appservices/ioc/Register.h"
#include "core/messaging/Messages.h"
#include "core/logging/Sqlite.h"
#include "platform/rtl/Heap.h"

namespace ql {

namespace {

// Whether a build that starts now is written to the archive.
bool WritesBuild(const IQLApplicationInstancePtr& app) { return !(app && app->GetDisableSaveLogtoArchive()); }

}  // namespace

// Counts what it accepts, so that the receiver can tell when every posted message was handled:
// the delivery thread takes a whole batch off the queue before it hands the first one over.
// A build that is not written needs only its start, its end and the export markers: the others are
// not queued at all; nor is an action's children-done record without child errors, which writes
// nothing. Whether a build is written is decided when its start is posted, and the
// delivery of that start takes the same decision.
class TQLLogReceiver::TCountingDispatcher final : public TThreadedMessageDispatcher {
 public:
  TCountingDispatcher() : TThreadedMessageDispatcher(kWriterBacklog) {}
  // Its OnIdle must not run while it is being destroyed.
  ~TCountingDispatcher() override { StopDelivery(); }
  void PostMessage(const TOrvelMessagePtr& message) override {
    if (!GetEnabled()) return;
    const uint32_t id = message->MsgID;
    if (id == TCoreBuildStartMessage::ID) {
      std::lock_guard<std::mutex> l(FDecisionsLock);
      const IQLApplicationInstancePtr app = FAppInstance.lock();
      const bool write = WritesBuild(app);
      FDecisions.push_back(write);
      FSkipping = !write;
    } else if (FSkipping && id != TCoreBuildEndMessage::ID && id != TCoreBuildExportLogMessage::ID) {
      return;
    } else if (id == TCoreActionChildrenDoneMessage::ID &&
               !static_cast<const TCoreActionChildrenDoneMessage&>(*message).HasChildErrors) {
      // The archive writes nothing for it, and every queued record holds a place in the backlog.
      return;
    }
    FPosted.fetch_add(1);
    TThreadedMessageDispatcher::PostMessage(message);
  }
  // The decision for the build start being delivered; the instance's setting now when none is left.
  bool TakeDecision(const IQLApplicationInstancePtr& app) {
    {
      std::lock_guard<std::mutex> l(FDecisionsLock);
      if (!FDecisions.empty()) {
        const bool write = FDecisions.front();
        FDecisions.pop_front();
        return write;
      }
    }
    return WritesBuild(app);
  }
  void SetApplicationInstance(const IQLApplicationInstancePtr& value) {
    std::lock_guard<std::mutex> l(FDecisionsLock);
    FAppInstance = value;
  }
  // The build posted last is not written.
  bool Skipping() const { return FSkipping; }
  std::atomic<uint64_t> FPosted{0};
  // Cleared before the receiver goes; its destructor then waits for the delivery thread's end.
  std::atomic<TQLLogReceiver*> FReceiver{nullptr};

 protected:
  void Deliver(TMessageQueue& batch, std::vector<TOrvelMessagePtr>& spent) override {
    if (TQLLogReceiver* receiver = FReceiver.load())
      receiver->DispatchBatch(batch, spent, *this);
    else
      DeliverAll(batch, spent);
  }
  void OnIdle() override {
    if (TQLLogReceiver* receiver = FReceiver.load()) receiver->DeliveryIdle();
  }

 private:
  std::weak_ptr<IQLApplicationInstance> FAppInstance;
  std::atomic<bool> FSkipping{false};
  std::mutex FDecisionsLock;
  std::deque<bool> FDecisions;
};

namespace {

// Set once the dispatcher is deleted: its destructor has ended its delivery thread.
struct TGoneSignal {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Gone = false;  // under Lock

  void Wait() {
    std::unique_lock<std::mutex> l(Lock);
    Changed.wait(l, [this] { return Gone; });
  }
};

// Deletes the dispatcher and then tells that it is gone. The weak count alone cannot tell: it runs
// out before that destructor has begun.
struct TGoneDeleter {
  std::shared_ptr<TGoneSignal> Signal = std::make_shared<TGoneSignal>();
  template <class T>
  void operator()(T* dispatcher) const {
    delete dispatcher;
    // The signal is shared: the waiter may go on and return before this notice ends.
    const std::shared_ptr<TGoneSignal> signal = Signal;
    {
      std::lock_guard<std::mutex> l(signal->Lock);
      signal->Gone = true;
    }
    signal->Changed.notify_all();
  }
};

}  // namespace

TQLLogReceiver::TQLLogReceiver() : FMessageDispatcher(new TCountingDispatcher(), TGoneDeleter()) {
  FMessageDispatcher->FReceiver = this;
  FMessageDispatcher->SetTarget(this);
  FMessageDispatcher->SetEnabled(true);
}

// One switch over the record ids: the writer's work per record is the archive call itself.
void TQLLogReceiver::Handle(const TOrvelMessage& message, IQLLogArchive* archive) {
  const auto write = [&](TCatch what, auto&& call) { Write(what, archive, call); };
  switch (message.MsgID) {
    case TCoreBuildStartMessage::ID: {
      const auto& m = static_cast<const TCoreBuildStartMessage&>(message);
      FFinished = false;
      {
        // Under the lock that keeps the dispatcher while the receiver is being destroyed.
        std::lock_guard<std::mutex> l(FDispatcherLock);
        const IQLApplicationInstancePtr app = FAppInstance.lock();
        FWriteToLogFile = FMessageDispatcher ? FMessageDispatcher->TakeDecision(app) : WritesBuild(app);
      }
      // Writing the archive makes and frees a great many blocks on this thread: it gets a heap of
      // its own once, the first time a build is written.
      thread_local bool heapPrepared = false;
      if (FWriteToLogFile && !heapPrepared) {
        heapPrepared = true;
        PrepareThreadHeap(std::size_t{4} << 20);
      }
      write(TCatch::DatabaseErrors, [&](IQLLogArchive& a) {
        a.Receiver_StartBuild(m.ProjectFile, m.MessageDateTime, m.IsRestart, m.ServerProjectID, m.IsAutoStart,
                              m.StartedBy);
      });
      return;
    }
    case TCoreBuildEndMessage::ID: {
      const auto& m = static_cast<const TCoreBuildEndMessage&>(message);
      struct TFinish {
        TQLLogReceiver& R;
        ~TFinish() {
          {
            std::lock_guard<std::mutex> l(R.FExportLock);
            R.FExportFlaggedFor.clear();
            ++R.FBuildEnds;
            R.FFinished = true;
          }
          R.FExportChanged.notify_all();
        }
      } finish{*this};
      write(TCatch::DatabaseErrors, [&](IQLLogArchive& a) {
        a.Receiver_EndBuild(m.BuildResult, m.MessageDateTime, m.BuildStopped, m.ErrorActionID, m.ErrorActionInstance);
      });
      // The archive commits at a build's end itself.
      FPendingWrites = false;
      return;
    }
    case TCoreBuildSetLogTitleMessage::ID: {
      const auto& m = static_cast<const TCoreBuildSetLogTitleMessage&>(message);
      write(TCatch::DatabaseErrors, [&](IQLLogArchive& a) { a.Receiver_SetLogTitle(m.LogTitle); });
      return;
    }
    case TCoreBuildExportLogMessage::ID: {
      const auto& m = static_cast<const TCoreBuildExportLogMessage&>(message);
      if (m.CallingActionID.empty()) return;
      // What the export will read must be committed before the waiter goes on.
      CommitPending();
      {
        std::lock_guard<std::mutex> l(FExportLock);
        FExportFlaggedFor.push_back(m.CallingActionID);
      }
      FExportChanged.notify_all();
      return;
    }
    case TCoreActionListStartMessage::ID: {
      const auto& m = static_cast<const TCoreActionListStartMessage&>(message);
      write(TCatch::DatabaseErrors, [&](IQLLogArchive& a) {
        a.Receiver_StartActionList(m.TargetCurrentID, m.ParentActionID, m.ActionListName, m.ActionListInstance,
                                   m.ParentActionInstance, m.MessageDateTime);
      });
      return;
    }
    case TCoreActionListEndMessage::ID: {
      const auto& m = static_cast<const TCoreActionListEndMessage&>(message);
      write(TCatch::AnyError, [&](IQLLogArchive& a) {
        a.Receiver_EndActionList(m.TargetCurrentID, m.ActionListInstance, m.MessageDateTime, m.ActionListResult);
      });
      return;
    }
    case TCoreTargetStatusMessage::ID: {
      const auto& m = static_cast<const TCoreTargetStatusMessage&>(message);
      write(TCatch::DatabaseErrors, [&](IQLLogArchive& a) {
        a.Receiver_LogTargetMessage(m.ParentTargetID, m.ParentTargetInstance, m.Status, m.MessageText);
      });
      return;
    }
    case TCoreActionStartMessage::ID: {
      const auto& m = static_cast<const TCoreActionStartMessage&>(message);
      write(TCatch::DatabaseErrors, [&](IQLLogArchive& a) {
        a.Receiver_StartAction(m.ActionID, m.OriginalActionID, m.TargetCurrentID, m.ParentActionID, m.ActionName,
                               m.ActionClassName, m.ActionLogTitle, m.ActionInstance, m.ParentActionInstance,
                               m.TargetInstance, m.ActionStatus, m.MessageDateTime, m.ActionHidden);
      });
      return;
    }
    case TCoreActionEndMessage::ID: {
      const auto& m = static_cast<const TCoreActionEndMessage&>(message);
      write(TCatch::AnyError, [&](IQLLogArchive& a) {
        a.Receiver_EndAction(m.ActionID, m.TargetCurrentID, m.ActionInstance, m.ActionListInstance, m.ActionResult,
                             m.ActionStatus, m.MessageDateTime, false);
      });
      return;
    }
    case TCoreActionStatusMessage::ID: {
      const auto& m = static_cast<const TCoreActionStatusMessage&>(message);
      write(TCatch::DatabaseErrors, [&](IQLLogArchive& a) {
        a.Receiver_LogMessage(m.ActionID, m.ActionInstance, m.MessageText, m.Status, m.MessageDateTime);
      });
      return;
    }
    case TCoreActionSetLogTitleMessage::ID: {
      const auto& m = static_cast<const TCoreActionSetLogTitleMessage&>(message);
      write(TCatch::DatabaseErrors,
            [&](IQLLogArchive& a) { a.Receiver_SetActionLogTitle(m.ActionID, m.ActionInstance, m.LogTitle); });
      return;
    }
    case TCoreActionStartMessageGroupMessage::ID: {
      const auto& m = static_cast<const TCoreActionStartMessageGroupMessage&>(message);
      write(TCatch::DatabaseErrors, [&](IQLLogArchive& a) {
        a.Receiver_StartMessageGroup(m.ActionID, m.ActionInstance, m.MessageGroupName, m.MessageGroupType, m.Status);
      });
      return;
    }
    case TCoreActionEndMessageGroupMessage::ID: {
      const auto& m = static_cast<const TCoreActionEndMessageGroupMessage&>(message);
      write(TCatch::AnyError,
            [&](IQLLogArchive& a) { a.Receiver_EndMessageGroup(m.ActionID, m.ActionInstance, m.Status); });
      return;
    }
    case TCoreActionChildrenDoneMessage::ID: {
      const auto& m = static_cast<const TCoreActionChildrenDoneMessage&>(message);
      write(TCatch::AnyError, [&](IQLLogArchive& a) {
        a.Receiver_ActionChildrenDone(m.TargetCurrentID, m.ActionListInstance, m.ActionID, m.ActionInstance,
                                      m.HasChildErrors);
      });
      return;
    }
    default: return;
  }
}

TQLLogReceiver::~TQLLogReceiver() {
  FClosing = true;
  std::shared_ptr<TCountingDispatcher> last;
  {
    std::lock_guard<std::mutex> guard(FDispatcherLock);
    last.swap(FMessageDispatcher);
  }
  // Stopped outside the lock: a delivery under way may be asking Drained, which takes it.
  last->SetEnabled(false);
  last->FReceiver = nullptr;
  last->SetTarget(nullptr);
  last->SetChannel(nullptr);
  const std::shared_ptr<TGoneSignal> signal = std::get_deleter<TGoneDeleter>(last)->Signal;
  last.reset();
  // A post in progress may hold the dispatcher a moment longer; its thread must end before this
  // target goes.
  signal->Wait();
  std::lock_guard<std::recursive_mutex> guard(FLock);
}

void TQLLogReceiver::SetArchive(const IQLLogArchivePtr& archive) {
  std::lock_guard<std::mutex> l(FArchiveLock);
  FArchive = archive;
}

IQLLogArchivePtr TQLLogReceiver::GetArchive() const {
  std::lock_guard<std::mutex> l(FArchiveLock);
  return FArchive;
}

void TQLLogReceiver::SetApplicationInstance(const IQLApplicationInstancePtr& value) {
  IMessageChannelPtr channel = value ? value->GetActionMessageChannel() : nullptr;
  std::shared_ptr<TCountingDispatcher> dispatcher;
  {
    std::lock_guard<std::mutex> l(FDispatcherLock);
    FAppInstance = value;
    dispatcher = FMessageDispatcher;
  }
  // Joining a channel may deliver at once, and delivery takes FLock, which comes before.
  dispatcher->SetApplicationInstance(value);
  dispatcher->SetChannel(channel);
  {
    std::lock_guard<std::mutex> l(FExportLock);
    FListening = channel != nullptr;
  }
  FExportChanged.notify_all();
}

template <class F>
void TQLLogReceiver::Write(TCatch what, IQLLogArchive* archive, F&& call) {
  if (!FWriteToLogFile || !archive) return;
  FPendingWrites = true;
  try {
    call(*archive);
  } catch (const EDatabaseError& e) {
    archive->RecoverFromBrokenLogFile(e);
  } catch (const std::exception& e) {
    if (what != TCatch::AnyError) throw;
    archive->RecoverFromBrokenLogFile(e);
  }
}

void TQLLogReceiver::CommitPending() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FLastCommit = std::chrono::steady_clock::now();
  if (!FPendingWrites) return;
  FPendingWrites = false;
  const IQLLogArchivePtr archive = GetArchive();
  Write(TCatch::DatabaseErrors, archive.get(), [](IQLLogArchive& a) { a.Receiver_CommitLog(); });
  FPendingWrites = false;
}

bool TQLLogReceiver::ReadsOnlyTrouble() const {
  std::lock_guard<std::mutex> guard(FDispatcherLock);
  return FMessageDispatcher && FMessageDispatcher->Skipping();
}

bool TQLLogReceiver::Drained() const {
  std::lock_guard<std::mutex> guard(FDispatcherLock);
  return !FMessageDispatcher || FHandled.load() >= FMessageDispatcher->FPosted.load();
}

void TQLLogReceiver::Dispatch(const TOrvelMessage& message) {
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FBatchArchive = GetArchive();
    try {
      Handle(message, FBatchArchive.get());
    } catch (...) {
      FBatchArchive.reset();
      Handled(1);
      throw;
    }
    FBatchArchive.reset();
  }
  Handled(1);
}

void TQLLogReceiver::DispatchBatch(TMessageQueue& batch, std::vector<TOrvelMessagePtr>& spent,
                                   const TThreadedMessageDispatcher& from) {
  uint64_t count = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FBatchArchive = GetArchive();
    while (!batch.Empty()) {
      TOrvelMessagePtr message = batch.Pop();
      ++count;
      // A dispatcher being destroyed delivers nothing more.
      if (!from.GetTarget()) continue;
      try {
        Handle(*message, FBatchArchive.get());
      } catch (...) {
        from.ReportHandlerError(std::current_exception());
      }
      // The last holder keeps it for a post to free; others let go at once.
      if (message.use_count() == 1) spent.push_back(std::move(message));
    }
    FBatchArchive.reset();
  }
  Handled(count);
}

void TQLLogReceiver::Handled(uint64_t count) {
  try {
    MessageHandled(count);
  } catch (...) {
    // A failed commit has already gone to the archive's recovery.
  }
}

void TQLLogReceiver::MessageHandled(uint64_t count) {
  FHandled.fetch_add(count);
  const bool drained = Drained();
  if (FWriteToLogFile) {
    // One commit writes every page the rows since the last touched: fewer commits cost less
    // per row, and a crash loses at most what came in the last interval.
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FPendingWrites && std::chrono::steady_clock::now() - FLastCommit >= kDeliveryCommitInterval) CommitPending();
  }
  if (drained) {
    // Taking the lock orders the notice after a waiter's test.
    { std::lock_guard<std::mutex> l(FExportLock); }
    FExportChanged.notify_all();
  }
}

void TQLLogReceiver::DeliveryIdle() {
  try {
    CommitPending();
  } catch (...) {
    // A failed commit has already gone to the archive's recovery.
  }
  PurgeWhileIdle();
}

void TQLLogReceiver::PurgeWhileIdle() {
  const IQLLogArchivePtr archive = GetArchive();
  if (!archive) return;
  bool purged = false;
  while (!FClosing.load() && Drained()) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (!archive->PurgeRetiredBuilds(0)) break;  // none wait
    archive->PurgeRetiredBuilds(FFinished ? kPurgeRowsAfterBuild : kPurgeRowsInBuild);
    purged = true;
  }
  if (!purged) return;
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Inside a build the steps ride on its transaction: it is ended here as any idle moment ends it.
  if (!FFinished && FWriteToLogFile) {
    FPendingWrites = true;
    try {
      CommitPending();
    } catch (...) {
      // A failed commit has already gone to the archive's recovery.
    }
  }
}

void TQLLogReceiver::WaitForExportReady(const String& sourceID) {
  std::unique_lock<std::mutex> l(FExportLock);
  const uint64_t buildEnds = FBuildEnds;
  for (;;) {
    auto found = std::find(FExportFlaggedFor.begin(), FExportFlaggedFor.end(), sourceID);
    if (found != FExportFlaggedFor.end()) {
      FExportFlaggedFor.erase(found);
      return;
    }
    // The marker can no longer come: nothing delivers it, or the build ended (which drops the
    // markers), or no build runs and all that was posted has been handled. Each of these, and
    // each marker, is notified under FExportLock or after taking it, so no wake-up is missed.
    if (!FListening || FBuildEnds != buildEnds || (FFinished && Drained())) return;
    FExportChanged.wait(l);
  }
}

IQLLogReceiverPtr NewLogReceiver(const IQLApplicationInstancePtr& appInstance) {
  auto receiver = std::make_shared<TQLLogReceiver>();
  receiver->SetApplicationInstance(appInstance);
  return receiver;
}

void RegisterLogReceiverType() {
  static TIoCOnceFlag iocOnce;
  iocOnce.Run([] { TCoreIoCRegister::RegisterType<IQLLogReceiver, TQLLogReceiver>(false); });
}

}  // namespace ql
