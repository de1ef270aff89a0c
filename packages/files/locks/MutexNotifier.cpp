// The mutex action's project-completed notifier.
#include "packages/files/locks/MutexNotifier.h"

namespace ql::filepack {

TMutexNotifier::TMutexNotifier(IQLProjectPtr project, std::function<void()> release)
    : FProject(std::move(project)), FRelease(std::move(release)) {}

std::shared_ptr<TMutexNotifier> TMutexNotifier::RegisterForNotify(IQLProjectPtr project,
                                                                  std::function<void()> release) {
  // The notifier is created inside a shared_ptr because UnregisterForNotify calls
  // shared_from_this, which throws for an object that no shared_ptr owns.
  auto notifier = std::make_shared<TMutexNotifier>(std::move(project), std::move(release));
  ProjectRunnerMessageService()->SubScribe(notifier, TProjectCompletedMessage::ID);
  return notifier;
}

void TMutexNotifier::UnregisterForNotify() {
  {
    // FLock is recursive because Dispatch holds it while the release runs, and that release may
    // call back into this method on the same thread.
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FRelease = nullptr;
    FProject.reset();
  }
  ProjectRunnerMessageService()->UnSubScribe(shared_from_this());
}

void TMutexNotifier::Dispatch(const TProjectRunnerMessage& message) {
  if (message.Msg != TProjectCompletedMessage::ID) return;
  const auto& completed = static_cast<const TProjectCompletedMessage&>(message);
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // An empty FRelease marks a notifier that is already unregistered, so a late or repeated
  // completion ends here, as does one for another project.
  if (!FRelease || !FProject || completed.Project != FProject) return;
  // A copy: the release unregisters, which clears FRelease while it runs.
  std::function<void()> release = FRelease;
  release();
}

}  // namespace ql::filepack
