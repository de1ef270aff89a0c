// The YAML parser: documents, values, collections, anchors, merges and comments.
#include "yaml/Parser.h"

#include <utility>

#include "base/Format.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "yaml/Classes.h"
#include "yaml/NodeArena.h"
#include "yaml/Utils.h"

namespace ql::yaml {

namespace {

// ParseScalar counts these characters to turn down plain text that consists largely of them.
bool IsSpecialPlainChar(Char c) {
  switch (c) {
    case u'#':
    case u'$':
    case u'%':
    case u'&':
    case u'(':
    case u')':
    case u'*':
    case u'<':
    case u'>':
    case u'\\':
    case u'^':
    case u'|': return true;
    default: return false;
  }
}

// These two kinds can be a mapping key; block scalars cannot.
bool IsScalarToken(TYAMLTokenKind k) { return k == TYAMLTokenKind::Value || k == TYAMLTokenKind::QuotedString; }

// Counts the nesting of values being parsed.
class TDepthGuard {
 public:
  TDepthGuard(int& depth, int line, int column) : FDepth(depth) {
    if (++FDepth > TYAMLParser::kMaxDepth) {
      // A constructor that throws leaves no object to destroy, so the destructor will not undo the
      // count; it is undone here.
      --FDepth;
      throw EYAMLParseException(u"Maximum nesting depth exceeded", line, column);
    }
  }
  ~TDepthGuard() { --FDepth; }

 private:
  // A reference to the parser's own counter, so the level is given back on a return and on an
  // exception alike.
  int& FDepth;
};

// Both casts throw on a node of another kind, so callers ask IsSequence or IsMapping first.
TYAMLSequence& Seq(const PYAMLValue& v) { return dynamic_cast<TYAMLSequence&>(*v); }
TYAMLMapping& Map(const PYAMLValue& v) { return dynamic_cast<TYAMLMapping&>(*v); }

}  // namespace

TYAMLParser::TYAMLParser(TYAMLLexer& lexer, PYAMLParserOptions options) : FLexer(lexer), FOptions(std::move(options)) {
  FJSONMode = FOptions && FOptions->GetJSONMode();
  FDuplicateError = FOptions && FOptions->GetDuplicateKeyBehavior() == dkError;
  InitializeDirectiveDefaults();
  // Loads the first token. The other methods read FTok without a test and depend on this.
  Next();
}

// The position is that of the current token, so a check has to run before Next if it is to point
// at the offending token. It never returns, which is why callers need no return or break after it.
void TYAMLParser::Error(const String& message) const { throw EYAMLParseException(message, FTok->Line, FTok->Column); }

void TYAMLParser::Next() {
  // Must be read before the lexer advances: AttachSameLineComment compares a comment's line with
  // it to tell a trailing comment from one further down.
  FLastTokenLine = FLexer.GetLine();
  // FTok points at a token held by the lexer, so methods take out its text before they call Next.
  FTok = &FLexer.Advance();
}

void TYAMLParser::Expect(K kind) {
  if (Cur() != kind) Error(Format(u"Expected %s but got %s", TokenKindName(kind), TokenKindName(Cur())));
  Next();
}

// Looks one token past the current one without consuming either, so callers can still choose how
// to parse.
bool TYAMLParser::IsKeyAhead() { return IsScalarToken(Cur()) && FLexer.PeekTokenKind() == K::Colon; }

void TYAMLParser::SkipLineBreaks() {
  while (Cur() == K::NewLine || Cur() == K::Comment) {
    // Comments met between values wait here until AttachPendingComments hands them to a
    // collection.
    if (Cur() == K::Comment && !FTok->Value.empty()) FPendingComments.push_back(FTok->Value);
    Next();
  }
}

// Inside brackets and braces a line's indentation means nothing.
void TYAMLParser::SkipFlowBreaks() {
  for (;;) {
    SkipLineBreaks();
    // An indent is followed by another round, since more breaks or comments can come after it.
    if (Cur() != K::Indent) return;
    Next();
  }
}

// Unlike SkipLineBreaks this also passes indents, so the current token afterwards is real content
// whose column can be compared.
void TYAMLParser::SkipToContent() {
  while (Cur() == K::NewLine || Cur() == K::Indent || Cur() == K::Comment) {
    if (Cur() == K::Comment && !FTok->Value.empty()) FPendingComments.push_back(FTok->Value);
    Next();
  }
}

// Expects SkipToContent to have run, and judges by the column of what comes next. In "a:" over "b:
// 1" both keys are at column 1, so a is empty; with b at column 3 it would belong to a.
bool TYAMLParser::EntryIsEmpty(const TEntry& entry) const {
  switch (Cur()) {
    case K::EOF_:
    case K::DocStart:
    case K::DocEnd:
    case K::Comma:
    case K::RBracket:
    case K::RBrace: return true;
    default: break;
  }
  // A block sequence may stand at its key's own column.
  if (FTok->Column == entry.Column) return !(entry.MappingValue && Cur() == K::SequenceItem);
  return FTok->Column < entry.Column;
}

PYAMLDocument TYAMLParser::MakeDocument(PYAMLValue root) {
  return std::make_shared<TYAMLDocument>(std::move(root), FYAMLVersion, &FTagDirectives);
}

PYAMLDocument TYAMLParser::Parse() {
  // While this scope lives, NewNode takes its memory from the parser's arena.
  const TNodeArena::TScope arena(FArena);
  try {
    InitializeDirectiveDefaults();
    while (Cur() == K::NewLine || Cur() == K::Directive) {
      if (Cur() == K::Directive) ProcessDirective(FTok->Value);
      Next();
    }
    PYAMLValue root;
    if (Cur() == K::EOF_) {
      // Empty text is a document whose root is null, not an error.
      root = TYAMLValue::CreateNull();
    } else {
      for (;;) {
        if (Cur() == K::Directive) {
          ProcessDirective(FTok->Value);
          Next();
        } else if (Cur() == K::NewLine || Cur() == K::Comment) {
          SkipLineBreaks();
        } else {
          break;
        }
      }
      if (Cur() == K::DocStart) Next();
      SkipLineBreaks();
      // A start mark followed directly by another mark has no content, and ParseValue would refuse
      // the mark as an unexpected token.
      root = Cur() == K::DocEnd || Cur() == K::DocStart ? TYAMLValue::CreateNull() : ParseValue(nullptr, String());
      if (Cur() == K::DocEnd) Next();
    }
    return MakeDocument(root);
  } catch (const EYAMLParseException&) {
    // These errors already carry a reason and a position and pass unchanged. Other exceptions get
    // the position of the current token below.
    throw;
  } catch (const Exception&) {
    Error(u"Unexpected parsing error");
  }
}

TYAMLDocuments TYAMLParser::ParseAll() {
  const TNodeArena::TScope arena(FArena);
  TYAMLDocuments docs;
  try {
    SkipLineBreaks();
  } catch (const EYAMLParseException& e) {
    // Breaks are skipped before the loop and its handler, so this failure has to be labelled as
    // document 1 separately.
    throw EYAMLParseException(Format(u"Error in document %d: %s", 1, e.Reason()), e.Line(), e.Column());
  }
  while (Cur() != K::EOF_) {
    try {
      // Anchors and directives belong to one document. The first one needs no reset, because the
      // constructor has set the defaults.
      if (!docs.empty()) {
        FAnchorMap.clear();
        InitializeDirectiveDefaults();
      }
      SkipLineBreaks();
      while (Cur() == K::Directive) {
        ProcessDirective(FTok->Value);
        Next();
        SkipLineBreaks();
      }
      // Comments or directives at the end of the text do not make another document.
      if (Cur() == K::EOF_) break;
      bool started = false;
      if (Cur() == K::DocStart) {
        Next();
        // Remembers the start mark, so that "---" without content still counts as a null document
        // while mere blank lines do not.
        started = true;
        SkipLineBreaks();
      }
      if (Cur() != K::DocStart && Cur() != K::DocEnd && Cur() != K::EOF_) {
        PYAMLValue root = ParseValue(nullptr, String());
        SkipLineBreaks();
        if (Cur() == K::Indent) {
          Next();
          // Indented text left after the root is no part of it. Plain or quoted text there is
          // refused unless it is a key.
          RefuseContinuedPlain(1);
        }
        docs.push_back(MakeDocument(std::move(root)));
      } else if (started) {
        docs.push_back(MakeDocument(TYAMLValue::CreateNull()));
        if (Cur() == K::EOF_) break;
      }
      // The end mark is optional; without it the next round starts at the current token.
      if (Cur() == K::DocEnd) Next();
    } catch (const EYAMLParseException& e) {
      // The reason alone: the new error adds the position once more.
      throw EYAMLParseException(Format(u"Error in document %d: %s", static_cast<int>(docs.size()) + 1, e.Reason()),
                                e.Line(), e.Column());
    } catch (const Exception&) {
      // The failing document has not been added yet, so its number is the count of finished ones
      // plus one: with two done it is document 3.
      throw EYAMLParseException(
          Format(u"Error in document %d: %s", static_cast<int>(docs.size()) + 1, u"Unexpected parsing error"),
          FTok->Line, FTok->Column);
    }
  }
  // A text with nothing but blanks and comments still yields one document, so callers get a list
  // that is not empty.
  if (docs.empty()) docs.push_back(std::make_shared<TYAMLDocument>(TYAMLValue::CreateNull(), FYAMLVersion, nullptr));
  return docs;
}

PYAMLValue TYAMLParser::ParseValue(const PYAMLValue& parent, const String& tag) {
  // Nested collections come back through this method, so counting here bounds the recursion.
  TDepthGuard guard(FDepth, FTok->Line, FTok->Column);
  // The column is taken and cleared in one step, so that it serves this value and not some value
  // nested in it.
  const int leadColumn = std::exchange(FPropertyColumn, 0);
  while (Cur() == K::NewLine || Cur() == K::Indent || Cur() == K::Comment) {
    if (Cur() == K::Comment && !FTok->Value.empty()) FPendingComments.push_back(FTok->Value);
    Next();
  }
  switch (Cur()) {
    // Text that ends where a value is due gives null.
    case K::EOF_: return TYAMLValue::Make(parent, vtNull, String());
    case K::Value:
    case K::QuotedString:
      // "{a: x b: 2}" is an entry without its comma, not a = {x b: 2}.
      return IsKeyAhead() && !FEntry.FlowMappingValue ? ParseBlockMapping(parent, tag, leadColumn)
                                                      : ParseScalar(parent, tag);
    case K::SequenceItem: return ParseBlockSequence(parent, tag);
    case K::LBracket: return ParseFlowSequence(parent, tag);
    case K::RBracket: Error(u"Unexpected closing bracket \"]\" - no matching opening bracket");
    case K::LBrace: return ParseFlowMapping(parent, tag);
    case K::RBrace: Error(u"Unexpected closing brace \"}\" - no matching opening brace");
    case K::Literal:
    case K::Folded: return ParseScalar(parent, tag);
    // A further tag or anchor may follow on the line, as in "&a !!str k: v", so the column of the
    // first one is put back for it.
    case K::Anchor: FPropertyColumn = leadColumn; return ParseAnchored(parent);
    // An alias ignores parent and tag, as it returns a node that already exists.
    case K::Alias: return ParseAlias();
    case K::Tag: FPropertyColumn = leadColumn; return ParseTagged(parent);
    case K::SetItem: return ParseBlockSet(parent, tag);
    default: Error(String(u"Unexpected token in value context : ") + TokenKindName(Cur()));
  }
}

PYAMLValue TYAMLParser::ParseBlockMapping(const PYAMLValue& parent, const String& tag, int leadColumn) {
  auto map = NewNode<TYAMLMapping>(parent, tag);
  const PYAMLValue self = map;
  AttachPendingComments(self);
  // The first key's level is the measure for the whole mapping: a key at a lower level ends the
  // loop and is left to the caller.
  const int indent = FTok->IndentLevel;
  // The builder works on a pair stack shared with nested mappings, so Finish has to follow the
  // last entry before the mapping is used.
  TYAMLMapping::TBuilder entries(*map, FPairStack);
  do {
    if (FJSONMode && Cur() == K::Value) Error(u"Object keys must be quoted strings in JSON");
    // Moves the text out while the key is still the current token. After the colon only this copy
    // is left.
    String key = std::move(FTok->Value);
    if (FDuplicateError && entries.Contains(key)) Error(u"duplicated mapping key : \"" + key + u"\"");
    const int keyIndent = FTok->IndentLevel;
    // A key's column, or that of the tag or anchor before the first key on its line.
    const TEntry entry{leadColumn > 0 ? leadColumn : FTok->Column, true};
    // The tag or anchor stands before the first key only; later keys are measured by their own
    // column.
    leadColumn = 0;
    Next();
    Expect(K::Colon);
    // Nothing after the colon: what the next lines hold decides by its column, so that a key
    // after "- " and the keys below it at its own column are siblings.
    const bool lineEnds = AtLineEnd();
    // The line end has to be noted before this call, which skips the very breaks that show it.
    SkipToContent();
    PYAMLValue value;
    // If the line ended, the column of the next content decides. Otherwise another key at no
    // deeper level means that this one has no value.
    if (lineEnds ? EntryIsEmpty(entry) : (IsKeyAhead() && FTok->IndentLevel <= keyIndent)) {
      value = TYAMLValue::Make(self, vtNull, String());
    } else {
      // Makes this entry the one PropertyEndsNode consults when a tag or an anchor in the value is
      // followed by a line end.
      const TEntryScope scope(*this, entry);
      value = ParseValue(self, String());
    }
    // A merge key is never stored under its own name. A mapping as its value contributes its
    // entries, any other value nothing.
    if (key == u"<<") {
      if (value->IsMapping()) entries.Merge(value->AsMapping());
    } else {
      entries.Store(std::move(key), std::move(value));
    }
    // The next key may come after blank lines, comments and an indent, which are passed before the
    // loop tests for it.
    SkipLineBreaks();
    if (Cur() == K::Indent) Next();
    SkipLineBreaks();
  } while (IsKeyAhead() && FTok->IndentLevel >= indent);
  // In "a: x" over an indented "y" the second line is no key and lies deeper than a, so it is
  // refused here.
  RefuseContinuedPlain(indent + 1);
  entries.Finish();
  return self;
}

PYAMLValue TYAMLParser::ParseBlockSequence(const PYAMLValue& parent, const String& tag) {
  auto seq = NewNode<TYAMLSequence>(parent, tag);
  const PYAMLValue self = seq;
  AttachPendingComments(self);
  const int indent = FTok->IndentLevel;
  // Nested sequences share one item stack, and this mark shows where the items of this one begin.
  // If the outer sequence has pushed two items, the inner one starts at 2 and leaves those two
  // alone.
  const size_t first = FItemStack.size();
  // The level must match exactly, so a dash at another level is not taken as an item of this
  // sequence.
  while (Cur() == K::SequenceItem && FTok->IndentLevel == indent) {
    const TEntry entry{FTok->Column, false};
    Next();
    // "-" alone on its line, followed by what is not deeper: an empty item.
    if (AtLineEnd()) {
      SkipToContent();
      if (EntryIsEmpty(entry)) {
        // "-" over "- x" comes here for the first dash, as the second one is at the same column.
        // The list becomes null and "x".
        FItemStack.push_back(TYAMLValue::Make(self, vtNull, String()));
        SkipLineBreaks();
        if (Cur() == K::Indent) Next();
        continue;
      }
    }
    const TEntryScope scope(*this, entry);
    FItemStack.push_back(ParseValue(self, String()));
    SkipLineBreaks();
    if (Cur() == K::Indent) Next();
  }
  RefuseContinuedPlain(indent + 1);
  // Takes over the items from the mark upward, in the order they were pushed.
  seq->AdoptItems(FItemStack, first);
  return self;
}

PYAMLValue TYAMLParser::ParseBlockSet(const PYAMLValue& parent, const String& tag) {
  // A key that starts on the line below its question mark is not supported and is refused before a
  // node is made.
  if (FLexer.PeekTokenKind() == K::NewLine) Error(u"complex keys in non flow format are not currently supported");
  auto set = NewNode<TYAMLSet>(parent, tag);
  const PYAMLValue self = set;
  AttachPendingComments(self);
  const int indent = FTok->IndentLevel;
  // Consecutive question marks at one level go into one set.
  while (Cur() == K::SetItem && FTok->IndentLevel == indent) {
    const TEntryScope scope(*this, TEntry{FTok->Column, false});
    Next();
    SkipLineBreaks();
    set->AddValue(ParseValue(self, String()));
    SkipLineBreaks();
    if (Cur() == K::Indent) Next();
  }
  return self;
}

PYAMLValue TYAMLParser::ParseFlowSequence(const PYAMLValue& parent, const String& tag) {
  auto seq = NewNode<TYAMLSequence>(parent, tag);
  const PYAMLValue self = seq;
  AttachPendingComments(self);
  Expect(K::LBracket);
  SkipFlowBreaks();
  if (Cur() == K::RBracket) {
    Next();
    return self;
  }
  // Checked before the first item is parsed. In YAML mode the comma reaches ParseValue, which
  // refuses it as an unexpected token.
  if (FJSONMode && Cur() == K::Comma) Error(u"Missing array element: array cannot start with comma in JSON");
  const size_t first = FItemStack.size();
  // Between the brackets the entry of the surrounding block no longer applies; it counts again
  // when the scope ends.
  const TEntryScope scope(*this, TEntry{});
  for (;;) {
    // In YAML "[a: 1]" is a sequence that holds a mapping; JSON has no such form.
    if (FJSONMode && IsKeyAhead()) Error(u"Invalid syntax: object key-value pairs are not allowed in JSON arrays");
    FItemStack.push_back(ParseValue(self, String()));
    SkipFlowBreaks();
    if (Cur() != K::Comma) break;
    Next();
    SkipFlowBreaks();
    if (FJSONMode && Cur() == K::Comma) Error(u"Missing array element: consecutive commas are not allowed in JSON");
    // A comma before the closing bracket is allowed in YAML and adds no item: "[a, ]" has one.
    if (Cur() == K::RBracket) {
      if (FJSONMode) Error(u"Missing array element: trailing comma is not allowed in JSON");
      break;
    }
  }
  // The end of the text gets its own message, since the general one below would hide that the
  // bracket was never closed.
  if (Cur() == K::EOF_) Error(u"Unexpected end of file in flow sequence (missing \"]\")");
  if (Cur() != K::RBracket) Error(u"Expected \",\" or \"]\" in flow sequence");
  seq->AdoptItems(FItemStack, first);
  Next();
  AttachSameLineComment(self);
  // Without a parent this is the root, so only a line break, a comment or the end may follow. A
  // nested sequence leaves what follows to its caller.
  if (!parent) CheckAfterRootFlow(true);
  return self;
}

PYAMLValue TYAMLParser::ParseFlowMapping(const PYAMLValue& parent, const String& tag) {
  auto map = NewNode<TYAMLMapping>(parent, tag);
  const PYAMLValue self = map;
  AttachPendingComments(self);
  Expect(K::LBrace);
  SkipFlowBreaks();
  if (Cur() == K::RBrace) {
    Next();
    return self;
  }
  TYAMLMapping::TBuilder entries(*map, FPairStack);
  // Column 0 lies left of every token, so a column never ends a value here. The last flag makes
  // ParseValue read a scalar even when a colon follows it, so in "{a: 1 b: 2}" the second colon
  // ends up at the check for a comma or brace and fails.
  const TEntryScope scope(*this, TEntry{0, true, true});
  for (;;) {
    if (Cur() == K::Indent) Next();
    if (Cur() == K::EOF_) Error(u"Unexpected end of file in flow mapping (expected key)");
    if (!IsScalarToken(Cur())) Error(u"Expected key in flow mapping");
    if (FJSONMode && Cur() == K::Value) Error(u"Object keys must be quoted strings in JSON");
    String key = std::move(FTok->Value);
    Next();
    SkipFlowBreaks();
    Expect(K::Colon);
    SkipFlowBreaks();
    PYAMLValue value = ParseValue(self, String());
    // In JSON "<<" is an ordinary key and is stored.
    if (key == u"<<" && !FJSONMode) {
      if (value->IsMapping()) entries.Merge(value->AsMapping());
    } else {
      entries.Store(std::move(key), std::move(value));
    }
    SkipFlowBreaks();
    if (Cur() != K::Comma) break;
    Next();
    SkipFlowBreaks();
    // YAML allows a comma before the closing brace. In JSON the loop goes on and the brace fails
    // as a missing key.
    if (Cur() == K::RBrace && !FJSONMode) break;
  }
  if (Cur() != K::RBrace) Error(u"Expected \",\" or \"}\" in flow mapping");
  entries.Finish();
  Next();
  AttachSameLineComment(self);
  if (!parent) CheckAfterRootFlow(false);
  return self;
}

void TYAMLParser::CheckAfterRootFlow(bool sequence) {
  switch (Cur()) {
    case K::EOF_:
    case K::NewLine:
    case K::Comment: return;
    case K::Value:
    case K::QuotedString:
      // Error throws, so these cases do not run into the next one.
      Error(sequence ? u"Unexpected text after closing bracket" : u"Unexpected text after closing brace");
    case K::Comma:
      Error(sequence ? u"Unexpected comma after closing bracket" : u"Unexpected comma after closing brace");
    case K::RBracket: Error(u"Unexpected closing bracket \"]\" - no matching opening bracket");
    case K::RBrace: Error(u"Unexpected closing brace \"}\" - no matching opening brace");
    default:
      Error(String(sequence ? u"Unexpected token after closing bracket: " : u"Unexpected token after closing brace: ") +
            TokenKindName(Cur()));
  }
}

PYAMLValue TYAMLParser::ParseScalar(const PYAMLValue& parent, const String& tag) {
  String text;
  TYAMLValueType kind = vtString;
  if (Cur() == K::Value) {
    text = std::move(FTok->Value);
    // Taken before more words are added, so that the message can name the first word alone.
    const size_t firstLength = text.size();  // the first word, for the error below
    Next();
    bool joined = false;
    // The lexer may split one plain text into several tokens: "2024-01-05 10:20:30 x" arrives as a
    // timestamp and "x". Joined again with a blank, it is typed as a whole and is a string.
    while (Cur() == K::Value) {
      text += u" ";
      text += FTok->Value;
      joined = true;
      Next();
    }
    // Several tokens at the root that start with a letter or an underscore look like a key without
    // its colon. Below a parent the same text is accepted.
    if (!parent && joined && firstLength > 0 && (TCharClassHelper::IsAlpha(text[0]) || text[0] == u'_'))
      Error(u"Missing colon after key \"" + text.substr(0, firstLength) + u"\"");
    kind = IsScalarValue(text, FJSONMode);
    // Typing found no number, boolean or null, so the text is unquoted and has to pass the checks
    // for plain strings.
    if (kind == vtString) {
      if (FJSONMode) {
        if (text.size() > 2 && text[0] == u'0' && StringView(u"bBoOxX").find(text[1]) != StringView::npos)
          Error(u"Invalid number format in JSON: \"" + text +
                u"\". JSON does not support hex, octal, or binary number literals.");
        bool bad = text.empty();
        // SameText ignores case, so spellings such as "TRUE", which the JSON typing does not
        // accept as a boolean, are refused too.
        for (const Char* word : {u"yes", u"no", u"on", u"off", u"truth", u"false", u"True", u"False", u"~"})
          bad = bad || SameText(text, word);
        if (bad)
          Error(u"Invalid literal value in JSON: \"" + text +
                u"\". JSON only supports true, false, null, numbers, and quoted strings.");
      }
      size_t special = 0;
      for (Char c : text) special += IsSpecialPlainChar(c);
      // More than 40 percent special characters is too many: 2 in a text of 4 give 50 and fail, 1
      // in 5 gives 20 and passes. Texts of one or two characters are not measured.
      if ((!text.empty() && text[0] == u'@') || (text.size() > 2 && special * 100 / text.size() > 40))
        Error(u"Invalid characters in unquoted string: \"" + text + u"\"");
    }
  } else if (Cur() == K::QuotedString || Cur() == K::Literal || Cur() == K::Folded) {
    // Quoted and block text skips the typing above, so "12" in quotes stays a string.
    text = std::move(FTok->Value);
    Next();
  } else {
    Error(u"Expected scalar value");
  }
  // A tag the text does not fit fails here, and Parse reports it at the token after the text.
  PYAMLValue value = TYAMLValue::Make(parent, kind, std::move(text), tag);
  AttachSameLineComment(value);
  return value;
}

PYAMLValue TYAMLParser::ParseTagged(const PYAMLValue& parent) {
  // A named handle resolves through its %TAG directive.
  const String written = FTok->Prefix.empty() ? FTok->Value : u"!" + FTok->Prefix + u"!" + FTok->Value;
  // With several properties on a line the column of the first one counts, because a mapping that
  // starts there begins at that column.
  const int lead = FPropertyColumn > 0 ? FPropertyColumn : FTok->Column;
  FPropertyColumn = 0;
  Next();
  const String tag = ResolveTag(written);
  // Has to be read before PropertyEndsNode, which may skip the line break.
  const bool sameLine = !AtLineEnd();
  PYAMLValue value;
  if (!PropertyEndsNode()) {
    // Content on a later line has a column of its own, so the lead is passed on only within the
    // line.
    if (sameLine) FPropertyColumn = lead;
    // "!!str a: b": a tag before a key on its line tags the key, which is text anyway; the
    // mapping itself carries none.
    const bool tagsKey = sameLine && (Cur() == K::Value || Cur() == K::QuotedString) && IsKeyAhead();
    value = ParseValue(parent, tagsKey ? String() : tag);
    if (tagsKey) return value;
  } else if (SameText(tag, u"!!str")) {
    // "!!str" with nothing after it is an empty string and not null.
    value = TYAMLValue::Make(parent, vtString, String(), tag);
  } else {  // an empty node is null and keeps its tag, which converts nothing
    value = TYAMLValue::Make(parent, vtNull, String());
    value->SetTag(tag);
  }
  // A value already read as a set needs no conversion. Otherwise a mapping or a sequence is
  // rebuilt as a set below.
  if (!SameText(tag, u"!!set") || value->IsSet()) return value;
  if (!value->IsMapping() && !value->IsSequence()) Error(u"Cannot apply !!set tag to scalar value");
  auto set = NewNode<TYAMLSet>(parent, tag);
  const PYAMLValue self = set;
  if (value->IsMapping()) {
    const TYAMLMapping& m = Map(value);
    // The keys become the members and the mapping's values are dropped: {a: 1, b: 2} gives the set
    // of a and b.
    for (int32_t i = 0; i < m.GetCount(); ++i) set->AddValue(TYAMLValue::Make(self, vtString, m.GetKey(i)));
  } else {
    for (const PYAMLValue& item : Seq(value).Items()) set->AddValue(TYAMLValue::Make(self, vtString, item->AsString()));
  }
  return self;
}

PYAMLValue TYAMLParser::ParseAnchored(const PYAMLValue& parent) {
  const String name = FTok->Value;
  // Kept for the duplicate error, which is thrown once the current token is far past the anchor.
  const int line = FTok->Line, column = FTok->Column;
  const int lead = FPropertyColumn > 0 ? FPropertyColumn : column;
  FPropertyColumn = 0;
  Next();
  const bool sameLine = !AtLineEnd();
  PYAMLValue value;
  if (PropertyEndsNode()) {
    value = TYAMLValue::Make(parent, vtNull, String());
  } else {
    if (sameLine) FPropertyColumn = lead;
    value = ParseValue(parent, String());
  }
  if (FAnchorMap.count(name)) throw EYAMLParseException(Format(u"Anchor \"%s\" already defined", name), line, column);
  // The name is entered only when its value is complete, so an alias inside that value is
  // undefined and a node cannot come to contain itself.
  FAnchorMap.emplace(name, value);
  return value;
}

PYAMLValue TYAMLParser::ParseAlias() {
  const auto it = FAnchorMap.find(FTok->Value);
  if (it == FAnchorMap.end()) Error(u"Undefined alias \"" + FTok->Value + u"\"");
  Next();
  // The anchored node itself is returned, not a copy, so anchor and aliases share one node, whose
  // parent remains that of the anchor.
  return it->second;
}

// After a tag or an anchor: an empty node when the flow entry ends on its line, or when nothing
// below the line belongs to the entry ("q: !!str" over "t: x" is q = "" beside t).
void TYAMLParser::RefuseContinuedPlain(int indent) {
  // A value below a collection's entries that is no entry of its own goes on the line above:
  // a plain scalar over several lines, which this reader does not join.
  if ((Cur() == K::Value || Cur() == K::QuotedString) && FTok->IndentLevel >= indent && !IsKeyAhead())
    Error(u"A plain scalar cannot go on over several lines here");
}

bool TYAMLParser::PropertyEndsNode() {
  if (Cur() == K::Comma || Cur() == K::RBracket || Cur() == K::RBrace) return true;
  if (!AtLineEnd()) return false;
  // When the line ends, this moves on to the next content, and callers go on from there whichever
  // answer they get.
  SkipToContent();
  return EntryIsEmpty(FEntry);
}

void TYAMLParser::AttachPendingComments(const PYAMLValue& collection) {
  if (FIsDocumentLevel) {
    // Comments ahead of the root collection stay pending and go to the first collection nested in
    // it, which also lowers the flag.
    if (!collection->GetParent()) return;
    FIsDocumentLevel = false;
  }
  if (FPendingComments.empty()) return;
  auto& c = dynamic_cast<TYAMLCollection&>(*collection);
  for (const String& line : FPendingComments) c.AddComment(line);
  // Cleared so that the next collection does not receive the same comments again.
  FPendingComments.clear();
}

void TYAMLParser::AttachSameLineComment(const PYAMLValue& value) {
  // A comment on a later line is left alone here and joins the pending ones when breaks are
  // skipped.
  if (Cur() == K::Comment && FTok->Line == FLastTokenLine) {
    value->SetComment(FTok->Value);
    Next();
  }
}

}  // namespace ql::yaml
