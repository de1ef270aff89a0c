// The pattern matching of the text actions: one compiled pattern searched for match after match,
// with the group references of a replacement resolved against a match. Plain and wildcard
// searches become escaped patterns first, so every search kind runs on the same engine (PCRE2,
// 16-bit, UTF mode, any newline), as the core's own matching does.
//
// Unlike a plain search, a run away pattern is an error here: the engine's match, depth and heap
// limits end the search with ETextPatternError instead of reading as "no match", so that a
// rewrite never goes ahead on a text that was not searched through.
#pragma once

#include <memory>
#include <vector>

#include "base/Exception.h"
#include "base/Text.h"

namespace ql::filepack {

QL_DECLARE_EXCEPTION(ETextPatternError, Exception);

// The text as a pattern that matches it literally: a backslash before each of \ [ ] ^ $ . | ? * + ( )
// { }, CR LF as \r\n; with useWildCards "*" becomes "(.*)" and "?" becomes "(.)".
String EscapePattern(StringView text, bool useWildCards);

// One match: 0-based UTF-16 offsets of the whole match and of each group (-1 for a group that
// took no part).
struct TPatternMatch {
  std::vector<std::ptrdiff_t> Offsets;  // start, end of group 0, then of group 1, ...
  int GroupCount() const { return static_cast<int>(Offsets.size() / 2); }
  std::ptrdiff_t Start(int group = 0) const { return Offsets[2 * group]; }
  std::ptrdiff_t End(int group = 0) const { return Offsets[2 * group + 1]; }
  bool Took(int group) const { return group < GroupCount() && Offsets[2 * group] >= 0; }
  String Value(StringView text, int group = 0) const;
};

// A compiled pattern. One thread at a time.
class TTextPattern {
 public:
  // Raises ETextPatternError "Error in regular expression at offset <n>: <reason>" for a pattern
  // that does not compile, and for an empty one.
  TTextPattern(StringView pattern, bool ignoreCase, bool multiLine);
  ~TTextPattern();
  TTextPattern(const TTextPattern&) = delete;
  TTextPattern& operator=(const TTextPattern&) = delete;

  // The first match at or after offset `from`; after an empty match the caller passes its end and
  // `afterEmpty`, so that the same empty match is not found again. False when there is none.
  bool Find(StringView text, size_t from, bool afterEmpty, TPatternMatch& match);

  // The replacement with its references resolved against the match: $n, ${n}, ${name},
  // \g<name>, $& and $0 give a group's text; "$$" and "\$" a dollar sign, "\\" a backslash;
  // anything else stays as written.
  String Substitute(StringView text, const TPatternMatch& match, StringView replacement) const;

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

}  // namespace ql::filepack
