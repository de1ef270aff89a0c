// Breakpoints and the breakpoint list.
#include "core/engine/BreakPoint.h"

#include <algorithm>
#include <mutex>

#include "base/Format.h"
#include "core/appservices/ioc/IoC.h"
#include "core/engine/DebuggingInfo.h"
#include "core/variables/AntiRecursion.h"
#include "core/variables/expressions/Parser.h"
#include "core/variables/expressions/Resolver.h"
#include "core/variables/expressions/RootDescriptors.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// The first parse error of the condition with its place in the text; empty when it parses.
String ParseProblem(const IQLActionPtr& action, const String& condition) {
  const IVariableNameSpacePtr nameSpace = action->GetVariableNameSpace();
  auto resolver = std::make_shared<TQuillsightResolver>(
      nameSpace, TRootDescriptorFactory::For_Runtime(action->GetRootObject()), false);
  TQuillsightParser parser(std::make_shared<TQuillsightParserOptions>(), resolver,
                           std::make_shared<TVariableAntiRecursion>());
  const auto data = parser.Parse(condition);
  const auto errors = data->GetErrors();
  if (!errors || errors->GetCount() == 0) return String();
  const auto error = errors->GetItem(0);
  String where;
  // The place is added only if the error has a range with a filled-in start; otherwise the
  // description stands alone.
  if (const ITextPositionRangePtr range = error->GetTextPositionRange())
    if (const ITextPositionPtr start = range->GetStartPosition(); start && !start->GetIsEmpty())
      where = Format(u" (line %d, column %d)", start->GetLine(), start->GetCharacter());
  return error->GetErrorDescription() + where;
}

// "True", "False" and numbers (0 is false); nothing else is a Boolean here.
bool ReadBoolean(const String& text, bool& value) {
  const String trimmed = Trim(text);
  // Blank text is refused before the conversion, and surrounding spaces are ignored: " 1 " reads
  // as true.
  return !trimmed.empty() && TryStrToBool(trimmed, value);
}

}  // namespace

QL_DEFINE_CLASS(TActionBreakPoint, TObject) {
  using T = TActionBreakPoint;
  b.Bool(u"Enabled", &T::GetEnabled, &T::SetEnabled).Default(true);
  b.String(u"Condition", &T::GetCondition, &T::SetCondition);
  b.String(u"Language", &T::GetConditionLang, &T::SetConditionLang);
  b.Integer(u"PassCount", &T::GetPassCount, &T::SetPassCount).Default(0);
  b.String(u"ActionID", &T::GetActionID, &T::SetActionID);
}

void TActionBreakPoint::SetCondition(const String& value) {
  if (value != FCondition) FConditionError.clear();  // a changed condition gets another chance
  FCondition = value;
}

// The hit count and the stored error are copied too, so the copy of a breakpoint with a failed
// condition stays inactive and does not repeat the warning.
IActionBreakPointPtr TActionBreakPoint::Clone() const {
  auto copy = std::make_shared<TActionBreakPoint>();
  copy->FCondition = FCondition;
  copy->FLanguage = FLanguage;
  copy->FEnabled = FEnabled;
  copy->FPassCount = FPassCount;
  copy->FHitCount = FHitCount;
  copy->FConditionError = FConditionError;
  return copy;
}

bool TActionBreakPoint::Evaluate(const IQLActionPtr& action) {
  ++FHitCount;
  bool result = true;
  if (!FCondition.empty()) {
    // An earlier call has already reported this condition; leaving here avoids parsing it again
    // and sending the same warning at each call.
    if (!FConditionError.empty()) return false;
    result = EvaluateCondition(action);
    // EvaluateCondition returns false both for a false condition and for a failed one, so the
    // stored error tells them apart. Leaving here keeps the pass count from deciding over a
    // condition that could not be evaluated.
    if (!FConditionError.empty()) return false;
  }
  if (FPassCount != 0) result = FHitCount >= FPassCount;
  return result;
}

bool TActionBreakPoint::EvaluateCondition(const IQLActionPtr& action) {
  // With no action there is nothing to evaluate against; no error is stored, so a later call with
  // an action still tries.
  if (!action) return false;
  // Parsing first gives a message with line and column, and keeps a malformed condition from
  // reaching ExpandExpression.
  const String problem = ParseProblem(action, FCondition);
  if (!problem.empty()) {
    ReportConditionError(action, u"does not parse: " + problem);
    return false;
  }
  String value;
  try {
    value = action->ExpandExpression(FCondition, true);
  } catch (const Exception& e) {
    ReportConditionError(action, u"cannot be evaluated: " + e.Message());
    return false;
  }
  bool answer = false;
  if (!ReadBoolean(value, answer)) {
    ReportConditionError(action, u"gives \"" + value + u"\", which is not a Boolean");
    return false;
  }
  return answer;
}

void TActionBreakPoint::ReportConditionError(const IQLActionPtr& action, const String& error) {
  // The stored text is also the flag that switches the condition off until SetCondition gets a
  // different one. For condition "x" with value "maybe" it reads: Breakpoint condition "x" gives
  // "maybe", which is not a Boolean. The breakpoint stays inactive.
  FConditionError = u"Breakpoint condition \"" + FCondition + u"\" " + error + u". The breakpoint stays inactive.";
  action->SendMessage(FConditionError, TStatusTag::Warning);
}

IActionBreakPointPtr TActionBreakPointList::AddNewBreakPoint() {
  auto breakPoint = std::make_shared<TActionBreakPoint>();
  FItems.push_back(breakPoint);
  return breakPoint;
}

void TActionBreakPointList::Add(const IActionBreakPointPtr& breakPoint) { FItems.push_back(breakPoint); }

void TActionBreakPointList::AddList(const IActionBreakPointListPtr& list) {
  // Adding a list to itself would never end, as each push raises the count the loop runs to. The
  // entries are shared with the other list, not copied.
  if (!list || list.get() == this) return;
  for (int i = 0; i < list->GetCount(); ++i) FItems.push_back(list->GetByIndex(i));
}

void TActionBreakPointList::Insert(const IActionBreakPointPtr& breakPoint, int index) {
  // An index out of range is pulled in: with three items, -1 inserts at the front and 9 appends.
  const auto at = static_cast<size_t>(std::clamp(index, 0, GetCount()));
  FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(at), breakPoint);
}

void TActionBreakPointList::Remove(const IActionBreakPointPtr& breakPoint) {
  // Compares pointers, so an equal clone is not found, and a breakpoint added twice loses only its
  // first entry.
  auto it = std::find(FItems.begin(), FItems.end(), breakPoint);
  if (it != FItems.end()) FItems.erase(it);
}

IActionBreakPointPtr TActionBreakPointList::GetByAction(const IQLActionPtr& action) const {
  if (!action) return nullptr;
  // If several breakpoints carry the same ID, the one earliest in the list is returned.
  const String id = action->GetObjectID();
  for (const IActionBreakPointPtr& breakPoint : FItems)
    if (breakPoint->GetActionID() == id) return breakPoint;
  return nullptr;
}

IActionBreakPointPtr TActionBreakPointList::GetByIndex(int index) const {
  return index >= 0 && index < GetCount() ? FItems[static_cast<size_t>(index)] : nullptr;
}

int TActionBreakPointList::IndexOf(const IActionBreakPointPtr& breakPoint) const {
  auto it = std::find(FItems.begin(), FItems.end(), breakPoint);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void RegisterBreakPointTypes() {
  static TIoCOnceFlag iocOnce;
  iocOnce.Run([] {
    TCoreIoCRegister::RegisterType<IActionBreakPoint, TActionBreakPoint>(false);
    TCoreIoCRegister::RegisterType<IActionBreakPointList, TActionBreakPointList>(false);
    TCoreIoCRegister::RegisterType<IProjectDebuggingInfo, TProjectDebuggingInfo>(false);
  });
}

}  // namespace ql
