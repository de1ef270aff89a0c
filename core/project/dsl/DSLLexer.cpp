// The project text lexer: blanks, line ends, quoted texts, the three signs and words.
#include "core/project/dsl/DSLLexer.h"

#include "platform/rtl/SysUtils.h"

namespace ql {

using namespace dsl;

TDSLTokenKind GetKeyword(StringView word, bool allowProject) {
  // Every word of the text passes here: a fixed table of five ASCII words, rejected by length and
  // first letter before any comparison.
  if (word.size() < 3 || word.size() > 11) return tkText;
  const Char first = AsciiLower(word[0]);
  if (first != u'b' && first != u'e' && first != u'p') return tkText;
  auto is = [&](StringView keyword) {
    if (word.size() != keyword.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
      if (AsciiLower(word[i]) != keyword[i]) return false;
    return true;
  };
  if (is(u"begin")) return tkBegin;
  if (is(u"end")) return tkEnd;
  if (is(u"beginscript")) return tkBeginScript;
  if (is(u"endscript")) return tkEndScript;
  if (allowProject && is(u"project")) return tkProject;
  return tkText;
}

TDSLLexer::TDSLLexer(ITextReaderPtr reader) : FReader(std::move(reader)) { Reset(); }

void TDSLLexer::Reset() {
  FReader->SetOffset(1);
  FState = TLexerState{1, 0, 1, 1, 1, 1, 1};
  FText = StringView(FReader->GetOrigin(), static_cast<size_t>(FReader->GetLength()));
  FLookAhead.Clear();
}

void TDSLLexer::Restore(const Saved& s) {
  FState = s.LexerState;
  FReader->SetOffset(s.Position);
  FReader->SetLine(s.Line);
}

void TDSLLexer::Pop() {
  if (FStack.empty()) return;
  Restore(FStack.back());
  FStack.pop_back();
}

void TDSLLexer::Drop() {
  if (!FStack.empty()) FStack.pop_back();
}

ITokenPtr<TDSLTokenKind> TDSLLexer::Next() {
  return FLookAhead.Next([this] { return Save(); }, [this](const Saved& s) { Restore(s); },
                         [this] { return ScanNext(); });
}

ITokenPtr<TDSLTokenKind> TDSLLexer::PeekNext() {
  return FLookAhead.Peek([this] { return Save(); }, [this](const Saved& s) { Restore(s); },
                         [this] { return ScanNext(); });
}

TDSLTokenKind TDSLLexer::PeekNextID() {
  auto token = PeekNext();
  return token ? token->GetTokenKind() : TDSLTokenKind{};
}

ITokenPtr<TDSLTokenKind> TDSLLexer::CreateToken(TDSLTokenKind kind, bool isNewLine, StringView displayText) {
  const TTokenSpan span = CloseToken(FState, Position(), isNewLine);
  Token value(span.Index, span.Start, span.End, kind, FText.data(), displayText);
  for (size_t i = 0; i < kPoolSize; ++i) {
    std::shared_ptr<Token>& slot = FPool[(FPoolNext + i) % kPoolSize];
    if (!slot) {
      slot = std::make_shared<Token>(value);
    } else if (slot.use_count() == 1) {
      *slot = value;
    } else {
      continue;
    }
    FPoolNext = (FPoolNext + i + 1) % kPoolSize;
    return slot;
  }
  return std::make_shared<Token>(value);
}

ITokenPtr<TDSLTokenKind> TDSLLexer::ScanNext() {
  const StringView text = FText;
  const int32_t len = static_cast<int32_t>(text.size());
  int32_t pos = Position();
  // A NUL is a character like any other: taking it for the end would cut the project short.
  if (pos < 1 || pos > len) return CreateToken(tkEOF, false, StringView());
  const Char c = text[pos - 1];
  ++pos;
  switch (c) {
    case u' ':
    case u'\t':
      while (pos <= len && (text[pos - 1] == u' ' || text[pos - 1] == u'\t')) ++pos;
      SetPosition(pos);
      return CreateToken(tkWhiteSpace, false, u"White Space");
    case u'\r':
    case u'\n':
      if (c == u'\r') {
        // Counted the way the reader's own Read counts.
        FReader->SetLine(FReader->GetLine() + 1);
        if (pos <= len && text[pos - 1] == u'\n') ++pos;
      }
      SetPosition(pos);
      return CreateToken(tkLineEnd, true, u"CRLF");
    case u'+': SetPosition(pos); return CreateToken(tkPlus, false, StringView());
    case u'=': SetPosition(pos); return CreateToken(tkEquals, false, StringView());
    case u'>': SetPosition(pos); return CreateToken(tkGreaterThan, false, StringView());
    case u'"':
      if (!FReadingScript) {
        // The token holds what stands between the quotes; a quote after an odd run of
        // backslashes is escaped.
        ++FState.TokenStartOffset_1B;
        int32_t backslashes = 0;
        while (pos <= len) {
          const Char d = text[pos - 1];
          if (d == u'"' && backslashes % 2 == 0) break;
          backslashes = d == u'\\' ? backslashes + 1 : 0;
          ++pos;
        }
        SetPosition(pos);
        auto token = CreateToken(tkQuotedText, false, StringView());
        if (pos <= len) {
          SetPosition(pos + 1);
          ++FState.TokenStartOffset_1B;
        }
        return token;
      }
      break;
    default: break;
  }
  const int32_t wordStart = pos - 1;  // 1-based index of c
  while (pos <= len) {
    const Char d = text[pos - 1];
    if (d == u'\t' || d == u'\n' || d == u'\r' || d == u' ') break;
    ++pos;
  }
  SetPosition(pos);
  const StringView word = text.substr(static_cast<size_t>(wordStart - 1), static_cast<size_t>(pos - wordStart));
  // "project" counts only as the text's very first word.
  const TDSLTokenKind kind = GetKeyword(word, pos <= 8);
  if (kind == tkBeginScript)
    FReadingScript = true;
  else if (kind == tkEndScript)
    FReadingScript = false;
  return CreateToken(kind, false, StringView());
}

void TDSLLexer::ReadScript(int indent, String& output) {
  const StringView text = FText;
  const int32_t len = static_cast<int32_t>(text.size());
  output.clear();
  bool first = true;
  int32_t lineStart = Position();
  while (Position() >= 1 && Position() <= len) {
    lineStart = Position();
    int32_t pos = lineStart;
    while (pos <= len && text[pos - 1] != u'\n' && text[pos - 1] != u'\r') ++pos;
    StringView line = text.substr(static_cast<size_t>(lineStart - 1), static_cast<size_t>(pos - lineStart));
    if (pos <= len && text[pos - 1] == u'\r') {
      ++pos;
      if (pos <= len && text[pos - 1] == u'\n') ++pos;
    } else if (pos <= len) {
      ++pos;  // LF
    }
    SetPosition(pos);
    if (StartsText(u"endscript", TrimLeft(line))) break;
    const size_t blanks = indent > 1 ? static_cast<size_t>(indent - 1) : 0;
    if (blanks > 0 && line.size() >= blanks && line.substr(0, blanks).find_first_not_of(u' ') == StringView::npos)
      line.remove_prefix(blanks);
    if (!first) output += u"\r\n";
    output += line;
    first = false;
  }
  SetPosition(lineStart);
}

}  // namespace ql
