// The mutex action's ear for the project-completed notification (1282): a lock that outlives its
// action is given back when the build of the action's own project ends.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "core/engine/ProjectRunnerMessageService.h"

namespace ql::filepack {

// Calls its release once the action's project completes. Thread-safety: the notification may
// come on any thread; UnregisterForNotify waits for a release in progress and after it none comes.
class TMutexNotifier final : public IProjectRunnerMessageSubscriber,
                             public std::enable_shared_from_this<TMutexNotifier> {
 public:
  TMutexNotifier(IQLProjectPtr project, std::function<void()> release);

  // Subscribes to 1282 with the process-wide service; the notifier stays until unregistered.
  static std::shared_ptr<TMutexNotifier> RegisterForNotify(IQLProjectPtr project, std::function<void()> release);
  void UnregisterForNotify();

  void Dispatch(const TProjectRunnerMessage& message) override;

 private:
  std::recursive_mutex FLock;
  IQLProjectPtr FProject;
  std::function<void()> FRelease;
};

}  // namespace ql::filepack
