// The project text lexer: blanks, line ends, quoted texts, the three signs and words.
#include "core/project/dsl/DSLLexer.h"

#include "platform/rtl/SysUtils.h"

namespace ql {

using namespace dsl;

TDSLTokenKind GetKeyword(StringView word, bool allowProject) {
  // Every word of the text passes here: a fixed table of five ASCII words, told apart by length.
  auto is = [&](StringView keyword) {
    for (size_t i = 0; i < keyword.size(); ++i)
      if (AsciiLower(word[i]) != keyword[i]) return false;
    return true;
  };
  switch (word.size()) {
    case 3: return is(u"end") ? tkEnd : tkText;
    case 5: return is(u"begin") ? tkBegin : tkText;
    case 7: return allowProject && is(u"project") ? tkProject : tkText;
    case 9: return is(u"endscript") ? tkEndScript : tkText;
    case 11: return is(u"beginscript") ? tkBeginScript : tkText;
    default: return tkText;
  }
}

TDSLLexer::TDSLLexer(ITextReaderPtr reader) : FReader(std::move(reader)) { Reset(); }

void TDSLLexer::Reset() {
  FPos = 1;
  FLine = FReader->GetLine();
  FReader->SetOffset(1);
  FTokenStart = 1;
  FTokenIndex = 1;
  FLineNo = 1;
  FLineStart = 1;
  FText = StringView(FReader->GetOrigin(), static_cast<size_t>(FReader->GetLength()));
  FLength = static_cast<int32_t>(FText.size());
  FLookAhead.Clear();
}

void TDSLLexer::SyncReader() const {
  FReader->SetOffset(FPos);
  FReader->SetLine(FLine);
}

void TDSLLexer::Restore(const Saved& s) {
  FPos = s.Position;
  FLine = s.Line;
  FTokenStart = s.TokenStart;
  FTokenIndex = s.TokenIndex;
  FLineNo = s.LineNo;
  FLineStart = s.LineStart;
}

void TDSLLexer::Pop() {
  if (FStack.empty()) return;
  Restore(FStack.back());
  FStack.pop_back();
  SyncReader();
}

void TDSLLexer::Drop() {
  if (!FStack.empty()) FStack.pop_back();
}

ITokenPtr<TDSLTokenKind> TDSLLexer::Next() {
  auto token =
      FLookAhead.Next([this] { return Save(); }, [this](const Saved& s) { Restore(s); }, [this] { return ScanNext(); });
  SyncReader();
  return token;
}

ITokenPtr<TDSLTokenKind> TDSLLexer::PeekNext() {
  auto token =
      FLookAhead.Peek([this] { return Save(); }, [this](const Saved& s) { Restore(s); }, [this] { return ScanNext(); });
  SyncReader();
  return token;
}

TDSLTokenKind TDSLLexer::PeekNextID() {
  auto token = PeekNext();
  return token ? token->GetTokenKind() : TDSLTokenKind{};
}

TDSLTokenKind TDSLLexer::PeekKind() {
  const Saved from = Save();
  const bool readingScript = FReadingScript;
  TDSLTokenValue next;
  Scan(next);
  Restore(from);
  FReadingScript = readingScript;
  return next.Kind;
}

ITokenPtr<TDSLTokenKind> TDSLLexer::ScanNext() {
  TDSLTokenValue value;
  Scan(value);
  return PooledToken(value);
}

ITokenPtr<TDSLTokenKind> TDSLLexer::PooledToken(const TDSLTokenValue& v) {
  const StringView display = v.Kind == tkWhiteSpace || v.Kind == tkLineEnd ? v.Display() : StringView();
  Token value(v.Index, v.Start(), v.End(), v.Kind, FText.data(), display);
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

void TDSLLexer::ReadScript(int indent, String& output) {
  const StringView text = FText;
  const int32_t len = FLength;
  output.clear();
  bool first = true;
  int32_t lineStart = FPos;
  while (FPos >= 1 && FPos <= len) {
    lineStart = FPos;
    int32_t pos = lineStart;
    while (pos <= len && text[pos - 1] != u'\n' && text[pos - 1] != u'\r') ++pos;
    StringView line = text.substr(static_cast<size_t>(lineStart - 1), static_cast<size_t>(pos - lineStart));
    if (pos <= len && text[pos - 1] == u'\r') {
      ++pos;
      if (pos <= len && text[pos - 1] == u'\n') ++pos;
    } else if (pos <= len) {
      ++pos;  // LF
    }
    FPos = pos;
    if (StartsText(u"endscript", TrimLeft(line))) break;
    const size_t blanks = indent > 1 ? static_cast<size_t>(indent - 1) : 0;
    if (blanks > 0 && line.size() >= blanks && line.substr(0, blanks).find_first_not_of(u' ') == StringView::npos)
      line.remove_prefix(blanks);
    if (!first) output += u"\r\n";
    output += line;
    first = false;
  }
  FPos = lineStart;
  SyncReader();
}

}  // namespace ql
