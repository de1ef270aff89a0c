// The run of a build: a private stepper and one dependency runner per requested target, on a
// worker thread; the calling thread turns interrupts into stop and terminate requests.
#include "hosts/qlrun/BuildRun.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "base/Exception.h"
#include "core/engine/Stepping.Stepper.h"
#include "core/engine/Stepping.Target.DependencyRunner.h"
#include "core/engine/messaging/Messages.h"
#include "platform/tasks/Tasks.h"

namespace ql::qlrun {

namespace {

String MessageOf(const std::exception& e) {
  if (auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return FromUtf8(e.what());
}

String StartedBy() {
  char name[256];
  if (::getlogin_r(name, sizeof name) == 0) return FromUtf8(name);
  const char* user = std::getenv("USER");
  return user ? FromUtf8(user) : String();
}

// What the worker and the calling thread share.
struct TRunShared {
  std::mutex Lock;
  std::condition_variable Ended;
  std::shared_ptr<TTargetDependencyRunner> Current;  // the runner of the target being run
  bool Done = false;
  bool Result = true;
  String ErrorActionID;
  int ErrorActionInstance = 0;
};

}  // namespace

TBuildOutcome RunBuild(const IQLApplicationInstancePtr& app, const std::vector<ITargetPtr>& targets,
                       const TInterruptCount& interrupts, const std::function<void()>& idle) {
  const IQLProjectPtr project = app->GetProject();
  const TChannelHelper channel = app->GetActionMessageChannel()->GetQueue();
  const ICancellationTokenPtr token = CreateCancellationToken();
  const auto stepper = std::make_shared<TStepper>(token);
  TRunShared shared;

  channel.Send(TCoreBuildStartMessage(app->GetProjectFileName(), String(), StartedBy(), false, false));

  std::thread worker([&] {
    bool result = true;
    for (const ITargetPtr& target : targets) {
      if (token->IsSignalled()) break;
      std::shared_ptr<TTargetDependencyRunner> runner;
      try {
        runner = TTargetDependencyRunner::Create(app, stepper, nullptr, project->GetVariables(), nullptr, nullptr);
        runner->SetProject(project);
        runner->SetTarget(target);
        {
          std::lock_guard<std::mutex> lock(shared.Lock);
          shared.Current = runner;
        }
        stepper->ProcessCommands(runner, TSteppingMode::None, nullptr);
        result = runner->GetRunResult();
      } catch (const std::exception& e) {
        // A run that raises (a parameter that cannot be set, ...) fails its target; the text says why.
        channel.Send(TCoreTargetStatusMessage(target->GetTargetID(), target->GetTargetID(), String(), 0,
                                              target->GetListName(), false, TStatusTag::Error, MessageOf(e)));
        result = false;
      }
      std::lock_guard<std::mutex> lock(shared.Lock);
      shared.Current.reset();
      if (!result) {
        if (runner) {
          shared.ErrorActionID = runner->GetErrorActionID();
          shared.ErrorActionInstance = runner->GetErrorActionInstance();
        }
        break;
      }
    }
    std::lock_guard<std::mutex> lock(shared.Lock);
    shared.Result = result;
    shared.Done = true;
    shared.Ended.notify_all();
  });

  int handled = 0;
  for (;;) {
    {
      // Interrupts come from a signal handler, which cannot notify: they are polled.
      std::unique_lock<std::mutex> lock(shared.Lock);
      shared.Ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return shared.Done; });
      if (shared.Done) break;
      const int asked = interrupts.load();
      if (asked > handled) {
        if (handled == 0) {
          token->Signal();
          if (shared.Current) shared.Current->InteruptWithStop();
        }
        if (asked >= 2) {
          if (IStepperTargetPtr running = stepper->PeekTarget()) running->InteruptWithTerminateAction();
        }
        handled = asked;
      }
    }
    if (idle) idle();
  }
  worker.join();

  const bool stopped = token->IsSignalled();
  channel.Send(
      TCoreBuildEndMessage(shared.ErrorActionID, shared.ErrorActionInstance, shared.Result && !stopped, stopped));
  if (stopped) return TBuildOutcome::Stopped;
  return shared.Result ? TBuildOutcome::Succeeded : TBuildOutcome::Failed;
}

}  // namespace ql::qlrun
