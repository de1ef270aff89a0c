// The credential helper's command line: the git operation, and where the pass phrase of the
// encrypted details comes from.
#pragma once

#include "base/Exception.h"
#include "base/Text.h"

namespace ql::gitcred {

// The git operation named by the unnamed argument ("get", "store", "erase").
extern String GitOperation;
// The pass phrase given with "key" on the command line.
extern String DetailsKey;
// A file holding the pass phrase; it must be readable by its owner alone.
extern String DetailsKeyFile;
// The name of an environment variable holding the pass phrase.
extern String DetailsKeyEnv;

// A key source that cannot be used (a key file others may read, an unset variable).
QL_DECLARE_EXCEPTION(EKeySourceError, Exception);

// Declares the operation and the key options with the process's option registry; the option's
// value is the next argument.
void RegisterCommandLineOptions();

// True when the command line named any source of the pass phrase.
bool KeyGiven();

// The pass phrase from whichever source the command line named: the key file, then the variable,
// then "key". Raises EKeySourceError when the source cannot be used.
String ResolveDetailsKey();

}  // namespace ql::gitcred
