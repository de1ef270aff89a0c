// Helpers shared by the project tests: one-time registrations and a private temporary folder
// (with the runtime folder the file mutexes use) for each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/project/Project.h"
#include "core/project/StandIns.h"
#include "core/variables/TestSupport.h"

namespace ql::projtest {

inline void EnsureProjectTypes() {
  vartest::EnsureVariableTypes();
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterStandInTypes();
    RegisterProjectTypes();
  });
}

class TTempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureProjectTypes();
    const char* root = getenv("QL_TEST_TMP");
    std::filesystem::path base = root ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(base);
    std::string templ = (base / "proj-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    SaveEnv("QL_MACHINE_DIR", dir_ + "/machine");
    SaveEnv("QL_USER_DIR", dir_ + "/user");
    SaveEnv("XDG_RUNTIME_DIR", dir_ + "/run");
    std::filesystem::create_directories(dir_ + "/run");
    std::filesystem::permissions(dir_ + "/run", std::filesystem::perms::owner_all);
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      if (value.empty()) unsetenv(name.c_str());
      else setenv(name.c_str(), value.c_str(), 1);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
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

  std::string dir_;

 private:
  void SaveEnv(const char* name, const std::string& value) {
    const char* old = getenv(name);
    saved_.emplace_back(name, old ? old : "");
    setenv(name, value.c_str(), 1);
  }
  std::vector<std::pair<std::string, std::string>> saved_;
};

}  // namespace ql::projtest
