// The loader's test package that starts.
#define QL_TEST_PACKAGE_VARIABLE u"QLTESTPACKAGE_ok"
#include "tests/packages/TestPackage.h"

void Initialize() {}
