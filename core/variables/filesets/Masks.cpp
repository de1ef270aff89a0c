// File-name masks of file sets.
#include "core/variables/filesets/Masks.h"

#include <algorithm>
#include <utility>

#include "base/Text.h"

namespace ql {

namespace {

// Masks compare upper-cased, which decides what a bracket range such as [A-_] holds.
inline unsigned char Fold(char c) { return static_cast<unsigned char>(AsciiUpper(c)); }

// Length of the UTF-8 sequence that starts with c (1 for stray bytes).
inline size_t SeqLen(unsigned char c) {
  // For example 0xC3 gives 2 and 0xE2 gives 3. The result can exceed the bytes left in a truncated
  // name, so callers clamp it.
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}

// Walks both texts without recursion and remembers only the latest '*' as the place to fall back
// to. Ends in a match only when mask and name are used up together.
bool WildMatch(std::string_view m, std::string_view n) {
  size_t mi = 0, ni = 0, starM = std::string_view::npos, starN = 0;
  while (ni < n.size() || mi < m.size()) {
    if (mi < m.size()) {
      const char mc = m[mi];
      if (mc == '*') {
        starM = mi++;
        // The star first takes nothing; a later mismatch lets it take one byte more.
        starN = ni;
        continue;
      }
      if (mc == '?') {
        if (ni < n.size() && n[ni] != '.') {
          ni += std::min(SeqLen(static_cast<unsigned char>(n[ni])), n.size() - ni);
          ++mi;
          continue;
        }
        // With "a?.txt" and "a.txt" the '?' stands before the dot, so only the mask moves on and
        // ".txt" then matches.
        ++mi;  // matches nothing at the end or before a dot
        continue;
      }
      if (ni < n.size() && Fold(mc) == Fold(n[ni])) {
        ++mi;
        ++ni;
        continue;
      }
    }
    // For "*.txt" and "a.txt", '.' fails against 'a', so the star takes 'a' and matching resumes
    // at position 1. Once the star has reached the end of the name there is nothing left to try.
    if (starM != std::string_view::npos && starN < n.size()) {
      mi = starM + 1;
      ni = ++starN;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

bool SameFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

size_t FindFold(std::string_view s, std::string_view sub) {
  if (sub.empty()) return 0;
  if (sub.size() > s.size()) return std::string_view::npos;
  for (size_t i = 0; i + sub.size() <= s.size(); ++i)
    if (SameFold(s.substr(i, sub.size()), sub)) return i;
  return std::string_view::npos;
}

TSearchMask::TSearchMask(std::string mask) : mask_(std::move(mask)) {
  all_ = mask_ == "*" || mask_ == "*.*";
  // "file.*" stores "file" as the form without extension. The mask ".*" leaves noExt_ empty, which
  // Matches takes as having no such form.
  if (!all_ && mask_.size() >= 2 && mask_.compare(mask_.size() - 2, 2, ".*") == 0)
    noExt_ = mask_.substr(0, mask_.size() - 2);
  // "*." stores "*" as the bare mask. Masks made of dots alone, such as "..", stay ordinary masks.
  if (!all_ && !mask_.empty() && mask_.back() == '.' && mask_.find_first_not_of('.') != std::string::npos) {
    bare_ = mask_.substr(0, mask_.size() - 1);
    bareOnly_ = true;
  }
}

bool TSearchMask::Matches(std::string_view name) const {
  if (all_) return true;
  // This replaces the ordinary match, since the mask's final dot would never be found in a name
  // without one.
  if (bareOnly_) return name.find('.') == std::string_view::npos && WildMatch(bare_, name);
  if (WildMatch(mask_, name)) return true;
  return !noExt_.empty() && name.find('.') == std::string_view::npos && WildMatch(noExt_, name);
}

bool MaskMatch(std::string_view m, std::string_view n) {
  if (m.empty()) return n.empty();
  const char mc = m[0];
  if (mc == '*') {
    // Tries the rest of the mask at each position, including the end, so that "*" also matches an
    // empty name.
    for (size_t i = 0; i <= n.size(); ++i)
      if (MaskMatch(m.substr(1), n.substr(i))) return true;
    return false;
  }
  if (n.empty()) return false;
  const size_t len = std::min(SeqLen(static_cast<unsigned char>(n[0])), n.size());
  if (mc == '?') return MaskMatch(m.substr(1), n.substr(len));
  if (mc == '[') {
    // Without a closing bracket control falls through to the last line, which compares '[' as a
    // plain character.
    const size_t close = m.find(']', 1);
    if (close != std::string_view::npos) {
      std::string_view set = m.substr(1, close - 1);
      bool negate = !set.empty() && set[0] == '!';
      if (negate) set.remove_prefix(1);
      const unsigned char c = Fold(n[0]);
      bool in = false;
      for (size_t i = 0; i < set.size(); ++i) {
        // A '-' is a range sign only between two characters; in "[a-]" it stands for itself.
        // "[a-c]" becomes the range 65 to 67 after folding, so 'b' (66) is inside.
        if (i + 2 < set.size() && set[i + 1] == '-') {
          if (c >= Fold(set[i]) && c <= Fold(set[i + 2])) in = true;
          i += 2;
        } else if (c == Fold(set[i])) {
          in = true;
        }
      }
      // A negated set needs in to be false, a plain one needs it to be true. "[!]" therefore takes
      // one byte of whatever value.
      return in != negate && MaskMatch(m.substr(close + 1), n.substr(1));
    }
  }
  return Fold(mc) == Fold(n[0]) && MaskMatch(m.substr(1), n.substr(1));
}

}  // namespace ql
