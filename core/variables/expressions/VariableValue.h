// How a variable becomes the value of a reference. Shared by the syntax-tree engine and the
// direct expansion so that both give the same values and the same recursion errors.
#pragma once

#include "core/variables/expressions/Interfaces.h"

namespace ql {

// Reference chains deeper than this (counted per thread) end the expansion with an error.
constexpr int kMaxExpansionDepth = 128;

// The kind a variable's value takes in an expression: a variant that holds a number, a date, a
// text or a Boolean counts as that kind.
TVariableType ExpressionKindOf(const IVariablePtr& variable);

// The value of a variable of one of the kinds variant, integer, double, date-time and Boolean.
IDescriptorPtr ScalarValueOf(const IVariablePtr& variable, TVariableType kind, const TVariableExpanderFunc& expander,
                             const IVariableAntiRecursionPtr& antiRecursion);

// Raises when one more level of nested expansion would pass kMaxExpansionDepth on this thread.
void CheckExpansionDepth(const IVariablePtr& variable);

// One level of nested expansion of a string variable's value: counts the depth on this thread
// and keeps the variable on the recursion guard (macros are not guarded). Raises the recursion
// errors. Thread-safety: lives on the stack of one expansion.
class TNestedVariableExpansion {
 public:
  TNestedVariableExpansion(const IVariablePtr& variable, const IVariableAntiRecursionPtr& antiRecursion);
  ~TNestedVariableExpansion();
  TNestedVariableExpansion(const TNestedVariableExpansion&) = delete;
  TNestedVariableExpansion& operator=(const TNestedVariableExpansion&) = delete;
  // Takes the variable off the guard; raises when it is no longer on top.
  void Finish();

 private:
  const IVariablePtr& FVariable;
  const IVariableAntiRecursionPtr& FGuard;
  String FKey;  // empty when not guarded
  bool FPushed = false;
};

}  // namespace ql
