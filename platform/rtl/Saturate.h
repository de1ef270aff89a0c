// Figures read from outside input (a tool's output, a report) turned into integers without
// undefined behaviour: a value past the 64-bit range stops at its bound. Sums of such counts use
// AddCount (SysUtils.h).
#pragma once

#include <cmath>
#include <cstdint>

namespace ql {

// The value cut toward zero, as a cast would, but saturating at the 64-bit bounds; 0 for NaN.
inline int64_t ToInt64Saturated(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 0x1p63) return INT64_MAX;
  if (value < -0x1p63) return INT64_MIN;
  return static_cast<int64_t>(value);
}

}  // namespace ql
