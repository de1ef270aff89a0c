// The project text parser: builds the project object tree while it reads the grammar.
#pragma once

#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "core/project/dsl/DSLLexer.h"
#include "core/project/dsl/DSLReader.h"
#include "core/variables/lexing/ASTNode.h"
#include "core/variables/lexing/BaseParser.h"

namespace ql {

class ICustomPropertyObject;
class IDeferredBlockHolder;
class ISerializable;
class TDSLOpaqueObject;
class TObject;
class TPropInfo;
class TClassInfo;
struct TKeptText;
class TKeptVariables;
class TVariableNamespace;
enum class TCryptoAlgorithm : int;

// The root node of a parse: the project being built and the text range of its block.
class IProjectASTNode : public virtual IASTNode<TDSLASTNodeType> {
 public:
  virtual std::shared_ptr<ISerializable> GetProject() const = 0;
};

class TProjectASTNode final : public TASTNodeBase<TDSLASTNodeType>, public IProjectASTNode {
 public:
  explicit TProjectASTNode(std::shared_ptr<ISerializable> project) : FProject(std::move(project)) {}
  TDSLASTNodeType GetNodeType() const override { return dsl::atProject; }
  String ToString() const override { return u"project"; }
  std::shared_ptr<ISerializable> GetProject() const override { return FProject; }

 private:
  std::shared_ptr<ISerializable> FProject;
};

// Parses one project text. Syntax errors go to the parse result; values that cannot be applied,
// failed decryptions, names a block's type does not have, enumeration and Boolean values the property does not take
// and blocks of unregistered types go to Warnings() (and the first kind also
// to standard output) while the load goes on. A text that ends inside a block is a syntax error.
// One parse at a time; not thread-safe.
// Raises EProjectParseError, "Error parsing project. Errors Reported: " with one
// "Error n [line],[column] text" line per error; nothing when there are none.
// `content`: the text parsed, as UTF-8, whose lines the errors quote.
void ThrowParseErrors(IParseErrors<TDSLParserErrorType>& errors, std::string_view content = {});

// A target's root action block is kept as its text when the lexer's check of it passes
// (TDSLLexer::SkipCheckedBlock): the target makes it, through MakeKept, when first asked for it.
class TDSLParser final : public TBaseParser<TDSLTokenKind, TDSLASTNodeType, TDSLParserErrorType> {
 public:
  // Blocks, the project's included, nested deeper than this end the parse with NestingTooDeep:
  // the grammar recurses once per level, and a damaged or hostile file must not exhaust the stack.
  static constexpr int kMaxNesting = 1000;

  // Classes of the stored type ids come from `classLookup` (empty: the serialization registry).
  explicit TDSLParser(TDSLClassLookup classLookup = {}) : FClassLookup(std::move(classLookup)) {}

  // The warnings of the last parse, in text order, each with its place.
  const std::vector<TLoadWarning>& Warnings() const { return FWarnings; }
  // The file the places of the next parse name (SourceFileIndex); 0: none.
  void SetSourceFile(uint32_t file) { FFile = file; }
  // Parses a text of well-formed UTF-8 (places count its bytes as offsets, UTF-16 units as
  // columns). Parse(String) reads the text made UTF-8.
  IParseDataPtr<TDSLASTNodeType, TDSLParserErrorType> ParseBytes(std::shared_ptr<const std::string> bytes);

  // A block the parse kept as text, made under `parent` with the same tokens, lines and errors
  // the whole parse would have met there; its warnings are added to `warnings`. Raises
  // EProjectParseError as the reader does. The text's reader must not be in use meanwhile.
  struct Kept;
  void MakeKept(const Kept& kept, const std::shared_ptr<ISerializable>& parent, std::vector<TLoadWarning>& warnings);

  static String DecryptString(TCryptoAlgorithm algorithm, const String& value);
  static String DecryptStringWithKey(TCryptoAlgorithm algorithm, const String& value, const String& key);

 protected:
  ILexerPtr<TDSLTokenKind> CreateLexer(const ITextReaderPtr& reader) override;
  void DoParse(IParseData<TDSLASTNodeType, TDSLParserErrorType>& parseData) override;
  String GetErrorString(TDSLParserErrorType errorType, const String& tokenText, const String& extraText) override;
  // The kit's reports, over the parser's own tokens.
  void ReportError(TDSLParserErrorType errorType) override { ReportError(errorType, String()); }
  void ReportError(TDSLParserErrorType errorType, const String& extraText) override;
  void ReportError(TDSLParserErrorType errorType, const TTextPosition& startPosition, const TTextPosition& endPosition,
                   const String& tokenText, const String& extraText) override;

  static bool Unterminated(const TDSLTokenValue& token);
  void ReportUnterminatedQuote(const TDSLTokenValue& token);

  // Advances until the look-ahead is of that kind or the end; true when the current one is.
  bool RecoverFromError(TDSLTokenKind kind);

 private:
  // The writable properties of one class by lower-cased name, probed with the hash taken while a
  // line's name is lower-cased, so a member costs one pass over its name and mostly one compare.
  class Lookup {
   public:
    static uint32_t Hash(StringView lowerName);
    // A later property of the same name replaces the earlier one.
    void Add(const String& lowerName, const TPropInfo* prop);
    const TPropInfo* Find(StringView lowerName, uint32_t hash) const;
    const TPropInfo* Find(StringView lowerName) const { return Find(lowerName, Hash(lowerName)); }

   private:
    struct Slot {
      const TPropInfo* Prop = nullptr;
      uint32_t Hash = 0;
      String Name;
    };
    void Grow();
    std::vector<Slot> FSlots;  // a power of two, at most half full
    size_t FCount = 0;
  };
  using SerPtr = std::shared_ptr<ISerializable>;

  // The object whose body is being read, with what its members need, worked out once per body.
  struct Target {
    const SerPtr& object;
    TObject* impl;
    TDSLOpaqueObject* opaque;       // a kept block of an unknown type: takes every line as it is
    ICustomPropertyObject* custom;  // takes "as." lines
    const Lookup* lookup;           // nullptr for a kept block
    IPropertyPlaces* places;        // keeps the places of some of its lines; mostly none
  };

  // The parser reads tokens as values from its own lexer: the current one and the one before.
  const TDSLTokenValue& Current() const { return FTokens[FCurrent]; }
  const TDSLTokenValue& Previous() const { return FTokens[FCurrent ^ 1]; }
  // tkEOF before the first token: both slots start empty.
  TDSLTokenKind Kind() const { return Current().Kind; }
  TTextPosition CurrentStart() const { return Current().Start(); }
  void Advance() {
    FCurrent ^= 1;
    FScanner->Scan(FTokens[FCurrent]);
    ++FScanned;
  }
  bool AdvanceIf(TDSLTokenKind kind) {
    if (Kind() != kind) return false;
    Advance();
    return true;
  }
  void SkipWhiteSpace();
  void SkipNewLine();
  void SkipWhiteSpaceAndNewLines();
  void SkipToToken(TDSLTokenKind kind);
  const Lookup& GeneratePropertyLookupFor(const TClassInfo& cls);
  void Warn(const TTextPosition& at, const String& message, TLoadWarningKind kind = TLoadWarningKind::Other,
            const String& subject = String());
  TSourcePlace PlaceOf(const TTextPosition& at) const { return {at.GetLine(), at.GetCharacter(), FFile}; }
  // The "%Name.Member%" references of a value token, its text as units `text`, as Reference
  // entries among the warnings.
  void NoteReferences(const TDSLTokenValue& value, StringView text);
  // At the name of the current line.
  void WarnUnknownProperty(const Target& target, const String& name);
  // An enumeration or Boolean value the property does not take.
  void WarnUnknownValue(TObject& object, const TPropInfo& prop, const String& value);
  const TClassInfo* FindClass(const String& typeId);

  bool MatchProject();
  bool MatchObject(const SerPtr& object, const SerPtr& root);
  bool MatchProperty(const Target& target, const SerPtr& root);
  bool MatchPropertyValue(const Target& target, const String& name);
  bool ReadPropertyValue(String& value);
  // Applies FValue, read for the member `name` (or not, when `read` is false), to the object.
  bool TakePropertyValue(const Target& target, const String& name, bool read, const TTextPosition& at);
  bool MatchScriptProperty(const Target& target, const String& name);
  // `at`: where the type id stands.
  bool MatchObjectWithRecovery(const String& typeId, const TTextPosition& at, const SerPtr& parent, const SerPtr& root);
  void ApplyValue(TObject& object, const TPropInfo& prop, const String& text, const TTextPosition& at);

  // Keeps a project's variable block as its text when the project's namespace can make it later
  // as it would be made now (see TVariableNamespace::AddDeferredVariable); true when it did.
  bool KeepVariable(const TClassInfo& cls, const SerPtr& parent);
  // Keeps the child block as text when its parent takes it so; true when it did.
  // The holder that takes this child block as its text, when the parent is one and the block
  // is not being made from kept text; null otherwise.
  IDeferredBlockHolder* HolderOf(const TClassInfo& cls, const SerPtr& parent);
  bool KeepBlock(const String& typeId, const TTextPosition& at, IDeferredBlockHolder& holder);
  // Hands the warnings raised since `from` to the holder, unknown types left in the load's list.
  void HandWarnings(IDeferredBlockHolder& holder, size_t from);

  TDSLClassLookup FClassLookup;
  uint32_t FFile = 0;
  ITextReaderPtr FReader;                           // of the current parse
  std::shared_ptr<TKeptText> FKeptText;             // the text the kept blocks of this parse read
  std::shared_ptr<TKeptVariables> FKeptVariables;   // the variables kept of this parse
  TVariableNamespace* FProjectVariables = nullptr;  // the project's own, where they are kept
  const TPropInfo* FKeptProps[5] = {};              // what their lines set
  std::string FStringTypeText;                      // a type text found to name the string type
  const Kept* FMaking = nullptr;                    // the block MakeKept reads
  SerPtr FMakingParent;
  // Holders' blocks being read at once, around the current block.
  int FHolding = 0;
  TDSLLexer* FScanner = nullptr;                  // the lexer of the current parse (owned by the kit's FLexer)
  std::shared_ptr<const std::string> FNextBytes;  // what the next lexer reads (none: the reader's text)
  String FErrorUnits;                             // the text as units, made for a first error's window
  TDSLTokenValue FTokens[2];
  int FCurrent = 0;
  int64_t FScanned = 0;  // tokens read in this parse
  std::shared_ptr<TProjectASTNode> FProjectNode;
  std::shared_ptr<ISerializable> FProject;
  std::unordered_map<const TClassInfo*, Lookup> FLookups;
  std::unordered_map<String, const TClassInfo*> FClasses;  // type ids found in this parse
  String FLastTypeId;                                      // the type id found last, and its class
  const TClassInfo* FLastClass = nullptr;
  struct TypeKind {
    bool Opaque;
    bool Custom;
    bool Places;               // keeps places of its lines
    const Lookup* Properties;  // of its class; none for a kept block
  };
  std::unordered_map<const std::type_info*, TypeKind> FKinds;  // by the dynamic type of a block's object
  std::unordered_map<const std::type_info*, bool> FHolders;    // whether a parent of that type keeps blocks
  const std::type_info* FLastType = nullptr;                   // the type asked last, and its answers
  TypeKind FLastKind{};
  std::vector<TLoadWarning> FWarnings;
  int FDepth = 0;  // blocks open at the current token
  // Buffers reused from line to line: the lower-cased name and the value of the current line.
  String FName;
  uint32_t FNameHash = 0;
  TTextPosition FNameAt;
  String FValue;
  String FUnescaped;  // a value's text before its escapes are read
};

}  // namespace ql
