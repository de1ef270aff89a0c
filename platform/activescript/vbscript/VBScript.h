// The VBScript engine behind the script-engine contract: an interpreter of our own.
#pragma once

#include <functional>
#include <memory>

#include "platform/com/Dispatch.h"

namespace ql {

// Registers the engine under "VBScript" (and "VBS"); a second call does nothing.
void RegisterVBScriptEngine();

// Makes the objects CreateObject asks for by class name; a null answer means the class is unknown,
// and the script fails with error 429 naming it. The default, and what a null creator restores,
// is the process's object factory. Engines opened later use the new creator.
using TVBScriptObjectCreator = std::function<std::shared_ptr<IDispatch>(const String& className)>;
void SetVBScriptObjectCreator(TVBScriptObjectCreator creator);

// MsgBox and InputBox of a host with a user interface; without them both fail with a clear error.
// The message box answers the button pressed (1 OK ... 7 No); the input box false when cancelled.
using TVBScriptMessageBox = std::function<int(const String& text, const String& caption, int style)>;
using TVBScriptInputBox = std::function<bool(const String& prompt, const String& title, String& value)>;
void SetVBScriptDialogs(TVBScriptMessageBox messageBox, TVBScriptInputBox inputBox);

}  // namespace ql
