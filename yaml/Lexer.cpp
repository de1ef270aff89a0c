// The YAML lexer.
#include "yaml/Lexer.h"

#include <array>

#include "platform/rtl/SysUtils.h"
#include "yaml/Utils.h"

namespace ql::yaml {

namespace {

using K = TYAMLTokenKind;
using CC = TCharClassHelper;

// One entry per escape letter below 256: the character produced (kHex* for the hex forms) and
// whether JSON allows it.
constexpr Char kNoEscape = 0xFFFF;
// Markers in the Produced table for escapes that take 2, 4 or 8 hex digits. ReadEscape has to test
// for them before it outputs a produced character.
constexpr Char kHex2 = 0xFFFE, kHex4 = 0xFFFD, kHex8 = 0xFFFC;
struct TEscapeTables {
  std::array<Char, 256> Produced{};
  std::array<bool, 256> InJSON{};
  constexpr TEscapeTables() {
    for (auto& p : Produced) p = kNoEscape;
    const auto set = [this](char letter, Char produced, bool json) {
      Produced[static_cast<unsigned char>(letter)] = produced;
      InJSON[static_cast<unsigned char>(letter)] = json;
    };
    set('0', 0, false);
    set('a', 7, false);
    set('b', 8, true);
    set('t', 9, true);
    set('n', 10, true);
    set('v', 11, false);
    set('f', 12, true);
    set('r', 13, true);
    set('e', 27, false);
    set(' ', 32, false);
    set('"', u'"', true);
    set('/', u'/', true);
    set('\\', u'\\', true);
    set('N', 0x85, false);
    set('_', 0xA0, false);
    set('L', 0x2028, false);
    set('P', 0x2029, false);
    set('u', kHex4, true);
    set('U', kHex8, false);
    set('x', kHex2, false);
  }
};
// Built at compile time and indexed by the escape letter itself, so a letter above 0xFF must be
// turned away before the lookup.
constexpr TEscapeTables kEscapes;

// False for 0, which the reader gives at its end, as is IsBlank; loops that run while either holds
// therefore stop there.
bool IsBreak(Char c) { return c == u'\n' || c == u'\r'; }
bool IsBlank(Char c) { return c == u' ' || c == u'\t'; }
bool IsFlowChar(Char c) { return c == u',' || c == u'[' || c == u']' || c == u'{' || c == u'}'; }

}  // namespace

// The names stand in the order of the enum and are indexed without a range check: a new kind needs
// its name at the same place here.
const Char* TokenKindName(TYAMLTokenKind kind) {
  static const Char* const kNames[] = {
      u"EOF",      u"NewLine",  u"Indent", u"Key",    u"Value",        u"SequenceItem", u"Colon",  u"Comma",
      u"LBracket", u"RBracket", u"LBrace", u"RBrace", u"QuotedString", u"Literal",      u"Folded", u"Directive",
      u"DocStart", u"DocEnd",   u"Anchor", u"Alias",  u"Tag",          u"Comment",      u"SetItem"};
  return kNames[static_cast<size_t>(kind)];
}

TYAMLLexer::TYAMLLexer(PInputReader reader, PYAMLParserOptions options)
    : FReader(std::move(reader)), FOptions(std::move(options)) {
  // FIn points into the object that FReader owns, so the two must change together, as they do
  // below.
  FIn = dynamic_cast<TBufferedInputReader*>(FReader.get());
  if (!FIn) {  // another reader: its characters are read once, then served from a string
    String text;
    while (!FReader->IsEOF()) text.push_back(FReader->Read());
    FReader = std::make_shared<TStringInputReader>(std::move(text));
    FIn = static_cast<TBufferedInputReader*>(FReader.get());
  }
  // Without options the lexer reads plain YAML.
  FJSONMode = FOptions && FOptions->GetJSONMode();
  // The base level. PopIndent refuses to remove it, so back() has an entry to return whenever Lex
  // asks.
  FIndentStack.push_back(0);
  FStringBuilder.reserve(1024);
  FHexBuilder.reserve(8);
}

// Reports where the reader stands now, not where the token began: an unterminated string is
// reported at the end of the input.
void TYAMLLexer::Error(const String& message) const {
  throw EYAMLParseException(message, FIn->GetLine(), FIn->GetColumn());
}

void TYAMLLexer::PushIndent(int indent) {
  // The limit counts the base entry, so 1000 levels fit above it and the next one throws.
  if (FIndentStack.size() >= kMaxIndentDepth) Error(u"Maximum nesting depth exceeded");
  FIndentStack.push_back(indent);
}

void TYAMLLexer::PopIndent() {
  if (FIndentStack.size() <= 1) Error(u"Cannot pop base indent level");
  FIndentStack.pop_back();
}

// Lexes into the slot that is not current, so the current token stays intact, and further peeks
// return the same token. The reader and the state behind it (flow depth, indentation, GetLine)
// have by then moved past the peeked token.
const TYAMLToken& TYAMLLexer::PeekToken() {
  if (!FHasPeekedToken) {
    LexAndNote(FSlots[FCurrentSlot ^ 1]);
    FHasPeekedToken = true;
  }
  return FSlots[FCurrentSlot ^ 1];
}

// After a peek the slots just change roles. Without one the current slot is filled again, so a
// reference from the call before then shows the new token; NextToken gives a copy for callers that
// must keep one.
TYAMLToken& TYAMLLexer::Advance() {
  if (FHasPeekedToken) {
    FHasPeekedToken = false;
    FCurrentSlot ^= 1;
  } else {
    LexAndNote(FSlots[FCurrentSlot]);
  }
  return FSlots[FCurrentSlot];
}

// The line is noted after Lex returns, so while Lex runs the field still describes the token
// before. A token of another kind, a quoted string included, sets it to -1.
void TYAMLLexer::LexAndNote(TYAMLToken& tok) {
  Lex(tok);
  FPlainValueLine = tok.TokenKind == K::Value ? tok.Line : -1;
}

TYAMLToken TYAMLLexer::NextToken() { return Advance(); }

// Fills a token slot, whose strings keep their capacity from one token to the next.
void TYAMLLexer::Lex(TYAMLToken& tok) {
  for (;;) {
    // The kind to return when the input ends before a token starts.
    tok.TokenKind = K::EOF_;
    tok.Prefix.clear();
    tok.Value.clear();
    tok.IndentLevel = 0;
    tok.Line = FIn->GetLine();
    tok.Column = FIn->GetColumn();
    // Indentation is measured only at the start of a line. In JSON mode a tab counts as two
    // columns; otherwise it is an error.
    if (!FIn->IsEOF() && FIn->GetColumn() == 1) {
      int count = 0;
      while (IsBlank(Cur())) {
        if (Cur() == u'\t') {
          if (!FJSONMode) Error(u"Tabs are not allowed for indentation in YAML");
          count += 2;
        } else {
          ++count;
        }
        FIn->Read();
      }
      tok.IndentLevel = count;
      // A deeper line gives an Indent token first. The next call is then past column 1 and reads
      // the text itself, with its level taken from the top of the stack. A shallower line pops
      // entries without a token: with 0, 2, 4 on the stack, a line at 0 leaves just the base, and
      // the parser sees only the smaller IndentLevel.
      if (count > FIndentStack.back()) {
        PushIndent(count);
        tok.TokenKind = K::Indent;
        return;
      }
      while (count < FIndentStack.back() && FIndentStack.size() > 1) PopIndent();
    } else {
      // Behind a dash, tokens on the same line take the dash's column as their level: in "  - a"
      // the "a" gets 2.
      tok.IndentLevel = FSequenceItemIndent >= 0 ? FSequenceItemIndent : FIndentStack.back();
      while (IsBlank(Cur())) FIn->Read();
    }
    if (FIn->IsEOF()) return;
    // Taken again now that the blanks are skipped, so that the token points at its first
    // character.
    tok.Line = FIn->GetLine();
    tok.Column = FIn->GetColumn();
    const Char c = Cur();
    String& v = tok.Value;
    switch (c) {
      case u'\n':
      case u'\r':
        SkipLineBreak();
        // A line break ends both the value after a colon and the reach of a dash.
        FInValueContext = false;
        FSequenceItemIndent = -1;
        tok.TokenKind = K::NewLine;
        return;
      case u'!': ReadTag(tok); return;
      case u'"':
        ReadDoubleQuoted(v);
        tok.TokenKind = K::QuotedString;
        return;
      case u'#':
        FIn->Read();
        while (IsBlank(Cur())) FIn->Read();
        ReadRestOfLine(v);
        tok.TokenKind = K::Comment;
        return;
      case u'%':
        // The "%" has not been read yet, so it stays in the value, unlike the "#" of a comment.
        ReadRestOfLine(v);
        tok.TokenKind = K::Directive;
        return;
      case u'&':
        FIn->Read();
        ReadName(v, u"Invalid anchor name");
        tok.TokenKind = K::Anchor;
        return;
      case u'\'':
        if (FJSONMode) Error(u"Single-quoted strings are not valid in JSON");
        ReadSingleQuoted(v);
        tok.TokenKind = K::QuotedString;
        return;
      case u'*':
        FIn->Read();
        ReadName(v, u"Invalid alias name");
        tok.TokenKind = K::Alias;
        return;
      case u'+':
        if (SpecialFloatStarts())
          ReadSpecialFloat(v);
        else
          ReadNumber(v);
        tok.TokenKind = K::Value;
        return;
      case u',':
        FIn->Read();
        FInValueContext = false;
        tok.TokenKind = K::Comma;
        return;
      case u'-': {
        const Char n = PeekAt(1);
        // "1 - 3": a dash after a plain value on its line goes on with that value.
        if (IsBlank(n) && FPlainValueLine == tok.Line && FFlowDepth == 0) {
          // "1 - 3" thus comes out as two Value tokens, "1" and "- 3", which the parser joins.
          ReadPlain(v);
          tok.TokenKind = K::Value;
          return;
        }
        if (IsBlank(n) || IsBreak(n) || n == 0) {  // 0: the end of the input
          FIn->Read();
          // Columns count from 1 and levels from 0: a dash in column 3 stands at level 2, like
          // text behind two spaces.
          FSequenceItemIndent = tok.Column - 1;
          tok.IndentLevel = FSequenceItemIndent;
          tok.TokenKind = K::SequenceItem;
          return;
        }
        if (n == u'-' && PeekAt(2) == u'-') {
          FIn->Read(3);
          tok.TokenKind = K::DocStart;
          return;
        }
        if (SpecialFloatStarts())
          ReadSpecialFloat(v);
        else
          ReadNumber(v);
        tok.TokenKind = K::Value;
        return;
      }
      case u'.':
        // Right for the three forms after the first: ".inf", ".5" and plain text such as ".name".
        // Only "..." replaces it.
        tok.TokenKind = K::Value;
        if (PeekAt(1) == u'.' && PeekAt(2) == u'.') {
          FIn->Read(3);
          tok.TokenKind = K::DocEnd;
        } else if (SpecialFloatStarts()) {
          ReadSpecialFloat(v);
        } else if (TYAMLCharUtils::IsDigit(PeekAt(1))) {
          if (FJSONMode) Error(u"Decimal numbers must have a leading digit before the dot in JSON");
          ReadNumber(v);
        } else {
          ReadPlain(v);
        }
        return;
      case u':':
        FIn->Read();
        // From here ReadPlain treats colons as part of a value, until a line break or a comma,
        // among others, clears the flag.
        FInValueContext = true;
        tok.TokenKind = K::Colon;
        return;
      case u'>':
      case u'|':
        ReadBlockScalar(c == u'>', v);
        tok.TokenKind = c == u'>' ? K::Folded : K::Literal;
        return;
      case u'?': {
        const Char n = PeekAt(1);
        if (IsBlank(n) || IsBreak(n)) {
          FIn->Read();
          // As a sequence item's: its column, so that "- ? a" and the "? b" below it are one set.
          tok.IndentLevel = tok.Column - 1;
          tok.TokenKind = K::SetItem;
        } else {
          ReadPlain(v);
          tok.TokenKind = K::Value;
        }
        return;
      }
      case u'[':
      case u'{':
        FIn->Read();
        FInValueContext = false;
        ++FFlowDepth;
        tok.TokenKind = c == u'[' ? K::LBracket : K::LBrace;
        return;
      case u']':
        FIn->Read();
        FInValueContext = false;
        // A closing bracket without an opening one leaves the depth at 0, not below; its token
        // still goes out, so the pairing is for the parser to check.
        if (FFlowDepth > 0) --FFlowDepth;
        tok.TokenKind = K::RBracket;
        return;
      case u'}':
        FIn->Read();
        if (FFlowDepth > 0) --FFlowDepth;
        tok.TokenKind = K::RBrace;
        return;
      default: break;
    }
    tok.TokenKind = K::Value;
    if (TYAMLCharUtils::IsDigit(c)) {
      // Four digits and a dash, as in "2024-01-05", start a date. ReadNumber would stop at the
      // dash and give "2024" alone.
      if (CC::IsDigit(PeekAt(1)) && CC::IsDigit(PeekAt(2)) && CC::IsDigit(PeekAt(3)) && PeekAt(4) == u'-')
        ReadTimestamp(v);
      else
        ReadNumber(v);
      return;
    }
    // The characters at which ReadPlain stops have their own cases above, so it consumes at least
    // c here and the loop moves on even when trimming leaves nothing.
    ReadPlain(v);
    if (!v.empty()) return;
    // Nothing but control characters: the next token stands in.
  }
}

// Runs the lexer over the text and compares. "1 2" gives two values that join to the same text and
// passes; "1_000" comes back as "1000" and fails, and so does "a#b", whose second token is a
// comment. Leading blanks fail through their Indent token.
bool TYAMLLexer::ReadsBackPlain(const String& text) {
  if (text.empty()) return false;
  TYAMLLexer lexer(std::make_shared<TStringInputReader>(text), nullptr);
  lexer.FFlowDepth = 1;  // where most characters end a value: what reads back here does everywhere
  String joined;
  try {
    for (;;) {
      const TYAMLToken& t = lexer.Advance();
      if (t.TokenKind == K::EOF_) break;
      if (t.TokenKind != K::Value) return false;
      if (!joined.empty()) joined += u' ';
      joined += t.Value;
    }
  } catch (const EYAMLParseException&) {
    // Text that the lexer rejects cannot be written plain.
    return false;
  }
  return joined == text;
}

// Takes "\r\n" as one break and does nothing when the reader is not at a break, which
// ReadBlockScalar relies on at the end of the input.
void TYAMLLexer::SkipLineBreak() {
  if (Cur() == u'\r') {
    FIn->Read();
    if (Cur() == u'\n') FIn->Read();
  } else if (Cur() == u'\n') {
    FIn->Read();
  }
}

// Appends to out and stops in front of the line break, which is left to the caller or to the next
// token.
void TYAMLLexer::ReadRestOfLine(String& out) {
  FIn->AppendWhile(out, [](Char c) { return !IsBreak(c); });
}

void TYAMLLexer::ReadName(String& out, const Char* emptyMessage) {
  FIn->AppendWhile(out, [](Char c) { return CC::IsIdentifierChar(c); });
  if (out.empty()) Error(emptyMessage);
}

void TYAMLLexer::ReadPlain(String& out) {
  // Between brackets a colon followed by a blank, or by the end of the entry, starts another
  // entry's value even in value context: "{a: 1 b: 2}" lacks a comma; it is not a = "1 b: 2".
  const bool flowValue = FFlowDepth > 0 && FInValueContext;
  // In a key the first colon ends the text. In a block value none does, so "a: b:c" has the value
  // "b:c". In a flow value the scan stops at a colon and the loop below decides.
  const bool colonEnds = !FInValueContext || flowValue;
  for (;;) {
    FIn->AppendWhile(
        out, [colonEnds](Char c) { return !(IsBreak(c) || c == u'#' || IsFlowChar(c) || (c == u':' && colonEnds)); });
    if (!flowValue || FIn->IsEOF() || Cur() != u':') break;
    const Char n = PeekAt(1);
    if (n == 0 || IsBlank(n) || IsBreak(n) || IsFlowChar(n)) break;
    out.push_back(FIn->Read());
  }
  const StringView t = YAMLTrim(out);
  // t looks into out's own characters, so a new string is made from it before out is replaced.
  if (t.size() != out.size()) out = String(t);
}

// Only looks ahead and consumes nothing: an optional sign, a point, one of the listed spellings,
// then a character that cannot continue a word. "-.inf" passes; ".info" fails on its "o".
bool TYAMLLexer::SpecialFloatStarts() {
  int at = 0;
  if (Cur() == u'+' || Cur() == u'-') at = 1;
  if (PeekAt(at) != u'.') return false;
  Char w[3] = {PeekAt(at + 1), PeekAt(at + 2), PeekAt(at + 3)};
  const StringView word(w, 3);
  static const Char* const kWords[] = {u"nan", u"NaN", u"NAN", u"inf", u"Inf", u"INF"};
  bool found = false;
  for (const Char* k : kWords) found = found || word == k;
  if (!found) return false;
  const Char after = PeekAt(at + 4);
  return !(CC::IsAlphaNumeric(after) || after == u'_');
}

// To be called only after SpecialFloatStarts has said yes. That check also makes sure that the run
// of letters is just the three of the word.
void TYAMLLexer::ReadSpecialFloat(String& out) {
  if (Cur() == u'+' || Cur() == u'-') out.push_back(FIn->Read());
  out.push_back(FIn->Read());  // the point
  while (CC::IsAlpha(Cur())) out.push_back(FIn->Read());
}

void TYAMLLexer::ReadNumber(String& out) {
  if (Cur() == u'-' || Cur() == u'+') out.push_back(FIn->Read());
  if (Cur() == u'0') {
    // Lower case only for the choice of digits: the prefix goes out as written, so "0X1F" stays
    // "0X1F".
    const Char p = AsciiLower(PeekAt(1));
    if (p == u'b' || p == u'o' || p == u'x') {
      if (FJSONMode) {
        // JSON has no such numbers, so the text is taken as a plain value for the parser to judge.
        ReadPlain(out);
        return;
      }
      out.push_back(FIn->Read());
      out.push_back(FIn->Read());
      const uint16_t digit = p == u'b' ? CC::kBinary : p == u'o' ? CC::kOctal : CC::kHexDigit;
      while (CC::Has(Cur(), digit)) out.push_back(FIn->Read());
      return;
    }
    // Rejects "01" but lets "0" and "0.5" through.
    if (FJSONMode && CC::IsDigit(PeekAt(1))) Error(u"Numbers with leading zeros are not valid in JSON");
  }
  while (CC::IsDigitOrUnderscore(Cur())) {
    const Char c = FIn->Read();
    // Underscores only group digits and are dropped: "1_000" becomes "1000".
    if (c != u'_') out.push_back(c);
  }
  if (Cur() == u'.') {
    out.push_back(FIn->Read());
    while (CC::IsDigit(Cur())) out.push_back(FIn->Read());
    if (Cur() == u'.') {  // a version such as 1.2.3 stays whole
      String rest;
      // After "1.2" the reader stands at the second point, and ReadPlain supplies ".3".
      ReadPlain(rest);
      out += rest;
      return;
    }
  }
  if (Cur() == u':' && FInValueContext && !FJSONMode && FFlowDepth == 0 && !IsBlank(PeekAt(1)) && !IsBreak(PeekAt(1)) &&
      PeekAt(1) != 0) {
    // "20:03:20" after a key: a colon without a blank after it is part of a plain value.
    String rest;
    // The digits gave "20". In value context outside brackets ReadPlain does not stop at colons,
    // so ":03:20" comes in one piece.
    ReadPlain(rest);
    out += rest;
    return;
  }
  if (Cur() == u'e' || Cur() == u'E') {
    const Char n = PeekAt(1);
    const bool signed_ = n == u'+' || n == u'-';
    // Checked before anything is consumed, so that outside JSON an "e" without digits is left for
    // the next token. In "1e+5" the digit to check is the one behind the sign.
    const bool digits = CC::IsDigit(signed_ ? PeekAt(2) : n);
    if (FJSONMode && !digits) Error(u"Invalid number format in JSON: exponent must have at least one digit after e/E");
    if (digits) {
      out.push_back(FIn->Read());
      if (signed_) out.push_back(FIn->Read());
      while (CC::IsDigit(Cur())) out.push_back(FIn->Read());
    }
  }
}

void TYAMLLexer::ReadTimestamp(String& out) {
  const auto stop = [this](Char c) {
    // The end of the input needs its own test, because the 0 read there matches none of the stop
    // characters and the loops would not finish. A colon stops the scan only before a blank:
    // "10:30:00" stays whole, while "2024-01-05: x" ends at the colon.
    return FIn->IsEOF() || IsBlank(c) || IsBreak(c) || c == u'#' || IsFlowChar(c) || (c == u':' && IsBlank(PeekAt(1)));
  };
  while (!stop(Cur())) out.push_back(FIn->Read());
  if (Cur() == u' ' && CC::IsDigit(PeekAt(1))) {
    bool colon = false;
    // A space joins date and time only when the word behind it, within ten characters, has a
    // colon: "2024-01-05 10:30:00" is one value, but in "2024-01-05 10" the date stands alone.
    for (int i = 1; i <= 10; ++i) {
      const Char c = PeekAt(i);
      if (c == 0 || c == u' ' || IsBreak(c)) break;
      if (c == u':') colon = true;
    }
    if (colon) {
      out.push_back(FIn->Read());
      while (!stop(Cur())) out.push_back(FIn->Read());
    }
  }
  const StringView t = YAMLTrim(out);
  if (t.size() != out.size()) out = String(t);
}

bool TYAMLLexer::JoinLineBreak() {
  // At a backslash: joins the lines when a line break follows.
  if (!IsBreak(PeekAt(1))) return false;
  if (FJSONMode) Error(u"Line continuation (backslash followed by newline) is not valid in JSON");
  FIn->Read();
  SkipLineBreak();
  while (IsBlank(Cur())) FIn->Read();
  return true;
}

// Starts at the opening quote and reads past the closing one. Runs of ordinary characters are
// appended in bulk; the loop handles just the quote, the backslash and line breaks.
void TYAMLLexer::ReadDoubleQuoted(String& out) {
  FIn->Read();
  for (;;) {
    FIn->AppendWhile(out, [](Char c) { return c != u'"' && c != u'\\' && !IsBreak(c); });
    if (FIn->IsEOF()) Error(u"Unterminated quoted string");
    const Char c = Cur();
    if (c == u'"') {
      FIn->Read();
      return;
    }
    if (c == u'\\') {
      if (!JoinLineBreak()) ReadEscape(out);
      continue;
    }
    if (FJSONMode && IsBreak(c)) Error(u"Literal line breaks are not allowed in JSON strings. Use \\n for newlines.");
    // Outside JSON a raw line break enters the value as it stands, one character a pass, so "\r\n"
    // stays two characters and is not folded into a space.
    out.push_back(FIn->Read());
  }
}

void TYAMLLexer::ReadEscape(String& out) {
  FIn->Read();  // the backslash
  if (FIn->IsEOF()) Error(u"Unterminated quoted string");
  const Char letter = Cur();
  // The range test must come first, as it guards the table index. The letter is still unread here,
  // so the error points at it.
  if (letter > 0xFF || kEscapes.Produced[letter] == kNoEscape) Error(String(u"Invalid escape sequence: \\") + letter);
  if (FJSONMode && !kEscapes.InJSON[letter])
    Error(String(u"Invalid escape sequence in JSON: \\") + letter + u" is not supported");
  FIn->Read();
  const Char produced = kEscapes.Produced[letter];
  if (produced != kHex2 && produced != kHex4 && produced != kHex8) {
    out.push_back(produced);
    return;
  }
  const int digits = produced == kHex2 ? 2 : produced == kHex4 ? 4 : 8;
  uint32_t value = 0;
  // Eight digits of four bits just fill the 32-bit value, so it cannot overflow. For "\x41" it
  // goes 4, then 4 * 16 + 1 = 65, an "A". A wrong digit is not consumed, so the error points at
  // it.
  for (int i = 0; i < digits; ++i) {
    const int d = HexDigitValue(Cur());
    if (d < 0 || FIn->IsEOF()) {
      Error(digits == 4   ? u"Invalid Unicode escape sequence: \\u requires 4 hex digits"
            : digits == 8 ? u"Invalid Unicode escape sequence: \\U requires 8 hex digits"
                          : u"Invalid hex escape sequence: \\x requires 2 hex digits");
    }
    value = value * 16 + static_cast<uint32_t>(d);
    FIn->Read();
  }
  if (value <= 0xFFFF) {
    out.push_back(static_cast<Char>(value));
  } else if (value > 0x10FFFF) {
    // Beyond the last Unicode code point there is nothing to encode, and a question mark stands
    // in.
    out.push_back(u'?');
  } else {
    // Splits the code point into a surrogate pair: 0x1F600 leaves 0xF600, whose upper bits 0x3D
    // give 0xD83D and lower ten bits 0x200 give 0xDE00.
    value -= 0x10000;
    out.push_back(static_cast<Char>(0xD800 + (value >> 10)));
    out.push_back(static_cast<Char>(0xDC00 + (value & 0x3FF)));
  }
}

void TYAMLLexer::ReadSingleQuoted(String& out) {
  FIn->Read();
  for (;;) {
    FIn->AppendWhile(out, [](Char c) { return c != u'\'' && c != u'\\' && !IsBreak(c); });
    if (FIn->IsEOF()) Error(u"Unterminated quoted string");
    const Char c = Cur();
    if (c == u'\'') {
      FIn->Read();
      // A doubled quote stands for one quote and the string goes on: 'it''s' reads as it's.
      if (Cur() == u'\'' && !FIn->IsEOF()) {
        out.push_back(FIn->Read());
        continue;
      }
      return;
    }
    // A backslash has a meaning only before a line break; elsewhere it is kept as an ordinary
    // character.
    if (c == u'\\' && JoinLineBreak()) continue;
    out.push_back(FIn->Read());
  }
}

// Gives "!<...>" and "!!str" as written in Value. "!e!foo" splits into Prefix "e" and Value "foo",
// and "!foo" keeps its mark in Value with an empty Prefix.
void TYAMLLexer::ReadTag(TYAMLToken& token) {
  token.TokenKind = K::Tag;
  FIn->Read();  // "!"
  String& v = token.Value;
  if (Cur() == u'<') {
    v = u"!<";
    FIn->Read();
    while (!FIn->IsEOF() && Cur() != u'>' && !IsBreak(Cur())) v.push_back(FIn->Read());
    if (Cur() == u'>') v.push_back(FIn->Read());
    return;
  }
  if (Cur() == u'!') {
    FIn->Read();
    v = u"!!";
    while (CC::IsIdentifierChar(Cur())) v.push_back(FIn->Read());
    return;
  }
  // Whether these characters are a handle or the tag's own name shows only at the next character,
  // so they are collected apart first.
  String run;
  while (CC::IsIdentifierChar(Cur())) run.push_back(FIn->Read());
  if (Cur() == u'!') {
    FIn->Read();
    token.Prefix = run;
    while (CC::IsIdentifierChar(Cur())) v.push_back(FIn->Read());
    if (v.empty()) Error(u"Invalid tag name");
    return;
  }
  if (run.empty()) Error(u"Invalid tag name");
  v = u"!" + run;
}

void TYAMLLexer::ReadBlockScalar(bool folded, String& out) {
  FIn->Read();  // "|" or ">"
  enum { kClip, kStrip, kKeep } chomp = kClip;
  int indicator = 0;
  // Holds the finished output lines. A folded scalar gathers its text in paragraph first and moves
  // it here when a blank line, a deeper line or the end closes it.
  std::vector<String> lines;
  String paragraph;
  bool inParagraph = false;
  const auto closeParagraph = [&] {
    if (inParagraph) lines.push_back(paragraph);
    paragraph.clear();
    inParagraph = false;
  };
  // The header's signs and digit may come in either order; an indicator of 0 means that none was
  // given.
  while (!FIn->IsEOF() && !IsBreak(Cur())) {
    const Char c = Cur();
    if (c == u'-') {
      chomp = kStrip;
    } else if (c == u'+') {
      chomp = kKeep;
    } else if (c >= u'0' && c <= u'9') {
      indicator = c - u'0';
    } else if (!IsBlank(c)) {
      String first;
      ReadRestOfLine(first);
      if (folded) {
        paragraph = String(Trim(first));
        inParagraph = true;
      } else {
        lines.push_back(first);
      }
      break;
    }
    FIn->Read();
  }
  while (IsBreak(Cur())) SkipLineBreak();
  // Unknown until the first line with text sets it.
  int contentIndent = -1;
  while (!FIn->IsEOF()) {
    // Marks the start of the line, because a line that turns out not to belong to the scalar must
    // be given back whole: Lex measures indentation only from column 1. The stream reader holds a
    // single mark, so each way out of this pass has to clear or restore it before the next save.
    FIn->SavePosition();
    int count = 0;
    while (Cur() == u' ') {
      FIn->Read();
      ++count;
    }
    // A blank line belongs to the scalar whatever its indentation, and its spaces are dropped. In
    // a folded scalar it separates paragraphs: "a", "b", blank, "c" become the lines "a b" and
    // "c".
    if (FIn->IsEOF() || IsBreak(Cur())) {
      FIn->ClearSavedPosition();
      SkipLineBreak();
      if (folded)
        closeParagraph();
      else
        lines.emplace_back();
      continue;
    }
    // A document marker at the start of a line ends the scalar, whatever its indentation.
    if (count == 0 && (Cur() == u'-' || Cur() == u'.') && PeekAt(1) == Cur() && PeekAt(2) == Cur()) {
      const Char after = PeekAt(3);
      if (IsBlank(after) || IsBreak(after) || after == 0) {
        FIn->RestorePosition();
        break;
      }
    }
    if (folded && indicator > 0 && count != indicator) {
      FIn->ClearSavedPosition();
      Error(u"bad indentation of a mapping entry at ");
    }
    if (contentIndent >= 0 && count < contentIndent) {
      FIn->RestorePosition();
      break;
    }
    FIn->ClearSavedPosition();
    if (contentIndent < 0) contentIndent = indicator > 0 ? indicator : count;
    // Serves here as a line buffer, so that its capacity is reused from line to line.
    FHexBuilder.clear();
    ReadRestOfLine(FHexBuilder);
    SkipLineBreak();
    // Spaces beyond the content's indentation are text: with content at 2, a line at 4 keeps two.
    // The comparison keeps a negative difference from turning into a huge size.
    const String extra(count > contentIndent ? static_cast<size_t>(count - contentIndent) : 0, u' ');
    if (!folded) {
      lines.push_back(extra + FHexBuilder);
    } else if (count == contentIndent) {
      if (inParagraph) paragraph.push_back(u' ');
      paragraph += Trim(FHexBuilder);
      inParagraph = true;
    } else {
      // A deeper line is not folded: it ends the paragraph and stands as a line of its own.
      closeParagraph();
      lines.push_back(extra + FHexBuilder);
    }
  }
  closeParagraph();
  // The scalar has consumed its own line breaks, so no NewLine token will clear the flag for the
  // next key.
  FInValueContext = false;
  if (chomp != kKeep) {
    const bool hadLines = !lines.empty();
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // A clipped scalar of blank lines alone keeps one empty line and so comes out as a single line
    // break.
    if (chomp == kClip && hadLines && lines.empty()) lines.emplace_back();
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    // Lines are joined with "\r\n" whatever breaks the input used. For "a", "b" and a blank line,
    // clipping gives "a\r\nb\r\n", stripping "a\r\nb" and keeping "a\r\nb\r\n\r\n".
    if (i > 0) out += u"\r\n";
    out += lines[i];
  }
  if (chomp != kStrip && !lines.empty()) out += u"\r\n";
}

}  // namespace ql::yaml
