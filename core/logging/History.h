// The build history collection: a project's list of recorded builds, forwarding to its archive.
#pragma once

#include <mutex>

#include "core/logging/Interfaces.h"

namespace ql {

// Thread-safety: any thread; the archive serialises its own calls.
class TQLBuildHistoryCollection : public IQLBuildHistoryCollection {
 public:
  IQLLogArchivePtr GetLogArchive() const override {
    std::lock_guard<std::mutex> guard(FLock);
    return FLogArchive;
  }
  void SetLogArchive(const IQLLogArchivePtr& value) override {
    std::lock_guard<std::mutex> guard(FLock);
    FLogArchive = value;
  }
  void DeleteBuildLog(const String& buildID) override {
    if (auto a = GetLogArchive()) a->DeleteBuildLog(buildID);
  }
  int GetCount() override {
    auto a = GetLogArchive();
    return a ? a->GetLogCount() : 0;
  }
  IQLBuildHistoryItemPtr GetBuildHistoryItemByID(const String& buildID) override {
    auto a = GetLogArchive();
    return a ? a->GetBuildHistoryItemByID(buildID) : nullptr;
  }
  void ClearHistory() override {
    if (auto a = GetLogArchive()) a->Clear();
  }

 private:
  mutable std::mutex FLock;
  IQLLogArchivePtr FLogArchive;
};

}  // namespace ql
