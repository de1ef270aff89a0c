// Shared helpers of the file-set tests: a temporary tree and a scripted running action.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/interfaces/ActionInternal.h"
#include "core/variables/filesets/Filters.h"
#include "core/variables/filesets/Interfaces.h"
#include "core/variables/filesets/List.h"
#include "core/variables/filesets/Objects.h"
#include "core/variables/filesets/Patterns.h"
#include "core/variables/filesets/Service.h"
#include "platform/rtl/DateUtils.h"

namespace ql::fstest {

// Builds real files and folders in a temporary tree for tests to scan, and plays the running
// action that patterns and filters are prepared with. TTempTree takes paths relative to its root,
// which exists until the object is destroyed. TFakeAction is scripted through its public fields:
// they settle what expands, when the stop signal comes and what a variable holds, while Messages
// collects the log.
inline void RegisterAll() { RegisterFileSetTypes(); }

// A folder under the temp folder, removed with everything below it.
class TTempTree {
 public:
  TTempTree() {
    // mkdtemp writes the unique suffix over the six X of this buffer, so it needs a writable
    // string.
    std::string templ = (std::filesystem::temp_directory_path() / "qlfs-XXXXXX").string();
    root_ = mkdtemp(templ.data());
  }
  ~TTempTree() {
    // Rights come back first, since a folder with mode 0 could not be listed or emptied. The
    // overloads taking an error code do not throw on a file system error, such as a locked path
    // that is already gone.
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
    for (auto& p : chmodded_) std::filesystem::permissions(p, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root_, ec);
  }
  const std::string& Root() const { return root_; }
  String URoot() const { return FromUtf8(root_); }
  // Creates the file (and its folders) with `size` bytes of 'x'.
  std::string File(const std::string& rel, size_t size = 1) {
    const std::string path = root_ + "/" + rel;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path;
  }
  std::string Text(const std::string& rel, const std::string& content) {
    // The first call makes the folders and an empty file; the second stream then fills it.
    const std::string path = File(rel, 0);
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  void Dir(const std::string& rel) { std::filesystem::create_directories(root_ + "/" + rel); }
  // A relative target is resolved from the folder that holds the link, not from Root.
  void Link(const std::string& rel, const std::string& target) {
    std::filesystem::create_directory_symlink(target, root_ + "/" + rel);
  }
  void Lock(const std::string& rel) {
    // Remembered so that the destructor can unlock it. Mode 0 does not keep out a process running
    // as root.
    chmodded_.push_back(root_ + "/" + rel);
    chmod(chmodded_.back().c_str(), 0);
  }
  void SetTime(const std::string& rel, time_t t) {
    // The first entry is the access time, the second the modification time.
    struct timespec ts[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, (root_ + "/" + rel).c_str(), ts, 0);
  }

 private:
  std::string root_;
  std::vector<std::string> chmodded_;
};

// A running action that expands "%BASE%" and records what it logs.
class TFakeAction : public IQLActionInternal {
 public:
  String Base;
  bool FailExpansion = false;
  int StopAfterPolls = -1;  // -1: never
  Variant VariableValue;
  std::vector<String> Messages;

  bool TryExpandExpression(const String& propertyName, const String& value, String& expanded,
                           bool failWhenEmpty) override {
    if (FailExpansion) {
      Messages.push_back(u"Error expanding " + propertyName);
      return false;
    }
    // Only a value that is exactly %BASE% is replaced; %BASE%/src comes back unchanged.
    expanded = value == u"%BASE%" ? Base : value;
    if (failWhenEmpty && expanded.empty()) {
      Messages.push_back(propertyName + u" is empty");
      return false;
    }
    return true;
  }
  void SendMessage(const String& text, TStatusTag) override { Messages.push_back(text); }
  // With StopAfterPolls at 2, the first two polls give false and the third and later ones true; 0
  // stops at the first poll.
  bool IsStopSignalled() override { return StopAfterPolls >= 0 && polls_++ >= StopAfterPolls; }
  Variant GetVariableValue(const String&) override { return VariableValue; }

 private:
  int polls_ = 0;
};

inline IQLFileSetPatternPtr AddPattern(const IQLFileSetPatternListPtr& list, const String& item, bool recurse,
                                       TIncludedAttributes attrs = FilesAndDirectories) {
  auto p = list->AddFileSetPattern();
  p->SetItem(item);
  p->SetRecurse(recurse);
  p->SetIncludedAttributes(attrs);
  return p;
}

}  // namespace ql::fstest
