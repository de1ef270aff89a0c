// The test binary's entry: the core's load-time registrations, then every test.
#include <gtest/gtest.h>

#include "core/startup/CoreModules.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ql::InitializeCoreModules();
  return RUN_ALL_TESTS();
}
