// Helpers shared by the project tests: one-time registrations and a private temporary folder
// (with the runtime folder the file mutexes use) for each test.
#pragma once

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "core/project/Project.h"
#include "core/variables/TestSupport.h"
#include "tests/support/TempFolder.h"

namespace ql::projtest {

inline void EnsureProjectTypes() {
  vartest::EnsureVariableTypes();
  static std::once_flag once;
  // The target classes come with the core's load-time registrations (the test binary runs them).
  std::call_once(once, [] { RegisterProjectTypes(); });
}

class TTempDirTest : public testsupport::TTempFolderTest {
 protected:
  TTempDirTest() : TTempFolderTest("proj") {}
  void SetUp() override {
    EnsureProjectTypes();
    UseTempProductFolders();
    env_.Set("XDG_RUNTIME_DIR", dir_ + "/run");
    std::filesystem::create_directories(dir_ + "/run");
    std::filesystem::permissions(dir_ + "/run", std::filesystem::perms::owner_all);
  }
  String Path(const std::string& name) const { return FromUtf8(dir_ + "/" + name); }
  static std::string ReadBytes(const String& file) {
    std::ifstream in(ToUtf8(file), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void WriteBytes(const String& file, const std::string& bytes) {
    std::ofstream out(ToUtf8(file), std::ios::binary);
    out << bytes;
  }
};

}  // namespace ql::projtest
