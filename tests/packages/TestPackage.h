// An action package for the loader's tests: its QLRegister adds the one system variable its
// including source names in QL_TEST_PACKAGE_VARIABLE; that source defines Initialize. Each variant
// is a source of its own, so that no source is compiled twice.
#pragma once

#include "base/Exception.h"
#include "core/appservices/packages/Context.h"

extern "C" {
void Initialize();
void QLRegister(ql::IPackageLoadContext& context);
void Finalize();
const char* const* GetPackageInfoTable();
}

void QLRegister(ql::IPackageLoadContext& context) {
  context.AddSystemVariable(QL_TEST_PACKAGE_VARIABLE, u"registered", u"Added by the loader's test package");
}

void Finalize() {}

const char* const* GetPackageInfoTable() {
  static const char* const kUnits[] = {"TestPackage", nullptr};
  return kUnits;
}
