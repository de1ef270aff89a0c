// The run of a build: a project runner over the loaded project, pumped on the calling thread,
// which also turns interrupts into stop and terminate requests.
#include "hosts/qlrun/BuildRun.h"

#include <exception>
#include <memory>

#include "core/engine/Stepping.Project.Runner.h"
#include "core/interfaces/Stepping.h"

namespace ql::qlrun {

TBuildOutcome RunBuild(const IQLApplicationInstancePtr& app, const std::vector<ITargetPtr>& targets,
                       const TInterruptCount& interrupts, const std::function<void()>& idle,
                       const std::function<void()>& stopping) {
  std::vector<String> targetIDs;
  for (const ITargetPtr& target : targets) targetIDs.push_back(target->GetTargetID());

  TProjectRunner runner;
  bool completed = false;
  runner.SetOnCompleted([&completed](TProjectRunner&) { completed = true; });
  runner.Init(NewStepper());
  runner.SetProject(app, app->GetProject());
  runner.SetTargetsToRun(app, targetIDs);
  runner.Run();

  // A failure of the build's thread arrives before the completion reply; the build is still
  // pumped to its end before the failure goes on.
  std::exception_ptr failure;
  int handled = 0;
  while (!completed) {
    try {
      runner.Pump(100);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    // Interrupts come from a signal handler, which cannot wake the pump: they are polled.
    const int asked = interrupts.load();
    if (asked > handled) {
      if (handled == 0) runner.Stop();
      // A first interrupt alone waits for the running action: the user learns what the next does.
      if (handled == 0 && asked == 1 && stopping) stopping();
      if (asked >= 2) runner.TerminateAction();
      handled = asked;
    }
    if (idle) idle();
  }
  const bool result = runner.GetRunResult();
  runner.Shutdown();
  if (failure) std::rethrow_exception(failure);
  if (handled > 0) return TBuildOutcome::Stopped;
  return result ? TBuildOutcome::Succeeded : TBuildOutcome::Failed;
}

}  // namespace ql::qlrun
