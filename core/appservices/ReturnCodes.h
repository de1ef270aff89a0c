// The exit codes with which a console build run ends, and their names.
#pragma once

#include "base/Text.h"

namespace ql {

constexpr int RC_OK = 0;
constexpr int RC_RUNFAILED = 1;
constexpr int RC_INVALIDARGS = 2;
constexpr int RC_FILENOTFOUND = 3;
constexpr int RC_EXPECTEDLOGFILE = 4;
constexpr int RC_LOGFILEPROBLEM = 5;
constexpr int RC_INVALIDPROJECT = 6;
constexpr int RC_PROJTHREADEXCEPTION = 7;
constexpr int RC_RUNABORTED = 8;
constexpr int RC_PROJECTLOADERROR = 9;
constexpr int RC_INITERROR = 10;
constexpr int RC_VALIDATIONERROR = 11;
constexpr int RC_PACKAGEERROR = 12;
constexpr int RC_REQUIREDPACKAGENOTLOADED = 13;
constexpr int RC_ERRORSETTINGVARIABLE = 14;
constexpr int RC_UNHANDLEDEXCEPTION = 15;
constexpr int RC_PARAMFILEMISSING = 16;
constexpr int RC_PARAMFILEERROR = 17;
constexpr int RC_PROJECTINFOREADONLY = 21;
constexpr int RC_EMPTYMAINACTIONLIST = 23;
constexpr int RC_NOMSXML = 25;
constexpr int RC_TERMINATED = 9999;

// The name of a return code ("OK", "RUNFAILED", ...), "Unknown Error Code" for any other value.
String ReturnCodeToText(int code);

}  // namespace ql
