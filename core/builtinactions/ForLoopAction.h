// The for loop: counts an integer from a start value to an end value by a step, each bound given
// directly or read from a variable, and runs its children once per value.
#pragma once

#include "core/builtinactions/BaseIterator.h"

namespace ql {

class TQLForLoop : public TQLBaseIterator {
  QL_ACTION_CLASS(TQLForLoop)

 public:
  TQLForLoop();

  int GetHelpTopicID() const override { return 5020; }
  String GetQuickHelpFilename() const override { return u"ForLoop.html"; }
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;

  bool BeforeFirstIteration() override;
  bool NoMoreIterations() override;
  void AfterEachIteration() override;
  Variant GetCurrentValue() override;

  int GetFromValue() const { return FFromValue; }
  void SetFromValue(int value) { FFromValue = value; }
  int GetToValue() const { return FToValue; }
  void SetToValue(int value) { FToValue = value; }
  int GetStepValue() const { return FStepValue; }
  void SetStepValue(int value) { FStepValue = value; }
  bool GetUseFromVariable() const { return FUseFromVariable; }
  void SetUseFromVariable(bool value) { FUseFromVariable = value; }
  bool GetUseToVariable() const { return FUseToVariable; }
  void SetUseToVariable(bool value) { FUseToVariable = value; }
  bool GetUseStepVariable() const { return FUseStepVariable; }
  void SetUseStepVariable(bool value) { FUseStepVariable = value; }
  TVariableName GetFromVariable() const { return FFromVariable; }
  void SetFromVariable(const TVariableName& value) { FFromVariable = value; }
  TVariableName GetToVariable() const { return FToVariable; }
  void SetToVariable(const TVariableName& value) { FToVariable = value; }
  TVariableName GetStepVariable() const { return FStepVariable; }
  void SetStepVariable(const TVariableName& value) { FStepVariable = value; }
  bool GetSubtractOneFromVar() const { return FSubtractOneFromVar; }
  void SetSubtractOneFromVar(bool value) { FSubtractOneFromVar = value; }
  bool GetLoopValueInLogTitle() const { return FLoopValueInLogTitle; }
  void SetLoopValueInLogTitle(bool value) { FLoopValueInLogTitle = value; }

 private:
  // A bound: the variable's value as an integer when useVariable, else the given value.
  int ReadBound(bool useVariable, const TVariableName& variable, int value);
  void ReadBounds();
  int GetLoopValue();
  void SetLoopValue(int value);

  int FFromValue = 0;
  int FToValue = 0;
  int FStepValue = 1;
  bool FUseFromVariable = false;
  bool FUseToVariable = false;
  bool FUseStepVariable = false;
  TVariableName FFromVariable;
  TVariableName FToVariable;
  TVariableName FStepVariable;
  bool FSubtractOneFromVar = false;
  bool FLoopValueInLogTitle = true;
  int FFrom = 0;
  int FTo = 0;
  int FStep = 1;
  int FLoopValue = 0;
};

namespace ForLoopAction {
// The for loop with the action type registry. Once per process.
void RegisterAction();
}  // namespace ForLoopAction

}  // namespace ql
