// File-name masks of file sets, over UTF-8 names with ASCII case ignored: the directory-search
// masks of include patterns and the exclusion masks of exclude patterns.
#pragma once

#include <string>
#include <string_view>

namespace ql {

// An include pattern's mask, matched by the directory-search wildcard rules: '*' any run, '?' one
// character or none at the end of the name or before a dot, a trailing ".*" also matching names
// without extension and a trailing "." only names without one; "*" and "*.*" match every name.
// Immutable once made; safe to share between threads.
class TSearchMask {
 public:
  explicit TSearchMask(std::string mask);
  bool Matches(std::string_view name) const;

 private:
  std::string mask_, noExt_, bare_;
  bool all_ = false, bareOnly_ = false;
};

// An exclude pattern's mask: '*' any run, '?' exactly one character and bracket sets such as
// [a-c] or [!x] (one byte each).
bool MaskMatch(std::string_view mask, std::string_view name);

// Equal without ASCII case.
bool SameFold(std::string_view a, std::string_view b);
// The first position of sub in s without ASCII case; npos when there is none.
size_t FindFold(std::string_view s, std::string_view sub);

}  // namespace ql
