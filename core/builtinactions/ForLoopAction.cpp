// The for loop.
#include "core/builtinactions/ForLoopAction.h"

#include <cmath>
#include <mutex>

#include "base/Format.h"
#include "core/actions/Service.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Counts from one bound to another for the base iterator, which calls the overrides here around
// each pass. BeforeFirstIteration reads the bounds and sets the start value, NoMoreIterations
// compares the value with the end, GetCurrentValue announces it, and AfterEachIteration reads the
// bounds again and adds the step. The current value is kept both in FLoopValue and in the loop
// variable, if one is named, and the variable wins when it holds an integer.
QL_DEFINE_CLASS(TQLForLoop, TQLBaseIterator) {
  using T = TQLForLoop;
  b.SerializeAs(u"action.forloop");
  b.Integer(u"FromValue", &T::GetFromValue, &T::SetFromValue).Default(0);
  b.Integer(u"ToValue", &T::GetToValue, &T::SetToValue).Default(0);
  b.Integer(u"StepValue", &T::GetStepValue, &T::SetStepValue).Default(1);
  b.Bool(u"UseFromVariable", &T::GetUseFromVariable, &T::SetUseFromVariable).Default(false);
  b.Bool(u"UseToVariable", &T::GetUseToVariable, &T::SetUseToVariable).Default(false);
  b.Bool(u"UseStepVariable", &T::GetUseStepVariable, &T::SetUseStepVariable).Default(false);
  b.String(u"FromVariable", &T::GetFromVariable, &T::SetFromVariable).TypeName(u"TVariableName");
  b.String(u"ToVariable", &T::GetToVariable, &T::SetToVariable).TypeName(u"TVariableName");
  b.String(u"StepVariable", &T::GetStepVariable, &T::SetStepVariable).TypeName(u"TVariableName");
  b.Bool(u"SubtractOneFromVar", &T::GetSubtractOneFromVar, &T::SetSubtractOneFromVar).Default(false);
  b.Bool(u"LoopValueInLogTitle", &T::GetLoopValueInLogTitle, &T::SetLoopValueInLogTitle).Default(true);
}

const TQLActionTypeInfo& TQLForLoop::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"For Loop", String(), false};
  return info;
}

// A for loop runs without a loop variable.
TQLForLoop::TQLForLoop() { SetVariableNotCompulsory(true); }

void TQLForLoop::GetPropertyAlias(TStringList& alias) {
  // The base class adds its lines first, and those of the loop follow.
  TQLBaseIterator::GetPropertyAlias(alias);
  static const Char* const kLines[] = {u"[For Loop]",
                                       u"FromValue=From Value",
                                       u"ToValue=To Value",
                                       u"StepValue=Step Value",
                                       u"UseFromVariable=Use From Variable",
                                       u"UseToVariable=Use To Variable",
                                       u"UseStepVariable=Use Step Variable",
                                       u"FromVariable=From Variable",
                                       u"ToVariable=To Variable",
                                       u"StepVariable=Step Variable",
                                       u"SubtractOneFromVar=Subtract One From To Variable"};
  for (const Char* line : kLines) alias.Add(line);
}

void TQLForLoop::GetPropertyHelp(TStringList& desc) {
  TQLBaseIterator::GetPropertyHelp(desc);
  static const Char* const kLines[] = {u"FromValue=From Value (integer)",
                                       u"ToValue=To Value (integer)",
                                       u"StepValue=Step Value (integer)",
                                       u"UseFromVariable=Use From Variable (instead of the From value)",
                                       u"UseToVariable=Use To Variable (instead of the To value)",
                                       u"UseStepVariable=Use Step Variable (instead of the Step value)",
                                       u"FromVariable=Variable representing the From value",
                                       u"ToVariable=Variable representing the To value",
                                       u"StepVariable=Variable respresenting the Step value",
                                       u"SubtractOneFromVar=Subtracts 1 From the value of the To variable"};
  for (const Char* line : kLines) desc.Add(line);
}

String TQLForLoop::GetFormattedDescription() const {
  // Shows a variable by its name and not by its value, so the text can be built before the
  // variable exists.
  const String from = FUseFromVariable ? FFromVariable : IntToStr(FFromValue);
  const String to = FUseToVariable ? FToVariable : IntToStr(FToValue);
  String text = Format(u"For [ %s ] = [ %s ] To [ %s ]", GetQLVariable(), from, to);
  // A step of 1 is left out. Counting from 10 to 1 by -1 gives: For [ I ] = [ 10 ] To [ 1 ] Step [
  // -1 ].
  if (FUseStepVariable || FStepValue != 1)
    text += Format(u" Step [ %s ]", FUseStepVariable ? FStepVariable : IntToStr(FStepValue));
  return text;
}

int TQLForLoop::ReadBound(bool useVariable, const TVariableName& variable, int value) {
  if (!useVariable) return value;
  // Throws instead of falling back to the fixed value. StrToInt also throws on text that is no
  // integer, while blanks around the number are trimmed away.
  if (!IsVariableDefined(variable)) throw Exception(u"Variable not defined : " + variable);
  return StrToInt(Trim(GetVariableAsString(variable)));
}

void TQLForLoop::ReadBounds() {
  FTo = ReadBound(FUseToVariable, FToVariable, FToValue);
  // Applies only to an end read from a variable: a variable holding 5 gives an end of 4, while a
  // fixed end of 5 stays 5.
  if (FUseToVariable && FSubtractOneFromVar) --FTo;
  // The start is read again after each pass too, but used only before the first. Changing its
  // variable during the loop does not move the loop, yet a value that is no integer still throws.
  FFrom = ReadBound(FUseFromVariable, FFromVariable, FFromValue);
  FStep = ReadBound(FUseStepVariable, FStepVariable, FStepValue);
}

// A loop variable that a child emptied or filled with text that is no integer gives the count
// the loop keeps itself.
int TQLForLoop::GetLoopValue() {
  if (GetQLVariable().empty()) return FLoopValue;
  try {
    const String text = GetVariableAsString(GetQLVariable());
    if (text.empty()) return FLoopValue;
    return StrToIntDef(Trim(text), FLoopValue);
  } catch (const Exception&) {
    return FLoopValue;
  }
}

void TQLForLoop::SetLoopValue(int value) {
  if (!GetQLVariable().empty()) SetVariable(GetQLVariable(), Variant(value));
  FLoopValue = value;
}

bool TQLForLoop::BeforeFirstIteration() {
  ReadBounds();
  // From 1 to 6 by 2 gives floor(5 / 2) + 1 = 3 passes, and from 5 to 1 by 1 gives -4 + 1 = -3.
  // The division is done in double so that floor rounds down for negative results too. A step of 0
  // is kept out of the division and sets no count. The count is not worked out again if the bounds
  // change later.
  if (FStep != 0) SetIterationCount(static_cast<int>(std::floor(static_cast<double>(FTo - FFrom) / FStep)) + 1);
  SetLoopValue(FFrom);
  return true;
}

// A step of 0 never ends the loop by counting.
bool TQLForLoop::NoMoreIterations() {
  // A requested exit ends the loop whatever its value is.
  if (GetExitLoopCalled()) return true;
  const int value = GetLoopValue();
  // The end value itself still gets a pass: by -1 down to 1, the loop stops at 0. A step of 0 is
  // tested like an upward one.
  return FStep < 0 ? value < FTo : value > FTo;
}

// The bound variables may change while the loop runs, and so may the loop variable.
void TQLForLoop::AfterEachIteration() {
  ReadBounds();
  // Uses the step just read, and starts from the variable as the children left it: with a step of
  // 1, a child that sets it to 7 makes the next value 8.
  SetLoopValue(GetLoopValue() + FStep);
}

Variant TQLForLoop::GetCurrentValue() {
  const int value = GetLoopValue();
  const String text = IntToStr(value);
  SendMessage(u"Looping with " + GetQLVariable() + u" set to " + text, TStatusTag::Success);
  if (FLoopValueInLogTitle)
    if (IQLActionContextPtr context = GetActionContext())
      context->SendSetActionLogTitleMessage(AsAction(),
                                            GetActionLogTitle() + u"  [ " + GetQLVariable() + u" = " + text + u" ]");
  return Variant(value);
}

namespace ForLoopAction {

void RegisterAction() {
  static std::once_flag once;
  // Later calls do nothing, so the type is registered once however often this runs.
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"Flow Control", ActionClassOf<TQLForLoop>(), u"FORLOOPACTION");
  });
}

}  // namespace ForLoopAction

}  // namespace ql
