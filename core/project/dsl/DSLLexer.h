// The project text language: its token kinds, node type, error types, keyword table and lexer.
#pragma once

#include <memory>
#include <vector>

#include "core/variables/lexing/BaseLexer.h"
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
        ProjectClassNotFound, NestingTooDeep)

}  // namespace dsl

using dsl::TDSLASTNodeType;
using dsl::TDSLParserErrorType;
using dsl::TDSLTokenKind;

// Kind of a word: a keyword (any case) or tkText; "project" only when allowProject is set.
TDSLTokenKind GetKeyword(StringView word, bool allowProject);

// Cuts project text into tokens. One parse, one thread.
// Tokens come from a small pool: one that nobody holds any longer is filled again instead of a new
// one being made, since a project of many actions is hundreds of thousands of tokens. A token
// still held elsewhere is never reused, so what a caller keeps stays as it was.
class TDSLLexer final : public ILexer<TDSLTokenKind> {
 public:
  using Token = TToken<TDSLTokenKind>;

  explicit TDSLLexer(ITextReaderPtr reader);
  explicit TDSLLexer(const String& text) : TDSLLexer(std::make_shared<TTextReader>(text)) {}

  // The next token; served from the look-ahead cache when PeekNext has just scanned it.
  ITokenPtr<TDSLTokenKind> Next() override;
  ITokenPtr<TDSLTokenKind> PeekNext() override;
  TDSLTokenKind PeekNextID() override;
  TDSLTokenKind GetEndTokenID() const override { return dsl::tkEOF; }

  int32_t GetCurrentLine() const override { return FState.CurrentLine; }
  int32_t GetCurrentChar() const override { return Position() - FState.CurrentLineStartOffset_1B; }
  int32_t GetOffset() const override { return Position(); }
  bool IsAtEnd() const override { return FReader->GetIsAtEnd(); }
  bool IsAtStart() const override { return FReader->GetIsAtStart(); }
  ITextPositionPtr TextPosition() const override { return std::make_shared<TTextPosition>(CurrentTextPosition()); }
  String SubString(int32_t index, int32_t count) const override { return FReader->SubString(index, count); }
  void Push() override { FStack.push_back(Save()); }
  void Pop() override;
  void Drop() override;
  void Reset() override;

  TTextPosition CurrentTextPosition() const {
    const int32_t p = Position();
    return TTextPosition(p, FState.CurrentLine, p - FState.CurrentLineStartOffset_1B);
  }
  // Reads whole lines up to a line starting with "endscript" (blanks before it allowed), takes
  // indent - 1 leading blanks off each and joins them with CR LF; the reader is left at the start
  // of the last line read.
  void ReadScript(int indent, String& output);

 private:
  struct Saved {
    TLexerState LexerState;
    int32_t Position;
    int32_t Line;
    bool operator==(const Saved&) const = default;
  };
  static constexpr size_t kPoolSize = 8;

  ITokenPtr<TDSLTokenKind> ScanNext();
  // The token that ends at the reader position; moves the token start past it.
  ITokenPtr<TDSLTokenKind> CreateToken(TDSLTokenKind kind, bool isNewLine, StringView displayText);
  int32_t Position() const { return FReader->GetOffset(); }
  void SetPosition(int32_t value) { FReader->SetOffset(value); }
  Saved Save() const { return Saved{FState, Position(), FReader->GetLine()}; }
  void Restore(const Saved& s);

  ITextReaderPtr FReader;
  StringView FText;
  TLexerState FState{};
  std::vector<Saved> FStack;
  TLookAhead<TDSLTokenKind, Saved> FLookAhead;
  std::shared_ptr<Token> FPool[kPoolSize];
  size_t FPoolNext = 0;
  bool FReadingScript = false;
};

}  // namespace ql
