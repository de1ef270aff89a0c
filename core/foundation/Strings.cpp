// Text routines, the fast replace and the two string-list classes.
#include "core/foundation/Strings.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Exception.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ql {
namespace {

// The internal searches are 0-based and answer npos for no match. The FastPos family takes and
// gives 1-based positions with 0 for no match; StartIndex and ToPos convert between the two.
constexpr size_t npos = StringView::npos;

// ---- Search kernels (0-based) ----

#if defined(__SSE2__)
inline __m128i Load8(const Char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
#endif

// First index >= from of unit c.
size_t FindUnit(const Char* s, size_t n, Char c, size_t from) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi16(static_cast<short>(c));
  // Only whole blocks of eight are loaded, so no load reads past n. With n = 11 and from = 0 one
  // block covers 0 to 7 and the plain loop below does 8 to 10.
  for (; i + 8 <= n; i += 8) {
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(Load8(s + i), v)));
    // The mask has two bits for each 16-bit unit, so the lowest set bit is halved: a match in unit
    // 3 sets bits 6 and 7, and 6 / 2 is 3.
    if (mask) return i + __builtin_ctz(mask) / 2;
  }
#endif
  for (; i < n; ++i)
    if (s[i] == c) return i;
  return npos;
}

// First index >= from where p (m units) occurs in s. Candidates are filtered on the pattern's
// first and last units together, which keeps frequent first units cheap.
size_t FindUnits(const Char* s, size_t n, const Char* p, size_t m, size_t from) {
  // The order matters: n - m would wrap around if m were larger than n. An empty pattern counts as
  // not found.
  if (m == 0 || m > n || from > n - m) return npos;
  if (m == 1) return FindUnit(s, n, p[0], from);
  const size_t lastStart = n - m;
  const Char first = p[0], last = p[m - 1];
  // m is at least 2 here, so this cannot wrap. For a two-unit pattern it is 0 bytes and memcmp
  // reports equal at once, the first and last units having been compared already.
  const size_t midBytes = (m - 2) * sizeof(Char);
  size_t i = from;
#if defined(__SSE2__)
  const __m128i vf = _mm_set1_epi16(static_cast<short>(first));
  const __m128i vl = _mm_set1_epi16(static_cast<short>(last));
  // Tests eight start positions at a time. The bound keeps i + 7 a possible start, so the second
  // load ends within s. With n = 20 and m = 3, lastStart is 17: blocks run at 0 and 8, and starts
  // 16 and 17 are left to the plain loop.
  for (; i + 7 <= lastStart; i += 8) {
    const __m128i eq = _mm_and_si128(_mm_cmpeq_epi16(Load8(s + i), vf), _mm_cmpeq_epi16(Load8(s + i + m - 1), vl));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(eq));
    while (mask) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      const size_t k = i + bit / 2;
      if (std::memcmp(s + k + 1, p + 1, midBytes) == 0) return k;
      // Clears both bits of the rejected unit; with one left over, the same candidate would come
      // round again.
      mask &= ~(3u << bit);
    }
  }
#endif
  for (; i <= lastStart; ++i)
    if (s[i] == first && s[i + m - 1] == last && std::memcmp(s + i + 1, p + 1, midBytes) == 0) return i;
  return npos;
}

size_t FindStr(StringView s, StringView p, size_t from) {
  return FindUnits(s.data(), s.size(), p.data(), p.size(), from);
}

// Upper-cases n units as AnsiUpperCase does, with ASCII runs done eight at a time.
void AnsiUpperInto(const Char* s, size_t n, Char* out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  const __m128i beforeA = _mm_set1_epi16(u'a' - 1);
  const __m128i afterZ = _mm_set1_epi16(u'z' + 1);
  const __m128i delta = _mm_set1_epi16(0x20);
  for (; i + 8 <= n; i += 8) {
    const __m128i v = Load8(s + i);
    // One unit of 0x80 or above sends the whole block through AnsiUpCaseChar, because subtracting
    // 0x20 is right for ASCII letters only.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xFFFF) {
      for (size_t k = i; k < i + 8; ++k) out[k] = AnsiUpCaseChar(s[k]);
      continue;
    }
    // These compares are signed, which does no harm as the units here are all below 0x80. Lanes
    // holding a to z become all ones, so 0x20 is subtracted there and 0 elsewhere: b, 0x62,
    // becomes B, 0x42.
    const __m128i lower = _mm_and_si128(_mm_cmpgt_epi16(v, beforeA), _mm_cmplt_epi16(v, afterZ));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi16(v, _mm_and_si128(lower, delta)));
  }
#endif
  for (; i < n; ++i) out[i] = AnsiUpCaseChar(s[i]);
}

// 1-based start clamped to a 0-based index (a start below 1 means the beginning).
inline size_t StartIndex(int start) { return start <= 1 ? 0 : static_cast<size_t>(start - 1); }

// Index 0 becomes 1, which leaves 0 free to mean no match.
inline int ToPos(size_t index) { return index == npos ? 0 : static_cast<int>(index + 1); }

// ---- Line splitting ----

// Walks the lines of a non-empty text: visit(line, lineEndIsLast).
template <class Visit>
void WalkLines(StringView text, Visit&& visit) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const size_t start = i;
    while (i < n && text[i] != u'\r' && text[i] != u'\n') ++i;
    const StringView line = text.substr(start, i - start);
    if (i == n) {
      visit(line, true);
      return;
    }
    // A CR LF pair is one line end; the line ends at its CR.
    const bool pair = text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n';
    // True when a single CR or LF is the last unit of the text. For a CR LF at the very end it is
    // false, and callers that want the empty line after it add that line themselves, with the help
    // of EndsWithCrLf.
    visit(line, i + 1 == n);
    i += pair ? 2 : 1;
  }
}

bool EndsWithCrLf(StringView text) {
  return text.size() >= 2 && text[text.size() - 2] == u'\r' && text.back() == u'\n';
}

// ---- Dates ----

inline bool IsDecimalDigit(Char c) { return c >= u'0' && c <= u'9'; }

// A run of exactly `count` digits at p.
bool Digits(StringView s, size_t p, size_t count) {
  // Lets callers probe at a position near or past the end without a length test of their own.
  if (p + count > s.size()) return false;
  for (size_t k = p; k < p + count; ++k)
    if (!IsDecimalDigit(s[k])) return false;
  return true;
}

// Length of the digit run at p (0 when none).
size_t DigitRun(StringView s, size_t p) {
  size_t k = p;
  while (k < s.size() && IsDecimalDigit(s[k])) ++k;
  return k - p;
}

int DigitsValue(StringView s, size_t p, size_t count) {
  // Callers pass digits they have already checked, four at most, so v cannot overflow.
  int v = 0;
  for (size_t k = p; k < p + count; ++k) v = v * 10 + (s[k] - u'0');
  return v;
}

// Milliseconds from a fraction: its first three digits read as a number ("5" is 5).
int FractionMs(StringView s, size_t p, size_t run) { return DigitsValue(s, p, std::min<size_t>(run, 3)); }

// Matches "hh:nn:ss.z+" at p; gives the fraction's start and length.
bool MatchTime(StringView s, size_t p, size_t& frac, size_t& fracLen) {
  // Digits guards only the positions it reads itself, so each separator needs its own length test
  // first.
  if (!(Digits(s, p, 2) && p + 2 < s.size() && s[p + 2] == u':' && Digits(s, p + 3, 2) && p + 5 < s.size() &&
        s[p + 5] == u':' && Digits(s, p + 6, 2) && p + 8 < s.size() && s[p + 8] == u'.'))
    return false;
  // In "12:34:56.789" with p = 0 the separators are at 2, 5 and 8, so the fraction starts at 9 and
  // is 3 long. At least one digit has to follow the dot.
  frac = p + 9;
  fracLen = DigitRun(s, frac);
  return fracLen > 0;
}

}  // namespace

// ---- Splitting ----

void SplitStr(StringView text, const TSplitStrProc& proc) {
  // WalkLines expects a non-empty text and would visit nothing; an empty text is reported as one
  // empty line.
  if (text.empty()) {
    proc(StringView());
    return;
  }
  WalkLines(text, [&](StringView line, bool) { proc(line); });
  // A closing CR LF is followed by one more, empty line. A closing lone CR or LF is not.
  if (EndsWithCrLf(text)) proc(StringView());
}

void SplitStr(StringView text, const TSplitStrLastProc& proc) {
  if (text.empty()) {
    proc(StringView(), true);
    return;
  }
  WalkLines(text, [&](StringView line, bool last) { proc(line, last); });
  // WalkLines passed false for the line before this one, so just one call carries true.
  if (EndsWithCrLf(text)) proc(StringView(), true);
}

void SplitStr(StringView text, const TSplitStrNumberedProc& proc) {
  if (text.empty()) {
    proc(StringView(), 0, 0);
    return;
  }
  // The total goes out with the first line already, so it is worked out before the walk: one plus
  // the number of CR LF pairs.
  int count = 1;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == u'\r' && text[i + 1] == u'\n') ++count;
  int number = 0;
  WalkLines(text, [&](StringView line, bool) { proc(line, ++number, count); });
  if (EndsWithCrLf(text)) proc(StringView(), number + 1, count);
}

String SplitLongString(String& text, Char ch, int maxLength) {
  const size_t max = maxLength <= 0 ? 0 : std::min(text.size(), static_cast<size_t>(maxLength));
  // Cuts behind the last ch within the limit, so ch stays with the head. "one two three" with a
  // space and a limit of 9 looks at "one two t", finds the space at 7, returns "one two " and
  // leaves "three". Without a ch in reach the cut falls at the limit itself.
  const size_t cut = StringView(text).substr(0, max).rfind(ch);
  const size_t headLength = cut == npos ? max : cut + 1;
  String head = text.substr(0, headLength);
  text.erase(0, headLength);
  return head;
}

// ---- Searching ----

int FastPos(StringView source, StringView pattern, int, int, int start) {
  return ToPos(FindStr(source, pattern, StartIndex(start)));
}

int FastPosNoCase(StringView source, StringView pattern, int, int, int start) {
  const size_t m = pattern.size(), n = source.size();
  if (m == 0 || m > n) return 0;
  // A start beyond the last possible match fails the loop test at once, and the result is 0.
  for (size_t i = StartIndex(start); i + m <= n; ++i) {
    size_t k = 0;
    while (k < m && AsciiUpper(source[i + k]) == AsciiUpper(pattern[k])) ++k;
    if (k == m) return ToPos(i);
  }
  return 0;
}

int FastPosBack(StringView source, StringView pattern, int, int, int start) {
  const size_t n = source.size(), m = pattern.size();
  if (n == 0) return 0;
  // An empty pattern is reported at the last position unless start lies behind it: for "abc" a
  // start of 3 gives 3 and a start of 4 gives 0.
  if (m == 0) return static_cast<int>(n) >= std::max(start, 1) ? static_cast<int>(n) : 0;
  if (m > n) return 0;
  const size_t lowest = StartIndex(start);
  // The index is compared first and lowered afterwards, so the unsigned loop can stop at 0 without
  // wrapping. start is the lowest position accepted, not where the scan begins: "ab" in "abcab" is
  // tried at index 3 first and gives 4.
  for (size_t i = n - m + 1; i-- > lowest;)
    if (source.compare(i, m, pattern) == 0) return ToPos(i);
  return 0;
}

int SmartPos(StringView pattern, StringView source, bool caseSensitive, int start, bool forward) {
  const int n = static_cast<int>(source.size()), m = static_cast<int>(pattern.size());
  if (forward) {
    // The pattern comes first in SmartPos but second in the functions it calls. Both are
    // StringViews, so the compiler would not notice a mix-up.
    return caseSensitive ? FastPos(source, pattern, n, m, start) : FastPosNoCase(source, pattern, n, m, start);
  }
  if (caseSensitive) return FastPosBack(source, pattern, n, m, start);
  // The position found in the upper-cased copy is handed back as one in source, so this relies on
  // UpperCase keeping the length.
  return FastPosBack(UpperCase(source), UpperCase(pattern), n, m, start);
}

int FastCharPos3(StringView text, Char c1, Char c2, Char c3, int start) {
  for (size_t i = StartIndex(start); i < text.size(); ++i) {
    const Char c = text[i];
    if (c == c1 || c == c2 || c == c3) return ToPos(i);
  }
  return 0;
}

int StrCountSubStr(StringView text, StringView pattern) {
  if (text.empty() || pattern.empty()) return 0;
  int count = 0;
  // Goes on behind the whole match, so overlaps are not counted: "aa" in "aaaa" is found at 0 and
  // 2, which makes 2.
  for (size_t i = FindStr(text, pattern, 0); i != npos; i = FindStr(text, pattern, i + pattern.size())) ++count;
  return count;
}

int StrOccurencesChar(StringView text, Char ch) { return static_cast<int>(std::count(text.begin(), text.end(), ch)); }

int StrPosChar(StringView text, Char ch, unsigned occurrence) {
  if (occurrence == 0) throw Exception(u"Occurance for StrOccurancePos can not be less than 1");
  if (ch == 0) throw Exception(u"Char for StrOccurance can not be blank");
  unsigned seen = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == ch && ++seen == occurrence) return static_cast<int>(i + 2);
  return -1;
}

// ---- Cutting out ----

namespace {

// 0-based index of the n-th ch when it is not the last unit; npos otherwise.
size_t NthCharNotLast(StringView text, Char ch, unsigned occurrence) {
  unsigned seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ch || ++seen != occurrence) continue;
    // The scan ends at the requested occurrence in either case. With a dot and occurrence 2,
    // "a.b." reaches index 3, the last unit, so StrBeforeChar and StrAfterChar both return the
    // empty text.
    return i + 1 < text.size() ? i : npos;
  }
  return npos;
}

size_t LastCharNotLast(StringView text, Char ch) {
  if (text.size() < 2) return npos;
  // The last unit is left out of the search, so a closing ch is passed over: for "a.b." the dot at
  // 1 is found, with "a" before it and "b." after it. The size test above keeps the subtraction
  // from wrapping.
  const size_t p = text.substr(0, text.size() - 1).rfind(ch);
  return p;
}

}  // namespace

String StrBeforeChar(StringView text, Char ch, unsigned occurrence) {
  if (occurrence == 0) throw Exception(u"Occurance for StrBefore can not be less than 1");
  if (ch == 0) throw Exception(u"Before for StrBefore can not be blank");
  const size_t p = NthCharNotLast(text, ch, occurrence);
  return p == npos ? String() : String(text.substr(0, p));
}

String StrAfterChar(StringView text, Char ch, unsigned occurrence) {
  if (occurrence == 0) throw Exception(u"Occurance for StrAfter can not be less than 1");
  if (ch == 0) throw Exception(u"After for StrAfter can not be blank");
  const size_t p = NthCharNotLast(text, ch, occurrence);
  return p == npos ? String() : String(text.substr(p + 1));
}

String StrBeforeLastChar(StringView text, Char ch) {
  const size_t p = LastCharNotLast(text, ch);
  return p == npos ? String() : String(text.substr(0, p));
}

String StrAfterLastChar(StringView text, Char ch) {
  const size_t p = LastCharNotLast(text, ch);
  return p == npos ? String() : String(text.substr(p + 1));
}

namespace {

// The scan shared by both StrBetween forms; `at(i, d)` says whether delimiter d starts at index i.
template <class StartsAt>
String Between(StringView text, size_t startLen, int startOcc, int endOcc, StartsAt&& at) {
  if (text.empty()) return String();
  const size_t n = text.size();
  int count = 0;
  size_t found = npos;
  for (size_t i = 0; i < n; ++i) {
    if (at(i, 0)) ++count;
    if (count == startOcc) {
      found = i;
      break;
    }
  }
  if (found == npos) return String();
  // count is 0 here only if startOcc is 0 and the scan stopped at index 0; no delimiter was met,
  // so there is none to skip.
  const size_t start = found + (count > 0 ? startLen : 0);
  if (start >= n) return String();
  int ends = 0;
  for (size_t i = start; i < n; ++i)
    if (at(i, 1) && ++ends == endOcc) return String(text.substr(start, i - start));
  return String();
}

}  // namespace

String StrBetweenChar(StringView text, Char startCh, int startOcc, Char endCh, int endOcc) {
  if (startOcc < 0) throw Exception(u"BeforeOccurance for StrBetweenChar can not be less than 0");
  if (startCh == 0) throw Exception(u"Before for StrBetweenChar can not be blank");
  if (endOcc < 0) throw Exception(u"AfterOccurance for StrBetweenChar can not be less than 0");
  if (endCh == 0) throw Exception(u"After for StrBetweenChar can not be blank");
  return Between(text, 1, startOcc, endOcc,
                 [&](size_t i, int which) { return text[i] == (which == 0 ? startCh : endCh); });
}

String StrBetween(StringView text, StringView startText, StringView endText, int startOcc, int endOcc, bool) {
  if (startOcc < 0) throw Exception(u"BeforeOccurance for StrBetween can not be less than 0");
  if (startText.empty()) throw Exception(u"Before for StrBetween can not be blank");
  if (endOcc < 0) throw Exception(u"AfterOccurance for StrBetween can not be less than 0");
  if (endText.empty()) throw Exception(u"After for StrBetween can not be blank");
  if (startText.size() == 1 && endText.size() == 1)
    return StrBetweenChar(text, startText[0], startOcc, endText[0], endOcc);
  return Between(text, startText.size(), startOcc, endOcc, [&](size_t i, int which) {
    const StringView d = which == 0 ? startText : endText;
    // compare shortens the length to what is left of text, so a delimiter cut off by the end is
    // merely unequal.
    return text.compare(i, d.size(), d) == 0;
  });
}

String StrBetween(StringView text, StringView startText, StringView endText, bool ignoreCase) {
  // Declared outside the if because the views t, s and e may point into them for the rest of the
  // function.
  String lt, ls, le;
  StringView t = text, s = startText, e = endText;
  if (ignoreCase) {
    lt = LowerCase(text);
    ls = LowerCase(startText);
    le = LowerCase(endText);
    t = lt;
    s = ls;
    e = le;
  }
  const size_t p = FindStr(t, s, 0);
  if (p == npos) return String();
  const size_t from = p + s.size();
  const size_t q = FindStr(t, e, from);
  if (q == npos) return String();
  // Cut from text rather than from the lowered copy, so the original case survives. The offsets
  // fit only as long as LowerCase keeps the length.
  return String(text.substr(from, q - from));
}

// ---- Ensuring, quoting, filling ----

String StrEnsureLast(StringView text, StringView suffix) {
  return EndsText(suffix, text) ? String(text) : String(text) + String(suffix);
}

String StrEnsureLastIsnt(StringView text, StringView suffix) {
  if (suffix.empty() || !EndsText(suffix, text)) return String(text);
  return String(text.substr(0, text.size() - suffix.size()));
}

String StrEnsureFirst(StringView text, StringView prefix) {
  return StartsText(prefix, text) ? String(text) : String(prefix) + String(text);
}

void EnsureLastChar(String& text, Char ch) {
  // The empty test must come first, since back() needs at least one character; an empty text stays
  // empty.
  if (!text.empty() && text.back() != ch) text.push_back(ch);
}

void EnsureFirstChar(String& text, Char ch) {
  if (!text.empty() && text.front() != ch) text.insert(text.begin(), ch);
}

void EnsureLastCharNot(String& text, Char ch) {
  // npos means the text is empty or consists of ch alone, and then everything goes. For "a//" and
  // a slash, keep is 0 and the erase starts at 1.
  const size_t keep = text.find_last_not_of(ch);
  text.erase(keep == npos ? 0 : keep + 1);
}

void EnsureFirstCharNot(String& text, Char ch) {
  size_t drop = 0;
  while (drop + 1 < text.size() && text[drop] == ch) ++drop;
  text.erase(0, drop);
}

String StripQuotes(StringView text) {
  // There must be something between the quotes, so a bare pair comes back unchanged, as does a
  // text whose two ends differ.
  if (text.size() >= 3 && text.front() == text.back() && (text.front() == u'"' || text.front() == u'\''))
    return String(text.substr(1, text.size() - 2));
  return String(text);
}

namespace {

String Wrap(StringView text, bool onlyWhenSpaces, Char quote) {
  // An existing pair of either kind comes off first, so quoting twice adds nothing and one kind
  // can replace the other. If spaces are required and there are none, the caller gets the stripped
  // text without quotes.
  String s = StripQuotes(text);
  if (onlyWhenSpaces && s.find(u' ') == npos) return s;
  String out;
  out.reserve(s.size() + 2);
  out.push_back(quote);
  out += s;
  out.push_back(quote);
  return out;
}

}  // namespace

String QuoteString(StringView text, bool onlyWhenSpaces) { return Wrap(text, onlyWhenSpaces, u'\''); }

String DoubleQuoteString(StringView text, bool onlyWhenSpaces) { return Wrap(text, onlyWhenSpaces, u'"'); }

String PadString(StringView text, int length, bool padLeft, Char padChar) {
  // length is the size to reach, not the amount to add: "7" padded to 3 gets two characters, and a
  // longer text is not cut. The sign is tested before the cast, which would make a negative value
  // huge.
  if (length <= 0 || text.size() >= static_cast<size_t>(length)) return String(text);
  const String pad(static_cast<size_t>(length) - text.size(), padChar);
  return padLeft ? pad + String(text) : String(text) + pad;
}

String SpaceString(int count) { return String(count > 0 ? static_cast<size_t>(count) : 0, u' '); }

// ---- Tests ----

bool DoesStringHaveWhitespace(StringView text) { return text.find_first_of(u"\t\n\r ") != npos; }

bool IsStringMultiline(StringView text) {
  const size_t p = text.find(u'\n');
  // A line feed that ends the text does not make it multiline; something has to follow.
  return p != npos && p + 1 < text.size();
}

bool StrIsBool(StringView text) {
  bool v;
  return TryStrToBool(text, v);
}

bool StrIsFloat(StringView text) {
  double v;
  return TryStrToFloat(text, v);
}

bool StrIsInt(StringView text) {
  int32_t v;
  return TryStrToInt(text, v);
}

bool StrIsChr(StringView text) { return text.size() == 1; }

// ---- Replacing ----

namespace {

// Finds the matches of a pattern in a text, either as they stand or upper-cased. Upper-casing goes
// through a small window rather than a copy of the whole text, so a replace allocates only its
// result.
class MatchFinder {
 public:
  // For an upper-cased search the pattern must arrive upper-cased already, as only the text is
  // folded here. Both views are kept, so what they point to must outlive the finder.
  MatchFinder(StringView text, StringView pattern, bool upperCased)
      : text_(text), pattern_(pattern), upper_(upperCased) {
    if (upper_ && pattern.size() > kWindow / 2) {
      // A long pattern leaves a window little room; upper-case the whole text instead.
      whole_.resize(text.size());
      AnsiUpperInto(text.data(), text.size(), whole_.data());
      // From here text_ points into this object's own whole_, so a finder has to be used in place
      // and not copied.
      text_ = whole_;
      upper_ = false;
    }
  }

  // The first match at or after index from, or npos.
  size_t Next(size_t from) {
    if (!upper_) return FindStr(text_, pattern_, from);
    const size_t n = text_.size(), m = pattern_.size();
    while (from + m <= n) {
      // Refills when there is no window yet, when from lies before it, or when a match at from
      // would stick out of it. Otherwise the folded window serves several calls, which is why
      // callers go through the text in rising order.
      if (winStart_ == npos || from < winStart_ || from + m > winStart_ + winLength_) {
        winStart_ = from;
        winLength_ = std::min(kWindow, n - from);
        AnsiUpperInto(text_.data() + from, winLength_, window_);
      }
      const size_t k = FindUnits(window_, winLength_, pattern_.data(), m, from - winStart_);
      if (k != npos) return winStart_ + k;
      if (winStart_ + winLength_ == n) return npos;
      // Steps back m - 1 units so that a match across the edge is not lost: with m = 3 the window
      // 0 to 4095 is followed by one from 4094. The constructor limits m here to 2048, so a step
      // gains at least 2049 units.
      from = winStart_ + winLength_ - m + 1;
    }
    return npos;
  }

 private:
  static constexpr size_t kWindow = 4096;
  StringView text_, pattern_;
  bool upper_;
  String whole_;
  size_t winStart_ = npos, winLength_ = 0;
  Char window_[kWindow];
};

}  // namespace

String SuperFastStringReplace(StringView text, StringView oldPattern, StringView newPattern, TReplaceFlags flags) {
  if (text.empty()) return String();
  if (oldPattern.empty()) return String(text);
  const bool all = flags.Contains(rfReplaceAll);

  // Upper-cased search only when the pattern holds letters.
  String upperPattern;
  StringView pat = oldPattern;
  bool upper = false;
  if (flags.Contains(rfIgnoreCase)) {
    upperPattern = AnsiUpperCase(oldPattern);
    if (upperPattern != AnsiLowerCase(oldPattern)) {
      // pat now views upperPattern, which therefore has to live as long as the finder.
      pat = upperPattern;
      upper = true;
    }
  }
  MatchFinder finder(text, pat, upper);

  const size_t m = oldPattern.size(), r = newPattern.size();
  const Char* src = text.data();
  const size_t n = text.size();

  size_t p = finder.Next(0);
  if (p == npos) return String(text);

  if (r == m) {
    // Copy once and patch each match in place.
    String out(text);
    Char* dst = out.data();
    while (p != npos) {
      // Equal lengths keep every offset valid. The finder still reads text and not out, so what
      // was inserted is not searched again.
      std::memcpy(dst + p, newPattern.data(), r * sizeof(Char));
      if (!all) break;
      p = finder.Next(p + m);
    }
    return out;
  }

  std::vector<size_t> matches;
  matches.reserve(32);
  while (p != npos) {
    matches.push_back(p);
    if (!all) break;
    // Continuing behind the whole match keeps the matches apart and in order; the size below and
    // the copying depend on that.
    p = finder.Next(p + m);
  }
  // The exact final size, so one allocation is enough. Replacing x by two dashes in "aXbxc", case
  // ignored, finds 1 and 3: 5 - 2 * 1 + 2 * 2 = 7.
  const size_t size = n - matches.size() * m + matches.size() * r;
  String out(size, Char(0));
  Char* dst = out.data();
  size_t from = 0;
  for (const size_t at : matches) {
    // Copies the stretch between the last match and this one, then the replacement. In "aXbxc" the
    // stretches are "a" and "b", and the "c" is left for the copy after the loop.
    std::memcpy(dst, src + from, (at - from) * sizeof(Char));
    dst += at - from;
    std::memcpy(dst, newPattern.data(), r * sizeof(Char));
    dst += r;
    from = at + m;
  }
  std::memcpy(dst, src + from, (n - from) * sizeof(Char));
  return out;
}

String StringReplace(StringView text, StringView oldPattern, StringView newPattern, TReplaceFlags flags) {
  return SuperFastStringReplace(text, oldPattern, newPattern, flags);
}

String FastReplace(StringView text, StringView find, StringView replacement, bool caseSensitive) {
  return SuperFastStringReplace(
      text, find, replacement, caseSensitive ? TReplaceFlags{rfReplaceAll} : TReplaceFlags{rfReplaceAll, rfIgnoreCase});
}

void FastReplaceChar(String& text, Char from, Char to) { std::replace(text.begin(), text.end(), from, to); }

String FastTagReplace(StringView text, StringView tagStart, StringView tagEnd, const TTagReplaceProc& proc,
                      uint32_t userData) {
  QL_ASSERT(proc);
  if (text.empty() || tagStart.empty() || tagEnd.empty()) return String(text);
  String out;
  out.reserve(text.size());
  size_t pos = 0;
  String content;
  while (true) {
    const size_t open = FindStr(text, tagStart, pos);
    // No end tag could fit any more, so the remaining text is copied as it stands after the loop.
    // The same happens to a start tag that is not closed.
    if (open == npos || open + tagStart.size() + tagEnd.size() > text.size()) break;
    const size_t inner = open + tagStart.size();
    const size_t close = FindStr(text, tagEnd, inner);
    if (close == npos) break;
    out.append(text.substr(pos, open - pos));
    content.assign(text.substr(inner, close - inner));
    // proc receives the text between the tags, and whatever content holds afterwards goes out in
    // place of tags and text. In "a<b>c" with < and > as tags, open is 1, inner 2 and close 3,
    // content is "b" and pos moves on to the "c".
    proc(content, userData);
    out += content;
    pos = close + tagEnd.size();
  }
  out.append(text.substr(pos));
  return out;
}

// ---- Dates in text ----

double StrUTCDateToDateTime(StringView text) {
  // (\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d+)\+\d+:\d+, leftmost match.
  for (size_t p = 0; p + 10 < text.size(); ++p) {
    if (!(Digits(text, p, 4) && text[p + 4] == u'-' && Digits(text, p + 5, 2) && text[p + 7] == u'-' &&
          Digits(text, p + 8, 2) && text[p + 10] == u'T'))
      continue;
    size_t frac, fracLen;
    // A part that does not fit moves on to the next p instead of giving up, so a date further
    // along in the text can still be found.
    if (!MatchTime(text, p + 11, frac, fracLen)) continue;
    size_t q = frac + fracLen;
    if (q >= text.size() || text[q] != u'+') continue;
    const size_t offHours = DigitRun(text, ++q);
    if (offHours == 0) continue;
    q += offHours;
    // The offset has to be there, with a plus sign, for the text to match, so a date ending in Z
    // is passed over. It is only matched and does not enter the result.
    if (q >= text.size() || text[q] != u':' || DigitRun(text, q + 1) == 0) continue;
    // Every group is all digits, so each converts.
    const double date = EncodeDate(DigitsValue(text, p, 4), DigitsValue(text, p + 5, 2), DigitsValue(text, p + 8, 2));
    const double time = EncodeTime(DigitsValue(text, p + 11, 2), DigitsValue(text, p + 14, 2),
                                   DigitsValue(text, p + 17, 2), FractionMs(text, frac, fracLen));
    return date + time;
  }
  return 0;
}

int64_t StrUTCTimeToTime(StringView text) {
  // (\d{2}):(\d{2}):(\d{2})\.(\d+), leftmost match.
  for (size_t p = 0; p < text.size(); ++p) {
    size_t frac, fracLen;
    if (!MatchTime(text, p, frac, fracLen)) continue;
    // Milliseconds since midnight: "01:02:03.004" gives 3600000 + 120000 + 3000 + 4 = 3723004. The
    // fields are not checked for range, so "99:00:00.0" gives 356400000.
    return DigitsValue(text, p, 2) * int64_t{3600000} + DigitsValue(text, p + 3, 2) * int64_t{60000} +
           DigitsValue(text, p + 6, 2) * int64_t{1000} + FractionMs(text, frac, fracLen);
  }
  return 0;
}

// ---- String lists ----

void TOrvelStringList::LoadFromStream(TStream& stream, const TEncoding* encoding) {
  const TBytes bytes = stream.ReadToEnd();
  size_t bom = 0;
  const String text = DecodeBytes(bytes.data(), bytes.size(), encoding, bom);
  // Keeps the argument as it was given, null included; SaveToFile without an encoding passes the
  // same one on.
  FEncoding = encoding;
  FHasBOM = bom > 0;
  SetTextStr(text);
}

void TOrvelStringList::SaveToFile(const String& fileName) { TStringList::SaveToFile(fileName, FEncoding); }

void TOrvelStringList::SaveToFile(const String& fileName, const TEncoding* encoding) {
  // A given encoding is also remembered for later saves, while null falls back on the remembered
  // one.
  if (encoding) FEncoding = encoding;
  TStringList::SaveToFile(fileName, FEncoding);
}

String TOrvelStringList::GetTextStr() const {
  const int count = Count();
  if (count == 0) return String();
  const String& br = LineBreak();
  // Breaks go between the strings and not after the last, hence count - 1, which the early return
  // above keeps from being negative. Three one-letter strings with CR LF need 2 * 2 + 3 = 7 units.
  size_t size = br.size() * static_cast<size_t>(count - 1);
  for (int i = 0; i < count; ++i) size += Get(i).size();
  String out;
  out.reserve(size);
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += br;
    out += Get(i);
  }
  return out;
}

void TOrvelStringList::SetTextStr(StringView text) {
  BeginUpdate();
  Clear();
  const String& br = LineBreak();
  // With CR LF as the line break a lone CR or LF splits too; with another break only that exact
  // text does.
  if (br == u"\r\n") {
    if (!text.empty()) {
      WalkLines(text, [&](StringView line, bool) { Add(String(line)); });
      // Adds the empty string behind a closing break. GetTextStr writes "a" and an empty string as
      // "a" plus CR LF, and this is what brings both back.
      if (text.back() == u'\r' || EndsWithCrLf(text)) Add(String());
    }
  } else if (br.empty()) {
    if (!text.empty()) Add(String(text));
  } else {
    size_t start = 0;
    while (start < text.size()) {
      const size_t p = FindStr(text, br, start);
      if (p == npos) {
        Add(String(text.substr(start)));
        break;
      }
      Add(String(text.substr(start, p - start)));
      start = p + br.size();
      // The loop stops once start reaches the end, so the empty string behind a closing break is
      // added here: with ";" the text "a;b;" gives "a", "b" and an empty string.
      if (start == text.size()) Add(String());
    }
  }
  EndUpdate();
}

// The result is a plain TStringList, so the text handling of this class does not apply to it.
std::unique_ptr<TStringList> TOrvelStringList::CreateSorted() { return TQLStringListHelper::CreateSorted(); }

int TQLStringListFastCompare::CompareStrings(StringView a, StringView b) const { return CompareText(a, b); }

std::unique_ptr<TStringList> TQLStringListFastCompare::CreateSorted() { return TQLStringListHelper::CreateSorted(); }

bool TQLStringsHelper::Contains(const TStringList& list, StringView s) { return list.IndexOf(s) >= 0; }

bool TQLStringsHelper::ContainsName(const TStringList& list, StringView name) { return list.IndexOfName(name) >= 0; }

void TQLStringsHelper::EnsureInList(TStringList& list, const String& s) {
  if (list.IndexOf(s) < 0) list.Add(s);
}

namespace {

void ReleaseObjects(TStringList& list) {
  // Lets go of each object before the strings are cleared; the text of the entries is still there
  // while this runs.
  for (int i = list.Count() - 1; i >= 0; --i) list.PutObject(i, nullptr);
  list.Clear();
}

}  // namespace

void TQLStringsHelper::FreeObjectsAndNil(std::unique_ptr<TStringList>& list) {
  if (!list) return;
  ReleaseObjects(*list);
  list.reset();
}

void TQLStringsHelper::FreeObjectsAndNil(std::shared_ptr<TStringList>& list) {
  if (!list) return;
  // Other owners of the shared list keep it but find it empty; only this pointer becomes null.
  ReleaseObjects(*list);
  list.reset();
}

std::unique_ptr<TStringList> TQLStringListHelper::CreateSorted() {
  auto list = std::make_unique<TStringList>();
  // Set while the list is still empty, so there is nothing to reorder and strings added later go
  // in at their sorted place.
  list->SetSorted(true);
  return list;
}

}  // namespace ql
