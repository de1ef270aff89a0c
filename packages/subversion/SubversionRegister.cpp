// The Subversion package's entry points for the core's package loader.
#include "core/appservices/packages/Context.h"
#include "packages/subversion/SubversionPackage.h"

extern "C" {

__attribute__((visibility("default"))) void Initialize() {}

// This is the entry point that does the work; Initialize and Finalize are empty. C linkage keeps
// the exported names unmangled.
__attribute__((visibility("default"))) void QLRegister(ql::IPackageLoadContext& context) {
  ql::svnpack::RegisterPackage(context.GetIsIDE());
}

__attribute__((visibility("default"))) void Finalize() {}

__attribute__((visibility("default"))) const char* const* GetPackageInfoTable() {
  // The closing nullptr marks the end, as the caller receives no count. Static storage keeps the
  // table valid after the return.
  static const char* const kUnits[] = {
      "QLSubversionReg",   "QLSubversionConst", "QLSubversionData",   "QLSubversionOptions",      "QLSubversionBase",
      "QLSubversionUtils", "QLSubversionInfo",  "QLSubversionStatus", "QLSubversionPinExternals", nullptr};
  return kUnits;
}

}  // extern "C"
