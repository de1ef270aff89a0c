// The YAML library's node and option interfaces, its enumerations, its two error classes and the
// facade (TYAML) that loads and writes documents. Nothing here locks: a tree is used by one thread
// at a time; only the reference counts are thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Exception.h"
#include "base/Text.h"

namespace ql {
// Declares the types that the reader, the writers and their callers share. A document holds a root
// node, and a node is an IYAMLValue that is read as a scalar or reached as a sequence, mapping or
// set. Nodes, tags, directives and options travel as shared pointers to interfaces, which keeps
// callers apart from the classes behind them. TYAML is the way in: a load gives a document, its
// tree is read or changed, and a write turns a value, a document or a list of documents into YAML
// or JSON.
class TStream;
class TStringList;
class TEncoding;
}  // namespace ql

namespace ql::yaml {

using TDateTime = double;

// Fixed point with four decimals, as a 64-bit count of ten-thousandths.
struct TCurrency {
  // 1.25 is held as 12500. The 64-bit count reaches about 922,337,203,685,477.58 on either side of
  // zero.
  int64_t Scaled = 0;
  static TCurrency FromDouble(double v);
  // A double holds whole numbers exactly up to 2^53, so amounts beyond about 900,719,925,474 can
  // lose their last decimals here.
  double ToDouble() const { return static_cast<double>(Scaled) / 10000.0; }
  // Compares the counts, so equality is exact, with no rounding as between doubles.
  bool operator==(const TCurrency&) const = default;
};

// An unscoped enumeration puts its names straight into ql::yaml; the vt prefix keeps them from
// clashing with the others below.
enum TYAMLValueType : uint8_t {
  vtNull,
  vtBoolean,
  vtInteger,
  vtFloat,
  vtString,
  vtSequence,
  vtMapping,
  vtSet,
  vtTimestamp,
  vtAlias
};
// Each kind has its own query on IYAMLTagInfo, from IsStandardTag to IsUnresolved, so a new kind
// needs one there as well.
enum TYAMLTagType : uint8_t { ytStandard, ytGlobal, ytLocal, ytCustom, ytVerbatim, ytUnresolved };
// Block puts entries on lines of their own, flow uses brackets and braces, and mixed chooses by
// collection: five integers give [0, 1, 2, 3, 4], six go to block style.
enum TYAMLOutputFormat : uint8_t { yofBlock, yofFlow, yofMixed };
// Decides how a text of several lines is written. With bssNone it stays on one line in double
// quotes with \n escapes; literal keeps the line breaks under a "|" header. In YAML's folded form
// a reader joins single breaks into spaces.
enum TYAMLBlockScalarStyle : uint8_t { bssNone, bssLiteral, bssFolded };
// Tells a reader what to do with line breaks at the end of a block scalar. For content "a"
// followed by two breaks, clip keeps one, strip none and keep both; the headers are "|", "|-" and
// "|+".
enum TYAMLBlockChompingIndicator : uint8_t { bciClip, bciStrip, bciKeep };
enum TYAMLDuplicateKeyBehavior : uint8_t { dkOverwrite, dkError };

// A reader syntax error; the text is "<message> at line <l>, column <c>".
class EYAMLParseException : public Exception {
 public:
  EYAMLParseException(const String& message, int line, int column);
  const char* ClassName() const override { return "EYAMLParseException"; }
  int Line() const { return FLine; }
  int Column() const { return FColumn; }
  // The message without its position.
  const String& Reason() const { return FReason; }

 private:
  String FReason;
  int FLine;
  int FColumn;
};

QL_DECLARE_EXCEPTION(EYAMLPathError, Exception);

// The interfaces name each other in their signatures, so they are declared ahead; a shared pointer
// to a type that is not yet complete is enough for the aliases and declarations below.
class IYAMLValue;
class IYAMLCollection;
class IYAMLSequence;
class IYAMLMapping;
class IYAMLSet;
class IYAMLTagInfo;
class IYAMLDocument;
class IYAMLEmitOptions;
class IYAMLParserOptions;
class IYAMLVersionDirective;
class IYAMLTagDirective;
using PYAMLValue = std::shared_ptr<IYAMLValue>;
using PYAMLSequence = std::shared_ptr<IYAMLSequence>;
using PYAMLMapping = std::shared_ptr<IYAMLMapping>;
using PYAMLSet = std::shared_ptr<IYAMLSet>;
using PYAMLCollection = std::shared_ptr<IYAMLCollection>;
using PYAMLTagInfo = std::shared_ptr<IYAMLTagInfo>;
using PYAMLDocument = std::shared_ptr<IYAMLDocument>;
using PYAMLEmitOptions = std::shared_ptr<IYAMLEmitOptions>;
using PYAMLParserOptions = std::shared_ptr<IYAMLParserOptions>;
using PYAMLVersionDirective = std::shared_ptr<IYAMLVersionDirective>;
using PYAMLTagDirective = std::shared_ptr<IYAMLTagDirective>;
using TYAMLTagDirectives = std::vector<PYAMLTagDirective>;

// A tag taken apart. In YAML's terms "!!str" has the handle "!!" and the suffix "str"; the prefix
// is what the handle stands for, and prefix and suffix together make the resolved tag.
class IYAMLTagInfo {
 public:
  virtual ~IYAMLTagInfo() = default;
  virtual TYAMLTagType GetTagType() const = 0;
  virtual const String& GetOriginalText() const = 0;
  virtual const String& GetResolvedTag() const = 0;
  virtual const String& GetHandle() const = 0;
  virtual const String& GetSuffix() const = 0;
  virtual const String& GetPrefix() const = 0;
  virtual bool IsStandardTag() const = 0;
  virtual bool IsGlobalTag() const = 0;
  virtual bool IsLocalTag() const = 0;
  virtual bool IsCustomTag() const = 0;
  virtual bool IsVerbatimTag() const = 0;
  virtual bool IsUnresolved() const = 0;
  virtual bool AreEqual(const PYAMLTagInfo& other) const = 0;
  virtual String ToString() const = 0;
};

// Every node: a scalar or a collection. The parent link is weak.
class IYAMLValue {
 public:
  virtual ~IYAMLValue() = default;
  // The reference may point at the node's own text, so copy it if it must last beyond the next
  // SetComment or the node itself.
  virtual const String& GetComment() const = 0;
  virtual void SetComment(const String& text) = 0;
  virtual const String& GetTag() const = 0;
  virtual PYAMLTagInfo GetTagInfo() const = 0;
  // The weak link does not keep the parent alive: code that holds on to a child alone can outlive
  // the tree above it.
  virtual PYAMLValue GetParent() const = 0;
  virtual const String& GetRawValue() const = 0;
  virtual TYAMLValueType GetValueType() const = 0;
  virtual PYAMLValue GetValue(const String& key) = 0;
  // Counts and indexes are signed 32-bit numbers; a loop over GetNodes runs from 0 to GetCount() -
  // 1.
  virtual int32_t GetCount() const = 0;
  virtual PYAMLValue GetNodes(int32_t index) = 0;
  // Null and the empty string are different values. A bare "n: " loads as null, while "k: ''"
  // loads as a string, and the writer keeps them apart in the same way.
  virtual bool IsNull() const = 0;
  virtual bool IsBoolean() const = 0;
  virtual bool IsInteger() const = 0;
  virtual bool IsFloat() const = 0;
  virtual bool IsString() const = 0;
  virtual bool IsSequence() const = 0;
  virtual bool IsMapping() const = 0;
  // IYAMLSet inherits IYAMLSequence, so a cast to the sequence interface also succeeds for a set.
  // GetValueType has a separate value for each.
  virtual bool IsSet() const = 0;
  virtual bool IsScalar() const = 0;
  virtual bool IsAlias() const = 0;
  virtual bool IsTimeStamp() const = 0;
  virtual bool IsNumeric() const = 0;
  virtual bool AsBoolean() const = 0;
  virtual int64_t AsInteger() const = 0;
  virtual double AsFloat() const = 0;
  virtual TCurrency AsCurrency() const = 0;
  virtual String AsString() const = 0;
  // The collection forms are not const, unlike the scalar conversions above, because the interface
  // they return can change the tree.
  virtual PYAMLSequence AsSequence() = 0;
  virtual PYAMLMapping AsMapping() = 0;
  virtual PYAMLCollection AsCollection() = 0;
  virtual PYAMLSet AsSet() = 0;
  // This and the UTC form both return a plain double, so nothing in the type tells which one a
  // number came from; the caller has to keep track.
  virtual TDateTime AsLocalDateTime() const = 0;
  virtual TDateTime AsUTCDateTime() const = 0;
  virtual String ToString() const = 0;
  // Reports through its result whether the key was found and passes the node out in value, so a
  // lookup that may miss needs no separate test first.
  virtual bool TryGetValue(const String& key, PYAMLValue& value) = 0;
  virtual void SetTag(const String& text) = 0;
  virtual void SetTagInfo(const PYAMLTagInfo& info) = 0;
  // Takes the tag off the node itself. To leave tags out of one output and keep them in the tree,
  // use SetEmitTags(false) instead.
  virtual void ClearTag() = 0;
};

// Does not derive from IYAMLValue, so a holder of a PYAMLValue does not see ClearParent and has to
// cast across to reach it.
class IYAMLValuePrivate {
 public:
  virtual ~IYAMLValuePrivate() = default;
  virtual void ClearParent() = 0;
};

// The inheritance is virtual so that a class combining several of these interfaces still has one
// IYAMLValue, and a call such as GetCount stays unambiguous. A static_cast cannot go down from a
// virtual base; use AsSequence and its siblings or a dynamic cast.
class IYAMLCollection : public virtual IYAMLValue {
 public:
  virtual bool GetHasComments() const = 0;
  // These lines come on top of the single text of GetComment, which a collection inherits from
  // IYAMLValue. The list is returned by reference and can be edited in place.
  virtual TStringList& GetComments() = 0;
  virtual void SetComments(const TStringList* lines) = 0;
  virtual void AddComment(const String& text) = 0;
  virtual void ClearComments() = 0;
  virtual void Clear() = 0;
  // Matches come back together as a sequence, whereas QuerySingle passes one node out and reports
  // by its result whether there was one.
  virtual PYAMLSequence Query(const String& path) = 0;
  virtual bool QuerySingle(const String& path, PYAMLValue& match) = 0;
};

class IYAMLSequence : public virtual IYAMLCollection {
 public:
  virtual PYAMLValue GetItem(int32_t index) = 0;
  virtual String GetString(int32_t index) = 0;
  virtual int32_t GetInt(int32_t index) = 0;
  virtual int64_t GetLong(int32_t index) = 0;
  // The unsigned form covers values up to 18446744073709551615; the int64_t of AsInteger and
  // GetLong ends at 9223372036854775807.
  virtual uint64_t GetULong(int32_t index) = 0;
  virtual double GetFloat(int32_t index) = 0;
  virtual TCurrency GetCurrency(int32_t index) = 0;
  virtual TDateTime GetDateTime(int32_t index) = 0;
  virtual TDateTime GetUtcDateTime(int32_t index) = 0;
  virtual bool GetBool(int32_t index) = 0;
  virtual PYAMLSequence GetArray(int32_t index) = 0;
  virtual PYAMLMapping GetObj(int32_t index) = 0;
  virtual void SetString(int32_t index, const String& value) = 0;
  virtual void SetInt(int32_t index, int32_t value) = 0;
  virtual void SetLong(int32_t index, int64_t value) = 0;
  virtual void SetULong(int32_t index, uint64_t value) = 0;
  virtual void SetFloat(int32_t index, double value) = 0;
  virtual void SetCurrency(int32_t index, TCurrency value) = 0;
  virtual void SetDateTime(int32_t index, TDateTime value) = 0;
  virtual void SetUtcDateTime(int32_t index, TDateTime value) = 0;
  virtual void SetBool(int32_t index, bool value) = 0;
  virtual void SetArray(int32_t index, const PYAMLSequence& value) = 0;
  virtual void SetObject(int32_t index, const PYAMLMapping& value) = 0;
  // Takes an existing node. A collection that already has a place in the tree becomes shared by
  // this, and the YAML writer then writes it once with an anchor and as an alias after that.
  virtual PYAMLValue AddValue(const PYAMLValue& value) = 0;
  // Typed appends, each with a tag text or tag information.
  virtual PYAMLValue AddValue(bool value, const String& tag = {}) = 0;
  virtual PYAMLValue AddValue(bool value, const PYAMLTagInfo& tag) = 0;
  virtual PYAMLValue AddValue(int32_t value, const String& tag = {}) = 0;
  virtual PYAMLValue AddValue(int32_t value, const PYAMLTagInfo& tag) = 0;
  virtual PYAMLValue AddValue(uint32_t value, const String& tag = {}) = 0;
  virtual PYAMLValue AddValue(uint32_t value, const PYAMLTagInfo& tag) = 0;
  // An integer type outside the listed ones, such as long long where int64_t is long, converts
  // equally well to several overloads and does not compile; cast it to one of these.
  virtual PYAMLValue AddValue(int64_t value, const String& tag = {}) = 0;
  virtual PYAMLValue AddValue(int64_t value, const PYAMLTagInfo& tag) = 0;
  virtual PYAMLValue AddValue(uint64_t value, const String& tag = {}) = 0;
  virtual PYAMLValue AddValue(uint64_t value, const PYAMLTagInfo& tag) = 0;
  virtual PYAMLValue AddValue(float value, const String& tag = {}) = 0;
  virtual PYAMLValue AddValue(float value, const PYAMLTagInfo& tag) = 0;
  virtual PYAMLValue AddValue(double value, const String& tag = {}) = 0;
  virtual PYAMLValue AddValue(double value, const PYAMLTagInfo& tag) = 0;
  virtual PYAMLValue AddCurrencyValue(TCurrency value, const String& tag = {}) = 0;
  virtual PYAMLValue AddCurrencyValue(TCurrency value, const PYAMLTagInfo& tag) = 0;
  virtual PYAMLValue AddValue(const String& value, const String& tag = {}) = 0;
  virtual PYAMLValue AddValue(const String& value, const PYAMLTagInfo& tag) = 0;
  // TDateTime is only another name for double, so the isUTC argument is what selects this
  // overload: AddValue(d) adds a float, AddValue(d, true) a timestamp.
  virtual PYAMLValue AddValue(TDateTime value, bool isUTC, const String& tag = {}) = 0;
  virtual PYAMLValue AddValue(TDateTime value, bool isUTC, const PYAMLTagInfo& tag) = 0;
  // A text literal is text, never a boolean.
  PYAMLValue AddValue(const Char* value, const String& tag = {}) { return AddValue(String(value), tag); }
  // Returns the new, empty child and not this sequence, so calls can go on one level down, as in
  // AddSequence()->AddValue(u"in").
  virtual PYAMLMapping AddMapping(const String& tag = {}) = 0;
  virtual PYAMLMapping AddMapping(const PYAMLTagInfo& tag) = 0;
  virtual PYAMLSequence AddSequence(const String& tag = {}) = 0;
  virtual PYAMLSequence AddSequence(const PYAMLTagInfo& tag) = 0;
  virtual PYAMLSet AddSet(const String& tag = {}) = 0;
  virtual PYAMLSet AddSet(const PYAMLTagInfo& tag) = 0;
};

// Adds no calls of its own; the separate type lets a set be told from a sequence. In block style
// its items are written after "? " instead of "- ".
class IYAMLSet : public virtual IYAMLSequence {};

// Keys are texts, not nodes, so a number or a collection cannot be a key as such. An empty key is
// allowed and is written as ''. Entries are written in the order in which they were added.
class IYAMLMapping : public virtual IYAMLCollection {
 public:
  virtual const String& GetKey(int32_t index) const = 0;
  virtual String GetObjectString(const String& key) = 0;
  virtual int32_t GetObjectInt(const String& key) = 0;
  virtual int64_t GetObjectLong(const String& key) = 0;
  virtual uint64_t GetObjectULong(const String& key) = 0;
  virtual double GetObjectFloat(const String& key) = 0;
  virtual TCurrency GetObjectCurrency(const String& key) = 0;
  virtual TDateTime GetObjectDateTime(const String& key) = 0;
  virtual TDateTime GetObjectUtcDateTime(const String& key) = 0;
  virtual bool GetObjectBool(const String& key) = 0;
  virtual PYAMLSequence GetArray(const String& key) = 0;
  virtual PYAMLMapping GetObj(const String& key) = 0;
  // Stores an empty text as an empty string, which the tagged AddOrSetValue does not do when its
  // tag is empty.
  virtual void SetObjectString(const String& key, const String& value) = 0;
  virtual void SetObjectInt(const String& key, int32_t value) = 0;
  virtual void SetObjectLong(const String& key, int64_t value) = 0;
  virtual void SetObjectULong(const String& key, uint64_t value) = 0;
  virtual void SetObjectFloat(const String& key, double value) = 0;
  virtual void SetObjectCurrency(const String& key, TCurrency value) = 0;
  virtual void SetObjectDateTime(const String& key, TDateTime value) = 0;
  virtual void SetObjectUtcDateTime(const String& key, TDateTime value) = 0;
  virtual void SetObjectBool(const String& key, bool value) = 0;
  virtual void SetArray(const String& key, const PYAMLSequence& value) = 0;
  // Puts the given mapping itself into the tree, not a copy. Set under a second key it is the same
  // node, so a later change shows in both places, and the output is "a: &a1" and then "b: *a1".
  virtual void SetObject(const String& key, const PYAMLMapping& value) = 0;
  // The tag has no default here, unlike in IYAMLSequence; pass u"" for none.
  virtual PYAMLValue AddOrSetValue(const String& key, bool value, const String& tag) = 0;
  virtual PYAMLValue AddOrSetValue(const String& key, bool value, const PYAMLTagInfo& tag) = 0;
  virtual PYAMLValue AddOrSetValue(const String& key, int32_t value, const String& tag) = 0;
  virtual PYAMLValue AddOrSetValue(const String& key, int32_t value, const PYAMLTagInfo& tag) = 0;
  virtual PYAMLValue AddOrSetValue(const String& key, uint32_t value, const String& tag) = 0;
  virtual PYAMLValue AddOrSetValue(const String& key, uint32_t value, const PYAMLTagInfo& tag) = 0;
  virtual PYAMLValue AddOrSetValue(const String& key, int64_t value, const String& tag) = 0;
  virtual PYAMLValue AddOrSetValue(const String& key, int64_t value, const PYAMLTagInfo& tag) = 0;
  virtual PYAMLValue AddOrSetValue(const String& key, uint64_t value, const String& tag) = 0;
  virtual PYAMLValue AddOrSetValue(const String& key, uint64_t value, const PYAMLTagInfo& tag) = 0;
  virtual PYAMLValue AddOrSetValue(const String& key, float value, const String& tag) = 0;
  virtual PYAMLValue AddOrSetValue(const String& key, float value, const PYAMLTagInfo& tag) = 0;
  virtual PYAMLValue AddOrSetValue(const String& key, double value, const String& tag) = 0;
  virtual PYAMLValue AddOrSetValue(const String& key, double value, const PYAMLTagInfo& tag) = 0;
  virtual PYAMLValue AddOrSetCurrencyValue(const String& key, TCurrency value, const String& tag) = 0;
  virtual PYAMLValue AddOrSetCurrencyValue(const String& key, TCurrency value, const PYAMLTagInfo& tag) = 0;
  // Pass text as a String, as in String(u"v"): a bare literal is a pointer, and its built-in
  // conversion to bool wins over making a String. An empty text with an empty tag is stored as
  // null.
  virtual PYAMLValue AddOrSetValue(const String& key, const String& value, const String& tag) = 0;
  virtual PYAMLValue AddOrSetValue(const String& key, const String& value, const PYAMLTagInfo& tag) = 0;
  // As in the sequence, isUTC alone separates a timestamp from a float, since both values are
  // doubles.
  virtual PYAMLValue AddOrSetValue(const String& key, TDateTime value, bool isUTC, const String& tag) = 0;
  virtual PYAMLValue AddOrSetValue(const String& key, TDateTime value, bool isUTC, const PYAMLTagInfo& tag) = 0;
  // Returns the child stored under the key, ready to be filled:
  // AddOrSetSequence(u"s")->AddValue(1).
  virtual PYAMLSequence AddOrSetSequence(const String& key, const String& tag = {}) = 0;
  virtual PYAMLSequence AddOrSetSequence(const String& key, const PYAMLTagInfo& tag) = 0;
  virtual PYAMLMapping AddOrSetMapping(const String& key, const String& tag = {}) = 0;
  virtual PYAMLMapping AddOrSetMapping(const String& key, const PYAMLTagInfo& tag) = 0;
  virtual PYAMLSet AddOrSetSet(const String& key, const String& tag = {}) = 0;
  virtual PYAMLSet AddOrSetSet(const String& key, const PYAMLTagInfo& tag) = 0;
  virtual bool ContainsKey(const String& key) const = 0;
  virtual bool Contains(const String& key) const = 0;
};

class IYAMLMappingPrivate {
 public:
  virtual ~IYAMLMappingPrivate() = default;
  // Accepts a node of whatever kind, where the public mapping interface offers scalars by type and
  // SetArray and SetObject for collections.
  virtual void AddOrSetValue(const String& key, const PYAMLValue& value) = 0;
  virtual void MergeMapping(const PYAMLMapping& source) = 0;
};

// The version of a "%YAML 1.2" line as two whole numbers, 1 and 2, so that 1.10 and 1.1 stay
// different.
class IYAMLVersionDirective {
 public:
  virtual ~IYAMLVersionDirective() = default;
  virtual int32_t GetMajor() const = 0;
  virtual int32_t GetMinor() const = 0;
  virtual String ToString() const = 0;
  virtual bool IsCompatible(const PYAMLVersionDirective& other) const = 0;
};

// In YAML a "%TAG" line ties a handle to a prefix; a tag written with the handle stands for the
// prefix followed by its suffix.
class IYAMLTagDirective {
 public:
  virtual ~IYAMLTagDirective() = default;
  virtual const String& GetHandle() const = 0;
  virtual const String& GetPrefix() const = 0;
  virtual String ToString() const = 0;
};

// One record serves both the YAML and the JSON writer. The YAML writer works on a copy, so changes
// made through its Options() do not come back to this record.
class IYAMLEmitOptions {
 public:
  virtual ~IYAMLEmitOptions() = default;
  virtual TYAMLOutputFormat GetFormat() const = 0;
  virtual void SetFormat(TYAMLOutputFormat value) = 0;
  virtual uint32_t GetIndentSize() const = 0;
  virtual void SetIndentSize(uint32_t value) = 0;
  virtual bool GetQuoteStrings() const = 0;
  virtual void SetQuoteStrings(bool value) = 0;
  // Puts "---" before and "..." after a document. The facade turns it on for a list of two or more
  // YAML documents, whatever the first one's options say.
  virtual bool GetEmitDocumentMarkers() const = 0;
  virtual void SetEmitDocumentMarkers(bool value) = 0;
  virtual uint32_t GetMaxLineLength() const = 0;
  virtual void SetMaxLineLength(uint32_t value) = 0;
  virtual std::shared_ptr<const TEncoding> GetEncoding() const = 0;
  virtual void SetEncoding(std::shared_ptr<const TEncoding> value) = 0;
  // In a list of YAML documents written to one stream, the mark can come before the first alone;
  // the facade switches it off for the rest.
  virtual bool GetWriteBOM() const = 0;
  virtual void SetWriteBOM(bool value) = 0;
  virtual bool GetEmitTags() const = 0;
  virtual void SetEmitTags(bool value) = 0;
  // By default a null in block style is left empty, as in "none: "; in flow style it is written as
  // null even then.
  virtual bool GetEmitExplicitNull() const = 0;
  virtual void SetEmitExplicitNull(bool value) = 0;
  virtual bool GetEmitTagDirectives() const = 0;
  virtual void SetEmitTagDirectives(bool value) = 0;
  // Turning this on also writes the "---" line, even with document markers off.
  virtual bool GetEmitYAMLDirective() const = 0;
  virtual void SetEmitYAMLDirective(bool value) = 0;
  virtual bool GetPrettyPrint() const = 0;
  virtual void SetPrettyPrint(bool value) = 0;
  virtual TYAMLBlockScalarStyle GetBlockScalarStyle() const = 0;
  virtual void SetBlockScalarStyle(TYAMLBlockScalarStyle value) = 0;
  // Has an effect only where a block scalar is written, so not with bssNone.
  virtual TYAMLBlockChompingIndicator GetBlockChompingIndicator() const = 0;
  virtual void SetBlockChompingIndicator(TYAMLBlockChompingIndicator value) = 0;
  virtual PYAMLEmitOptions Clone() const = 0;
};

// There is no Clone here: the load of a ".json" file copies the settings by hand, so a new one has
// to be added there too.
class IYAMLParserOptions {
 public:
  virtual ~IYAMLParserOptions() = default;
  virtual TYAMLDuplicateKeyBehavior GetDuplicateKeyBehavior() const = 0;
  virtual void SetDuplicateKeyBehavior(TYAMLDuplicateKeyBehavior value) = 0;
  virtual bool GetJSONMode() const = 0;
  virtual void SetJSONMode(bool value) = 0;
};

class IYAMLDocument {
 public:
  virtual ~IYAMLDocument() = default;
  virtual PYAMLVersionDirective GetVersion() const = 0;
  // The options used by the writes that take a document; those calls have no options argument.
  virtual PYAMLEmitOptions GetOptions() const = 0;
  virtual PYAMLValue GetRoot() const = 0;
  virtual bool GetIsMapping() const = 0;
  virtual bool GetIsSequence() const = 0;
  virtual bool GetIsSet() const = 0;
  virtual bool GetIsScalar() const = 0;
  virtual bool GetIsNull() const = 0;
  // Returned by reference, so directives can be added to or removed from the document's own list.
  virtual TYAMLTagDirectives& GetTagDirectives() = 0;
  virtual void WriteToFile(const String& fileName) = 0;
  virtual String ToYAMLString() = 0;
  virtual PYAMLMapping AsMapping() = 0;
  virtual PYAMLSequence AsSequence() = 0;
  virtual PYAMLSet AsSet() = 0;
  virtual PYAMLSequence Query(const String& path) = 0;
  virtual bool QuerySingle(const String& path, PYAMLValue& match) = 0;
};

using TYAMLDocuments = std::vector<PYAMLDocument>;

// The entry point: class-level operations only.
class TYAML {
 public:
  TYAML() = delete;
  static PYAMLDocument CreateMapping();
  static PYAMLDocument CreateSequence();
  static PYAMLDocument CreateSet();
  static PYAMLParserOptions CreateParserOptions();
  static PYAMLEmitOptions CreateWriterOptions();
  static PYAMLParserOptions DefaultParserOptions();
  static PYAMLEmitOptions DefaultWriterOptions();

  static PYAMLDocument LoadFromString(const String& text, const PYAMLParserOptions& options = nullptr);
  static PYAMLDocument LoadFromStream(TStream* stream, const PYAMLParserOptions& options = nullptr);
  static PYAMLDocument LoadFromFile(const String& fileName, const PYAMLParserOptions& options = nullptr);
  // Gives a list with the documents of the text, where LoadFromString gives a single document.
  static TYAMLDocuments LoadAllFromString(const String& text, const PYAMLParserOptions& options = nullptr);
  static TYAMLDocuments LoadAllFromStream(TStream* stream, const PYAMLParserOptions& options = nullptr);
  static TYAMLDocuments LoadAllFromFile(const String& fileName, const PYAMLParserOptions& options = nullptr);

  // To write a document's content with other options, pass its GetRoot() here; the version and tag
  // directives belong to the document and do not come along.
  static String WriteToString(const PYAMLValue& value, const PYAMLEmitOptions& options = nullptr);
  static String WriteToString(const PYAMLDocument& doc);
  static String WriteToString(const TYAMLDocuments& docs);
  static void WriteToStream(const PYAMLValue& value, TStream& stream, const PYAMLEmitOptions& options = nullptr);
  static void WriteToStream(const PYAMLDocument& doc, TStream& stream);
  static void WriteToStream(const TYAMLDocuments& docs, TStream& stream);
  static void WriteToFile(const PYAMLValue& value, const String& fileName, const PYAMLEmitOptions& options = nullptr);
  static void WriteToFile(const PYAMLDocument& doc, const String& fileName);
  static void WriteToFile(const TYAMLDocuments& docs, const String& fileName);

  static String WriteToJSONString(const PYAMLValue& value, const PYAMLEmitOptions& options = nullptr);
  static String WriteToJSONString(const PYAMLDocument& doc);
  // The result is one JSON array, where the YAML form sets the documents one after another.
  static String WriteToJSONString(const TYAMLDocuments& docs);
  static void WriteToJSONStream(const PYAMLValue& value, TStream& stream, const PYAMLEmitOptions& options = nullptr);
  static void WriteToJSONStream(const PYAMLDocument& doc, TStream& stream);
  static void WriteToJSONStream(const TYAMLDocuments& docs, TStream& stream);
  static void WriteToJSONFile(const PYAMLValue& value, const String& fileName,
                              const PYAMLEmitOptions& options = nullptr);
  static void WriteToJSONFile(const PYAMLDocument& doc, const String& fileName);
  // Like the YAML form, does nothing for an empty list, so an existing file keeps its content.
  static void WriteToJSONFile(const TYAMLDocuments& docs, const String& fileName);
};

}  // namespace ql::yaml
