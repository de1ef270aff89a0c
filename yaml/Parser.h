// The YAML parser: the tokens of one lexer become documents (scalars typed by their text, block
// and flow collections, anchors and aliases, "<<" merges, "!!set", comments, %YAML and %TAG).
// Nesting is bounded (kMaxDepth) so that no input can exhaust the stack. One parser per load.
#pragma once

#include <map>
#include <vector>

#include "yaml/Classes.h"
#include "yaml/Lexer.h"
#include "yaml/NodeArena.h"
#include "yaml/YAML.h"

namespace ql::yaml {

class TYAMLParser {
 public:
  TYAMLParser(TYAMLLexer& lexer, PYAMLParserOptions options);
  PYAMLDocument Parse();
  TYAMLDocuments ParseAll();

  // Scalar typing of a plain scalar's text.
  static TYAMLValueType IsScalarValue(StringView text, bool jsonMode);
  static TYAMLValueType IsScalarValueYAML(StringView text);
  static TYAMLValueType IsScalarValueJSON(StringView text);
  static bool FastIsNumber(StringView text, bool& isFloat);
  static bool IsTimestampPattern(StringView text);

  // Directives and tag resolution.
  void InitializeDirectiveDefaults();
  void ClearDirectives();
  void ProcessDirective(const String& text);
  void ParseYAMLDirective(const String& args);
  void ParseTAGDirective(const String& args);
  String ResolveTag(const String& tagText) const;
  PYAMLTagInfo CreateTagInfo(const String& tagText) const;
  const TYAMLTagDirectives& TagDirectives() const { return FTagDirectives; }
  PYAMLVersionDirective YAMLVersion() const { return FYAMLVersion; }

  // Collections nested deeper than this fail with "Maximum nesting depth exceeded".
  static constexpr int kMaxDepth = kMaxNesting;

 private:
  using K = TYAMLTokenKind;
  [[noreturn]] void Error(const String& message) const;
  void Next();
  void Expect(K kind);
  K Cur() const { return FTok->TokenKind; }
  bool IsKeyAhead();
  void SkipLineBreaks();
  void SkipFlowBreaks();
  PYAMLDocument MakeDocument(PYAMLValue root);
  PYAMLValue ParseValue(const PYAMLValue& parent, const String& tag);
  PYAMLValue ParseBlockMapping(const PYAMLValue& parent, const String& tag, int leadColumn);
  PYAMLValue ParseBlockSequence(const PYAMLValue& parent, const String& tag);
  PYAMLValue ParseBlockSet(const PYAMLValue& parent, const String& tag);
  PYAMLValue ParseFlowSequence(const PYAMLValue& parent, const String& tag);
  PYAMLValue ParseFlowMapping(const PYAMLValue& parent, const String& tag);
  PYAMLValue ParseScalar(const PYAMLValue& parent, const String& tag);
  PYAMLValue ParseTagged(const PYAMLValue& parent);
  PYAMLValue ParseAnchored(const PYAMLValue& parent);
  PYAMLValue ParseAlias();
  // The entry whose node is being read: the column of its key, "-" or "?" (0 at the root and
  // between brackets, where any column holds content), whether it is a mapping's value, and
  // whether a flow mapping's (where a key and a colon cannot start a mapping).
  struct TEntry {
    int Column = 0;
    bool MappingValue = false;
    bool FlowMappingValue = false;
  };
  // Sets the entry for the lifetime of the scope.
  class TEntryScope {
   public:
    TEntryScope(TYAMLParser& parser, TEntry entry) : FParser(parser), FSaved(parser.FEntry) { parser.FEntry = entry; }
    ~TEntryScope() { FParser.FEntry = FSaved; }
    TEntryScope(const TEntryScope&) = delete;
    TEntryScope& operator=(const TEntryScope&) = delete;

   private:
    TYAMLParser& FParser;
    TEntry FSaved;
  };
  bool AtLineEnd() const { return Cur() == K::NewLine || Cur() == K::Comment || Cur() == K::EOF_; }
  void SkipToContent();
  // At the first token after an entry's line (or after its tag or anchor): true when that token
  // holds no node of the entry, which is then empty and the token the start of a sibling.
  bool EntryIsEmpty(const TEntry& entry) const;
  // Raises when a plain value at `indent` or deeper follows the entries without being one.
  void RefuseContinuedPlain(int indent);
  bool PropertyEndsNode();
  void CheckAfterRootFlow(bool sequence);
  void AttachPendingComments(const PYAMLValue& collection);
  void AttachSameLineComment(const PYAMLValue& value);

  TYAMLLexer& FLexer;
  PYAMLParserOptions FOptions;
  bool FJSONMode = false;
  bool FDuplicateError = false;
  TYAMLToken* FTok = nullptr;  // the lexer's current token
  std::map<String, PYAMLValue> FAnchorMap;
  std::vector<String> FPendingComments;
  int FLastTokenLine = 0;
  bool FIsDocumentLevel = true;
  PYAMLVersionDirective FYAMLVersion;
  bool FHasYAMLDirective = false;
  TYAMLTagDirectives FTagDirectives;
  int FDepth = 0;
  TEntry FEntry;
  int FPropertyColumn = 0;  // of the tag or anchor before a node on its line, as "!t key: v" has
  TNodeArena FArena;        // the nodes of this load
  // The items and entries of the collections being read, moved into each when it is complete.
  std::vector<PYAMLValue> FItemStack;
  std::vector<TYAMLMapping::TPair> FPairStack;
};

}  // namespace ql::yaml
