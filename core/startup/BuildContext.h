// What a host does with the CI server's build-context file: the process-wide context is loaded
// from it (the script global "Halyard", IsRunningUnderHalyard) and the trigger files are taken
// from its change sets.
// Thread-safety: the host's main thread, after InitCore and before any build runs.
#pragma once

#include <utility>
#include <vector>

#include "base/Text.h"

namespace ql {

struct TBuildContextLoad {
  // Empty when the context was loaded; otherwise why not, and nothing was taken from the file.
  String Error;
  // The context's variables when the file asks that they be loaded into the build
  // ("autoLoadVariables"); empty otherwise.
  std::vector<std::pair<String, String>> Variables;
};

TBuildContextLoad LoadBuildContext(const String& fileName);

}  // namespace ql
