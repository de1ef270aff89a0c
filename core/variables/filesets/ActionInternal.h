// The face of a running action that file sets, patterns and filters are prepared with.
// Stand-in until the action framework lands: it will own this interface, and this header then
// only forwards to it.
#pragma once

#include "base/Text.h"
#include "platform/com/Variant.h"

namespace ql {

enum class TStatusTag { Information = 0, Success = 1, Warning = 2, Error = 3, Debug = 4 };

// Implemented by the action; called on the thread that runs the action.
class IQLActionInternal {
 public:
  virtual ~IQLActionInternal() = default;
  // Expands `value`; false (with the failure logged) when the expansion raises, or when
  // `failWhenEmpty` is set and the result is empty.
  virtual bool TryExpandExpression(const String& propertyName, const String& value, String& expanded,
                                   bool failWhenEmpty) = 0;
  virtual void SendMessage(const String& text, TStatusTag severity) = 0;
  virtual bool IsStopSignalled() = 0;
  virtual Variant GetVariableValue(const String& name) = 0;
};

}  // namespace ql
