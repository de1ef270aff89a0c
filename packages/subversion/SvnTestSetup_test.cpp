// The once-per-binary start of the core modules for the Subversion tests.
#include "core/startup/CoreModules.h"
#include "core/variables/Variable.h"
#include "packages/subversion/SubversionOptions.h"
#include "packages/subversion/SvnTestSetup.h"

namespace ql::svnpack {

void StartSvnTestCore() {
  static const bool started = [] {
    InitializeCoreModules();
    RegisterVariableTypes();
    RegisterOptions();
    return true;
  }();
  (void)started;
}

}  // namespace ql::svnpack
