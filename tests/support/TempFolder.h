// Test support: a private temporary folder for one test, and environment variables that a test
// sets and that are put back when it ends.
// Thread-safety: none; the environment is process-wide, so a test that changes it runs no other
// thread that reads it meanwhile.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ql::testsupport {

// A new folder of its own under $QL_TEST_TMP (else the system's temp folder), named
// "<prefix>-XXXXXX", removed with everything in it when the object goes.
class TTempFolder {
 public:
  explicit TTempFolder(const std::string& prefix = "ql") : TTempFolder(prefix, DefaultParent()) {}
  // Under a given folder: "/tmp" for tests that need short paths (socket names).
  TTempFolder(const std::string& prefix, const std::filesystem::path& parent) {
    std::filesystem::create_directories(parent);
    std::string templ = (parent / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(templ.data()))
      throw std::runtime_error("cannot make a temporary folder " + templ + ": " + std::strerror(errno));
    path_ = templ;
  }
  ~TTempFolder() {
    namespace fs = std::filesystem;
    std::error_code ec, entryEc;
    // A folder a test made unreadable or unwritable would stop the removal half-way.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, entryEc);
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_symlink(entryEc) && it->is_directory(entryEc))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, entryEc);
    }
    fs::remove_all(path_, ec);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string Str() const { return path_.string(); }

  static std::filesystem::path DefaultParent() {
    const char* root = getenv("QL_TEST_TMP");
    return root && *root ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
  }

 private:
  std::filesystem::path path_;
};

// Sets and unsets environment variables; each one touched gets back, when the object goes, the
// value it had before the first change (or stays unset if it had none).
class TEnvironmentOverride {
 public:
  TEnvironmentOverride() = default;
  ~TEnvironmentOverride() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }
  TEnvironmentOverride(const TEnvironmentOverride&) = delete;
  TEnvironmentOverride& operator=(const TEnvironmentOverride&) = delete;

  void Set(const std::string& name, const std::string& value) {
    Save(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Save(name);
    unsetenv(name.c_str());
  }

 private:
  void Save(const std::string& name) {
    for (const auto& entry : saved_)
      if (entry.first == name) return;
    const char* old = getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Fixture: a temporary folder (dir_) and an environment override (env_) for each test. The
// environment comes back before the folder is removed.
class TTempFolderTest : public ::testing::Test {
 protected:
  explicit TTempFolderTest(const std::string& prefix = "ql",
                           const std::filesystem::path& parent = TTempFolder::DefaultParent())
      : folder_(prefix, parent), dir_(folder_.Str()) {}

  // The machine and user folders of the product go to "machine" and "user" in the temporary
  // folder, so that nothing reads or writes the real ones.
  void UseTempProductFolders() {
    env_.Set("QL_MACHINE_DIR", dir_ + "/machine");
    env_.Set("QL_USER_DIR", dir_ + "/user");
  }

  TTempFolder folder_;
  const std::string dir_;
  TEnvironmentOverride env_;
};

}  // namespace ql::testsupport
