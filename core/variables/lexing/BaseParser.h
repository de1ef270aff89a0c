// The base of recursive-descent parsers: one-token look-ahead, backtracking over saved tokens,
// and the error reporter with its context window and its rule against piled-up errors.
#pragma once

#include <vector>

#include "core/variables/lexing/BaseLexer.h"
#include "core/variables/lexing/ParseData.h"
#include "core/variables/lexing/TextReader.h"

namespace ql {

// The prefix of every recorded parse error, in both languages.
inline constexpr StringView kParseErrorPrefix = u"[Expression Error]: ";

// A parse error's text: its reason, then a window of about 50 characters around the place, the
// token before and the token found with a caret between them. `prevStart` and `curEnd` are the
// 1-based offsets of those tokens, where there are any; `subString(start, count)` reads the text.
template <class TSubString>
String ParseErrorDescription(const String& reason, StringView prev, StringView cur, bool hasPrev, int32_t prevStart,
                             bool hasCur, int32_t curEnd, const TSubString& subString) {
  const int32_t d = (50 - static_cast<int32_t>(prev.size()) - static_cast<int32_t>(cur.size())) / 2;
  String before, after;
  if (d > 0) {
    if (hasPrev) before = subString(prevStart - d > 1 ? prevStart - d : 1, prevStart - 1 < d ? prevStart - 1 : d);
    if (hasCur) after = subString(curEnd > 1 ? curEnd : 1, d);
  }
  String description(kParseErrorPrefix);
  description += reason;
  description += u" [";
  description += before;
  description += prev;
  description += u'\u2038';
  description += cur;
  description += after;
  description += u']';
  return description;
}

// One parse at a time on one thread; Parse may be called again for the next text.
template <class T, class N, class E>
class TBaseParser : public IParser<N, E> {
 public:
  using TTokenTestProc = bool (*)(T kind);
  using Token = ITokenPtr<T>;

  TBaseParser() = default;

  IParseDataPtr<N, E> Parse(const ITextReaderPtr& reader) override {
    auto result = std::make_shared<TParseResult<N, E>>();
    result->KeepReader(reader);
    FParseData = result;
    const int32_t p = reader->GetOffset();
    FLexer = CreateLexer(reader);
    FCurrentToken.reset();
    FPrevToken.reset();
    FStack.clear();
    struct Finish {
      TBaseParser* self;
      ~Finish() {
        self->FParseData.reset();
        self->FCurrentToken.reset();
        self->FPrevToken.reset();
        self->FStack.clear();
        self->FLexer.reset();
      }
    } finish{this};
    DoParse(*result);
    result->SetRange(std::make_shared<TTextRange>(p, reader->GetOffset()));
    return result;
  }
  IParseDataPtr<N, E> Parse(const ITextReaderPtr& reader, int32_t line, int32_t offset) override {
    reader->SetLine(line);
    reader->SetOffset(offset);
    return Parse(reader);
  }
  IParseDataPtr<N, E> Parse(const String& text) override { return Parse(std::make_shared<TTextReader>(text)); }

 protected:
  virtual ILexerPtr<T> CreateLexer(const ITextReaderPtr& reader) = 0;
  virtual void DoParse(IParseData<N, E>& parseData) = 0;
  virtual String GetErrorString(E errorType, const String& tokenText, const String& extraText) = 0;

  virtual void ReportError(E errorType) { ReportError(errorType, String()); }
  virtual void ReportError(E errorType, const String& extraText) {
    const TTextPosition start = FCurrentToken ? StartOf(*FCurrentToken) : TTextPosition();
    ReportError(errorType, start, CurrentLexerPosition(), FCurrentToken ? FCurrentToken->ToDisplayString() : String(),
                extraText);
  }
  virtual void ReportError(E errorType, const TTextPosition& startPosition, const TTextPosition& endPosition,
                           const String& tokenText, const String& extraText) {
    IParseErrors<E>& errors = *FParseData->GetErrors();
    // A second error inside the span of the last one adds nothing the user can act on.
    if (errors.GetCount() > 0) {
      const auto last = errors.GetItem(errors.GetCount() - 1);
      if (last->GetTextPositionRange()->GetEndPosition()->GetOffset() > startPosition.GetOffset()) return;
    }
    const StringView prev = FPrevToken ? FPrevToken->GetTextView() : StringView();
    const StringView cur = FCurrentToken ? FCurrentToken->GetTextView() : StringView();
    String description =
        ParseErrorDescription(GetErrorString(errorType, tokenText, extraText), prev, cur, FPrevToken != nullptr,
                              FPrevToken ? FPrevToken->GetStartOffset() : 0, FCurrentToken != nullptr,
                              FCurrentToken ? FCurrentToken->GetEndOffset() : 0,
                              [this](int32_t start, int32_t count) { return FLexer->SubString(start, count); });
    FParseData->GetErrors()->Add(
        std::make_shared<TParseError<E>>(std::move(description), startPosition, endPosition, errorType));
  }

  const Token& AdvanceToNext() {
    if (FCurrentToken) FPrevToken = std::move(FCurrentToken);
    FCurrentToken = FLexer->Next();
    return FCurrentToken;
  }
  bool AdvanceToNextIf(T kind) {
    if (!FCurrentToken || FCurrentToken->GetTokenKind() != kind) return false;
    AdvanceToNext();
    return true;
  }
  bool AdvanceToNextIf(TTokenTestProc test) {
    auto next = FLexer->PeekNext();
    if (!next || !test(next->GetTokenKind())) return false;
    AdvanceToNext();
    return true;
  }
  bool AdvanceToNext(T kind) {
    while (!FLexer->IsAtEnd()) {
      if (FLexer->PeekNextID() == kind) return true;
      FCurrentToken = FLexer->Next();
    }
    return false;
  }
  bool Expect(T kind) const { return FCurrentToken && FCurrentToken->GetTokenKind() == kind; }
  Token LookAheadToken() { return FLexer->PeekNext(); }
  void Push() {
    FStack.push_back(FCurrentToken);
    FLexer->Push();
  }
  void Pop() {
    FLexer->Pop();
    if (!FStack.empty()) {
      FCurrentToken = std::move(FStack.back());
      FStack.pop_back();
    }
  }
  void Drop() {
    FLexer->Drop();
    if (!FStack.empty()) FStack.pop_back();
  }
  bool IsAtEnd() const { return FLexer->IsAtEnd(); }
  bool IsAtStart() const { return FLexer->IsAtStart(); }
  T GetPrevTokenKind() const { return FPrevToken ? FPrevToken->GetTokenKind() : FLexer->GetEndTokenID(); }
  String TokenString(const IToken<T>& token) const {
    return FLexer->SubString(token.GetStartOffset(), token.GetLength());
  }

  // The lexer's position as a value, without an allocation when the lexer is the kit's own.
  TTextPosition CurrentLexerPosition() const {
    if (auto* base = dynamic_cast<const TBaseLexer<T>*>(FLexer.get())) return base->CurrentTextPosition();
    return ToTextPosition(*FLexer->TextPosition());
  }
  static TTextPosition StartOf(const IToken<T>& token) {
    if (auto* t = dynamic_cast<const TToken<T>*>(&token)) return t->Start();
    return ToTextPosition(*token.GetStartPosition());
  }
  static TTextPosition EndOf(const IToken<T>& token) {
    if (auto* t = dynamic_cast<const TToken<T>*>(&token)) return t->End();
    return ToTextPosition(*token.GetEndPosition());
  }

  IParseDataPtr<N, E> FParseData;
  ILexerPtr<T> FLexer;
  Token FCurrentToken;
  Token FPrevToken;
  std::vector<Token> FStack;
};

}  // namespace ql
