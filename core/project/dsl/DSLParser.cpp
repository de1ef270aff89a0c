// The project text grammar: project, blocks, value lines, script blocks and child blocks.
#include "core/project/dsl/DSLParser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <typeinfo>

#include "core/foundation/Crypto.h"
#include "core/foundation/Utils.h"
#include "base/Format.h"
#include "core/reflection/Rtti.h"
#include "core/project/dsl/DSLOpaqueObject.h"
#include "core/project/ProjectIO.h"
#include "core/project/dsl/DSLWriter.h"
#include "core/serialization/Common.h"
#include "core/serialization/EnumAliases.h"
#include "core/variables/expressions/Scan.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

using namespace dsl;

namespace {

void PrintLine(const String& message) {
  const std::string line = ToUtf8(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// Script text as collected: lines lose up to `blanks` leading blanks, blank-only lines become empty.
String Dedent(StringView text, size_t blanks) {
  String out;
  out.reserve(text.size());
  size_t start = 0;
  bool first = true;
  while (true) {
    size_t end = start;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    StringView line = text.substr(start, end - start);
    size_t cut = 0;
    while (cut < blanks && cut < line.size() && line[cut] == u' ') ++cut;
    line.remove_prefix(cut);
    if (line.find_first_not_of(u' ') == StringView::npos) line = StringView();
    if (!first) out += u"\r\n";
    out += line;
    first = false;
    if (end >= text.size()) break;
    if (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ++end;
    start = end + 1;
  }
  return out;
}

// The lookup hash of a lower-cased name: its length and its first and last four units. The
// names of one class are a few dozen, so the compare that follows a hit settles the rare tie, and
// the hash costs the same for any length.
uint32_t NameHash(const Char* name, size_t length) {
  uint64_t head = 0, tail = 0;
  if (length >= 4) {
    std::memcpy(&head, name, 4 * sizeof(Char));
    std::memcpy(&tail, name + length - 4, 4 * sizeof(Char));
  } else {
    for (size_t i = 0; i < length; ++i) head = head << 16 | name[i];
  }
  const uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ length;
  return static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h);
}

// LowerCase into a buffer that keeps its capacity; answers the lookup hash of the result.
uint32_t LowerCaseInto(StringView text, String& out) {
  const size_t length = text.size();
  out.resize(length);
  const Char* from = text.data();
  Char* to = out.data();
  size_t i = 0;
#if defined(__SSE2__)
  // Eight units at a time: 'A' to 'Z' get the case bit.
  const __m128i upperA = _mm_set1_epi16(u'A');
  const __m128i letters = _mm_set1_epi16(u'Z' - u'A');
  const __m128i caseBit = _mm_set1_epi16(0x20);
  for (; i + 8 <= length; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i upper = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, upperA), letters), _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_or_si128(v, _mm_and_si128(upper, caseBit)));
  }
#endif
  for (; i < length; ++i) to[i] = AsciiLower(from[i]);
  return NameHash(to, length);
}

// The same of a name's UTF-8 bytes: names are ASCII but for a rare few.
uint32_t LowerCaseInto(std::string_view bytes, String& out) {
  dsl_detail::DecodeInto(bytes, out);
  return LowerCaseInto(StringView(out), out);
}

}  // namespace

namespace {

// The parser words an error as "reason [context]", with U+2038 where in the context it stands.
TProjectSyntaxError ParseErrorOf(TSourcePlace at, const String& description) {
  TProjectSyntaxError error{at, description, String(), String()};
  const size_t caret = description.rfind(u'\u2038');
  const size_t open = caret == String::npos ? String::npos : description.rfind(u" [", caret);
  if (open != String::npos && description.back() == u']') {
    error.Reason = description.substr(0, open);
    error.Context = description.substr(open + 2, description.size() - open - 3);
  }
  return error;
}

}  // namespace

namespace {

// The line of the text that the 1-based offset stands on, without its line end.
String LineAround(std::string_view content, int32_t offset) {
  if (offset <= 0 || static_cast<size_t>(offset) > content.size() + 1) return String();
  size_t at = std::min(static_cast<size_t>(offset - 1), content.size());
  size_t start = at;
  while (start > 0 && content[start - 1] != u'\n' && content[start - 1] != u'\r') --start;
  size_t end = at;
  while (end < content.size() && content[end] != u'\n' && content[end] != u'\r') ++end;
  return dsl_detail::Decoded(content.substr(start, end - start));
}

}  // namespace

void ThrowParseErrors(IParseErrors<TDSLParserErrorType>& errors, std::string_view content) {
  if (errors.GetCount() == 0) return;
  String text;
  std::vector<TProjectSyntaxError> placed;
  for (int32_t i = 0; i < errors.GetCount(); ++i) {
    const auto error = errors.GetItem(i);
    const auto start = error->GetTextPositionRange()->GetStartPosition();
    const String description = error->GetErrorDescription();
    text += Format(u"Error %d [%d],[%d] %s", i + 1, start->GetLine(), start->GetCharacter(), description);
    text += u"\r\n";
    placed.push_back(ParseErrorOf({start->GetLine(), start->GetCharacter()}, description));
    placed.back().LineText = LineAround(content, start->GetOffset());
  }
  throw EProjectParseError(u"Error parsing project. Errors Reported: " + text, std::move(placed));
}

// The text the kept blocks of one load read, with what reading them needs. One block is made at
// a time: they share the reader.
struct TKeptText {
  std::shared_ptr<const std::string> Bytes;
  uint32_t File = 0;
  TDSLClassLookup ClassLookup;
  std::mutex Lock;
};

// Where the whole parse stood as it came to the block: its type id line read, the line end after
// it current.
struct TDSLParser::Kept {
  std::shared_ptr<TKeptText> Text;
  TDSLLexer::Saved At;
  TDSLTokenValue Tokens[2];
  int Current;
  int64_t Scanned;
  int Depth;
  String TypeId;
  TTextPosition TypeAt;
};

namespace {

class TKeptBlock final : public IDeferredBlock {
 public:
  explicit TKeptBlock(TDSLParser::Kept kept) : FKept(std::move(kept)) {}
  void Make(const std::shared_ptr<ISerializable>& parent, std::vector<TLoadWarning>& warnings) override {
    std::lock_guard<std::mutex> guard(FKept.Text->Lock);
    TDSLParser parser(FKept.Text->ClassLookup);
    parser.MakeKept(FKept, parent, warnings);
  }

 private:
  TDSLParser::Kept FKept;
};

}  // namespace

void TDSLParser::MakeKept(const Kept& kept, const std::shared_ptr<ISerializable>& parent,
                          std::vector<TLoadWarning>& warnings) {
  FMaking = &kept;
  FMakingParent = parent;
  struct Done {
    TDSLParser& p;
    ~Done() {
      p.FMaking = nullptr;
      p.FMakingParent.reset();
      p.FProject.reset();
    }
  } done{*this};
  // A block made late names the places it would have named at load.
  FFile = kept.Text->File;
  auto result = ParseBytes(kept.Text->Bytes);
  warnings.insert(warnings.end(), FWarnings.begin(), FWarnings.end());
  ThrowParseErrors(*result->GetErrors(), *kept.Text->Bytes);
}

IDeferredBlockHolder* TDSLParser::HolderOf(const TClassInfo& cls, const SerPtr& parent) {
  // Inside a holder's block, kept or read now, a nested one's block is that block's own text.
  if (FMaking || FHolding > 0) return nullptr;
  // Asked once per type of parent: nearly every block's parent (the project, an action) is none.
  TObject* impl = parent->GetImplementation();
  const std::type_info* type = &typeid(*impl);
  auto known = FHolders.find(type);
  if (known == FHolders.end())
    known = FHolders.emplace(type, dynamic_cast<IDeferredBlockHolder*>(impl) != nullptr).first;
  if (!known->second) return nullptr;
  auto* holder = dynamic_cast<IDeferredBlockHolder*>(impl);
  return holder->DefersChild(cls) ? holder : nullptr;
}

bool TDSLParser::KeepBlock(const String& typeId, const TTextPosition& at, IDeferredBlockHolder& holder) {
  // The plain path reads every target at load.
  if (!FastPathsOn()) return false;
  Kept kept{nullptr, FScanner->Save(), {FTokens[0], FTokens[1]}, FCurrent, FScanned, FDepth, typeId, at};
  // A type unknown here, or one whose blocks act as they load, has the tree read now.
  auto keepable = [this](const String& type) {
    const TClassInfo* found = FindClass(type);
    return found && !found->Supports<IMadeAtLoad>();
  };
  if (!FScanner->SkipCheckedBlock(kMaxNesting - FDepth, keepable)) return false;
  if (!FKeptText) {
    FKeptText = std::make_shared<TKeptText>();
    FKeptText->Bytes = FScanner->Bytes();
    FKeptText->File = FFile;
    FKeptText->ClassLookup = FClassLookup;
  }
  kept.Text = FKeptText;
  holder.SetDeferredChild(std::make_shared<TKeptBlock>(std::move(kept)));
  // As a block's end is read: the end word is current, then its blanks and line end.
  Advance();
  SkipWhiteSpace();
  if (Kind() == tkLineEnd) Advance();
  return true;
}

void TDSLParser::HandWarnings(IDeferredBlockHolder& holder, size_t from) {
  std::vector<TLoadWarning> handed;
  auto kept = FWarnings.begin() + static_cast<std::ptrdiff_t>(from);
  for (auto it = kept; it != FWarnings.end(); ++it) {
    if (it->Kind == TLoadWarningKind::UnknownType) {
      if (kept != it) *kept = std::move(*it);
      ++kept;
    } else
      handed.push_back(std::move(*it));
  }
  FWarnings.erase(kept, FWarnings.end());
  if (!handed.empty()) holder.KeepLoadWarnings(std::move(handed));
}

String TDSLParser::DecryptString(TCryptoAlgorithm algorithm, const String& value) {
  return TCryptoUtils::DecryptString(algorithm, value);
}

String TDSLParser::DecryptStringWithKey(TCryptoAlgorithm algorithm, const String& value, const String& key) {
  try {
    return TCryptoUtils::DecryptStringWithKey(algorithm, value, key);
  } catch (const ECryptoError&) {
    // Values written before the project's algorithm changed are still Blowfish.
    return TCryptoUtils::DecryptStringWithKey(TCryptoAlgorithm::Blowfish, value, key);
  }
}

IParseDataPtr<TDSLASTNodeType, TDSLParserErrorType> TDSLParser::ParseBytes(std::shared_ptr<const std::string> bytes) {
  FNextBytes = std::move(bytes);
  return Parse(std::make_shared<TTextReader>(String()));
}

ILexerPtr<TDSLTokenKind> TDSLParser::CreateLexer(const ITextReaderPtr& reader) {
  FReader = reader;
  FErrorUnits.clear();
  auto lexer = std::make_shared<TDSLLexer>(reader, std::exchange(FNextBytes, nullptr));
  FScanner = lexer.get();
  FTokens[0] = TDSLTokenValue();
  FTokens[1] = TDSLTokenValue();
  FCurrent = 0;
  FScanned = 0;
  return lexer;
}

void TDSLParser::ReportError(TDSLParserErrorType errorType, const String& extraText) {
  const TTextPosition start = FScanned > 0 ? Current().Start() : TTextPosition();
  ReportError(errorType, start, FScanner->CurrentTextPosition(), FScanned > 0 ? String(Current().Display()) : String(),
              extraText);
}

void TDSLParser::ReportError(TDSLParserErrorType errorType, const TTextPosition& startPosition,
                             const TTextPosition& endPosition, const String& tokenText, const String& extraText) {
  IParseErrors<TDSLParserErrorType>& errors = *FParseData->GetErrors();
  // A second error inside the span of the last one adds nothing the user can act on.
  if (errors.GetCount() > 0) {
    const auto last = errors.GetItem(errors.GetCount() - 1);
    if (last->GetTextPositionRange()->GetEndPosition()->GetOffset() > startPosition.GetOffset()) return;
  }
  // A window of about 50 characters around the place: the token before, a caret, the token.
  const bool hasPrev = FScanned > 1;
  const bool hasCur = FScanned > 0;
  const String prev = hasPrev ? Previous().Text() : String();
  const String cur = hasCur ? Current().Text() : String();
  // The window counts units: the offsets are turned into offsets of the text as units.
  if (FErrorUnits.empty()) dsl_detail::DecodeInto(*FScanner->Bytes(), FErrorUnits);
  const dsl_detail::Byte* const origin = FScanner->Text();
  auto unitOffset = [origin](int32_t offset) { return dsl_detail::UnitsIn(origin, origin + (offset - 1)) + 1; };
  const StringView units(FErrorUnits);
  String description =
      ParseErrorDescription(GetErrorString(errorType, tokenText, extraText), prev, cur, hasPrev,
                            hasPrev ? unitOffset(Previous().StartOffset) : 0, hasCur,
                            hasCur ? unitOffset(Current().EndOffset) : 0, [units](int32_t start, int32_t count) {
                              const size_t from = std::min(static_cast<size_t>(std::max(start - 1, 0)), units.size());
                              return String(units.substr(from, static_cast<size_t>(std::max(count, 0))));
                            });
  errors.Add(std::make_shared<TParseError<TDSLParserErrorType>>(std::move(description), startPosition, endPosition,
                                                                errorType));
}

// A quoted text may hold line breaks. One that runs over a line end and then finds no closing quote
// at all, or a "closing" quote that words follow (the opening quote of a later value), is a quote
// left open lines before: reported at that opening quote, not where the parse gets stuck.
bool TDSLParser::Unterminated(const TDSLTokenValue& token) {
  if (token.Kind != tkQuotedText) return false;
  const std::string_view bytes = token.Bytes();
  if (std::none_of(bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n'; })) return false;
  // The text ends with a NUL after its last byte.
  const dsl_detail::Byte* const text = token.Origin;
  if (text[token.EndOffset - 1] != u'"') return true;
  const dsl_detail::Byte after = text[token.EndOffset];
  return !(after == 0 || after == u' ' || after == u'\t' || after == u'\r' || after == u'\n' || after == u'+');
}

// With the rest of the opening quote's line as its context.
void TDSLParser::ReportUnterminatedQuote(const TDSLTokenValue& token) {
  const TTextPosition start = token.Start();
  const TTextPosition quote(start.GetOffset() - 1, start.GetLine(), start.GetCharacter() - 1);
  const String text = token.Text();
  const String line(text.substr(0, text.find_first_of(u"\r\n")));
  String description(kParseErrorPrefix);
  description += GetErrorString(UnterminatedQuote, String(), String());
  description += u" [\"";
  description += u'\u2038';
  description += line;
  description += u']';
  FParseData->GetErrors()->Add(std::make_shared<TParseError<TDSLParserErrorType>>(std::move(description), quote,
                                                                                  token.End(), UnterminatedQuote));
}

String TDSLParser::GetErrorString(TDSLParserErrorType errorType, const String& tokenText, const String&) {
  const char16_t* pattern = nullptr;
  switch (errorType) {
    case ExpectedProject: pattern = u"Expected project but got \"%s\"."; break;
    case ExpectedBegin: pattern = u"Expected begin but got \"%s\"."; break;
    case ExpectedScriptBegin: pattern = u"Expected beginscript but got \"%s\"."; break;
    case ExpectedEnd: pattern = u"Expected end but got \"%s\"."; break;
    case ExpectedScriptEnd: pattern = u"Expected endscript but got \"%s\"."; break;
    case ExpectedEquals: pattern = u"Expected = but got \"%s\"."; break;
    case ExpectedLineEnd: pattern = u"Expected CRLF but got \"%s\"."; break;
    case ExpectedEqualsOrGreaterThanOrLineEnd: pattern = u"Expected = or > or CRLF but got \"%s\"."; break;
    case ExpectedText: pattern = u"Expected Text but got \"%s\"."; break;
    case ExpectedPropertyName: pattern = u"Expected Object Property Name but got \"%s\"."; break;
    case ProjectClassNotFound: return u"Could not load the project seralization class.";
    case NestingTooDeep: return Format(u"Blocks nested more than %d deep.", kMaxNesting);
    case UnterminatedQuote: return u"Expected a closing quote before the end of the line.";
    default: return u"TDSLParser - Unhandled error has occurred.";
  }
  return Format(pattern, tokenText);
}

bool TDSLParser::RecoverFromError(TDSLTokenKind kind) {
  while (Kind() != tkEOF && FScanner->PeekKind() != kind && FScanner->PeekKind() != tkEOF) Advance();
  return Kind() == kind;
}

void TDSLParser::SkipWhiteSpace() {
  while (Kind() == tkWhiteSpace) Advance();
}

void TDSLParser::SkipNewLine() {
  while (Kind() == tkLineEnd) Advance();
}

void TDSLParser::SkipWhiteSpaceAndNewLines() {
  if (Kind() != tkWhiteSpace && Kind() != tkLineEnd) return;
  // Every line starts with such a run: read in one step, its last token becomes the previous one
  // as the token-by-token loop would leave it.
  const int32_t passed = FScanner->SkipLayout(FTokens[FCurrent ^ 1]);
  if (passed > 0) {
    FCurrent ^= 1;
    FScanned += passed;
  }
  Advance();
}

void TDSLParser::SkipToToken(TDSLTokenKind kind) {
  while (Kind() != kind && Kind() != tkEOF) Advance();
}

const TClassInfo* TDSLParser::FindClass(const String& typeId) {
  if (FClassLookup) return FClassLookup(typeId);
  // Most blocks of a project share a few type ids, and blocks of one type mostly follow each
  // other: the last one found is asked first. Only classes found are kept: a handler for unknown
  // types may register one, which the next block of that type must then find.
  if (FLastClass && SameUnits(typeId, FLastTypeId)) return FLastClass;
  auto it = FClasses.find(typeId);
  const TClassInfo* cls = it != FClasses.end() ? it->second : TSerializationRegistry::FindClass(typeId);
  if (!cls) return nullptr;
  if (it == FClasses.end()) FClasses.emplace(typeId, cls);
  FLastTypeId = typeId;
  FLastClass = cls;
  return cls;
}

void TDSLParser::Warn(const TTextPosition& at, const String& message, TLoadWarningKind kind, const String& subject) {
  FWarnings.push_back({message, PlaceOf(at), kind, subject});
}

void TDSLParser::NoteReferences(const TDSLTokenValue& value, StringView text) {
  if (!MayHoldReference(text)) return;
  const TTextPosition start = value.Start();
  ForEachDottedReference(text, [&](size_t at, StringView name, StringView reference) {
    FWarnings.push_back({String(reference),
                         {start.GetLine(), start.GetCharacter() + static_cast<int32_t>(at), FFile},
                         TLoadWarningKind::Reference,
                         String(name)});
  });
}

void TDSLParser::WarnUnknownProperty(const Target& target, const String& name) {
  Warn(FNameAt,
       Format(u"Unknown property \"%s\" of \"%s\": the value is ignored", name, GetSerializeName(*target.impl)));
}

void TDSLParser::WarnUnknownValue(TObject& object, const TPropInfo& prop, const String& value) {
  // A misspelt value would otherwise leave the default in place without a word.
  const TEnumInfo& type = *prop.EnumType();
  String names;
  if (IsBoolType(&type))
    names = u"True, False";
  else
    for (const String& n : type.Names()) names += (names.empty() ? u"" : u", ") + n;
  Warn(FNameAt,
       Format(u"Unknown value \"%s\" of \"%s\" in \"%s\": it takes %s", value, LowerCase(prop.Name()),
              GetSerializeName(object), names),
       TLoadWarningKind::UnknownValue, value);
}

uint32_t TDSLParser::Lookup::Hash(StringView lowerName) { return NameHash(lowerName.data(), lowerName.size()); }

void TDSLParser::Lookup::Grow() {
  std::vector<Slot> old = std::move(FSlots);
  FSlots.assign(old.empty() ? 16 : old.size() * 2, Slot());
  const size_t mask = FSlots.size() - 1;
  for (Slot& slot : old) {
    if (!slot.Prop) continue;
    size_t i = slot.Hash & mask;
    while (FSlots[i].Prop) i = (i + 1) & mask;
    FSlots[i] = std::move(slot);
  }
}

void TDSLParser::Lookup::Add(const String& lowerName, const TPropInfo* prop) {
  if ((FCount + 1) * 2 > FSlots.size()) Grow();
  const uint32_t hash = Hash(lowerName);
  const size_t mask = FSlots.size() - 1;
  size_t i = hash & mask;
  for (; FSlots[i].Prop; i = (i + 1) & mask) {
    if (FSlots[i].Hash == hash && FSlots[i].Name == lowerName) {
      FSlots[i].Prop = prop;
      return;
    }
  }
  FSlots[i] = Slot{prop, hash, lowerName};
  ++FCount;
}

const TPropInfo* TDSLParser::Lookup::Find(StringView lowerName, uint32_t hash) const {
  if (FSlots.empty()) return nullptr;
  const size_t mask = FSlots.size() - 1;
  for (size_t i = hash & mask; FSlots[i].Prop; i = (i + 1) & mask)
    if (FSlots[i].Hash == hash && SameUnits(FSlots[i].Name, lowerName)) return FSlots[i].Prop;
  return nullptr;
}

const TDSLParser::Lookup& TDSLParser::GeneratePropertyLookupFor(const TClassInfo& cls) {
  auto it = FLookups.find(&cls);
  if (it != FLookups.end()) return it->second;
  Lookup lookup;
  // Root ancestor first, so a redeclared property replaces the inherited one.
  for (const TPropInfo* p : cls.Properties())
    if (p->IsWritable()) lookup.Add(LowerCase(p->Name()), p);
  return FLookups.emplace(&cls, std::move(lookup)).first->second;
}

void TDSLParser::DoParse(IParseData<TDSLASTNodeType, TDSLParserErrorType>& parseData) {
  FProjectNode.reset();
  FProject.reset();
  FLookups.clear();
  FClasses.clear();
  FLastTypeId.clear();
  FLastClass = nullptr;
  FKinds.clear();
  FHolders.clear();
  FLastType = nullptr;
  FWarnings.clear();
  FDepth = 0;
  struct SyncAtEnd {
    TDSLLexer* lexer;
    ~SyncAtEnd() { lexer->SyncReader(); }
  } syncAtEnd{FScanner};
  if (FMaking) {
    // Back where the whole parse stood at the block.
    const Kept& kept = *FMaking;
    FScanner->Restore(kept.At);
    FTokens[0] = kept.Tokens[0];
    FTokens[1] = kept.Tokens[1];
    FCurrent = kept.Current;
    FScanned = kept.Scanned;
    FDepth = kept.Depth;
    FProject = FMakingParent->GetRootObject();
    if (!FProject) FProject = FMakingParent;
    MatchObjectWithRecovery(kept.TypeId, kept.TypeAt, FMakingParent, FProject);
    return;
  }
  FKeptText.reset();
  FKeptVariables.reset();
  FProjectVariables = nullptr;
  MatchProject();
  if (FProjectNode) {
    parseData.SetRange(FProjectNode->GetTextRange());
    parseData.SetRootNode(FProjectNode);
  }
}

bool TDSLParser::MatchProject() {
  Advance();
  // Only the first word can be the project keyword: a text without it fails where it begins, not
  // at the end the skip below runs to.
  const TTextPosition first = Current().Start(), firstEnd = Current().End();
  const String firstText(Current().Display());
  SkipToToken(tkProject);
  if (Kind() == tkEOF) {
    ReportError(ExpectedProject, first, firstEnd, firstText, String());
    return false;
  }
  const TClassInfo* cls = FindClass(u"project");
  std::shared_ptr<TSerializableObject> project =
      cls ? std::dynamic_pointer_cast<TSerializableObject>(cls->NewInstance()) : nullptr;
  if (!project) {
    ReportError(ProjectClassNotFound);
    return false;
  }
  project->SetSourcePlace(PlaceOf(Current().Start()));
  FProject = project->AsSerializable();
  FProjectNode = std::make_shared<TProjectASTNode>(FProject);
  FProjectNode->SetStartTextPosition(std::make_shared<TTextPosition>(Current().Start()));
  Advance();
  bool ok = false;
  try {
    ok = MatchObject(FProject, FProject);
  } catch (...) {
    FProjectNode->SetEndTextPosition(std::make_shared<TTextPosition>(Current().End()));
    throw;
  }
  FProjectNode->SetEndTextPosition(std::make_shared<TTextPosition>(Current().End()));
  return ok;
}

bool TDSLParser::MatchObject(const SerPtr& object, const SerPtr& root) {
  SkipWhiteSpaceAndNewLines();
  if (Kind() != tkBegin) {
    ReportError(ExpectedBegin);
    return false;
  }
  TObject* impl = object->GetImplementation();
  // What a type is asked once per parse: the casts search the whole class tree of an action each
  // time the answer is no, and nearly every block answers no to both.
  // Blocks of one type mostly follow each other: the last type's answers are kept at hand.
  const std::type_info* type = &typeid(*impl);
  if (type != FLastType) {
    auto kind = FKinds.find(type);
    if (kind == FKinds.end())
      kind = FKinds
                 .emplace(type, TypeKind{dynamic_cast<TDSLOpaqueObject*>(impl) != nullptr,
                                         dynamic_cast<ICustomPropertyObject*>(impl) != nullptr,
                                         dynamic_cast<IPropertyPlaces*>(impl) != nullptr, nullptr})
                 .first;
    if (!kind->second.Opaque && !kind->second.Properties)
      kind->second.Properties = &GeneratePropertyLookupFor(impl->ClassInfo());
    FLastType = type;
    FLastKind = kind->second;
  }
  auto* opaque = FLastKind.Opaque ? dynamic_cast<TDSLOpaqueObject*>(impl) : nullptr;
  auto* custom = !opaque && FLastKind.Custom ? dynamic_cast<ICustomPropertyObject*>(impl) : nullptr;
  auto* places = FLastKind.Places ? dynamic_cast<IPropertyPlaces*>(impl) : nullptr;
  const Target target{object, impl, opaque, custom, opaque ? nullptr : FLastKind.Properties, places};
  struct BodyEnd {
    ISerializable& o;
    int& depth;
    ~BodyEnd() {
      --depth;
      try {
        o.Loaded();
      } catch (...) {
      }
      o.SetObjectStates(TObjectStates());
    }
  } bodyEnd{*object, ++FDepth};
  Advance();
  while (true) {
    SkipWhiteSpaceAndNewLines();
    // A text that stops inside a block was cut short: loading it would give a smaller project.
    if (Kind() != tkText && Kind() != tkEnd) {
      ReportError(ExpectedEnd);
      return false;
    }
    if (Kind() == tkText) {
      if (!MatchProperty(target, root)) return false;
      continue;
    }
    Advance();
    SkipWhiteSpace();
    if (Kind() == tkEOF) return true;
    if (Kind() == tkLineEnd) {
      Advance();
      return true;
    }
    ReportError(ExpectedLineEnd);
    return false;
  }
}

bool TDSLParser::MatchProperty(const Target& target, const SerPtr& root) {
  if (Kind() != tkText) {
    ReportError(ExpectedPropertyName);
    return false;
  }
  // Into a buffer kept from line to line: nearly every line is a property, and a name read for a
  // value or a script is done with before the next line is read.
  String& name = FName;
  FNameHash = LowerCaseInto(Current().Bytes(), name);
  const TTextPosition at = CurrentStart();
  FNameAt = at;
  // The commonest line, " = ", a value and a line end, is read in one step; the tokens it passes
  // are the ones the token path would have read, so what follows sees the same state.
  const TDSLTokenValue& n = Current();
  const TTextPosition equalsAt(n.EndOffset + 1, n.Line, n.Column(n.EndOffset) + 2);
  if (FScanner->ScanValueLine(FTokens[FCurrent], FTokens[FCurrent ^ 1])) {
    FCurrent ^= 1;
    FScanned += 5;
    Previous().TextInto(FUnescaped);
    NoteReferences(Previous(), FUnescaped);
    try {
      UnEscapeString(FUnescaped, FValue);
    } catch (...) {
      return false;
    }
    // Taking the value reads no token, so the line ends after it may be passed afterwards; a member
    // taken is followed by the next line's indent, passed together with them.
    bool taken;
    try {
      taken = TakePropertyValue(target, name, true, equalsAt);
    } catch (const ESerializableClassNotFound&) {
      SkipNewLine();
      throw;
    } catch (...) {
      SkipNewLine();
      return false;
    }
    if (taken)
      SkipWhiteSpaceAndNewLines();
    else
      SkipNewLine();
    return taken;
  }
  Advance();
  SkipWhiteSpace();
  switch (Kind()) {
    case tkEquals: return MatchPropertyValue(target, name);
    case tkLineEnd: return MatchObjectWithRecovery(name, at, target.object, root);
    case tkGreaterThan: return MatchScriptProperty(target, name);
    default: ReportError(ExpectedEqualsOrGreaterThanOrLineEnd); return false;
  }
}

bool TDSLParser::ReadPropertyValue(String& value) {
  if (!AdvanceIf(tkEquals)) {
    ReportError(ExpectedEquals);
    return false;
  }
  SkipWhiteSpace();
  if (Kind() == tkText) {
    Current().TextInto(FUnescaped);
    NoteReferences(Current(), FUnescaped);
    UnEscapeString(FUnescaped, value);
    Advance();
    SkipNewLine();
    return true;
  }
  if (Kind() != tkQuotedText) {
    ReportError(ExpectedText);
    return false;
  }
  if (Unterminated(Current())) {
    ReportUnterminatedQuote(Current());
    return false;
  }
  Current().TextInto(FUnescaped);
  NoteReferences(Current(), FUnescaped);
  UnEscapeString(FUnescaped, value);
  Advance();
  while (true) {
    SkipWhiteSpace();
    if (Kind() != tkPlus) break;
    Advance();
    SkipWhiteSpace();
    SkipNewLine();
    SkipWhiteSpace();
    if (Kind() != tkQuotedText) break;  // the value ends; this token starts what follows
    if (Unterminated(Current())) {
      ReportUnterminatedQuote(Current());
      return false;
    }
    value += u"\r\n";
    Current().TextInto(FUnescaped);
    NoteReferences(Current(), FUnescaped);
    value += UnEscapeString(FUnescaped);
    Advance();
  }
  SkipNewLine();
  return true;
}

void TDSLParser::ApplyValue(TObject& object, const TPropInfo& prop, const String& text, const TTextPosition& at) {
  const String* applied = &text;
  String decrypted;
  if (prop.Kind() == TPropKind::String && prop.IsEncrypted() && !text.empty()) {
    const TCryptoAlgorithm algorithm = ProjectCryptoAlgorithm(*FProject);
    try {
      decrypted = prop.EncryptionKey().empty() ? DecryptString(algorithm, text)
                                               : DecryptStringWithKey(algorithm, text, prop.EncryptionKey());
    } catch (const std::exception& e) {
      Warn(at, Format(u"The value of \"%s\" could not be decrypted and is left empty: %s", LowerCase(prop.Name()),
                      FromUtf8(e.what())));
    }
    applied = &decrypted;
  }
  try {
    // Texts go to the setter as they are; the other kinds are converted from text.
    const TEnumInfo* enumType = prop.Kind() == TPropKind::Enumeration ? prop.EnumType() : nullptr;
    if (prop.Kind() == TPropKind::String || prop.Kind() == TPropKind::Script) {
      prop.SetString(object, *applied);
    } else if (enumType && !IsBoolType(enumType)) {
      // As the text conversion does, without a copy of the name for the usual value that has no
      // alias.
      const String* alias = FindEnumValueAlias(*enumType, *applied);
      const int ordinal = enumType->ValueOf(alias ? StringView(*alias) : StringView(*applied));
      if (ordinal >= 0)
        prop.SetOrdinal(object, ordinal);
      else
        WarnUnknownValue(object, prop, *applied);
    } else if (enumType) {
      bool value;
      if (TryStrToBool(*applied, value))
        prop.SetOrdinal(object, value ? 1 : 0);
      else
        WarnUnknownValue(object, prop, *applied);
    } else {
      SetPropAsString(object, &prop, *applied);
    }
  } catch (const std::exception& e) {
    const String message = FromUtf8(e.what());
    PrintLine(message);
    Warn(at, Format(u"The value of \"%s\" could not be applied: %s", LowerCase(prop.Name()), message));
  }
}

bool TDSLParser::MatchPropertyValue(const Target& target, const String& name) {
  const TTextPosition at = CurrentStart();
  String& value = FValue;
  value.clear();
  try {
    const bool read = ReadPropertyValue(value);
    return TakePropertyValue(target, name, read, at);
  } catch (const ESerializableClassNotFound&) {
    throw;
  } catch (...) {
    return false;
  }
}

bool TDSLParser::TakePropertyValue(const Target& target, const String& name, bool read, const TTextPosition& at) {
  bool known = false;
  // The name is lower-cased already.
  const bool asName = name.size() >= 3 && name[0] == u'a' && name[1] == u's' && name[2] == u'.';
  if (target.opaque) {
    known = true;
    if (read) target.opaque->AddRawProperty({name, FValue, false});
  } else if (asName && target.custom) {
    known = true;
    const String customName = name.substr(3);
    if (read && target.custom->HasProperty(customName)) target.custom->UpdateProperty(customName, FValue);
  } else if (target.lookup) {
    const TPropInfo* prop =
        asName ? target.lookup->Find(StringView(name).substr(3)) : target.lookup->Find(name, FNameHash);
    if (prop) {
      known = true;
      if (read) {
        ApplyValue(*target.impl, *prop, FValue, at);
        if (target.places) target.places->PropertyPlaceRead(*prop, PlaceOf(FNameAt));
      }
    }
  }
  // A name the block's type does not have would lose its value without a word.
  if (read && !known) WarnUnknownProperty(target, name);
  // A value that could not be read fails the member only for a name the object takes.
  return read || !known;
}

bool TDSLParser::MatchScriptProperty(const Target& target, const String& name) {
  const TTextPosition at = CurrentStart();
  Advance();
  SkipWhiteSpaceAndNewLines();
  const int32_t column = Current().Start().GetCharacter() + 2;
  if (Kind() != tkBeginScript) {
    ReportError(ExpectedScriptBegin);
    return false;
  }
  Advance();
  SkipWhiteSpace();
  SkipNewLine();
  // The script's first line, at the column its lines lose their indent to.
  const TSourcePlace first{Current().Start().GetLine(), column > 1 ? column : 1, FFile};
  // Read as bytes, made units once: tokens end between characters.
  std::string text;
  bool lastWasLineEnd = false;
  size_t lineEndAt = 0;
  while (Kind() != tkEndScript && Kind() != tkEOF) {
    if (lastWasLineEnd && Kind() == tkWhiteSpace && FScanner->PeekKind() == tkEndScript) {
      Advance();
      break;
    }
    lastWasLineEnd = Kind() == tkLineEnd;
    if (lastWasLineEnd) lineEndAt = text.size();
    text += Current().Bytes();
    Advance();
  }
  if (Kind() != tkEndScript) {
    ReportError(ExpectedScriptEnd);
    return false;
  }
  Advance();
  // The line end before "endscript" closes the block; it is no part of the script.
  if (lastWasLineEnd) text.resize(lineEndAt);
  const String script = Dedent(dsl_detail::Decoded(text), column > 1 ? static_cast<size_t>(column - 1) : 0);
  if (target.opaque) {
    target.opaque->AddRawProperty({name, script, true});
    return true;
  }
  if (target.lookup) {
    if (const TPropInfo* prop = target.lookup->Find(name, FNameHash)) {
      ApplyValue(*target.impl, *prop, script, at);
      if (target.places) target.places->PropertyPlaceRead(*prop, first);
    } else
      WarnUnknownProperty(target, name);
  }
  return true;
}

bool TDSLParser::MatchObjectWithRecovery(const String& typeId, const TTextPosition& at, const SerPtr& parent,
                                         const SerPtr& root) {
  if (FDepth >= kMaxNesting) {
    ReportError(NestingTooDeep, at, FScanner->CurrentTextPosition(), typeId, String());
    return false;
  }
  const TClassInfo* cls = FindClass(typeId);
  if (cls && KeepVariable(*cls, parent)) return true;
  IDeferredBlockHolder* holder = cls ? HolderOf(*cls, parent) : nullptr;
  if (holder && KeepBlock(typeId, at, *holder)) return true;
  const size_t warned = FWarnings.size();
  if (cls) {
    auto child = TSerializableObject::NewInstance(*cls, parent, String());
    if (!child) throw Exception(u"Invalid Implememtation Class : " + cls->ClassName());
    child->SetSourcePlace(PlaceOf(at));
    ISerializable* raw = child.get();
    const SerPtr serializable(std::move(child), raw);
    serializable->SetObjectStates(TObjectStates{osReading});
    serializable->SetRootObject(root);
    struct Holding {
      int& Depth;
      const bool On;
      ~Holding() { Depth -= On ? 1 : 0; }
    } holding{FHolding, holder != nullptr};
    FHolding += holding.On ? 1 : 0;
    if (!MatchObject(serializable, root)) {
      serializable->SetObjectStates(TObjectStates());
      return false;
    }
    parent->AddChildObject(serializable);
    // Read now, the block warns as it would have once made from its kept text.
    if (holder) HandWarnings(*holder, warned);
    return true;
  }
  // The name buffer is read again for the lines of the block: the type id needs its own copy.
  const String keptType = typeId;
  if (const auto& handler = GetClassNotFoundProc()) {
    bool raise = false;
    handler(keptType, raise);
    if (raise) throw ESerializableClassNotFound(keptType, u"class : " + keptType + u" not registered");
  }
  // Kept whole, so that saving the project writes it back instead of losing it.
  auto kept = std::make_shared<TDSLOpaqueObject>(keptType);
  kept->CreateEx(parent, String());
  kept->SetSourcePlace(PlaceOf(at));
  SerPtr serializable = kept->AsSerializable();
  serializable->SetObjectStates(TObjectStates{osReading});
  serializable->SetRootObject(root);
  if (!MatchObject(serializable, root)) return false;
  Warn(at, Format(u"Unknown object type \"%s\": the block is kept as it is", keptType), TLoadWarningKind::UnknownType,
       keptType);
  // Never handed to the parent's AddChildObject, which may refuse what is not its own kind (the
  // target collection does). A kept block holds its children itself, so their order stays.
  if (auto* keeper = dynamic_cast<TDSLOpaqueObject*>(parent->GetImplementation()))
    keeper->AddChildObject(serializable);
  else
    AttachOpaqueChild(parent, kept);
  return true;
}

}  // namespace ql
