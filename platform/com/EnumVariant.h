// Enumeration of a collection's items, as For Each in scripts asks for it: a collection answers
// the member DISPID_NEWENUM (invoked as a method or property get) with a dispatch object that also
// implements IEnumVARIANT (found through std::dynamic_pointer_cast).
#pragma once

#include <cstdint>

#include "platform/com/Dispatch.h"

namespace ql {

inline constexpr DISPID DISPID_NEWENUM = -4;

class IEnumVARIANT {
 public:
  virtual ~IEnumVARIANT() = default;
  // Up to count items into items[0..]; S_FALSE when fewer than count were left.
  virtual HRESULT Next(uint32_t count, Variant* items, uint32_t* fetched) = 0;
  virtual HRESULT Skip(uint32_t count) = 0;
  virtual HRESULT Reset() = 0;
};

}  // namespace ql
