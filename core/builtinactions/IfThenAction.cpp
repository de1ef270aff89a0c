// If .. Then, Else and If Prev Action Failed.
#include "core/builtinactions/IfThenAction.h"

#include <array>
#include <mutex>

#include "base/Format.h"
#include "core/actions/Service.h"
#include "core/foundation/RegularExpression.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Decides whether the children of a conditional action run. Execute works out a decision and keeps
// it in a field; the tree walk reads that field afterwards and either enters the children or goes
// back to the parent. If .. Then compares expanded terms, Else turns round the result of an
// earlier If .. Then or of its Switch, and the third action looks at the status of the action
// before it, so those must have run first. A decision of false is no failure: Execute still
// returns true and marks the action as skipped, while false is returned for errors.
constexpr std::array<const Char*, 16> kOperatorStrings = {u"=",
                                                          u"<>",
                                                          u"<",
                                                          u"<=",
                                                          u">",
                                                          u">=",
                                                          u"matches Regular Expression",
                                                          u"does not match Regular Expression",
                                                          u"is in",
                                                          u"is not in",
                                                          u"is in CSV",
                                                          u"is not in CSV",
                                                          u"starts with",
                                                          u"does not start with",
                                                          u"ends with",
                                                          u"does not end with"};

// Indexed by TQLIfComparisonType, so the order here must follow that enum.
constexpr std::array<const Char*, 5> kComparisonNames = {u"string", u"integer", u"floating point", u"boolean",
                                                         u"datetime"};

// A side consisting of one variable reference: %NAME% or $(NAME).
constexpr const Char* kSingleVariable = u"^(?:%|\\$\\()([^%.!)]+)(?:%|\\))$";

// Relies on the six ordering operators standing first in the enum. Equal and not equal belong to
// them, so they too compare by kind: 1.0 equals 1 as a number though the texts differ.
bool IsOrdering(TQLIfOperator op) { return op <= coGreaterThanOrEqual; }

// Long sides are cut for the log only; the comparison uses the whole text.
String Shortened(const String& text) { return text.size() > 33 ? text.substr(0, 30) + u"..." : text; }

// Gives -1, 0 or 1 and needs only operator<. For booleans false comes before true.
template <class T>
int Compare(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The default branch is greater than or equal; the caller lets only ordering operators through to
// here.
bool Ordered(TQLIfOperator op, int comparison) {
  switch (op) {
    case coEqual: return comparison == 0;
    case coNotEqual: return comparison != 0;
    case coLessThan: return comparison < 0;
    case coLessThanOrEqual: return comparison <= 0;
    case coGreaterThan: return comparison > 0;
    default: return comparison >= 0;
  }
}

// The kind both texts fit, most specific first, and their comparison by that kind.
int CompareInferred(const String& left, const String& right, TQLIfComparisonType& kind) {
  // A kind is taken only if both sides fit it. 10 and 9 compare as integers, so 10 is greater,
  // though as text it would sort first; 10 and 9.5 fail as integers and compare as floating point.
  int64_t li = 0, ri = 0;
  if (TryStrToInt64(left, li) && TryStrToInt64(right, ri)) {
    kind = ctInteger;
    return Compare(li, ri);
  }
  double lf = 0, rf = 0;
  if (TryStrToFloat(left, lf) && TryStrToFloat(right, rf)) {
    kind = ctFloat;
    return Compare(lf, rf);
  }
  bool lb = false, rb = false;
  if (TryStrToBool(left, lb) && TryStrToBool(right, rb)) {
    kind = ctBoolean;
    return Compare(lb, rb);
  }
  kind = ctString;
  // The last resort ignores case, so ABC equals abc. Two empty sides end here as well and count as
  // equal.
  return CompareText(left, right);
}

// Each comma becomes a line break in a copy of the list, which is then split into lines; quotes
// have no special meaning. The match ignores case and needs the whole item: b is in "a,B,c" but
// not in "ab,c". No spaces are trimmed here.
bool IsCSVMember(const String& item, const String& list) {
  String lines = list;
  for (Char& c : lines)
    if (c == u',') c = u'\n';
  TStringList items;
  items.SetText(lines);
  for (int i = 0; i < items.Count(); ++i)
    if (SameText(items[i], item)) return true;
  return false;
}

// Operators on the texts themselves; each negated form is the one after its positive form.
bool TextTest(TQLIfOperator op, const String& left, const String& right) {
  // Counted from coRegExpMatch, the odd places are the negated forms. "does not end with" is 15,
  // and 15 - 6 = 9 is odd, so the switch sees 14, "ends with", and the result is turned round at
  // the end. A new operator pair must keep this order.
  const bool negated = (op - coRegExpMatch) % 2 == 1;
  bool result = false;
  switch (static_cast<TQLIfOperator>(op - (negated ? 1 : 0))) {
    // The right side is the pattern and the left side the text searched, without regard to case. A
    // bad pattern throws; the error is thrown again with the pattern in it, so that the log shows
    // which one failed.
    case coRegExpMatch: try { result = RegEx::IsMatch(left, right, RegExOptions(RegExOption::IgnoreCase));
      } catch (const Exception& e) {
        throw Exception(u"Could not evaluate expression \"" + right + u"\" : " + e.Message());
      }
      break;
    // Here the left side is looked for inside the right: b is in abc. This test heeds case, unlike
    // the ones around it.
    case coIsSubstring: result = ContainsStr(right, left); break;
    case coIsCSVMember: result = IsCSVMember(left, right); break;
    case coStartsWith: result = StartsText(right, left); break;
    default: result = EndsText(right, left); break;
  }
  return negated ? !result : result;
}

}  // namespace

// The table is indexed by the enum value, so both must keep the same order. SetOperators stores
// these same texts, and a text changed here would no longer be recognised when read back.
String IfOperatorString(TQLIfOperator op) { return kOperatorStrings[static_cast<size_t>(op)]; }

String IfComparisonTypeName(TQLIfComparisonType kind) { return kComparisonNames[static_cast<size_t>(kind)]; }

// ---- if .. then -------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLIfThenAction, TQLAction) {
  using T = TQLIfThenAction;
  b.SerializeAs(u"action.ifthen");
  // The three storage strings carry the terms in a file. The properties marked Stored(false) show
  // the same lists, or just their first entries, and are left out so that no term is written
  // twice.
  b.String(u"OperatorsStorageString", &T::GetOperatorsStorageString, &T::SetOperatorsStorageString);
  b.String(u"LHSStorageString", &T::GetLHSStorageString, &T::SetLHSStorageString);
  b.String(u"RHSStorageString", &T::GetRHSStorageString, &T::SetRHSStorageString);
  b.Strings(u"LHSValues", &T::GetLHSValues).Stored(false);
  b.Strings(u"RHSValues", &T::GetRHSValues).Stored(false);
  b.Enum<TQLIfOperator>(u"Operator", &T::GetIfOperator, &T::SetIfOperator).Stored(false);
  b.String(u"Value1", &T::GetValue1, &T::SetValue1).Stored(false);
  b.String(u"Value2", &T::GetValue2, &T::SetValue2).Stored(false);
  b.Enum<TQLIfTermJoiner>(u"TermJoiner", &T::GetTermJoiner, &T::SetTermJoiner).Default(jwOr);
  b.Bool(u"ShortCircuitEvaluation", &T::GetShortCircuitEvaluation, &T::SetShortCircuitEvaluation).Default(true);
  b.Bool(u"ResultInLogTitle", &T::GetResultInLogTitle, &T::SetResultInLogTitle).Default(true);
}

const TQLActionTypeInfo& TQLIfThenAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"If .. Then", String(), false};
  return info;
}

// A new action has one term, an empty text equal to an empty text. Left untouched it evaluates to
// true.
TQLIfThenAction::TQLIfThenAction() {
  FOperators.Add(u"=");
  FLHSValues.Add(String());
  FRHSValues.Add(String());
  SetExpandActionLogTitle(false);
}

// The names must match those given in the class definition above, or the raw storage strings would
// show up beside the real term properties.
void TQLIfThenAction::GetHiddenProperties(TStringList& props) {
  TQLAction::GetHiddenProperties(props);
  for (const Char* name : {u"LHSStorageString", u"RHSStorageString", u"OperatorsStorageString"}) props.Add(name);
}

// Changes the lists although it reads like a plain getter: the shorter ones are filled up to the
// longest, so that callers may use one index for all three. With 3 left values, 1 operator and 2
// right values the count is 3, and the missing operators become "=". It is 0 only when all three
// are empty.
int TQLIfThenAction::GetTermCount() {
  const int count = std::max({FOperators.Count(), FLHSValues.Count(), FRHSValues.Count()});
  while (FOperators.Count() < count) FOperators.Add(u"=");
  while (FLHSValues.Count() < count) FLHSValues.Add(String());
  while (FRHSValues.Count() < count) FRHSValues.Add(String());
  return count;
}

// Outer spaces are ignored but case is not. A text that is not known counts as "=", so this does
// not fail on a damaged file.
TQLIfOperator TQLIfThenAction::GetOperatorFromString(const String& text) {
  const String trimmed = Trim(text);
  for (size_t i = 0; i < kOperatorStrings.size(); ++i)
    if (trimmed == Trim(kOperatorStrings[i])) return static_cast<TQLIfOperator>(i);
  // Older files name the regular-expression operators so.
  if (trimmed == u"matches RegExp") return coRegExpMatch;
  if (trimmed == u"does not match RegExp") return coNotRegExpMatch;
  return coEqual;
}

TQLIfOperator TQLIfThenAction::GetOperators(int index) {
  if (FOperators.Count() == 0) FOperators.Add(u"=");
  return index >= 0 && index < FOperators.Count() ? GetOperatorFromString(FOperators[index]) : coEqual;
}

// Index must not be negative. Setting index 2 on a list of one operator first adds two "=" and
// then overwrites the last.
void TQLIfThenAction::SetOperators(int index, TQLIfOperator op) {
  while (FOperators.Count() < index + 1) FOperators.Add(u"=");
  FOperators.Put(index, IfOperatorString(op));
}

// The range check goes through GetTermCount, which also brings the three lists to one length.
// Without that, a Delete could hit an index that a shorter list lacks.
void TQLIfThenAction::DeleteTerm(int index) {
  if (index < 0 || index >= GetTermCount()) return;
  FOperators.Delete(index);
  FLHSValues.Delete(index);
  FRHSValues.Delete(index);
}

TQLIfOperator TQLIfThenAction::GetIfOperator() const {
  return FOperators.Count() > 0 ? GetOperatorFromString(FOperators[0]) : coEqual;
}

void TQLIfThenAction::SetIfOperator(TQLIfOperator op) { SetOperators(0, op); }

void TQLIfThenAction::SetValue1(const String& value) {
  if (FLHSValues.Count() == 0) FLHSValues.Add(String());
  FLHSValues.Put(0, value);
}

void TQLIfThenAction::SetValue2(const String& value) {
  if (FRHSValues.Count() == 0) FRHSValues.Add(String());
  FRHSValues.Put(0, value);
}

// Shows the values unexpanded and, being const, cannot level the lists; a missing side is shown as
// empty. The number of terms follows the operators alone.
String TQLIfThenAction::GetFormattedDescription() const {
  auto side = [](const TStringList& list, int i) { return i < list.Count() ? list[i] : String(); };
  if (FOperators.Count() == 1)
    return Format(u"If [%s] %s [%s]", GetValue1(), IfOperatorString(GetIfOperator()), GetValue2());
  String text = u"If";
  for (int i = 0; i < FOperators.Count(); ++i) {
    if (i > 0) text += FTermJoiner == jwAnd ? u"  and " : u"  or ";
    text += Format(u" [%s] %s [%s]", side(FLHSValues, i), IfOperatorString(GetOperatorFromString(FOperators[i])),
                   side(FRHSValues, i));
  }
  return text;
}

// Reads what Execute left in FResult. Handing on to the parent before the children is what skips
// them; in the other states the choice already in next stands.
void TQLIfThenAction::GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) {
  if (state == nsBeforeChildren && !FResult) next = naDelegateToParent;
}

// Two date-time variables named alone on both sides compare as date-times.
bool TQLIfThenAction::TryVariableComparison(int index, int& comparison) {
  // Looks at the unexpanded texts, because the variables' types are lost once they are expanded.
  // The reference must be the whole side: %START% gives the name START, while %START%x fails and
  // the term is compared by its expanded texts. Comparison is set only when true is returned.
  std::shared_ptr<IMatch> left = RegEx::Match(FLHSValues[index], kSingleVariable);
  std::shared_ptr<IMatch> right = RegEx::Match(FRHSValues[index], kSingleVariable);
  if (!left->Success() || !right->Success()) return false;
  const String leftName = left->Groups()->Item(1)->Value(), rightName = right->Groups()->Item(1)->Value();
  if (!IsVariableDefined(leftName) || !IsVariableDefined(rightName)) return false;
  if (GetVariableType(leftName) != btDateTime || GetVariableType(rightName) != btDateTime) return false;
  comparison = Compare(GetVariableValue(leftName).AsDate(), GetVariableValue(rightName).AsDate());
  return true;
}

// Left and right are the expanded texts. The text operators leave kind untouched; for the ordering
// ones the date-time test goes first, before the kind is guessed from the texts.
bool TQLIfThenAction::EvaluateTerm(int index, const String& left, const String& right, TQLIfComparisonType& kind) {
  const TQLIfOperator op = GetOperators(index);
  if (!IsOrdering(op)) return TextTest(op, left, right);
  int comparison = 0;
  if (TryVariableComparison(index, comparison))
    kind = ctDateTime;
  else
    comparison = CompareInferred(left, right, kind);
  return Ordered(op, comparison);
}

bool TQLIfThenAction::Execute() {
  // Cleared first, so that a run which ends in an error does not leave the result of an earlier
  // run for the tree walk or a following Else to read.
  FResult = false;
  const int count = GetTermCount();
  if (count == 0) {
    LogError(u"Error : No terms specified for evaluation.");
    return false;
  }
  // The whole expression is logged unexpanded before any term is tried, so it also shows terms
  // that a short circuit later leaves out.
  LogInfo(u"Expression:");
  String expression = u"     If ";
  for (int i = 0; i < count; ++i) {
    if (i > 0) expression += FTermJoiner == jwOr ? u"or " : u"and ";
    expression += u"( " + FLHSValues[i] + u" " + IfOperatorString(GetOperators(i)) + u" " + FRHSValues[i] + u" ) ";
  }
  LogInfo(expression);
  LogInfo(u"Expanded Values:");
  for (int i = 0; i < count; ++i) {
    const String n = IntToStr(i + 1);
    String left, right;
    // Terms are expanded one at a time inside the loop. A term behind a short circuit is therefore
    // not expanded, and an undefined variable in it cannot make the action fail.
    if (!TryExpandExpression(u"Term " + n + u" left hand value", FLHSValues[i], left, false)) return false;
    if (!TryExpandExpression(u"Term " + n + u" rigth and value", FRHSValues[i], right, false)) return false;
    bool term;
    try {
      const TQLIfOperator op = GetOperators(i);
      TQLIfComparisonType kind = ctString;
      term = EvaluateTerm(i, left, right, kind);
      const String opText = IfOperatorString(op);
      if (IsOrdering(op))
        LogInfo(u"     " + Shortened(left) + u" " + opText + u" " + Shortened(right) + u"  [" +
                IfComparisonTypeName(kind) + u" comparison evaluates " + (term ? u"true" : u"false") + u"]");
      else
        LogInfo(u"     \"" + Shortened(left) + u"\" " + opText + u" \"" + Shortened(right) + u"\"");
    } catch (const Exception& e) {
      LogError(u"Error : " + e.Message());
      return false;
    }
    // The first term is taken as it is; joined with the initial false, an "and" could not become
    // true. The rest join from left to right with the one joiner.
    FResult = i == 0 ? term : (FTermJoiner == jwAnd ? FResult && term : FResult || term);
    // Stops once later terms cannot change the result: "and" at the first false, "or" at the first
    // true.
    if (FShortCircuitEvaluation && (FTermJoiner == jwAnd ? !FResult : FResult)) break;
  }
  if (FResultInLogTitle)
    if (IQLActionContextPtr context = GetActionContext())
      context->SendSetActionLogTitleMessage(AsAction(),
                                            GetActionLogTitle() + u"  [ " + (FResult ? u"True" : u"False") + u" ]");
  if (FResult) {
    LogSuccess(u"Expression evaluated True - child actions will be run");
  } else {
    LogSuccess(u"Expression evaluated False - child actions will be skipped");
    // Marks the action as skipped, not failed; the true returned below lets the run go on to the
    // next action.
    SetActionStatus(bsCompletedSkipped);
  }
  return true;
}

// ---- else -------------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLElseAction, TQLFlowControlAction) { b.SerializeAs(u"action.else"); }

const TQLActionTypeInfo& TQLElseAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Else", String(), false};
  return info;
}

bool TQLElseAction::Execute() {
  FDecision = false;
  try {
    if (auto switchAction = std::dynamic_pointer_cast<IQLSwitchAction>(GetParent())) {
      // An Else further up would be asked before the cases behind it had been tried, so CaseFound
      // could not give a final answer.
      if (GetNextSibling()) throw Exception(u"Else must be the last child of Switch!");
      FDecision = !switchAction->CaseFound();
    } else {
      IQLActionPtr partner;
      // Walks back to the nearest enabled If .. Then, passing over other actions and disabled
      // ones. For an enabled If, a disabled If, a copy and then Else, the partner is the first If.
      for (IQLActionPtr s = GetPrevSibling(); s && !partner; s = s->GetPrevSibling())
        if (s->GetEnabled() && s->GetActionType() == atIfThenAction) partner = s;
      // Casting a null partner gives null again, so the one check below covers both no If .. Then
      // found and one without a decision.
      auto decision = std::dynamic_pointer_cast<IDecisionAction>(partner);
      if (!decision)
        throw Exception(
            u"Previous Sibling Action must be an \"If Then\" Action, or the Parent Action must be a Switch Action!");
      FDecision = !decision->TestResult();
    }
  } catch (const Exception& e) {
    // Both misplacements end here. FDecision is still false at that point, so the children stay
    // closed.
    LogError(u"Error : " + e.Message());
    return false;
  }
  if (!FDecision) SetActionStatus(bsCompletedSkipped);
  return true;
}

void TQLElseAction::GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) {
  if (state == nsBeforeChildren && !FDecision) next = naDelegateToParent;
}

// ---- if previous failed -----------------------------------------------------------------------

QL_DEFINE_CLASS(TQLIfPrevFailedAction, TQLFlowControlAction) { b.SerializeAs(u"action.if.prevfailed"); }

const TQLActionTypeInfo& TQLIfPrevFailedAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"If Prev Action Failed", String(), false};
  return info;
}

bool TQLIfPrevFailedAction::Execute() {
  FDecision = false;
  IQLActionPtr previous = SignificantPrevSibling(*this);
  if (!previous) {
    LogError(u"Error : Action has no Previous Sibling!");
    return false;
  }
  const TQLActionStatus status = previous->GetActionStatus();
  // An ignored error still counts as a failure; ignoring it only lets the run get as far as this
  // action.
  FDecision = status == bsError || status == bsErrorIgnored;
  if (FDecision) {
    LogSuccess(u"Previous action failed, child actions will be run");
  } else {
    LogSuccess(u"Previous action succeeded, child actions will not be run");
    SetActionStatus(bsCompletedSkipped);
  }
  return true;
}

// Skips the children by asking the parent for what follows this action, instead of through
// GetNextActionSource as the two actions above do. Without a parent there is nothing to follow,
// and null is returned.
IQLActionPtr TQLIfPrevFailedAction::GetNextAction(const IQLActionContextPtr& context, const IQLActionPtr& action) {
  if (FDecision) return TQLFlowControlAction::GetNextAction(context, action);
  IQLActionPtr parent = GetParent();
  return parent ? parent->GetNextAction(context, AsAction()) : nullptr;
}

namespace IfThenAction {

// Repeated or simultaneous calls register the types once. If registering throws, the flag stays
// unset and the next call tries again.
void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] {
    ICoreActionServicePtr service = ActionService();
    service->RegisterActionType(u"Flow Control", ActionClassOf<TQLIfThenAction>(), u"IFTHENACTION");
    service->RegisterActionType(u"Flow Control", ActionClassOf<TQLElseAction>(), u"ELSEACTION");
    service->RegisterActionType(u"Flow Control", ActionClassOf<TQLIfPrevFailedAction>(), u"PREVFAILEDACTION");
  });
}

}  // namespace IfThenAction

}  // namespace ql
