// The read-only build context of the CI server, as far as the core reads it: the build, its change
// sets, their files and users. The CI-server subsystem supplies the implementation.
#pragma once

#include <memory>

#include "base/Text.h"

namespace ql {

// A read-only list of context items.
template <class T>
class IHalyardContextList {
 public:
  virtual ~IHalyardContextList() = default;
  virtual int GetCount() const = 0;
  virtual std::shared_ptr<T> GetItem(int index) const = 0;
};

class IHalyardContextUser {
 public:
  virtual ~IHalyardContextUser() = default;
  virtual String GetFullname() const = 0;
  virtual String GetName() const = 0;
};

class IHalyardContextFile {
 public:
  virtual ~IHalyardContextFile() = default;
  // The file's path relative to the repository.
  virtual String GetRelativePathToFile() const = 0;
  // The kind of change, as text.
  virtual String GetActionName() const = 0;
};

class IHalyardContextChangeSet {
 public:
  virtual ~IHalyardContextChangeSet() = default;
  virtual String GetComment() const = 0;
  // The change set's id in the repository.
  virtual String GetRepoChangeSetID() const = 0;
  virtual std::shared_ptr<IHalyardContextList<IHalyardContextFile>> GetFiles() const = 0;
  // nullptr when the change set names no user.
  virtual std::shared_ptr<IHalyardContextUser> GetUser() const = 0;
};

class IHalyardContextBuild {
 public:
  virtual ~IHalyardContextBuild() = default;
  // nullptr when the build has none.
  virtual std::shared_ptr<IHalyardContextList<IHalyardContextChangeSet>> GetChangesSet() const = 0;
};

// Implementations are read-only after construction and so safe from any thread.
class IHalyardContext {
 public:
  virtual ~IHalyardContext() = default;
  // nullptr when the context has no build.
  virtual std::shared_ptr<IHalyardContextBuild> GetBuild() const = 0;
};
using IHalyardContextPtr = std::shared_ptr<IHalyardContext>;

}  // namespace ql
