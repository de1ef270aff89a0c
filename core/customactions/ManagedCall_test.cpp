// Managed calls under a stop (plain functions stand in for the runtime's calls), the head of a
// managed exception, and the rename interface of the .NET-backed base.
#include "core/customactions/ManagedCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/customactions/DotNetBackedAction.h"
#include "core/scripting/CLRHost.h"

namespace ql {
namespace {

// A call that runs until released, and says when it has ended.
struct TBlockingCall {
  std::atomic<bool> Release{false};
  std::atomic<bool> Ended{false};
  std::function<Variant()> Call() {
    return [this] {
      while (!Release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Ended = true;
      return Variant(u"late");
    };
  }
  void EndIt() {
    Release = true;
    while (!Ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

TEST(ManagedCall, AnswersAndFailuresComeBackToTheCaller) {
  TManagedStop stop;
  stop.Begin();
  EXPECT_EQ(stop.Run(u"A", u"C", [] { return Variant(7); }).AsInteger(), 7);
  EXPECT_THROW(stop.Run(u"A", u"C", []() -> Variant { throw ECLRException(u"boom", u"S", u"T"); }), ECLRException);
  stop.End();
}

TEST(ManagedCall, AStopCallsTerminateAndACallThatHonoursItReturns) {
  TManagedStop stop;
  stop.Begin();
  TBlockingCall blocking;
  stop.SetTerminate([&] { blocking.Release = true; });
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.Request();
  });
  EXPECT_EQ(stop.Run(u"A", u"C", blocking.Call()).AsString(), u"late");
  stopper.join();
  stop.End();
}

TEST(ManagedCall, ATerminateGivesUpTheCallAtOnceNamingTheAction) {
  TManagedStop stop;
  stop.Begin();
  TBlockingCall blocking;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.EndNow();
  });
  try {
    stop.Run(u"Spinner", u"Tests.Spinner", blocking.Call());
    ADD_FAILURE() << "the call was not given up";
  } catch (const EManagedCallLeftRunning& e) {
    EXPECT_EQ(e.Message(),
              u"The .NET action Spinner (class Tests.Spinner) did not return before the terminate request: it was "
              u"left running and its result is dropped");
  }
  stopper.join();
  // The next call runs on a new worker, with the grace of the stop still asked.
  EXPECT_EQ(stop.Run(u"A", u"C", [] { return Variant(1); }).AsInteger(), 1);
  stop.End();
  blocking.EndIt();
  // Without a managed thread behind it nothing counts as left in the runtime.
  EXPECT_FALSE(ManagedCallsLeftRunning());
}

TEST(ManagedCall, AStopOutsideARunChangesNothing) {
  TManagedStop stop;
  stop.Request();
  stop.EndNow();
  stop.Begin();
  EXPECT_EQ(stop.Run(u"A", u"C", [] { return Variant(2); }).AsInteger(), 2);
  stop.End();
}

class TRenameBacked final : public TQLDotNetBackedAction {
  QL_ACTION_CLASS(TRenameBacked)
 public:
  String GetAssemblyName() const override { return String(); }
  String GetActionClassName() const override { return String(); }
};

QL_DEFINE_CLASS(TRenameBacked, TQLDotNetBackedAction) {}
const TQLActionTypeInfo& TRenameBacked::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Rename Backed", u"", false};
  return info;
}

TEST(ManagedCall, ABackedActionOffersTheRenameInterfaceAndRefusesIt) {
  auto action = std::make_shared<TRenameBacked>();
  auto rename = std::dynamic_pointer_cast<IActionRenameVariableReferences>(action);
  ASSERT_TRUE(rename);
  try {
    rename->RenameVariableReference(u"Old", u"New");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Not implemented");
  }
}

}  // namespace
}  // namespace ql
