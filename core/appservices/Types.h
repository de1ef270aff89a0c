// Enumerations that the engine, the log and the hosts share, and the display names of variable types.
#pragma once

#include <cstdint>

#include "platform/rtl/TypInfo.h"
#include "base/EnumSet.h"
#include "base/Text.h"

namespace ql {

enum TVariableType : uint8_t { btVariant, btString, btInteger, btDouble, btDateTime, btBoolean, btPassword };
QL_ENUM_INFO(TVariableType, btVariant, btString, btInteger, btDouble, btDateTime, btBoolean, btPassword)
using TVariableTypes = TEnumSet<TVariableType, uint8_t>;

// Display names of variable types.
struct TVariableTypeHelper {
  // "Variant" ... "Password"; raises Exception "Invalid Variable Type" for any other value.
  static String Name(TVariableType type);
};

enum TTargetState : uint8_t {
  asInteruptStopping,
  asInteruptStopped,
  asStopped,
  asStopping,
  asPausing,
  asPaused,
  asStepping,
  asRunning
};

enum class TSteppingMode : uint8_t { None, SteppingInto, SteppingOver };

enum class TSteppingCommand : uint8_t { Run, StepOver, StepInto, Pause, Stop, TerminateAction, SkipPauseInterval };

enum TExportFormat : uint8_t { efXML, efHTML, efText };

enum TQLLogExportOption : uint8_t {
  eoErrorActionsOnly,
  eoIncludeHiddedActions,
  eoIncludeActionOutput,
  eoIncludeActionType,
  eoIncludeActionStartTime,
  eoIncludeActionEndTime,
  eoIncludeActionRunTime,
  eoIncludeXMLRoot,
  eoIncludeSummary,
  eoIncludeHeading,
  eoExportFromRoot,
  eoExportFromTarget,
  eoIncludeLineNumbers,
  eoIncludeSearch
};
// Stored as a 16-bit bit set: bit n is option n.
using TQLLogExportOptions = TEnumSet<TQLLogExportOption, uint16_t>;

enum class TLogExportHTMLStyle : uint8_t { Flat, Tree, Custom };

enum class TLogExportHtmlTheme : uint8_t { Dark, Light, Unset };

enum TProjectFileVersion : uint8_t { pfInvalid, ql1, ql2, ql3, ql4, ql5, ql6, ql7, ql8 };
inline constexpr TProjectFileVersion cCurrentProjectFileVersion = ql8;

}  // namespace ql
