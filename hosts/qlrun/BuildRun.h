// Running the chosen targets of a loaded project through the project runner, while the calling
// thread pumps its replies and reacts to interrupts.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "core/interfaces/Targets.h"

namespace ql::qlrun {

enum class TBuildOutcome { Succeeded, Failed, Stopped };

// Set from a signal handler: the count of interrupts asked for so far. The first stops the
// build once the running action ends; the second also terminates the running action.
using TInterruptCount = std::atomic<int>;
// A hang-up counts as both at once.
constexpr int kHangUpInterrupts = 2;

// Runs the targets (none: the project's start target) as one build; the runner posts the build's
// start and end records on the instance's action channel. idle is called on the calling thread
// about ten times a second while the build runs, stopping once when a first interrupt alone asks
// the build to stop. Returns when the build has ended; an exception of the build's thread leaves
// this call.
TBuildOutcome RunBuild(const IQLApplicationInstancePtr& app, const std::vector<ITargetPtr>& targets,
                       const TInterruptCount& interrupts, const std::function<void()>& idle,
                       const std::function<void()>& stopping);

}  // namespace ql::qlrun
