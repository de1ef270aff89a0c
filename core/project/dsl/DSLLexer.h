// The project text language: its token kinds, node type, error types, keyword table and lexer.
#pragma once

#include "core/variables/lexing/BaseLexer.h"
#include "platform/rtl/TypInfo.h"

namespace ql {
namespace dsl {

// Kept in their own namespace: the expression language has enumerators of the same names.
QL_ENUM(TDSLTokenKind, tkProject, tkDoubleQuote, tkEquals, tkText, tkQuotedText, tkBegin, tkBeginScript, tkEnd,
        tkEndScript, tkWhiteSpace, tkLineEnd, tkGreaterThan, tkPlus, tkEOF, tkUnknown)
QL_ENUM(TDSLASTNodeType, atProject)
QL_ENUM(TDSLParserErrorType, ExpectedProject, ExpectedBegin, ExpectedScriptBegin, ExpectedEnd, ExpectedScriptEnd,
        ExpectedEquals, ExpectedLineEnd, ExpectedEqualsOrGreaterThanOrLineEnd, ExpectedText, ExpectedPropertyName,
        ProjectClassNotFound, NestingTooDeep)

}  // namespace dsl

using dsl::TDSLASTNodeType;
using dsl::TDSLParserErrorType;
using dsl::TDSLTokenKind;

// Kind of a word: a keyword (any case) or tkText; "project" only when allowProject is set.
TDSLTokenKind GetKeyword(StringView word, bool allowProject);

// Cuts project text into tokens. One parse, one thread.
class TDSLLexer final : public TBaseLexer<TDSLTokenKind> {
 public:
  using TBaseLexer<TDSLTokenKind>::TBaseLexer;

  bool IsNewLineToken(TDSLTokenKind kind) const override { return kind == dsl::tkLineEnd; }
  TDSLTokenKind GetEndTokenID() const override { return dsl::tkEOF; }
  // Reads whole lines up to a line starting with "endscript" (blanks before it allowed), takes
  // indent - 1 leading blanks off each and joins them with CR LF; the reader is left at the start
  // of the last line read.
  void ReadScript(int indent, String& output);

 protected:
  ITokenPtr<TDSLTokenKind> ScanNext() override;

 private:
  bool FReadingScript = false;
};

}  // namespace ql
