// A cross-cast that remembers, per dynamic type, where the target interface lies. A plain
// dynamic_cast between two interfaces of a deep hierarchy searches the whole type graph and
// compares type names across the library boundary: about a thousand instructions per cast, which
// a run pays for every action it steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <typeinfo>

namespace ql {

// The same answer as dynamic_cast<TTo*>(from). For a given dynamic type and a given position of
// the source subobject inside the complete object, the answer's position is fixed, so it is kept
// per thread in a small table keyed by both.
template <class TTo, class TFrom>
TTo* CachedCrossCast(TFrom* from) {
  if (!from) return nullptr;
  struct TEntry {
    const std::type_info* Type = nullptr;
    std::ptrdiff_t FromOffset = 0;
    std::ptrdiff_t ToOffset = 0;
    bool Found = false;
  };
  static constexpr size_t kSlots = 8;
  thread_local TEntry cache[kSlots];
  const std::type_info& type = typeid(*from);
  auto* complete = static_cast<const char*>(dynamic_cast<const void*>(from));
  const std::ptrdiff_t fromOffset = reinterpret_cast<const char*>(from) - complete;
  TEntry& entry = cache[(reinterpret_cast<uintptr_t>(&type) >> 4) % kSlots];
  if (entry.Type != &type || entry.FromOffset != fromOffset) {
    TTo* to = dynamic_cast<TTo*>(from);
    entry.Type = &type;
    entry.FromOffset = fromOffset;
    entry.Found = to != nullptr;
    entry.ToOffset = to ? reinterpret_cast<const char*>(to) - complete : 0;
    return to;
  }
  if (!entry.Found) return nullptr;
  return reinterpret_cast<TTo*>(const_cast<char*>(complete) + entry.ToOffset);
}

// The same answer as std::dynamic_pointer_cast<TTo>(from), sharing its ownership.
template <class TTo, class TFrom>
std::shared_ptr<TTo> CachedPointerCast(const std::shared_ptr<TFrom>& from) {
  TTo* to = CachedCrossCast<TTo>(from.get());
  return to ? std::shared_ptr<TTo>(from, to) : nullptr;
}

}  // namespace ql
