// The expression lexer.
#include "core/variables/expressions/Lexer.h"

#include <array>

namespace ql {

namespace {

// Kinds of the one-character tokens; tkText for everything else below U+0100.
constexpr std::array<uint8_t, 256> MakeKinds() {
  std::array<uint8_t, 256> k{};
  for (auto& v : k) v = tkText;
  k[0] = tkEOF;
  k['\t'] = k[' '] = tkWhiteSpace;
  k['\n'] = k['\r'] = tkLineEnd;
  k['!'] = tkExclamation;
  k['"'] = tkDoubleQuote;
  k['$'] = tkDollar;
  k['%'] = tkPercent;
  k['\''] = tkSingleQuote;
  k['('] = tkOpenParenthesis;
  k[')'] = tkCloseParenthesis;
  k[','] = tkComma;
  k['.'] = tkDot;
  k['['] = tkOpenBracket;
  k['\\'] = tkEscape;
  k[']'] = tkCloseBracket;
  return k;
}
constexpr std::array<uint8_t, 256> kKinds = MakeKinds();

inline TTokenKind KindOf(Char c) { return c < 256 ? static_cast<TTokenKind>(kKinds[c]) : tkText; }
// A text run stops at every non-text character except the exclamation mark.
inline bool IsStop(Char c) {
  const TTokenKind k = KindOf(c);
  return k != tkText && k != tkExclamation;
}

}  // namespace

ITokenPtr<TTokenKind> TQuillsightLexer::ScanNext() {
  const StringView text = Text();
  const int32_t len = static_cast<int32_t>(text.size());
  int32_t pos = Position();  // 1-based index of the next character
  // A U+0000 ends the text: the reader stays on it, so every later call gives tkEOF again.
  if (pos < 1 || pos > len || text[pos - 1] == 0) return CreateToken(tkEOF, false, u"EOF");
  const Char c = text[pos - 1];
  const TTokenKind kind = KindOf(c);
  ++pos;
  switch (kind) {
    case tkWhiteSpace:
      while (pos <= len && (text[pos - 1] == ' ' || text[pos - 1] == '\t')) ++pos;
      SetPosition(pos);
      return CreateToken(tkWhiteSpace, false, u" ");
    case tkLineEnd:
      if (c == '\r') {
        CountReaderLine();
        if (pos <= len && text[pos - 1] == '\n') ++pos;
      }
      SetPosition(pos);
      return CreateToken(tkLineEnd, true, u"CRLF");
    case tkText:
    case tkExclamation:
      if (kind == tkExclamation) {
        SetPosition(pos);
        return CreateToken(tkExclamation, false, StringView());
      }
      while (pos <= len && !IsStop(text[pos - 1])) ++pos;
      SetPosition(pos);
      return CreateToken(tkText, false, StringView());
    default: SetPosition(pos); return CreateToken(kind, false, StringView());
  }
}

}  // namespace ql
