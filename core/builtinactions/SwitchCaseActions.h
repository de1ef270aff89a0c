// Switch and Case: the switch expands its value once; the first case whose value matches runs its
// children and the run goes on after the switch; an Else as the last child runs when none matched.
#pragma once

#include "core/builtinactions/FlowControlBase.h"

namespace ql {

class TQLSwitchAction : public TQLFlowControlAction, public IQLSwitchAction {
  QL_ACTION_CLASS(TQLSwitchAction)

 public:
  TQLActionType GetActionType() const override { return atSwitchAction; }
  bool GetIsErrorFatal() const override { return false; }
  int GetHelpTopicID() const override { return 3020; }
  String GetQuickHelpFilename() const override { return u"SwitchCase.html"; }
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool TestValue(const String& value, bool useRegex) override;
  bool CaseFound() const override { return FCaseFound; }

  String GetSwitchValue() const { return FSwitchValue; }
  void SetSwitchValue(const String& value) { FSwitchValue = value; }
  bool GetAllowBlankValue() const { return FAllowBlankValue; }
  void SetAllowBlankValue(bool value) { FAllowBlankValue = value; }

 protected:
  bool Execute() override;

 private:
  String FSwitchValue;
  bool FAllowBlankValue = false;
  String FExpandedValue;
  bool FCaseFound = false;
};

class TQLCaseAction : public TQLFlowControlAction {
  QL_ACTION_CLASS(TQLCaseAction)

 public:
  TQLCaseAction();
  TQLActionType GetActionType() const override { return atCaseAction; }
  int GetHelpTopicID() const override { return 3030; }
  String GetQuickHelpFilename() const override { return u"SwitchCase.html"; }
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  void GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) override;

  String GetCaseValue() const { return FCaseValue; }
  void SetCaseValue(const String& value) { FCaseValue = value; }
  bool GetUseRegex() const { return FUseRegex; }
  void SetUseRegex(bool value) { FUseRegex = value; }
  bool GetMatched() const { return FMatched; }

 protected:
  bool Execute() override;

 private:
  String FCaseValue;
  bool FUseRegex = false;
  bool FMatched = false;
};

namespace SwitchCaseActions {
// Switch and Case with the action type registry. Once per process.
void RegisterAction();
}  // namespace SwitchCaseActions

}  // namespace ql
