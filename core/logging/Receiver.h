// The log receiver: writes the build messages of an application instance's action channel into
// its log archive, on a delivery thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/messaging/Dispatchers.h"
#include "core/messaging/Messages.h"
#include "core/logging/Interfaces.h"

namespace ql {

// Thread-safety: the handlers run one at a time on the dispatcher's thread; SetArchive, the
// getters and WaitForExportReady may be called from any thread.
//
// Lock order: a thread holding one of these takes only those listed after it, never one before.
//   1. FLock          (recursive) the handling of records and the commit rhythm
//   2. FExportLock    the export markers, the build count, whether anything delivers
//   3. FDispatcherLock the dispatcher pointer, which the destructor takes away
//   4. the dispatcher's own decisions lock (the written/not-written choice per build start)
// FArchiveLock guards only FArchive and is a leaf: nothing is taken while it is held. Every
// archive call, the idle purge of retired builds among them, is made under FLock; the archive's
// own lock comes after it.
class TQLLogReceiver : public IQLLogReceiver, public IMessageTarget {
 public:
  // The longest a delivered row stays uncommitted while records keep coming; a delivery thread
  // that falls idle, a build's end and an export marker commit at once. The archive has a longer
  // interval of its own for a writer that nobody drives.
  static constexpr std::chrono::milliseconds kDeliveryCommitInterval{100};
  // The rows of retired builds one idle step drops (a record posted meanwhile waits at most one
  // step, and so does the receiver's destruction): a short step while a build runs, whose writer
  // falls idle for moments only, a longer one once it has ended.
  static constexpr size_t kPurgeRowsInBuild = 32;
  static constexpr size_t kPurgeRowsAfterBuild = 256;
  // The records that may wait for the writer, outside the process's gate: the writer takes them
  // all at once, so a runner faster than the writer waits once per this many records.
  static constexpr size_t kWriterBacklog = 4096;

  // Listens to nothing until SetApplicationInstance.
  TQLLogReceiver();
  ~TQLLogReceiver() override;
  TQLLogReceiver(const TQLLogReceiver&) = delete;
  TQLLogReceiver& operator=(const TQLLogReceiver&) = delete;

  void SetArchive(const IQLLogArchivePtr& archive) override;
  IQLLogArchivePtr GetArchive() const override;
  bool GetFinished() const override { return FFinished; }
  void WaitForExportReady(const String& sourceID) override;
  void SetApplicationInstance(const IQLApplicationInstancePtr& value) override;

  void Dispatch(const TOrvelMessage& message) override;
  // Writes a batch taken off the queue in one step: one lock, one look at the archive, one look
  // at the commit rhythm.
  void DispatchBatch(TMessageQueue& batch, std::vector<TOrvelMessagePtr>& spent,
                     const TThreadedMessageDispatcher& from);
  // Every record it is given counts towards the commit rhythm.
  bool Handles(uint32_t) const override { return true; }
  // A build that is not written is read only for its frame (start, end, export markers).
  bool ReadsOnlyTrouble() const override;

 private:
  class TCountingDispatcher;
  enum class TCatch : uint8_t { DatabaseErrors, AnyError };

  // Runs one archive call (FLock held) unless the build is not written or there is no archive;
  // recovers the archive from the errors `what` names and lets the others through.
  template <class F>
  void Write(TCatch what, IQLLogArchive* archive, F&& call);
  // Writes one record; FLock held, archive null when none is set.
  void Handle(const TOrvelMessage& message, IQLLogArchive* archive);
  // Counts what was handled; ends the running transaction once kDeliveryCommitInterval has passed since
  // the last commit.
  void MessageHandled(uint64_t count);
  // MessageHandled, a failed commit left to the archive's recovery.
  void Handled(uint64_t count);
  void CommitPending();
  // The delivery thread found nothing more to deliver for a while: commits, then drops rows of
  // retired builds a step at a time until a record comes or none are left.
  void DeliveryIdle();
  void PurgeWhileIdle();
  bool Drained() const;

  mutable std::mutex FArchiveLock;
  IQLLogArchivePtr FArchive;
  std::shared_ptr<TCountingDispatcher> FMessageDispatcher;
  // Guards FMessageDispatcher between Drained on a delivery thread and its reset on destruction.
  mutable std::mutex FDispatcherLock;
  // Under FDispatcherLock: set from any thread, read at a build start on the delivery thread.
  std::weak_ptr<IQLApplicationInstance> FAppInstance;
  std::atomic<bool> FFinished{true};
  std::recursive_mutex FLock;
  // Set by the build-start record; read and written on the delivery thread only.
  bool FWriteToLogFile = true;
  // The archive the records being handled go to (under FLock).
  IQLLogArchivePtr FBatchArchive;
  // Written rows not yet committed, and when the last commit was (under FLock).
  bool FPendingWrites = false;
  std::chrono::steady_clock::time_point FLastCommit;
  std::atomic<uint64_t> FHandled{0};
  // Set first thing by the destructor: an idle purge stops after its step.
  std::atomic<bool> FClosing{false};

  mutable std::mutex FExportLock;
  std::condition_variable FExportChanged;
  std::vector<String> FExportFlaggedFor;
  uint64_t FBuildEnds = 0;  // under FExportLock
  bool FListening = false;  // under FExportLock
};

// A receiver listening on the instance's action channel.
IQLLogReceiverPtr NewLogReceiver(const IQLApplicationInstancePtr& appInstance);

// Registers the receiver with the IoC container (not as a singleton).
void RegisterLogReceiverType();

}  // namespace ql
