// The mutex action's notifier: only the completion of its own project releases, once, and
// nothing comes after it is unregistered.
#include "packages/files/locks/MutexNotifier.h"

#include <gtest/gtest.h>

#include "core/interfaces/Project.h"

namespace ql::filepack {
namespace {

// The notifier only compares projects by identity: stand-ins that are never dereferenced.
char gProjects[2];
IQLProjectPtr Project(int index) {
  return IQLProjectPtr(std::shared_ptr<void>(), reinterpret_cast<IQLProject*>(&gProjects[index]));
}

TEST(MutexNotifier, ReleasesOnTheCompletionOfItsOwnProject) {
  IQLProjectPtr own = Project(0);
  IQLProjectPtr other = Project(1);
  int releases = 0;
  std::shared_ptr<TMutexNotifier> notifier;
  // As the action does: the release unregisters while it is being called.
  notifier = TMutexNotifier::RegisterForNotify(own, [&] {
    ++releases;
    notifier->UnregisterForNotify();
  });
  auto service = ProjectRunnerMessageService();
  service->SendProjectMessage(TProjectStartedMessage(own, smRun, false));
  service->SendProjectMessage(TProjectCompletedMessage(other, true, false));
  EXPECT_EQ(releases, 0);
  service->SendProjectMessage(TProjectCompletedMessage(own, false, false));
  EXPECT_EQ(releases, 1);
  service->SendProjectMessage(TProjectCompletedMessage(own, true, false));
  EXPECT_EQ(releases, 1);
}

TEST(MutexNotifier, NothingAfterUnregistering) {
  IQLProjectPtr own = Project(0);
  int releases = 0;
  auto notifier = TMutexNotifier::RegisterForNotify(own, [&] { ++releases; });
  notifier->UnregisterForNotify();
  ProjectRunnerMessageService()->SendProjectMessage(TProjectCompletedMessage(own, true, false));
  EXPECT_EQ(releases, 0);
}

}  // namespace
}  // namespace ql::filepack
