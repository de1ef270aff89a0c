// A stepper stand-in for the engine's tests: its cancellation token and step mode are the test's.
#pragma once

#include "core/Interfaces.h"
#include "platform/tasks/Tasks.h"

namespace ql::enginetest {

class TTestStepper final : public IStepper {
 public:
  std::shared_ptr<ICancellationToken> GetCancellationToken() const override { return Token; }
  TSteppingMode GetStepMode() const override { return Mode; }
  ICancellationTokenPtr Token = CreateCancellationToken();
  TSteppingMode Mode = TSteppingMode::None;
};

}  // namespace ql::enginetest
