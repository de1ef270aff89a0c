// Branching: If .. Then runs its children only when a comparison of expanded texts holds; If Prev
// Action Failed only when the action before it failed; Else only when the decision before it (or,
// inside a switch, every case) went against its own children. A decision that goes against the
// children marks the action skipped and steers the walk past them.
#pragma once

#include "core/builtinactions/FlowControlBase.h"

namespace ql {

QL_ENUM(TQLIfOperator, coEqual, coNotEqual, coLessThan, coLessThanOrEqual, coGreaterThan, coGreaterThanOrEqual,
        coRegExpMatch, coNotRegExpMatch, coIsSubstring, coNotSubstring, coIsCSVMember, coNotCSVMember, coStartsWith,
        coNotStartsWith, coEndsWith, coNotEndsWith)
QL_ENUM(TQLIfTermJoiner, jwAnd, jwOr)
QL_ENUM(TQLIfComparisonType, ctString, ctInteger, ctFloat, ctBoolean, ctDateTime)

// The display string of each operator; also how operators are stored.
String IfOperatorString(TQLIfOperator op);
// The name of a comparison kind in the log ("string", "integer", ...).
String IfComparisonTypeName(TQLIfComparisonType kind);

class TQLIfThenAction : public TQLAction, public IDecisionAction {
  QL_ACTION_CLASS(TQLIfThenAction)

 public:
  TQLIfThenAction();

  TQLActionType GetActionType() const override { return atIfThenAction; }
  int GetHelpTopicID() const override { return 2900; }
  String GetQuickHelpFilename() const override { return u"IfThenAction.html"; }
  String GetFormattedDescription() const override;
  void GetHiddenProperties(TStringList& props) override;
  void GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>&) override { return true; }
  bool TestResult() const override { return FResult; }

  // The length of the longest list; the shorter ones are padded to it first.
  int GetTermCount();
  TQLIfOperator GetOperators(int index);
  void SetOperators(int index, TQLIfOperator op);
  static String GetOperatorString(TQLIfOperator op) { return IfOperatorString(op); }
  static TQLIfOperator GetOperatorFromString(const String& text);
  void DeleteTerm(int index);

  String GetOperatorsStorageString() const { return FOperators.Text(); }
  void SetOperatorsStorageString(const String& value) { FOperators.SetText(value); }
  String GetLHSStorageString() const { return FLHSValues.Text(); }
  void SetLHSStorageString(const String& value) { FLHSValues.SetText(value); }
  String GetRHSStorageString() const { return FRHSValues.Text(); }
  void SetRHSStorageString(const String& value) { FRHSValues.SetText(value); }
  TStringList& GetLHSValues() { return FLHSValues; }
  TStringList& GetRHSValues() { return FRHSValues; }
  TQLIfOperator GetIfOperator() const;
  void SetIfOperator(TQLIfOperator op);
  String GetValue1() const { return FLHSValues.Count() > 0 ? FLHSValues[0] : String(); }
  void SetValue1(const String& value);
  String GetValue2() const { return FRHSValues.Count() > 0 ? FRHSValues[0] : String(); }
  void SetValue2(const String& value);
  TQLIfTermJoiner GetTermJoiner() const { return FTermJoiner; }
  void SetTermJoiner(TQLIfTermJoiner value) { FTermJoiner = value; }
  bool GetShortCircuitEvaluation() const { return FShortCircuitEvaluation; }
  void SetShortCircuitEvaluation(bool value) { FShortCircuitEvaluation = value; }
  bool GetResultInLogTitle() const { return FResultInLogTitle; }
  void SetResultInLogTitle(bool value) { FResultInLogTitle = value; }

 protected:
  bool Execute() override;

 private:
  // Compares one term; raises with the message the action reports.
  bool EvaluateTerm(int index, const String& left, const String& right, TQLIfComparisonType& kind);
  bool TryVariableComparison(int index, int& comparison);

  TStringList FOperators;
  TStringList FLHSValues;
  TStringList FRHSValues;
  TQLIfTermJoiner FTermJoiner = jwOr;
  bool FShortCircuitEvaluation = true;
  bool FResultInLogTitle = true;
  bool FResult = false;
};

class TQLElseAction : public TQLFlowControlAction {
  QL_ACTION_CLASS(TQLElseAction)

 public:
  TQLActionType GetActionType() const override { return atElseAction; }
  int GetHelpTopicID() const override { return 3010; }
  String GetQuickHelpFilename() const override { return u"ElseAction.html"; }
  void GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) override;
  bool GetDecision() const { return FDecision; }

 protected:
  bool Execute() override;

 private:
  bool FDecision = false;
};

class TQLIfPrevFailedAction : public TQLFlowControlAction, public IDecisionAction {
  QL_ACTION_CLASS(TQLIfPrevFailedAction)

 public:
  TQLActionType GetActionType() const override { return atIfThenAction; }
  int GetHelpTopicID() const override { return 3050; }
  String GetQuickHelpFilename() const override { return u"PrevActionFailed.html"; }
  using TQLFlowControlAction::GetNextAction;
  IQLActionPtr GetNextAction(const IQLActionContextPtr& context, const IQLActionPtr& action) override;
  bool TestResult() const override { return FDecision; }

 protected:
  bool Execute() override;

 private:
  bool FDecision = false;
};

namespace IfThenAction {
// If .. Then, Else and If Prev Action Failed with the action type registry. Once per process.
void RegisterAction();
}  // namespace IfThenAction

}  // namespace ql
