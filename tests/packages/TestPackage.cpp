// An action package for the loader's tests: its QLRegister adds one system variable. Built twice;
// with QL_TEST_PACKAGE_INIT_FAILS its Initialize raises instead.
#include "base/Exception.h"
#include "core/appservices/packages/Context.h"

extern "C" {
void Initialize();
void QLRegister(ql::IPackageLoadContext& context);
void Finalize();
const char* const* GetPackageInfoTable();
}

void Initialize() {
#ifdef QL_TEST_PACKAGE_INIT_FAILS
  throw ql::Exception(u"The test package refuses to start");
#endif
}

void QLRegister(ql::IPackageLoadContext& context) {
  context.AddSystemVariable(QL_TEST_PACKAGE_VARIABLE, u"registered", u"Added by the loader's test package");
}

void Finalize() {}

const char* const* GetPackageInfoTable() {
  static const char* const kUnits[] = {"TestPackage", nullptr};
  return kUnits;
}
