// Named re-entrant locks kept in one list guarded by a single mutex.
#include "core/foundation/LockList.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "platform/rtl/SysUtils.h"

namespace ql {

// One named lock. All fields are guarded by the list's FGrabLock, which also serves the condition.
struct TLockRecord {
  std::condition_variable Released;
  std::thread::id Owner;
  int32_t Depth = 0;  // repeated holds by Owner
  int32_t Count = 0;  // Lock calls held or waiting
};

TQLLockList::TQLLockList() = default;
TQLLockList::~TQLLockList() = default;

std::vector<TQLLockList::Entry>::iterator TQLLockList::Find(StringView name) {
  return std::find_if(FLockList.begin(), FLockList.end(), [&](const Entry& e) { return SameText(e.first, name); });
}

void TQLLockList::Lock(StringView name) {
  std::unique_lock<std::mutex> guard(FGrabLock);
  auto it = Find(name);
  if (it == FLockList.end()) {
    FLockList.emplace_back(String(name), std::make_unique<TLockRecord>());
    it = FLockList.end() - 1;
  }
  // The record stays put while Count > 0, even when the vector moves its entries.
  TLockRecord* record = it->second.get();
  ++record->Count;
  const std::thread::id me = std::this_thread::get_id();
  record->Released.wait(guard, [&] { return record->Depth == 0 || record->Owner == me; });
  record->Owner = me;
  ++record->Depth;
}

void TQLLockList::Unlock(StringView name) {
  std::lock_guard<std::mutex> guard(FGrabLock);
  auto it = Find(name);
  if (it == FLockList.end()) return;
  TLockRecord* record = it->second.get();
  // Releasing a lock another thread holds would let two threads in at once.
  if (record->Depth == 0 || record->Owner != std::this_thread::get_id()) return;
  --record->Depth;
  --record->Count;
  if (record->Depth == 0) {
    record->Owner = std::thread::id();
    if (record->Count > 0) record->Released.notify_one();
  }
  if (record->Count == 0) FLockList.erase(it);
}

int32_t TQLLockList::CountOf(StringView name) const {
  std::lock_guard<std::mutex> guard(FGrabLock);
  for (const Entry& e : FLockList)
    if (SameText(e.first, name)) return e.second->Count;
  return 0;
}

std::shared_ptr<IQLLockList> LockList() {
  static const std::shared_ptr<IQLLockList> list = std::make_shared<TQLLockList>();
  return list;
}

}  // namespace ql
