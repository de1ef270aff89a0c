// An in-memory file system for tests, with faults injected on request.
//
//   TFakeFileSystem fs;
//   TFileSystemOverride use(fs);           // the system's code now reaches `fs`
//   fs.AddFile("/p/a.qlp8", "old");
//   fs.FailWrite(1);                        // the next replace fails half way through its write
//   ... save ...
//   EXPECT_EQ(fs.Contents("/p/a.qlp8"), "old");
//
// It raises what the real file system raises, with the same messages, and replaces all or
// nothing as the real one does. Folders exist when added or when a file below them is; the root
// always exists. There are no links; Rename moves files, not folders. Safe from any thread.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/FileSystem.h"

namespace ql {

class TFakeFileSystem : public IFileSystem {
 public:
  struct TFile {
    std::string Bytes;
    uint32_t Mode = 0644;
    int64_t ModifyTime = 0;  // seconds; each write moves the fake clock on by one
  };

  // ---- setting up and looking

  // Adds or overwrites a file; the folders above it come into being.
  void AddFile(const std::string& path, std::string bytes, uint32_t mode = 0644) {
    std::lock_guard<std::mutex> lock(mutex_);
    AddParents(path);
    files_[path] = {std::move(bytes), mode, ++clock_};
  }
  void AddDirectory(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    AddParents(path + "/");
  }
  bool HasFile(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_.count(path) != 0;
  }
  // The file's bytes; empty when there is none.
  std::string Contents(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(path);
    return it == files_.end() ? std::string() : it->second.Bytes;
  }
  uint32_t ModeOf(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(path);
    return it == files_.end() ? 0 : it->second.Mode;
  }
  // Every file, sorted.
  std::vector<std::string> Files() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [path, file] : files_) out.push_back(path);
    return out;
  }
  int Replaces() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return replaces_;
  }

  // ---- faults (each fires once)

  // The nth replace from now (1: the next) fails with `error` after writing half its bytes.
  void FailWrite(int nth = 1, int error = ENOSPC) {
    std::lock_guard<std::mutex> lock(mutex_);
    failWriteAt_ = replaces_ + nth;
    writeError_ = error;
  }
  // The next replace writes everything and then fails to rename over the target.
  void FailRename(int error = EIO) {
    std::lock_guard<std::mutex> lock(mutex_);
    failRename_ = true;
    renameError_ = error;
  }
  // The next opening of the file reads half its bytes, then fails with `error`.
  void FailRead(const std::string& path, int error = EIO) {
    std::lock_guard<std::mutex> lock(mutex_);
    failRead_[path] = error;
  }

  // ---- IFileSystem

  std::unique_ptr<IReadableFile> OpenFile(const std::string& path, const TReadOptions& options = {}) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(path);
    if (it == files_.end()) {
      if (dirs_.count(path)) throw EFileOpenError(path, EISDIR);
      if (options.MissingIsEmpty) return std::make_unique<TReader>(path, std::string(), 0);
      throw EFileOpenError(path, ENOENT);
    }
    if (options.MaxSize != 0 && it->second.Bytes.size() > options.MaxSize) throw EFileReadError(path, EFBIG);
    int error = 0;
    if (auto f = failRead_.find(path); f != failRead_.end()) {
      error = f->second;
      failRead_.erase(f);
    }
    return std::make_unique<TReader>(path, it->second.Bytes, error);
  }

  void ReplaceFile(const std::string& path, std::string_view bytes, const TReplaceOptions& options = {}) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++replaces_;
    if (!dirs_.count(Parent(path))) throw EFileCreateError(path, ENOENT);
    if (dirs_.count(path)) throw EFileCreateError(path, EISDIR);
    if (replaces_ == failWriteAt_) {
      failWriteAt_ = 0;
      throw EFileWriteError(path, writeError_);  // the half-written temporary file is gone
    }
    if (failRename_) {
      failRename_ = false;
      throw EFileCreateError(path, renameError_);
    }
    auto it = files_.find(path);
    const uint32_t mode = it != files_.end()     ? it->second.Mode
                          : options.NewMode >= 0 ? static_cast<uint32_t>(options.NewMode)
                                                 : 0644;
    files_[path] = {std::string(bytes), mode, ++clock_};
  }

  bool Stat(const std::string& path, TFileStatus& status, bool = true) override {
    std::lock_guard<std::mutex> lock(mutex_);
    status = TFileStatus();
    if (dirs_.count(path)) {
      status.Kind = TFileKind::Directory;
      status.Mode = 040755;
    } else if (auto it = files_.find(path); it != files_.end()) {
      status.Kind = TFileKind::Regular;
      status.Mode = 0100000 | it->second.Mode;
      status.Size = static_cast<int64_t>(it->second.Bytes.size());
      status.ModifyTime.Sec = it->second.ModifyTime;
    } else {
      return false;
    }
    status.Inode = std::hash<std::string>()(path);
    return true;
  }

  bool ListDirectory(const std::string& path, TDirectoryListing& listing, bool) override {
    std::lock_guard<std::mutex> lock(mutex_);
    listing.Clear();
    std::string dir = path;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (!dirs_.count(dir)) return false;
    const std::string prefix = dir == "/" ? dir : dir + "/";
    for (const std::string& d : dirs_)
      if (IsChild(prefix, d)) listing.Add(d.substr(prefix.size()), TFileKind::Directory, false);
    for (const auto& [p, file] : files_)
      if (IsChild(prefix, p)) listing.Add(p.substr(prefix.size()), TFileKind::Regular, false);
    return true;
  }

  void MakeDirectory(const std::string& path, unsigned = 0777) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string dir = path;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    for (size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
      if (files_.count(dir.substr(0, at))) throw EFileSystemError("Cannot create folder", path, ENOTDIR);
      if (at == std::string::npos) break;
    }
    AddParents(dir + "/");
  }

  bool RemoveFile(const std::string& path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (dirs_.count(path)) throw EFileSystemError("Cannot delete file", path, EISDIR);
    return files_.erase(path) != 0;
  }

  bool RemoveDirectory(const std::string& path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string dir = path;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (files_.count(dir)) throw EFileSystemError("Cannot delete folder", path, ENOTDIR);
    if (!dirs_.count(dir)) return false;
    const std::string prefix = dir == "/" ? dir : dir + "/";
    auto below = [&](const std::string& p) { return p.compare(0, prefix.size(), prefix) == 0; };
    if (std::any_of(dirs_.begin(), dirs_.end(), below) ||
        std::any_of(files_.begin(), files_.end(), [&](const auto& f) { return below(f.first); }))
      throw EFileSystemError("Cannot delete folder", path, ENOTEMPTY);
    dirs_.erase(dir);
    return true;
  }
  bool RenameFile(const std::string& from, const std::string& to) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(from);
    if (it == files_.end()) return false;
    if (dirs_.count(to)) throw EFileSystemError("Cannot rename file", from, EISDIR);
    if (!dirs_.count(Parent(to))) throw EFileSystemError("Cannot rename file", from, ENOENT);
    if (failRename_) {
      failRename_ = false;
      throw EFileSystemError("Cannot rename file", from, renameError_);
    }
    TFile file = std::move(it->second);
    files_.erase(it);
    files_[to] = std::move(file);
    return true;
  }

  bool RemoveTree(const std::string& path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.erase(path);
    const std::string prefix = path == "/" ? path : path + "/";
    std::erase_if(files_, [&](const auto& entry) { return entry.first.compare(0, prefix.size(), prefix) == 0; });
    std::erase_if(dirs_, [&](const std::string& d) {
      return d != "/" && d != "." && (d == path || d.compare(0, prefix.size(), prefix) == 0);
    });
    return true;
  }

 private:
  // The bytes as they were at opening; with an error, reading stops half way and raises it.
  class TReader final : public IReadableFile {
   public:
    TReader(std::string path, std::string bytes, int error)
        : path_(std::move(path)), bytes_(std::move(bytes)), error_(error) {}
    size_t Read(void* buffer, size_t count) override {
      const size_t end = error_ != 0 ? bytes_.size() / 2 : bytes_.size();
      if (pos_ == end && error_ != 0) throw EFileReadError(path_, error_);
      const size_t n = std::min(count, end - pos_);
      std::memcpy(buffer, bytes_.data() + pos_, n);
      pos_ += n;
      return n;
    }
    void Rewind() override { pos_ = 0; }
    uint64_t Size() const override { return bytes_.size(); }

   private:
    std::string path_, bytes_;
    int error_;
    size_t pos_ = 0;
  };

  static std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
  }
  static bool IsChild(const std::string& prefix, const std::string& path) {
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
           path.find('/', prefix.size()) == std::string::npos;
  }
  void AddParents(const std::string& path) {
    dirs_.insert("/");
    dirs_.insert(".");
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
      dirs_.insert(path.substr(0, at));
  }

  mutable std::mutex mutex_;
  std::map<std::string, TFile> files_;
  std::set<std::string> dirs_{"/", "."};
  std::map<std::string, int> failRead_;
  int replaces_ = 0, failWriteAt_ = 0, writeError_ = 0, renameError_ = 0;
  bool failRename_ = false;
  int64_t clock_ = 0;
};

}  // namespace ql
