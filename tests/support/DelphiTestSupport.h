// Test support for the Delphi package (packages/delphi): private product folders, fresh INI documents and options
// service per test (the options tests' fixture), the runtime folder the file mutexes use, and
// registry hives written from export-format text.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/appservices/options/TestSupport.h"
#include "core/project/TestSupport.h"
#include "platform/win/Registry.h"

namespace ql::delphipack::testing {

class TDelphiTest : public testsupport::TOptionsTest {
 protected:
  void SetUp() override {
    TOptionsTest::SetUp();
    projtest::EnsureProjectTypes();
    env_.Set("XDG_RUNTIME_DIR", dir_ + "/run");
    std::filesystem::create_directories(dir_ + "/run");
    std::filesystem::permissions(dir_ + "/run", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir_ + "/user");
    std::filesystem::create_directories(dir_ + "/machine");
  }

  String Path(const std::string& name) const { return FromUtf8(dir_ + "/" + name); }
  std::string PathUtf8(const std::string& name) const { return dir_ + "/" + name; }

  static void WriteFile(const String& file, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(ToUtf8(file)).parent_path());
    std::ofstream out(ToUtf8(file), std::ios::binary);
    out << bytes;
  }
  static std::string ReadFile(const String& file) {
    std::ifstream in(ToUtf8(file), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // A hive from its keys and values in export format, after the header line.
  static void WriteHive(win::HKEY root, const std::string& body) {
    WriteFile(win::HiveFileName(root), "Windows Registry Editor Version 5.00\n\n" + body);
  }
};

}  // namespace ql::delphipack::testing
