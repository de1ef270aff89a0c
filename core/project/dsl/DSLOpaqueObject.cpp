// Kept blocks of unregistered type ids and the side table for parents that do not keep them.
#include "core/project/dsl/DSLOpaqueObject.h"

#include <mutex>
#include <unordered_map>

namespace ql {

QL_DEFINE_CLASS(TDSLOpaqueObject, TSerializableObject) { b.Implements<ISerializeAs>(); }

void TDSLOpaqueObject::GetChildren(const TSerializeChildProc& proc) {
  for (const auto& child : FChildren) proc(child);
}

void TDSLOpaqueObject::AddChildObject(const ISerializablePtr& child) {
  // Null is dropped here, so GetChildren never passes a null child to its callback.
  if (child) FChildren.push_back(child);
}

namespace {

struct SideEntry {
  // Weak, so the table doesn't keep a parent alive; expiry also tells a freed parent from a new
  // object at the same address.
  std::weak_ptr<ISerializable> owner;
  std::vector<std::shared_ptr<TDSLOpaqueObject>> children;
};

std::mutex& SideLock() {
  static std::mutex m;
  return m;
}

std::unordered_map<const ISerializable*, SideEntry>& SideTable() {
  static std::unordered_map<const ISerializable*, SideEntry> table;
  return table;
}

}  // namespace

void AttachOpaqueChild(const ISerializablePtr& parent, const std::shared_ptr<TDSLOpaqueObject>& child) {
  if (!parent || !child) return;
  std::lock_guard<std::mutex> lock(SideLock());
  auto& table = SideTable();
  // Entries of freed parents go first, so an address that is reused never inherits them.
  for (auto it = table.begin(); it != table.end();) {
    if (it->second.owner.expired())
      it = table.erase(it);
    else
      ++it;
  }
  // The first child creates the entry; later ones append, so children stay in the order they were
  // attached.
  SideEntry& entry = table[parent.get()];
  entry.owner = parent;
  entry.children.push_back(child);
}

std::vector<std::shared_ptr<TDSLOpaqueObject>> OpaqueChildrenOf(const ISerializable* parent) {
  std::lock_guard<std::mutex> lock(SideLock());
  auto& table = SideTable();
  if (table.empty()) return {};
  auto it = table.find(parent);
  if (it == table.end()) return {};
  auto owner = it->second.owner.lock();
  // An expired owner means the address now belongs to another object, so the stale entry is
  // dropped and nothing is returned.
  if (!owner || owner.get() != parent) {
    table.erase(it);
    return {};
  }
  // Returned as a copy, so the caller can walk it after the lock is released.
  return it->second.children;
}

void MoveOpaqueChildren(const ISerializable* from, const ISerializablePtr& to) {
  if (!from || !to || from == to.get()) return;
  std::vector<std::shared_ptr<TDSLOpaqueObject>> moved;
  {
    // The lock ends with this scope because AttachOpaqueChild takes the same non-recursive mutex
    // and would deadlock inside it.
    std::lock_guard<std::mutex> lock(SideLock());
    auto it = SideTable().find(from);
    if (it == SideTable().end()) return;
    if (!it->second.owner.expired()) moved = std::move(it->second.children);
    SideTable().erase(it);
  }
  // Appends: moving [a, b] to a parent holding [c] gives [c, a, b].
  for (const auto& child : moved) AttachOpaqueChild(to, child);
}

}  // namespace ql
