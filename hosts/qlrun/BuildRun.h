// Running the chosen targets of a loaded project, one after the other, on a worker thread while
// the calling thread stays free to react to interrupts.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "core/Interfaces.h"

namespace ql::qlrun {

enum class TBuildOutcome { Succeeded, Failed, Stopped };

// Set from a signal handler: the count of interrupts asked for so far. The first stops the
// build once the running action ends; the second also terminates the running action.
using TInterruptCount = std::atomic<int>;

// Posts the build start and end records on the instance's action channel around the run. A
// target that fails ends the build; the targets after it do not run. idle is called on the
// calling thread about ten times a second while the build runs. Returns when the worker thread
// has ended.
TBuildOutcome RunBuild(const IQLApplicationInstancePtr& app, const std::vector<ITargetPtr>& targets,
                       const TInterruptCount& interrupts, const std::function<void()>& idle);

}  // namespace ql::qlrun
