// The face of a running action that variables, expressions, file sets, patterns and filters call.
// Declared here, below the action framework that implements it.
#pragma once

#include <cstdint>

#include "base/Text.h"
#include "platform/com/Variant.h"

namespace ql {

// The severity of a message, lightest first; stored and sent by ordinal. A message group keeps
// the heaviest severity sent inside it, so Debug outranks Error there.
enum class TStatusTag : uint8_t { Information = 0, Success = 1, Warning = 2, Error = 3, Debug = 4 };

// Implemented by the action; called on the thread that runs the action.
class IQLActionInternal {
 public:
  virtual ~IQLActionInternal() = default;
  // Expands `value`; false (with the failure logged) when the expansion raises, or when
  // `failIfBlank` is set and the result is empty.
  virtual bool TryExpandExpression(const String& propName, const String& value, String& newValue, bool failIfBlank) = 0;
  virtual void SendMessage(const String& value, TStatusTag statusTag) = 0;
  virtual bool IsStopSignalled() = 0;
  virtual Variant GetVariableValue(const String& variableName) = 0;
};

}  // namespace ql
