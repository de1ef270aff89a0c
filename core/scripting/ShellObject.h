// "WScript.Shell", the shell object scripts create by class name: Run and Exec start programs
// through the child-process layer, Environment and ExpandEnvironmentStrings read and write the
// process environment, RegRead, RegWrite and RegDelete reach the registry layer, and
// CurrentDirectory is the process's current folder.
//
// A command line is expanded (%NAME% of a defined variable becomes its value) and split by the
// child-process layer's rule; the first part is the program, found on PATH when it has no folder.
// Run gives the program no terminal: its input is empty and its output is dropped (it had a
// window of its own). Exec hands the program's standard input, output and error to the script.
// Every environment type ("System", "User", "Volatile", "Process") is the process environment.
// The members not built (AppActivate, CreateShortcut, LogEvent, Popup, SendKeys, SpecialFolders)
// answer run-time error 438. Thread-safety: one thread uses an object at a time.
#pragma once

#include <memory>

#include "platform/com/Dispatch.h"

namespace ql {

std::shared_ptr<IDispatch> NewShellObject();

// The text with every %NAME% of a defined environment variable replaced by its value; other
// percent signs stay.
String ExpandEnvironmentText(StringView text);

// Registers "WScript.Shell" and the scripting run-time objects with the object factory; a second
// call does nothing.
void RegisterScriptObjectFactories();

}  // namespace ql
