// The core modules the Subversion tests need, started once per test binary whichever suite runs
// first. Defined in SvnTestSetup_test.cpp.
// Thread-safety: called from test set-up only.
#pragma once

namespace ql::svnpack {

void StartSvnTestCore();

}  // namespace ql::svnpack
