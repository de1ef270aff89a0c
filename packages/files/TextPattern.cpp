// The text actions' pattern matching over PCRE2.
#define PCRE2_CODE_UNIT_WIDTH 16
#include "packages/files/TextPattern.h"

#include <pcre2.h>

#include "base/Format.h"
#include "core/foundation/RegularExpression.h"

namespace ql::filepack {

namespace {

// Char and PCRE2's 16-bit unit have the same size but are distinct types, hence the cast.
PCRE2_SPTR16 Sptr(const Char* text) { return reinterpret_cast<PCRE2_SPTR16>(text); }

String EngineMessage(int code) {
  Char buffer[256];
  const int length = pcre2_get_error_message(code, reinterpret_cast<PCRE2_UCHAR16*>(buffer), 256);
  // A negative length means the message could not be delivered whole; the result is then empty
  // text.
  return String(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }
bool IsNameChar(Char c) { return c == u'_' || IsDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

String EscapePattern(StringView text, bool useWildCards) { return RegEx::Escape(text, useWildCards); }

String TPatternMatch::Value(StringView text, int group) const {
  // A group the pattern does not have and one that took no part both give empty text. Took does
  // not check for negative numbers, so callers must not pass one.
  if (!Took(group)) return String();
  return String(text.substr(static_cast<size_t>(Start(group)), static_cast<size_t>(End(group) - Start(group))));
}

struct TTextPattern::TState {
  pcre2_code_16* Code = nullptr;
  pcre2_match_data_16* Data = nullptr;
  pcre2_match_context_16* Context = nullptr;
  // PCRE2's free functions accept null. That matters when the constructor throws half way: FState
  // is already built and is destroyed with some members unset.
  ~TState() {
    pcre2_match_data_free_16(Data);
    pcre2_match_context_free_16(Context);
    pcre2_code_free_16(Code);
  }
};

TTextPattern::TTextPattern(StringView pattern, bool ignoreCase, bool multiLine) : FState(std::make_unique<TState>()) {
  if (pattern.empty()) throw ETextPatternError(u"Error in regular expression at offset 0: the pattern is empty");
  // With the second flag a lone surrogate in the searched text is not an error; it just cannot be
  // part of a match.
  uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (ignoreCase) flags |= PCRE2_CASELESS;
  if (multiLine) flags |= PCRE2_MULTILINE;
  pcre2_compile_context_16* compile = pcre2_compile_context_create_16(nullptr);
  // Makes CR, LF, CR LF and the Unicode line ends all count as line ends for "^", "$" and ".".
  pcre2_set_newline_16(compile, PCRE2_NEWLINE_ANY);
  int error = 0;
  PCRE2_SIZE offset = 0;
  FState->Code = pcre2_compile_16(Sptr(pattern.data()), pattern.size(), flags, &error, &offset, compile);
  pcre2_compile_context_free_16(compile);
  if (!FState->Code)
    throw ETextPatternError(
        Format(u"Error in regular expression at offset %d: %s", static_cast<int64_t>(offset), EngineMessage(error)));
  pcre2_jit_compile_16(FState->Code, PCRE2_JIT_COMPLETE);  // without it the interpreter runs
  FState->Data = pcre2_match_data_create_from_pattern_16(FState->Code, nullptr);
  FState->Context = pcre2_match_context_create_16(nullptr);
  if (!FState->Data || !FState->Context) throw std::bad_alloc();
}

TTextPattern::~TTextPattern() = default;

bool TTextPattern::Find(StringView text, size_t from, bool afterEmpty, TPatternMatch& match) {
  // An offset equal to the length is allowed, since a pattern such as "$" can match empty at the
  // very end.
  if (from > text.size()) return false;
  // Only an empty match exactly at `from` is refused. For "a*" on "ba" the first match is empty at
  // 0; searching again from 0 with this option finds "a" at 1.
  const uint32_t options = afterEmpty ? PCRE2_NOTEMPTY_ATSTART : 0;
  int rc = pcre2_match_16(FState->Code, Sptr(text.data()), text.size(), from, options, FState->Data, FState->Context);
  // The compiled code has a small stack of its own. Running out of it says nothing about the text,
  // so the interpreter repeats the search.
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
    rc = pcre2_match_16(FState->Code, Sptr(text.data()), text.size(), from, options | PCRE2_NO_JIT, FState->Data,
                        FState->Context);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT)
    throw ETextPatternError(u"The search was stopped at its match limit (" + EngineMessage(rc) +
                            u"); the pattern backtracks too much on this text");
  if (rc < 0) throw ETextPatternError(EngineMessage(rc));
  const uint32_t pairs = pcre2_get_ovector_count_16(FState->Data);
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer_16(FState->Data);
  match.Offsets.assign(2 * pairs, -1);
  // A positive result is the highest group that matched plus one; later groups keep their -1.
  // "(a)|(b)" on "a" returns 2 of 3 pairs, giving 0, 1, 0, 1, -1, -1.
  const uint32_t set = rc == 0 ? pairs : static_cast<uint32_t>(rc);
  for (uint32_t i = 0; i < 2 * set; ++i)
    if (ov[i] != PCRE2_UNSET) match.Offsets[i] = static_cast<std::ptrdiff_t>(ov[i]);
  return true;
}

// Scans the replacement once from left to right. Group text goes straight to the output and is not
// scanned again, so a "$1" inside matched text stays as it is. The text must be the one the match
// was found in.
String TTextPattern::Substitute(StringView text, const TPatternMatch& match, StringView replacement) const {
  String out;
  auto group = [&](int number) {
    // Looking up an unknown name gives a negative error code; this test turns it into no output.
    if (number >= 0) out += match.Value(text, number);
  };
  auto named = [&](StringView name) {
    // The lookup needs a zero-terminated name, which a view into the replacement is not.
    const String z(name);
    group(pcre2_substring_number_from_name_16(FState->Code, Sptr(z.c_str())));
  };
  const size_t n = replacement.size();
  size_t i = 0;
  while (i < n) {
    const Char c = replacement[i];
    // Zero behind the last character, so a final "$" or backslash meets no reference form and is
    // copied.
    const Char d = i + 1 < n ? replacement[i + 1] : 0;
    if (c == u'$' && IsDigit(d)) {
      size_t j = i + 1;
      // Digits are taken greedily, so "$12" is group 12 and not group 1 followed by "2". The bound
      // in the loop keeps the number below 1000000, far from overflow.
      int number = 0;
      while (j < n && IsDigit(replacement[j]) && number < 100000) number = number * 10 + (replacement[j++] - u'0');
      group(number);
      i = j;
    } else if (c == u'$' && d == u'&') {
      group(0);
      i += 2;
    } else if ((c == u'$' && d == u'$') || (c == u'\\' && (d == u'$' || d == u'\\'))) {
      out.push_back(d);
      i += 2;
    } else if (c == u'$' && d == u'{') {
      size_t j = i + 2;
      while (j < n && IsNameChar(replacement[j])) ++j;
      const StringView inside = replacement.substr(i + 2, j - i - 2);
      if (j < n && replacement[j] == u'}' && !inside.empty()) {
        if (inside == u"&")
          group(0);
        else if (IsDigit(inside[0]))
          group(std::stoi(ToUtf8(inside)));
        else
          named(inside);
        i = j + 1;
      } else if (j < n && replacement[j] == u'&' && j + 1 < n && replacement[j + 1] == u'}' && inside.empty()) {
        group(0);
        i = j + 2;
      } else {
        // Not a complete reference: only the "$" is copied and scanning goes on behind it. In
        // "${a-b}" the name stops at "-", so the whole text comes out unchanged.
        out.push_back(c);
        ++i;
      }
    } else if (c == u'\\' && d == u'g' && i + 2 < n && replacement[i + 2] == u'<') {
      size_t j = i + 3;
      while (j < n && IsNameChar(replacement[j])) ++j;
      if (j < n && replacement[j] == u'>' && j > i + 3) {
        named(replacement.substr(i + 3, j - i - 3));
        i = j + 1;
      } else {
        // As with an unfinished "${", only the backslash is copied and the rest is scanned as
        // ordinary text.
        out.push_back(c);
        ++i;
      }
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

}  // namespace ql::filepack
