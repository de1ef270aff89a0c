// A script of an action-definition package as the engines run it: its name, code, kind and
// parameters, and the engine form that runs it after the action's and the package's common
// scripts. The custom actions fill it from their definitions.
#pragma once

#include <vector>

#include "base/Text.h"
#include "platform/com/Variant.h"

namespace ql {

struct TQLUserScriptParam {
  String Name;
  Variant Value;
  bool ByRef = false;  // receives the value the script left in it
};

// The ordinals are those a package stores for its scripts.
enum class TQLUserScriptKind : uint8_t { skFunction, skProcedure, skStandalone };

struct TQLUserScriptCall {
  String Name;
  String Code;
  TQLUserScriptKind Kind = TQLUserScriptKind::skFunction;
  std::vector<TQLUserScriptParam> Params;
};

// The engines that run definition scripts. Thread-safety: that of the engine.
class IQLUserScriptEngine {
 public:
  virtual ~IQLUserScriptEngine() = default;
  // Runs the script; by-reference parameters receive what the script left in them. A failure of a
  // script run for an action is logged there and answered false; without an action it raises. The
  // managed engines raise only when `raise` is set.
  virtual bool ExecuteScript(TQLUserScriptCall& script, Variant& result, bool raise, const String& actionCommonScript,
                             const String& packageCommonScript) = 0;
};

// Where an error line of a generated text lies: the procedure text, then the action's common
// script, the package's common script and the project's global script, each starting after the
// line number given (-1 when the segment is absent). Empty for line 0.
String UserScriptPositionText(int32_t line, int32_t character, int32_t actionStart, int32_t packageStart,
                              int32_t globalStart);

}  // namespace ql
