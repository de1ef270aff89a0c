// "Subversion Status": the items of the client's status answer counted by their state columns
// into eighteen counters, reported, and up to four conditions on them that can fail the action.
#pragma once

#include <array>

#include "packages/subversion/actions/SubversionBase.h"

namespace ql::svnpack {

QL_ENUM(TFailCond, fcNone, fcTotalItemsModified, fcTotalItemsUnmodified, fcTotalItemsAdded, fcTotalItemsDelete,
        fcTotalItemsinConflict, fcTotalItemsrelatedtoExternalsDefinition, fcTotalItemsIgnored,
        fcTotalItemsNotUnderVersionControl, fcTotalItemsMissing, fcTotalItemswithTypeMismatch,
        fcTotalPropertiesModified, fcTotalPropertiesUnModified, fcTotalPropertiesinConflict, fcTotalitemsUnlocked,
        fcTotalitemsLocked, fcTotalitemswithHistorywithCommit, fcTotalitemsSwitched, fcTotalitemswithNewerRevisions)
QL_ENUM(TFailLogic, flLT, flLTE, flE, flGT, flGTE)
constexpr int kStatusCounterCount = 18;

// One counter: its property, its report label, and the column and character a line counts by
// (column 0: the out-of-date column).
struct TStatusCounter {
  const Char* Property;
  const Char* Label;
  int Column;
  Char Mark;
};
extern const TStatusCounter kStatusCounters[kStatusCounterCount];

// Whether the set conditions hold, combined by AND or OR; false when none is set.
struct TStatusCondition {
  TFailCond Cond = fcNone;
  TFailLogic Logic = flE;
  int Count = 0;
};
bool StatusConditionsHold(const std::array<int, kStatusCounterCount>& counters,
                          const std::array<TStatusCondition, 4>& conditions, bool logicAnd);

class TQLSubversionStatus final : public TQLSubversionBaseAction {
  QL_ACTION_CLASS(TQLSubversionStatus)

 public:
  TQLSubversionStatus();
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  void BeforeExecute(const ICommandLineBuilderPtr& builder) override;
  void OnStdOutData(IProcess& process, const String& data) override;
  bool InterpretResult(uint32_t exitCode) override;
  void GetHiddenProperties(TStringList& props) override;

  // Counts one status line.
  void CountLine(StringView line);
  int GetCounter(int index) const { return FCounters[index]; }
  template <int I>
  int CounterOf() const {
    return FCounters[I];
  }
  void ResetCounters() { FCounters.fill(0); }

  bool GetSubVersion16OrHigher() const { return FSubVersion16OrHigher; }
  void SetSubVersion16OrHigher(bool value) { FSubVersion16OrHigher = value; }
  bool GetFailComparisonLogicAND() const { return FFailComparisonLogicAND; }
  void SetFailComparisonLogicAND(bool value) { FFailComparisonLogicAND = value; }
  template <int I>
  TFailCond CondOf() const {
    return FConditions[I].Cond;
  }
  template <int I>
  void SetCondOf(TFailCond value) {
    FConditions[I].Cond = value;
  }
  template <int I>
  TFailLogic LogicOf() const {
    return FConditions[I].Logic;
  }
  template <int I>
  void SetLogicOf(TFailLogic value) {
    FConditions[I].Logic = value;
  }
  template <int I>
  int CountOf() const {
    return FConditions[I].Count;
  }
  template <int I>
  void SetCountOf(int value) {
    FConditions[I].Count = value;
  }
  std::array<TStatusCondition, 4>& Conditions() { return FConditions; }

 private:
  std::array<int, kStatusCounterCount> FCounters{};
  std::array<TStatusCondition, 4> FConditions{};
  bool FSubVersion16OrHigher = false;
  bool FFailComparisonLogicAND = true;
};

}  // namespace ql::svnpack
