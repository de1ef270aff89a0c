// The Subversion status action.
#include "packages/subversion/actions/SubversionStatus.h"

#include <utility>

#include "core/foundation/Strings.h"
#include "packages/subversion/SubversionOptions.h"
#include "platform/rtl/SysUtils.h"

namespace ql::svnpack {

// Counts svn status lines by the characters in their state columns, reports the totals and can
// fail the action on them. BeforeExecute zeroes FCounters, OnStdOutData passes the output line by
// line to CountLine, and InterpretResult logs the totals and then tests the conditions. Table
// position is the shared key: it indexes FCounters, the published properties and, shifted by one,
// TFailCond, so an entry cannot move without the enum.
const TStatusCounter kStatusCounters[kStatusCounterCount] = {
    {u"TotalItemsModified", u"Total Items Modified : ", 1, u'M'},
    {u"TotalItemsUnmodified", u"Total Items Unmodified : ", 1, u' '},
    {u"TotalItemsAdded", u"Total Items Added : ", 1, u'A'},
    {u"TotalItemsDeleted", u"Total Items Delete : ", 1, u'D'},
    {u"TotalItemsInConflict", u"Total Items in Conflict : ", 1, u'C'},
    {u"TotalItemsWithExtDefinition", u"Total Items related to Externals Definition : ", 1, u'X'},
    {u"TotalItemsIgnored", u"Total Items Ignored : ", 1, u'I'},
    {u"TotalItemsNotUnderVCS", u"Total Items Not Under Version Control : ", 1, u'?'},
    {u"TotalItemsMissing", u"Total Items Missing : ", 1, u'!'},
    {u"TotalItemsWithTypeMismatch", u"Total Items with Type Mismatch : ", 1, u'~'},
    {u"TotalPropModified", u"Total Properties Modified : ", 2, u'M'},
    {u"TotalPropUnModified", u"Total Properties UnModified : ", 2, u' '},
    {u"TotalPropConflict", u"Total Properties in Conflict : ", 2, u'C'},
    {u"TotalItemsUnlocked", u"Total items Unlocked : ", 3, u' '},
    {u"TotalItemsLocked", u"Total items Locked : ", 3, u'L'},
    {u"TotalItemsWithHistoryWithCommit", u"Total items with History with Commit : ", 4, u'+'},
    {u"TotalItemsSwitched", u"Total items Switched : ", 5, u'S'},
    {u"TotalItemsWithNewerRevisions", u"Total items with Newer Revisions : ", 0, u'*'},
};

bool StatusConditionsHold(const std::array<int, kStatusCounterCount>& counters,
                          const std::array<TStatusCondition, 4>& conditions, bool logicAnd) {
  bool any = false;
  // The start value is neutral for the operator: true for AND, false for OR. With 3 modified, 0 in
  // conflict and both conditions asking for more than 0, AND goes true, true, false and OR goes
  // false, true, true.
  bool combined = logicAnd;
  for (const TStatusCondition& c : conditions) {
    // Unset conditions take no part in the result, and the upper bound keeps the index below
    // inside the counters.
    if (c.Cond == fcNone || c.Cond > kStatusCounterCount) continue;
    const int value = counters[c.Cond - 1];
    bool holds = false;
    switch (c.Logic) {
      case flLT: holds = value < c.Count; break;
      case flLTE: holds = value <= c.Count; break;
      case flE: holds = value == c.Count; break;
      case flGT: holds = value > c.Count; break;
      case flGTE: holds = value >= c.Count; break;
    }
    combined = logicAnd ? combined && holds : combined || holds;
    any = true;
  }
  // Without this test, AND with no condition set would stay true and fail every run the base
  // accepted.
  return any && combined;
}

namespace {

// The getter takes no index, so each counter gets its own instance of CounterOf, registered in
// table order by the comma fold.
template <std::size_t... I>
void PublishCounters(TClassBuilder<TQLSubversionStatus>& b, std::index_sequence<I...>) {
  (b.Integer(kStatusCounters[I].Property, &TQLSubversionStatus::template CounterOf<I>).Stored(false), ...);
}

template <int I>
void PublishCondition(TClassBuilder<TQLSubversionStatus>& b) {
  using T = TQLSubversionStatus;
  const String n = IntToStr(I + 1);
  b.Enum<TFailCond>(u"FailCond" + n, &T::template CondOf<I>, &T::template SetCondOf<I>);
  b.Enum<TFailLogic>(u"FailLogic" + n, &T::template LogicOf<I>, &T::template SetLogicOf<I>);
  b.Integer(u"FailCondCount" + n, &T::template CountOf<I>, &T::template SetCountOf<I>);
}

}  // namespace

QL_DEFINE_CLASS(TQLSubversionStatus, TQLSubversionBaseAction) {
  using T = TQLSubversionStatus;
  b.SerializeAs(u"action.svn.status");
  PublishCounters(b, std::make_index_sequence<kStatusCounterCount>());
  b.Bool(u"SubVersion16OrHigher", &T::GetSubVersion16OrHigher, &T::SetSubVersion16OrHigher);
  b.String(u"Path", &T::GetPath, &T::SetPath);
  QL_SVN_FLAG(ShowUpdates, svoShowUpdates);
  QL_SVN_FLAG(Verbose, svoVerbose);
  QL_SVN_FLAG(NoRecurse, svoNonRecursive);
  QL_SVN_FLAG(Quiet, svoQuiet);
  QL_SVN_FLAG(NoIgnore, svoNoIgnore);
  QL_SVN_CREDENTIALS();
  QL_SVN_FLAG(IgnoreExternals, svoIgnoreExternals);
  PublishCondition<0>(b);
  PublishCondition<1>(b);
  PublishCondition<2>(b);
  PublishCondition<3>(b);
  b.Bool(u"FailComparisonLogicAND", &T::GetFailComparisonLogicAND, &T::SetFailComparisonLogicAND);
}
QL_SVN_TYPE_INFO(TQLSubversionStatus, "Subversion Status")

TQLSubversionStatus::TQLSubversionStatus() {
  FCommand = svcStatus;
  SetFlagOption(svoQuiet, false);
  SetFlagOption(svoNonRecursive, false);
  if (IQLSubversionOptionsPtr global = SubversionOptions()) SetArgumentOption(svoConfigDir, global->GetConfigDir());
  // With this off the newer-revisions counter stays 0, because CountLine then returns before the
  // out-of-date column.
  SetFlagOption(svoShowUpdates, true);
  SetFlagOption(svoVerbose, false);
  SetFlagOption(svoNoIgnore, false);
}

bool TQLSubversionStatus::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  if (!TQLSubversionBaseAction::GetCommandLine(builder)) return false;
  AddEndOfOptions(builder);
  return AddPath(builder, false);
}

void TQLSubversionStatus::BeforeExecute(const ICommandLineBuilderPtr& builder) {
  TQLSubversionBaseAction::BeforeExecute(builder);
  ResetCounters();
}

void TQLSubversionStatus::CountLine(StringView line) {
  // The six characters left as a minimum cover the highest column in the table, 5; a counter on a
  // column past 6 would need a higher limit.
  if (line.size() <= 5) return;
  for (int i = 0; i < kStatusCounterCount; ++i) {
    const TStatusCounter& c = kStatusCounters[i];
    // One line can raise several counters: "M       a.c" adds one to items modified, to properties
    // unmodified and to items unlocked, since columns 2 and 3 are blank.
    if (c.Column > 0 && line[static_cast<size_t>(c.Column - 1)] == c.Mark) ++FCounters[i];
  }
  if (!GetFlagOption(svoShowUpdates)) return;
  size_t column;
  // The mark's column depends on the client's layout. A line of exactly 8 characters is read at
  // column 8 even with the flag set, and a shorter one is left out, so the index stays inside the
  // line.
  if (FSubVersion16OrHigher && line.size() > 8)
    column = 9;
  else if (line.size() < 8)
    return;
  else
    column = 8;
  // This is the last slot, so the newer-revisions entry has to stay last in the table.
  if (line[column - 1] == u'*') ++FCounters[kStatusCounterCount - 1];
}

void TQLSubversionStatus::OnStdOutData(IProcess& process, const String& data) {
  TQLSubversionBaseAction::OnStdOutData(process, data);
  ForEachLine(data, [this](StringView line) { CountLine(line); });
}

// The totals are logged for a failed run too, but the conditions are tested only when the base
// succeeded, so its failure is not followed by a second error from them.
bool TQLSubversionStatus::InterpretResult(uint32_t exitCode) {
  bool result = TQLSubversionBaseAction::InterpretResult(exitCode);
  LogInfo(String());
  for (int i = 0; i < kStatusCounterCount; ++i) LogInfo(kStatusCounters[i].Label + IntToStr(FCounters[i]));
  if (result && StatusConditionsHold(FCounters, FConditions, FFailComparisonLogicAND)) {
    LogError(u"Action failed due to \"Fail Action If\" conditions");
    result = false;
  }
  return result;
}

void TQLSubversionStatus::GetHiddenProperties(TStringList& props) {
  TQLSubversionBaseAction::GetHiddenProperties(props);
  for (const TStatusCounter& c : kStatusCounters) props.Add(c.Property);
}

}  // namespace ql::svnpack
