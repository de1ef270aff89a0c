// What the application instance uses of the build log: the log archive of a project, the receiver
// that writes builds into it and the build history over it. The log subsystem implements them and
// registers them with the IoC container; an instance without those registrations keeps no log.
#pragma once

#include <functional>
#include <memory>

#include "base/Text.h"
#include "core/Interfaces.h"

namespace ql {

class IQLBuildHistoryItem {
 public:
  virtual ~IQLBuildHistoryItem() = default;
  virtual double GetStartTime() const = 0;
  virtual double GetRunTime() const = 0;
  virtual String GetBuildID() const = 0;
  virtual bool GetResult() const = 0;
};
using IQLBuildHistoryItemPtr = std::shared_ptr<IQLBuildHistoryItem>;

// One archive file. Thread-safety: implementations serialise every call.
class IQLLogArchive {
 public:
  virtual ~IQLLogArchive() = default;
  virtual bool Open(const String& fileName, bool readOnly, const TDBProgressCallback& progress) = 0;
  virtual void Close() = 0;
  virtual bool GetIsOpen() const = 0;
  // The text of the last failure.
  virtual String GetErrorMessage() const = 0;
  virtual String GetFileName() const = 0;
  virtual bool SaveAs(const String& fileName, bool overwrite) = 0;
  // nullptr when the archive holds no build.
  virtual IQLBuildHistoryItemPtr GetLatestBuildHistoryItem() = 0;
  // For efHTML the caller passes an empty outputFile; the archive writes XML to a file of its own
  // choosing and returns its name there.
  virtual bool ExportBuildLog(TExportFormat format, const String& buildID, const String& logTitle,
                              const String& projectFile, String& outputFile, TQLLogExportOptions options) = 0;
  virtual bool ExportBuildLogTarget(TExportFormat format, const String& buildID, const String& logTitle,
                                    const String& projectFile, const String& targetID, String& outputFile,
                                    TQLLogExportOptions options) = 0;
  virtual bool ExportBuildLogAction(TExportFormat format, const String& buildID, const String& logTitle,
                                    const String& projectFile, const String& actionID, bool recurse, String& outputFile,
                                    TQLLogExportOptions options) = 0;
};
using IQLLogArchivePtr = std::shared_ptr<IQLLogArchive>;

class IQLLogReceiver {
 public:
  virtual ~IQLLogReceiver() = default;
  virtual void SetArchive(const IQLLogArchivePtr& archive) = 0;
  virtual IQLLogArchivePtr GetArchive() const = 0;
  // Blocks until the receiver has written the build of that source.
  virtual void WaitForExportReady(const String& sourceID) = 0;
};
using IQLLogReceiverPtr = std::shared_ptr<IQLLogReceiver>;

class IQLBuildHistoryCollection {
 public:
  virtual ~IQLBuildHistoryCollection() = default;
  virtual void SetLogArchive(const IQLLogArchivePtr& archive) = 0;
};
using IQLBuildHistoryCollectionPtr = std::shared_ptr<IQLBuildHistoryCollection>;

}  // namespace ql
