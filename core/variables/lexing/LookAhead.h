// A one-token look-ahead for lexers whose position can be saved and restored: a peek scans the
// next token once, and taking it right after is served from here.
#pragma once

#include <utility>

#include "core/variables/lexing/Token.h"

namespace ql {

// TSaved is the lexer's saved position (comparable). The lexer passes its own save, restore and
// scan steps, so they can stay private to it.
template <class T, class TSaved>
class TLookAhead {
 public:
  template <class TSave, class TRestore, class TScan>
  ITokenPtr<T> Next(TSave save, TRestore restore, TScan scan) {
    if (FToken && FFrom == save()) {
      restore(FTo);
      return std::move(FToken);
    }
    return scan();
  }

  template <class TSave, class TRestore, class TScan>
  ITokenPtr<T> Peek(TSave save, TRestore restore, TScan scan) {
    const TSaved from = save();
    if (FToken && FFrom == from) return FToken;
    ITokenPtr<T> token;
    try {
      token = scan();
    } catch (...) {
      restore(from);
      throw;
    }
    FTo = save();
    restore(from);
    FFrom = from;
    FToken = token;
    return token;
  }

  void Clear() { FToken.reset(); }

 private:
  ITokenPtr<T> FToken;
  TSaved FFrom{};
  TSaved FTo{};
};

}  // namespace ql
