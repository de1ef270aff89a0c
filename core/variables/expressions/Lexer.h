// The expression lexer: cuts any expanded text into punctuation, blank, line-end and text tokens.
#pragma once

#include "core/variables/lexing/BaseLexer.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

QL_ENUM(TTokenKind, tkText, tkSingleQuote, tkDoubleQuote, tkPercent, tkDollar, tkOpenBracket, tkCloseBracket,
        tkOpenParenthesis, tkCloseParenthesis, tkDot, tkComma, tkExclamation, tkEscape, tkWhiteSpace, tkLineEnd, tkEOF);

// One lexer per parse, on the parser's thread. Scans the reader's text directly; ordinary prose
// comes out as a few long text tokens.
class TQuillsightLexer final : public TBaseLexer<TTokenKind> {
 public:
  using TBaseLexer<TTokenKind>::TBaseLexer;

  bool IsNewLineToken(TTokenKind kind) const override { return kind == tkLineEnd; }
  TTokenKind GetEndTokenID() const override { return tkEOF; }

 protected:
  ITokenPtr<TTokenKind> ScanNext() override;
};

}  // namespace ql
