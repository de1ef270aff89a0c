// Names of the console build run's exit codes.
#include "core/appservices/ReturnCodes.h"

namespace ql {

// The text is the constant's name without its RC_ prefix. The numbers have gaps: 18 to 20, 22 and
// 24 have no name and fall through to the default, as do negative values.
String ReturnCodeToText(int code) {
  // The switch is over a plain int, so the compiler does not warn about a missing case. A new
  // constant in the header without a case here is reported as unknown.
  switch (code) {
    case RC_OK: return u"OK";
    case RC_RUNFAILED: return u"RUNFAILED";
    case RC_INVALIDARGS: return u"INVALIDARGS";
    case RC_FILENOTFOUND: return u"FILENOTFOUND";
    case RC_EXPECTEDLOGFILE: return u"EXPECTEDLOGFILE";
    case RC_LOGFILEPROBLEM: return u"LOGFILEPROBLEM";
    case RC_INVALIDPROJECT: return u"INVALIDPROJECT";
    case RC_PROJTHREADEXCEPTION: return u"PROJTHREADEXCEPTION";
    case RC_RUNABORTED: return u"RUNABORTED";
    case RC_PROJECTLOADERROR: return u"PROJECTLOADERROR";
    case RC_INITERROR: return u"INITERROR";
    case RC_VALIDATIONERROR: return u"VALIDATIONERROR";
    case RC_PACKAGEERROR: return u"PACKAGEERROR";
    case RC_REQUIREDPACKAGENOTLOADED: return u"REQUIREDPACKAGENOTLOADED";
    case RC_ERRORSETTINGVARIABLE: return u"ERRORSETTINGVARIABLE";
    case RC_UNHANDLEDEXCEPTION: return u"UNHANDLEDEXCEPTION";
    case RC_PARAMFILEMISSING: return u"PARAMFILEMISSING";
    case RC_PARAMFILEERROR: return u"PARAMFILEERROR";
    case RC_PROJECTINFOREADONLY: return u"PROJECTINFOREADONLY";
    case RC_EMPTYMAINACTIONLIST: return u"EMPTYMAINACTIONLIST";
    case RC_NOMSXML: return u"NOMSXML";
    case RC_TERMINATED: return u"TERMINATED";
    // An unknown code is answered with a text instead of an exception, so callers can pass any
    // integer.
    default: return u"Unknown Error Code";
  }
}

}  // namespace ql
