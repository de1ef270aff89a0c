// The files a CI build changed, as the trigger files list them.
#pragma once

#include <memory>

#include "base/Text.h"

namespace ql {

class IHalyardContext;
using IHalyardContextPtr = std::shared_ptr<IHalyardContext>;

// One changed file.
class IQLTriggerFileInfo {
 public:
  virtual ~IQLTriggerFileInfo() = default;
  virtual String GetFileName() const = 0;
  // The change set's id in the repository.
  virtual String GetVersion() const = 0;
  virtual String GetUserName() const = 0;
  virtual String GetComment() const = 0;
  // The kind of change.
  virtual String GetAction() const = 0;
  // File name|action|user name|comment.
  virtual String ToString() const = 0;
  // The entry as one FileModificationItem element of the trigger XML.
  virtual String ToXMLString() const = 0;
};
using IQLTriggerFileInfoPtr = std::shared_ptr<IQLTriggerFileInfo>;

class IQLTriggerFiles {
 public:
  virtual ~IQLTriggerFiles() = default;
  virtual int GetCount() const = 0;
  // False without change for a missing file; false with an empty list for one that does not parse.
  virtual bool LoadFromFile(const String& fileName) = 0;
  // False without change when the context has no build or the build no change sets.
  virtual bool LoadFromHalyardContext(const IHalyardContextPtr& context) = 0;
  // nullptr out of range.
  virtual IQLTriggerFileInfoPtr GetItem(int index) const = 0;
  virtual void Add(const String& fileName, const String& version, const String& userName, const String& action,
                   const String& comment) = 0;
  // Every entry's ToString followed by CR LF.
  virtual String ToString() const = 0;
  virtual String GetFileName() const = 0;
  virtual String GetTriggerName() const = 0;
};
using IQLTriggerFilesPtr = std::shared_ptr<IQLTriggerFiles>;

}  // namespace ql
