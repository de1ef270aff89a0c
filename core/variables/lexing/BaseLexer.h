// The base of hand-written lexers: token positions, a stack of saved states for look-ahead and a
// one-token look-ahead cache, so that peeking and then taking a token scans it once.
#pragma once

#include <vector>

#include "core/variables/lexing/LookAhead.h"
#include "core/variables/lexing/TextPosition.h"
#include "core/variables/lexing/TextReader.h"
#include "core/variables/lexing/Token.h"

namespace ql {

// Where the next token starts and where the current line began; all offsets 1-based.
struct TLexerState {
  int32_t TokenIndex;
  int32_t TokenEndOffset_1B;
  int32_t TokenStartOffset_1B;
  int32_t TokenLine;
  int32_t TokenLineStartOffest_1B;
  int32_t CurrentLine;
  int32_t CurrentLineStartOffset_1B;
  bool operator==(const TLexerState&) const = default;
};

// Where a token started and ended, and its index.
struct TTokenSpan {
  int32_t Index;
  TTextPosition Start;
  TTextPosition End;
};

// Ends the token at the 1-based offset `pos` and moves the state past it; a line-end token also
// starts the next line there, so columns on it count from that point.
inline TTokenSpan CloseToken(TLexerState& state, int32_t pos, bool isNewLine) {
  state.TokenEndOffset_1B = pos;
  const int32_t s = state.TokenStartOffset_1B;
  const int32_t ls = state.TokenLineStartOffest_1B;
  int32_t endChar;
  if (isNewLine) {
    ++state.CurrentLine;
    state.TokenLineStartOffest_1B = pos;
    state.CurrentLineStartOffset_1B = pos;
    endChar = 1;
  } else {
    endChar = pos - state.CurrentLineStartOffset_1B;
  }
  const int32_t endLine = state.CurrentLine;
  TTokenSpan span{state.TokenIndex, TTextPosition(s, state.TokenLine, s - ls + 1),
                  TTextPosition(pos, endLine, endChar)};
  ++state.TokenIndex;
  state.TokenStartOffset_1B = pos;
  state.TokenLine = endLine;
  return span;
}

// A language lexer derives from it and implements ScanNext, which reads one token's characters
// from Text() starting at Position(), moves with SetPosition and ends with CreateToken.
// Belongs to one parse on one thread.
template <class T>
class TBaseLexer : public ILexer<T> {
 public:
  explicit TBaseLexer(ITextReaderPtr reader) : FReader(std::move(reader)) { Reset(); }
  explicit TBaseLexer(const String& text) : TBaseLexer(std::make_shared<TTextReader>(text)) {}

  virtual bool IsNewLineToken(T kind) const = 0;

  // The next token; served from the look-ahead cache when PeekNext has just scanned it.
  ITokenPtr<T> Next() override {
    return FLookAhead.Next([this] { return Save(); }, [this](const Saved& s) { Restore(s); },
                           [this] { return ScanNext(); });
  }
  ITokenPtr<T> PeekNext() override {
    return FLookAhead.Peek([this] { return Save(); }, [this](const Saved& s) { Restore(s); },
                           [this] { return ScanNext(); });
  }

  T PeekNextID() override {
    auto token = PeekNext();
    return token ? token->GetTokenKind() : T{};
  }

  int32_t GetCurrentLine() const override { return FState.CurrentLine; }
  int32_t GetCurrentChar() const override { return Position() - FState.CurrentLineStartOffset_1B; }
  int32_t GetOffset() const override { return Position(); }
  bool IsAtEnd() const override { return FReader->GetIsAtEnd(); }
  bool IsAtStart() const override { return FReader->GetIsAtStart(); }
  ITextPositionPtr TextPosition() const override { return std::make_shared<TTextPosition>(CurrentTextPosition()); }
  String SubString(int32_t index, int32_t count) const override { return FReader->SubString(index, count); }

  void Push() override { FStack.push_back(Save()); }
  void Pop() override {
    if (FStack.empty()) return;
    Restore(FStack.back());
    FStack.pop_back();
  }
  void Drop() override {
    if (!FStack.empty()) FStack.pop_back();
  }
  void Reset() override {
    FReader->SetOffset(1);
    FState = TLexerState{1, 0, 1, 1, 1, 1, 1};
    FText = StringView(FReader->GetOrigin(), static_cast<size_t>(FReader->GetLength()));
    FLookAhead.Clear();
  }

  const ITextReaderPtr& Reader() const { return FReader; }
  TTextPosition CurrentTextPosition() const {
    const int32_t p = Position();
    return TTextPosition(p, FState.CurrentLine, p - FState.CurrentLineStartOffset_1B);
  }

 protected:
  // Reads one token; called by Next and PeekNext.
  virtual ITokenPtr<T> ScanNext() = 0;

  // The source text and the 1-based index of the next character to read.
  StringView Text() const { return FText; }
  int32_t Position() const { return FReader->GetOffset(); }
  void SetPosition(int32_t value) { FReader->SetOffset(value); }
  // Counts a CR the way the reader's own Read does.
  void CountReaderLine() { FReader->SetLine(FReader->GetLine() + 1); }

  // Makes the token that ends at the reader position and moves the token start past it.
  ITokenPtr<T> CreateToken(T kind, bool isNewLine, StringView displayText) {
    const TTokenSpan span = CloseToken(FState, Position(), isNewLine);
    return std::make_shared<TToken<T>>(span.Index, span.Start, span.End, kind, FText.data(), displayText);
  }

  void IncTokenStart() { ++FState.TokenStartOffset_1B; }
  void IncLine() {
    ++FState.CurrentLine;
    FState.CurrentLineStartOffset_1B = Position();
  }

 private:
  struct Saved {
    TLexerState State;
    int32_t Position;
    int32_t Line;
    bool operator==(const Saved&) const = default;
  };
  Saved Save() const { return Saved{FState, Position(), FReader->GetLine()}; }
  void Restore(const Saved& s) {
    FState = s.State;
    FReader->SetOffset(s.Position);
    FReader->SetLine(s.Line);
  }

  ITextReaderPtr FReader;
  StringView FText;
  TLexerState FState{};
  std::vector<Saved> FStack;
  TLookAhead<T, Saved> FLookAhead;
};

}  // namespace ql
