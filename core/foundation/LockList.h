// The process-wide list of named locks with which parallel work serialises access to a named object.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/Text.h"

namespace ql {

// Named locks. Names ignore the case of ASCII letters. A lock is re-entrant: a thread that locks a
// name twice unlocks it twice. Only the holder's Unlock releases it; Unlock of a name that is not
// listed, or by a thread that does not hold it, does nothing.
// Thread-safety: every operation may be called from any thread.
class IQLLockList {
 public:
  virtual ~IQLLockList() = default;
  // Waits until the calling thread holds the named lock.
  virtual void Lock(StringView name) = 0;
  virtual void Unlock(StringView name) = 0;
};

struct TLockRecord;

// The lock list: one entry per name in use, removed when its last holder or waiter is done.
class TQLLockList : public IQLLockList {
 public:
  TQLLockList();
  ~TQLLockList() override;
  TQLLockList(const TQLLockList&) = delete;
  TQLLockList& operator=(const TQLLockList&) = delete;

  void Lock(StringView name) override;
  void Unlock(StringView name) override;

  // How many Lock calls on the name are held or waiting (0 when the name is not listed).
  int32_t CountOf(StringView name) const;

 private:
  using Entry = std::pair<String, std::unique_ptr<TLockRecord>>;
  std::vector<Entry>::iterator Find(StringView name);

  std::vector<Entry> FLockList;
  mutable std::mutex FGrabLock;  // guards FLockList and every record
};

// The process-wide lock list, created on first use.
std::shared_ptr<IQLLockList> LockList();

}  // namespace ql
