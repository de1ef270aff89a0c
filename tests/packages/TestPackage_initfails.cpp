// The loader's test package whose Initialize raises.
#define QL_TEST_PACKAGE_VARIABLE u"QLTESTPACKAGE_initfails"
#include "tests/packages/TestPackage.h"

void Initialize() { throw ql::Exception(u"The test package refuses to start"); }
