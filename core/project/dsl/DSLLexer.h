// The project text language: its token kinds, node type, error types, keyword table and lexer.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/variables/lexing/LookAhead.h"
#include "core/variables/lexing/TextPosition.h"
#include "core/variables/lexing/TextReader.h"
#include "core/variables/lexing/Token.h"
#include "platform/rtl/TypInfo.h"

namespace ql {
namespace dsl {

// Kept in their own namespace: the expression language has enumerators of the same names.
QL_ENUM(TDSLTokenKind, tkProject, tkDoubleQuote, tkEquals, tkText, tkQuotedText, tkBegin, tkBeginScript, tkEnd,
        tkEndScript, tkWhiteSpace, tkLineEnd, tkGreaterThan, tkPlus, tkEOF, tkUnknown)
QL_ENUM(TDSLASTNodeType, atProject)
QL_ENUM(TDSLParserErrorType, ExpectedProject, ExpectedBegin, ExpectedScriptBegin, ExpectedEnd, ExpectedScriptEnd,
        ExpectedEquals, ExpectedLineEnd, ExpectedEqualsOrGreaterThanOrLineEnd, ExpectedText, ExpectedPropertyName,
        ProjectClassNotFound, NestingTooDeep, UnterminatedQuote)

}  // namespace dsl

using dsl::TDSLASTNodeType;
using dsl::TDSLParserErrorType;
using dsl::TDSLTokenKind;

// Kind of a word: a keyword (any case) or tkText; "project" only when allowProject is set.
TDSLTokenKind GetKeyword(StringView word, bool allowProject);
// True when the lexer would take a word of the text for the end of a script block: "endscript"
// (any case) between blanks, tabs or line ends, or right after a run of "+", "=" and ">", which
// are tokens of their own there.
bool HoldsEndScriptWord(StringView text);
bool HoldsEndScriptWord(std::string_view text);

namespace dsl_detail {

// The lexer reads the text's UTF-8 bytes.
using Byte = uint8_t;

// UTF-16 units in the bytes of whole characters: columns count units, a character outside the BMP
// two of them.
inline int32_t UnitsIn(const Byte* p, const Byte* end) {
  auto units = static_cast<int32_t>(end - p);
  // ASCII, a byte a unit, eight bytes at a time.
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & 0x8080808080808080ull) != 0) break;
  }
  for (; p < end; ++p) units += ((*p & 0xC0) == 0x80 ? -1 : 0) + (*p >= 0xF0);
  return units;
}

// Whole characters of UTF-8 (the lexer's text is always well-formed) as units at `to`, which has
// room for one unit per byte; answers how many. Names and values are short and mostly ASCII: a
// byte at a time inline beats a call.
size_t DecodeSlow(std::string_view bytes, Char* to);
inline size_t DecodeTo(std::string_view bytes, Char* to) {
  const auto* p = reinterpret_cast<const Byte*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i));
    if ((_mm_movemask_epi8(v) & 0xFF) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
  }
#endif
  for (; i < n; ++i) {
    if (p[i] >= 0x80) return i + DecodeSlow(bytes.substr(i), to + i);
    to[i] = p[i];
  }
  return n;
}
// The same replacing `out`.
inline void DecodeInto(std::string_view bytes, String& out) {
  out.resize(bytes.size());
  out.resize(DecodeTo(bytes, out.data()));
}
inline String Decoded(std::string_view bytes) {
  String out;
  DecodeInto(bytes, out);
  return out;
}

}  // namespace dsl_detail

// A token as a plain value: what the project parser reads on its own path, without an
// allocation or a virtual call per token. It holds offsets only; positions and text are worked out
// when asked for. Bytes point into the lexer's text, so they are valid only while that text (the
// lexer, or the kept blocks that share it) lives.
struct TDSLTokenValue {
  TDSLTokenKind Kind = dsl::tkEOF;
  int32_t Index = 0;
  int32_t StartOffset = 0;  // 1-based, as the end
  int32_t EndOffset = 0;
  int32_t Line = 0;       // the line the token starts on
  int32_t LineStart = 0;  // the offset that line starts at
  const dsl_detail::Byte* Origin = nullptr;

  // Offsets count bytes, columns UTF-16 units.
  TTextPosition Start() const { return TTextPosition(StartOffset, Line, Column(StartOffset) + 1); }
  // A line end ends at the start of the next line.
  TTextPosition End() const {
    return Kind == dsl::tkLineEnd ? TTextPosition(EndOffset, Line + 1, 1)
                                  : TTextPosition(EndOffset, Line, Column(EndOffset));
  }
  // Units from the line's start to the 1-based offset.
  int32_t Column(int32_t offset) const { return dsl_detail::UnitsIn(Origin + (LineStart - 1), Origin + (offset - 1)); }
  std::string_view Bytes() const {
    return EndOffset > StartOffset ? std::string_view(reinterpret_cast<const char*>(Origin) + (StartOffset - 1),
                                                      static_cast<size_t>(EndOffset - StartOffset))
                                   : std::string_view();
  }
  String Text() const { return dsl_detail::Decoded(Bytes()); }
  void TextInto(String& out) const { dsl_detail::DecodeInto(Bytes(), out); }
  // What error messages quote: "White Space" and "CRLF" for those kinds, else the text.
  String Display() const {
    if (Kind == dsl::tkWhiteSpace) return u"White Space";
    if (Kind == dsl::tkLineEnd) return u"CRLF";
    return Text();
  }
};

// Cuts project text into tokens. One parse, one thread.
// Two faces over one scanner: Scan fills a plain value (the parser's path); the kit's interface
// (Next, PeekNext) hands out tokens as objects. Those come from a small pool: one that nobody
// holds any longer is filled again instead of a new one being made. A token still held elsewhere
// is never reused, so what a caller keeps stays as it was.
class TDSLLexer final : public ILexer<TDSLTokenKind> {
 public:
  using Token = TToken<TDSLTokenKind>;
  // Where the lexer stands, to come back to later (outside a script block).
  struct Saved {
    int32_t Position;
    int32_t Line;
    int32_t TokenStart;
    int32_t TokenIndex;
    int32_t LineNo;
    int32_t LineStart;
    bool operator==(const Saved&) const = default;
  };

  // Reads `bytes`, the reader's text as UTF-8; without them, the reader's text made UTF-8.
  explicit TDSLLexer(ITextReaderPtr reader, std::shared_ptr<const std::string> bytes = nullptr);
  explicit TDSLLexer(const String& text) : TDSLLexer(std::make_shared<TTextReader>(text)) {}

  // The next token as a value; bypasses the look-ahead cache of Next and PeekNext, so one lexer is
  // read through one face only.
  void Scan(TDSLTokenValue& token);
  // The kind of the token after the last one scanned, leaving the lexer where it was.
  TDSLTokenKind PeekKind();
  // The commonest member line read in one step. Right after a name token, when the text holds
  // " = ", then a word that is no keyword or a quoted text with its closing quote, then CR LF or
  // LF, fills the value and line-end tokens, moves past them as the five tokens Scan would have
  // read (blank, "=", blank, value, line end) and answers true. Otherwise moves nothing.
  bool ScanValueLine(TDSLTokenValue& value, TDSLTokenValue& lineEnd);
  // Moves over the blanks, tabs and line ends that follow, as the tokens Scan would read there,
  // and fills `last` with the last of them; answers how many were read (none: `last` unchanged).
  int32_t SkipLayout(TDSLTokenValue& last);
  // Hands the position reached to the reader (Scan moves only the lexer's own).
  void SyncReader() const;
  // The text read as UTF-8, 0-based; a NUL follows its last byte.
  const dsl_detail::Byte* Text() const { return FData; }
  const std::shared_ptr<const std::string>& Bytes() const { return FBytes; }
  Saved Save() const { return Saved{FPos, FLine, FTokenStart, FTokenIndex, FLineNo, FLineStart}; }
  void Restore(const Saved& s);

  // Right after the line end of a child block's type id: checks the block, its own begin line to
  // its matching end word, for what the parser would reject, and moves just past that end word.
  // It takes only lines the parser surely takes: begin and end each alone on their line, a name
  // with " = " and a value ending its line (a word that is no keyword, or quoted texts closed on
  // their lines, each but the last followed by " +"), and a type id alone on its line that `known`
  // answers true for (it gets the word lower-cased), at most `depth` blocks deep, and scripts as the
  // writer writes them. Anything else (an unknown type, a line of another shape, a fault) answers
  // false and moves nothing: the parser then reads the block itself, with its errors and warnings.
  bool SkipCheckedBlock(int32_t depth, const std::function<bool(const String&)>& known);

  // One member line read by ScanPlainBlock: its name and its value as they stand (a quoted value
  // without its quotes), as 0-based byte offsets into the text.
  struct PlainMember {
    int32_t NameAt;
    int32_t NameLength;
    int32_t ValueAt;
    int32_t ValueLength;
  };
  // Right after the line end of a child block's type id: reads a block of member lines only, at
  // most `most` of them, each the commonest line ScanValueLine reads (a quoted value closed on its
  // line, not continued), with begin and end alone on their lines; answers how many it read and
  // moves just past the end word. Any other block answers -1 and moves nothing.
  int32_t ScanPlainBlock(PlainMember* members, int32_t most);

  // The next token; served from the look-ahead cache when PeekNext has just scanned it.
  ITokenPtr<TDSLTokenKind> Next() override;
  ITokenPtr<TDSLTokenKind> PeekNext() override;
  TDSLTokenKind PeekNextID() override;
  TDSLTokenKind GetEndTokenID() const override { return dsl::tkEOF; }

  int32_t GetCurrentLine() const override { return FLineNo; }
  int32_t GetCurrentChar() const override { return dsl_detail::UnitsIn(FData + (FLineStart - 1), FData + (FPos - 1)); }
  int32_t GetOffset() const override { return FPos; }
  bool IsAtEnd() const override { return FLength < FPos; }
  bool IsAtStart() const override { return FPos < 2; }
  ITextPositionPtr TextPosition() const override { return std::make_shared<TTextPosition>(CurrentTextPosition()); }
  // Of the bytes, as the offsets are.
  String SubString(int32_t index, int32_t count) const override;
  void Push() override { FStack.push_back(Save()); }
  void Pop() override;
  void Drop() override;
  void Reset() override;

  TTextPosition CurrentTextPosition() const { return TTextPosition(FPos, FLineNo, GetCurrentChar()); }

 private:
  static constexpr size_t kPoolSize = 8;

  ITokenPtr<TDSLTokenKind> ScanNext();
  // Ends the token of that kind at the lexer position and moves the token start past it.
  void Close(TDSLTokenValue& token, TDSLTokenKind kind, bool isNewLine);
  ITokenPtr<TDSLTokenKind> PooledToken(const TDSLTokenValue& value);

  ITextReaderPtr FReader;
  std::shared_ptr<const std::string> FBytes;
  const dsl_detail::Byte* FData = nullptr;
  int32_t FLength = 0;
  // The kit's tokens point into units: the text as UTF-16, made when first asked for, and the
  // last byte offset turned into a unit offset.
  String FUnits;
  int32_t FUnitsAtByte = 1, FUnitsAt = 1;
  int32_t UnitOffset(int32_t byteOffset);
  // The 1-based index of the next character, and the line count the reader keeps (its own Read
  // counts a CR as a line).
  int32_t FPos = 1;
  int32_t FLine = 1;
  // Where the next token starts, its sequence number, and the line the lexer is on with the
  // offset it starts at (all offsets 1-based).
  int32_t FTokenStart = 1;
  int32_t FTokenIndex = 1;
  int32_t FLineNo = 1;
  int32_t FLineStart = 1;
  std::vector<Saved> FStack;
  TLookAhead<TDSLTokenKind, Saved> FLookAhead;
  std::shared_ptr<Token> FPool[kPoolSize];
  size_t FPoolNext = 0;
  bool FReadingScript = false;
};

// Inline: the parser reads every token through Scan.
inline void TDSLLexer::Close(TDSLTokenValue& token, TDSLTokenKind kind, bool isNewLine) {
  token.Kind = kind;
  token.Index = FTokenIndex++;
  token.StartOffset = FTokenStart;
  token.EndOffset = FPos;
  token.Line = FLineNo;
  token.LineStart = FLineStart;
  token.Origin = FData;
  FTokenStart = FPos;
  // A line end starts the next line where it ends, so columns on it count from there.
  if (isNewLine) {
    ++FLineNo;
    FLineStart = FPos;
  }
}

namespace dsl_detail {

// Tab, LF, CR and blank end a word; a bit per character below 64.
constexpr uint64_t kWordEnds =
    (uint64_t{1} << u'\t') | (uint64_t{1} << u'\n') | (uint64_t{1} << u'\r') | (uint64_t{1} << u' ');
inline bool EndsWord(Byte c) { return c <= u' ' && ((kWordEnds >> c) & 1) != 0; }

// The runs below are read sixteen bytes at a time: words, indents and values are most of a project
// file, and a byte at a time costs several instructions each. Every byte of a character outside
// ASCII is above a blank and no sign, as the character is.
#if defined(__SSE2__)
inline __m128i Bytes16(const Byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline const Byte* At(const Byte* p, int mask) { return p + __builtin_ctz(static_cast<unsigned>(mask)); }
#endif

// The first byte at or after p that is a blank or below (a control character), or end.
inline const Byte* SkipAboveBlank(const Byte* p, const Byte* end) {
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi8(' ');
  for (; end - p >= 16; p += 16) {
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(Bytes16(p), blank), _mm_setzero_si128()));
    if (mask != 0) return At(p, mask);
  }
#endif
  while (p<end&& * p> u' ') ++p;
  return p;
}

// The first byte at or after p that is no blank and no tab, or end.
inline const Byte* SkipBlanks(const Byte* p, const Byte* end) {
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  for (; end - p >= 16; p += 16) {
    const __m128i v = Bytes16(p);
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, tab))) ^ 0xFFFF;
    if (mask != 0) return At(p, mask);
  }
#endif
  while (p < end && (*p == u' ' || *p == u'\t')) ++p;
  return p;
}

// The first c at or after p, or end.
inline const Byte* FindByte(const Byte* p, const Byte* end, char c) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(c);
  for (; end - p >= 16; p += 16) {
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(Bytes16(p), wanted));
    if (mask != 0) return At(p, mask);
  }
#endif
  while (p < end && *p != static_cast<Byte>(c)) ++p;
  return p;
}

// The first unit c at or after p, or end: for texts held as units.
inline const Char* FindUnit(const Char* p, const Char* end, Char c) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi16(static_cast<short>(c));
  for (; end - p >= 8; p += 8) {
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), wanted));
    if (mask != 0) return p + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
  }
#endif
  while (p < end && *p != c) ++p;
  return p;
}

// The first quote at or after p that closes a quoted text, or end: a quote after an odd run of
// backslashes is escaped.
inline const Byte* ClosingQuote(const Byte* p, const Byte* end) {
  int32_t backslashes = 0;
  while (p < end) {
#if defined(__SSE2__)
    // Bytes that are neither quote nor backslash only end a run of backslashes.
    if (backslashes == 0 && end - p >= 16) {
      const __m128i v = Bytes16(p);
      const int mask = _mm_movemask_epi8(
          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
      if (mask == 0) {
        p += 16;
        continue;
      }
      p = At(p, mask);
    }
#endif
    const Byte d = *p;
    if (d == u'"') {
      if ((backslashes & 1) == 0) break;
      backslashes = 0;
    } else if (d == u'\\') {
      ++backslashes;
    } else {
      backslashes = 0;
    }
    ++p;
  }
  return p;
}

// Letters of a keyword in either case; the keywords are all letters, so setting the case bit of
// each unit is lower-casing it.
template <class U, size_t N>
inline bool IsKeyword(const U* word, const char16_t (&keyword)[N]) {
  for (size_t i = 0; i + 1 < N; ++i)
    if ((word[i] | 0x20) != keyword[i]) return false;
  return true;
}

// GetKeyword over a word in place, of units or of bytes.
template <class U>
inline TDSLTokenKind KeywordOf(const U* word, size_t length, bool allowProject) {
  switch (length) {
    case 3: return IsKeyword(word, u"end") ? dsl::tkEnd : dsl::tkText;
    case 5: return IsKeyword(word, u"begin") ? dsl::tkBegin : dsl::tkText;
    case 7: return allowProject && IsKeyword(word, u"project") ? dsl::tkProject : dsl::tkText;
    case 9: return IsKeyword(word, u"endscript") ? dsl::tkEndScript : dsl::tkText;
    case 11: return IsKeyword(word, u"beginscript") ? dsl::tkBeginScript : dsl::tkText;
    default: return dsl::tkText;
  }
}

}  // namespace dsl_detail

inline void TDSLLexer::Scan(TDSLTokenValue& token) {
  const int32_t len = FLength;
  // A NUL is a character like any other: taking it for the end would cut the project short.
  if (FPos < 1 || FPos > len) return Close(token, dsl::tkEOF, false);
  // The text ends with a NUL after its last byte, which stops every run below.
  const dsl_detail::Byte* const text = FData;
  const dsl_detail::Byte* const end = text + len;
  const dsl_detail::Byte* p = text + FPos;  // just after the token's first character
  const dsl_detail::Byte c = p[-1];
  // Everything that is no word is at most '>'.
  if (c <= u'>') {
    switch (c) {
      case u' ':
      case u'\t':
        p = dsl_detail::SkipBlanks(p, end);
        FPos = static_cast<int32_t>(p - text) + 1;
        return Close(token, dsl::tkWhiteSpace, false);
      case u'\r':
        ++FLine;  // counted the way the reader's own Read counts
        if (*p == u'\n') ++p;
        FPos = static_cast<int32_t>(p - text) + 1;
        return Close(token, dsl::tkLineEnd, true);
      case u'\n': ++FPos; return Close(token, dsl::tkLineEnd, true);
      case u'+': ++FPos; return Close(token, dsl::tkPlus, false);
      case u'=': ++FPos; return Close(token, dsl::tkEquals, false);
      case u'>': ++FPos; return Close(token, dsl::tkGreaterThan, false);
      case u'"':
        if (!FReadingScript) {
          // The token holds what stands between the quotes.
          ++FTokenStart;
          p = dsl_detail::ClosingQuote(p, end);
          FPos = static_cast<int32_t>(p - text) + 1;
          Close(token, dsl::tkQuotedText, false);
          if (p < end) {
            ++FPos;
            ++FTokenStart;
          }
          return;
        }
        break;
      default: break;
    }
  }
  // A word runs to the next tab, line end or blank; other control characters and NULs belong to it.
  const dsl_detail::Byte* const wordStart = p - 1;
  for (;;) {
    p = dsl_detail::SkipAboveBlank(p, end);
    if (p >= end || dsl_detail::EndsWord(*p)) break;
    ++p;
  }
  FPos = static_cast<int32_t>(p - text) + 1;
  TDSLTokenKind kind = dsl::tkText;
  const size_t wordLength = static_cast<size_t>(p - wordStart);
  // Keywords have 3, 5, 7, 9 or 11 letters and start with b, e or p.
  if ((wordLength & 1) != 0 && wordLength >= 3 && wordLength <= 11) {
    const dsl_detail::Byte first = c | 0x20;
    if (first == u'b' || first == u'e' || first == u'p') {
      // "project" counts only as the text's very first word.
      kind = dsl_detail::KeywordOf(wordStart, wordLength, FPos <= 8);
      if (kind == dsl::tkBeginScript)
        FReadingScript = true;
      else if (kind == dsl::tkEndScript)
        FReadingScript = false;
    }
  }
  Close(token, kind, false);
}

inline int32_t TDSLLexer::SkipLayout(TDSLTokenValue& last) {
  if (FPos < 1) return 0;
  const dsl_detail::Byte* const text = FData;
  const dsl_detail::Byte* const end = text + FLength;
  const dsl_detail::Byte* p = text + (FPos - 1);  // the next character
  int32_t count = 0;
  while (p < end) {
    const dsl_detail::Byte c = *p;
    if (c == u' ' || c == u'\t') {
      p = dsl_detail::SkipBlanks(p + 1, end);
      FPos = static_cast<int32_t>(p - text) + 1;
      Close(last, dsl::tkWhiteSpace, false);
    } else if (c == u'\n') {
      ++p;
      FPos = static_cast<int32_t>(p - text) + 1;
      Close(last, dsl::tkLineEnd, true);
    } else if (c == u'\r') {
      ++FLine;  // counted the way the reader's own Read counts
      p += p + 1 < end && p[1] == u'\n' ? 2 : 1;
      FPos = static_cast<int32_t>(p - text) + 1;
      Close(last, dsl::tkLineEnd, true);
    } else {
      break;
    }
    ++count;
  }
  return count;
}

}  // namespace ql
