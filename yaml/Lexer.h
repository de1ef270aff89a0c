// The YAML lexer: the characters of one input reader become tokens for the parser, with the
// indentation of each line on a stack (at most kMaxNesting levels) and one token of look-ahead. A strict
// JSON dialect, taken from the parser options, rejects what JSON does not allow. One lexer reads
// one input once, on one thread.
#pragma once

#include <vector>

#include "yaml/IO.h"
#include "yaml/YAML.h"

namespace ql::yaml {

// The deepest nesting of a document, the same in block and in flow form: the lexer's indentation
// levels and the parser's nested values both stop there with "Maximum nesting depth exceeded".
inline constexpr int kMaxNesting = 1000;

enum class TYAMLTokenKind : uint8_t {
  EOF_,
  NewLine,
  Indent,
  Key,
  Value,
  SequenceItem,
  Colon,
  Comma,
  LBracket,
  RBracket,
  LBrace,
  RBrace,
  QuotedString,
  Literal,
  Folded,
  Directive,
  DocStart,
  DocEnd,
  Anchor,
  Alias,
  Tag,
  Comment,
  SetItem
};
// The kind's name as error messages give it ("EOF", "NewLine", ...).
const Char* TokenKindName(TYAMLTokenKind kind);

struct TYAMLToken {
  TYAMLTokenKind TokenKind = TYAMLTokenKind::EOF_;
  String Prefix;
  String Value;
  int Line = 0;
  int Column = 0;
  int IndentLevel = 0;
};

class TYAMLLexer {
 public:
  TYAMLLexer(PInputReader reader, PYAMLParserOptions options);
  // The next token, in a slot of the lexer's own that stays valid until the call after next.
  TYAMLToken& Advance();
  TYAMLToken NextToken();
  const TYAMLToken& PeekToken();
  TYAMLTokenKind PeekTokenKind() { return PeekToken().TokenKind; }
  int GetLine() const { return FIn->GetLine(); }
  int GetColumn() const { return FIn->GetColumn(); }
  bool IsAtEnd() const { return FIn->IsEOF(); }

  static constexpr size_t kMaxIndentDepth = kMaxNesting + 1;  // the base and one entry per level

  // True when the text, written plain anywhere a value may stand (in a key, after "- ", between
  // brackets), reads back as Value tokens that the parser joins into the same text.
  static bool ReadsBackPlain(const String& text);

 private:
  [[noreturn]] void Error(const String& message) const;
  void Lex(TYAMLToken& token);
  // Lex, noting the line of a plain value token.
  void LexAndNote(TYAMLToken& token);
  Char Cur() const { return FIn->GetCurrent(); }
  Char PeekAt(int n) { return FIn->Ahead(n); }
  void PushIndent(int indent);
  void PopIndent();
  bool SpecialFloatStarts();
  void ReadPlain(String& out);
  void ReadNumber(String& out);
  void ReadSpecialFloat(String& out);
  void ReadTimestamp(String& out);
  void ReadDoubleQuoted(String& out);
  void ReadSingleQuoted(String& out);
  void ReadEscape(String& out);
  bool JoinLineBreak();
  void ReadTag(TYAMLToken& token);
  void ReadName(String& out, const Char* emptyMessage);
  void ReadBlockScalar(bool folded, String& out);
  void ReadRestOfLine(String& out);
  void SkipLineBreak();

  PInputReader FReader;
  TBufferedInputReader* FIn;  // FReader, called without dispatch
  PYAMLParserOptions FOptions;
  bool FJSONMode = false;
  std::vector<int> FIndentStack;
  int FSequenceItemIndent = -1;
  bool FInValueContext = false;
  int FFlowDepth = 0;        // brackets and braces open
  int FPlainValueLine = -1;  // the line of the last token when it was a plain value
  String FStringBuilder;
  String FHexBuilder;
  // The current token and the one peeked at, turn about: neither is copied.
  TYAMLToken FSlots[2];
  int FCurrentSlot = 0;
  bool FHasPeekedToken = false;
};

}  // namespace ql::yaml
