// What the package registers when the core loads it.
// Thread-safety: called once, on the loader's thread.
#pragma once

namespace ql::svnpack {

// The sixteen action types and the options; with isIDE also the property and option pages.
void RegisterPackage(bool isIDE);

}  // namespace ql::svnpack
