// The fast scan that lets texts without references skip the parse.
#pragma once

#include "core/foundation/Text.h"

namespace ql {

// True when the text holds a '%' or '$', the only characters that can start a reference.
// Scans in blocks without an early exit inside a block, so the compiler can vectorise it.
inline bool MayHoldReference(StringView text) {
  const Char* p = text.data();
  size_t n = text.size();
  constexpr size_t kBlock = 32;
  while (n >= kBlock) {
    unsigned hit = 0;
    for (size_t i = 0; i < kBlock; ++i) hit |= static_cast<unsigned>(p[i] == u'%') | static_cast<unsigned>(p[i] == u'$');
    if (hit) return true;
    p += kBlock;
    n -= kBlock;
  }
  for (size_t i = 0; i < n; ++i)
    if (p[i] == u'%' || p[i] == u'$') return true;
  return false;
}

}  // namespace ql
