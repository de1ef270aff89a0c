// Process-wide notices that a project run started (1281) or completed (1282).
#pragma once

#include <cstdint>
#include <memory>

#include "core/interfaces/Interfaces.h"
#include "core/engine/Stepping.Summary.State.h"

namespace ql {

// Base of the notification records: the id first.
struct TProjectRunnerMessage {
  explicit TProjectRunnerMessage(uint32_t msg) : Msg(msg) {}
  virtual ~TProjectRunnerMessage() = default;
  uint32_t Msg;
};

struct TProjectStartedMessage : TProjectRunnerMessage {
  static constexpr uint32_t ID = 1281;
  TProjectStartedMessage(IQLProjectPtr aProject, TProjectStartMode aStartMode, bool aIsIncludedProject)
      : TProjectRunnerMessage(ID),
        Project(std::move(aProject)),
        StartMode(aStartMode),
        IsIncludedProject(aIsIncludedProject) {}
  IQLProjectPtr Project;
  TProjectStartMode StartMode;
  bool IsIncludedProject;
};

struct TProjectCompletedMessage : TProjectRunnerMessage {
  static constexpr uint32_t ID = 1282;
  TProjectCompletedMessage(IQLProjectPtr aProject, bool aResult, bool aIsIncludedProject)
      : TProjectRunnerMessage(ID),
        Project(std::move(aProject)),
        Result(aResult),
        IsIncludedProject(aIsIncludedProject) {}
  IQLProjectPtr Project;
  bool Result;
  bool IsIncludedProject;
};

// Routes a notification by its Msg to its handler; ids without a handler are ignored.
class IProjectRunnerMessageSubscriber {
 public:
  virtual ~IProjectRunnerMessageSubscriber() = default;
  virtual void Dispatch(const TProjectRunnerMessage& message) = 0;
};
using IProjectRunnerMessageSubscriberPtr = std::shared_ptr<IProjectRunnerMessageSubscriber>;

// Thread-safety: every operation may be called from any thread. Subscribers are called without
// the service's lock held, so a subscriber may subscribe or unsubscribe while it is called.
class IProjectRunnerMessageService {
 public:
  virtual ~IProjectRunnerMessageService() = default;
  // Mask 0 receives everything; otherwise a notification whose id bits all lie in the mask.
  // False, keeping the first mask, when the subscriber is already subscribed.
  virtual bool SubScribe(const IProjectRunnerMessageSubscriberPtr& subscriber, uint32_t filterMask) = 0;
  virtual void UnSubScribe(const IProjectRunnerMessageSubscriberPtr& subscriber) = 0;
  // The id must lie above 1280 (EAssertionFailed otherwise).
  virtual void SendProjectMessage(const TProjectRunnerMessage& message) = 0;
};
using IProjectRunnerMessageServicePtr = std::shared_ptr<IProjectRunnerMessageService>;

// The process-wide service, created on first use.
IProjectRunnerMessageServicePtr ProjectRunnerMessageService();

}  // namespace ql
