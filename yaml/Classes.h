// The document model: scalar values, sequences, sets and mappings, documents, directives and the
// emit and parser option records. A collection owns its children; a child's parent link is weak.
// Nothing locks: one thread changes a tree at a time.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "yaml/YAML.h"

namespace ql::yaml {

// The scalar class and the base of every node.
class TYAMLValue : public virtual IYAMLValue,
                   public IYAMLValuePrivate,
                   public std::enable_shared_from_this<TYAMLValue> {
 public:
  // The parent is kept as a weak link only; making a node does not add it to the parent. Callers
  // store it separately, as Add and Put do. A tag may replace valueType, and text that does not
  // fit the tag throws from here.
  TYAMLValue(const PYAMLValue& parent, TYAMLValueType valueType, String&& rawValue, const String& tag);
  TYAMLValue(const PYAMLValue& parent, TYAMLValueType valueType, String&& rawValue, const PYAMLTagInfo& tagInfo);
  static PYAMLValue CreateNull();
  static PYAMLValue Make(const PYAMLValue& parent, TYAMLValueType valueType, String rawValue, const String& tag = {});
  static PYAMLValue Make(const PYAMLValue& parent, TYAMLValueType valueType, String rawValue,
                         const PYAMLTagInfo& tagInfo);

  // The reference stays tied to what the node had at the time: before the first tag or comment it
  // is the shared empty string, which a later SetComment does not change.
  const String& GetComment() const override { return FExtras ? FExtras->Comment : NoText(); }
  void SetComment(const String& text) override;
  const String& GetTag() const override { return FExtras ? FExtras->Tag : NoText(); }
  PYAMLTagInfo GetTagInfo() const override { return FExtras ? FExtras->TagInfo : nullptr; }
  // Null both for a node without a parent and for one whose parent has been destroyed.
  PYAMLValue GetParent() const override { return FParent.lock(); }
  const String& GetRawValue() const override { return FRawValue; }
  TYAMLValueType GetValueType() const override { return FValueType; }
  PYAMLValue GetValue(const String& key) override;
  int32_t GetCount() const override { return 0; }
  PYAMLValue GetNodes(int32_t index) override;
  bool IsNull() const override { return FValueType == vtNull; }
  bool IsBoolean() const override { return FValueType == vtBoolean; }
  bool IsInteger() const override { return FValueType == vtInteger; }
  bool IsFloat() const override { return FValueType == vtFloat; }
  bool IsString() const override { return FValueType == vtString; }
  bool IsSequence() const override { return FValueType == vtSequence; }
  bool IsMapping() const override { return FValueType == vtMapping; }
  bool IsSet() const override { return FValueType == vtSet; }
  // A null is a scalar by this test. An alias is neither a scalar nor a collection.
  bool IsScalar() const override { return !IsCollection() && FValueType != vtAlias; }
  bool IsAlias() const override { return FValueType == vtAlias; }
  bool IsTimeStamp() const override { return FValueType == vtTimestamp; }
  bool IsNumeric() const override { return FValueType == vtInteger || FValueType == vtFloat; }
  bool IsCollection() const { return FValueType == vtSequence || FValueType == vtMapping || FValueType == vtSet; }
  bool IsTaggedAs(StringView text) const;
  // The As accessors throw when the value type differs, with no conversion between types. AsString
  // is the exception: it returns the raw text whatever the type, and an empty string for null.
  bool AsBoolean() const override;
  int64_t AsInteger() const override;
  double AsFloat() const override;
  TCurrency AsCurrency() const override;
  String AsString() const override;
  PYAMLSequence AsSequence() override;
  PYAMLMapping AsMapping() override;
  PYAMLCollection AsCollection() override;
  PYAMLSet AsSet() override;
  TDateTime AsLocalDateTime() const override;
  TDateTime AsUTCDateTime() const override;
  String ToString() const override;
  bool TryGetValue(const String& key, PYAMLValue& value) override;
  // Replaces the tag and its parsed form but not the value type: an integer given !!str here still
  // answers IsInteger. The conversion happens only at construction.
  void SetTag(const String& text) override;
  void SetTagInfo(const PYAMLTagInfo& info) override;
  void ClearTag() override;
  // Afterwards GetParent returns null and FindRoot stops at this node. The old parent's own
  // pointer to it is untouched.
  void ClearParent() override { FParent.reset(); }

  // The value itself when it has no parent, else its topmost ancestor.
  PYAMLValue FindRoot();
  // Works only on a node that a shared_ptr owns, so not inside a constructor; shared_from_this
  // throws bad_weak_ptr otherwise.
  PYAMLValue Self() { return shared_from_this(); }

 protected:
  void ApplyTagConversion();

  TYAMLValueType FValueType;
  // A scalar's value exists only as this text, and the accessors parse it on each call. For an
  // alias it is the text ToString prints after the asterisk.
  String FRawValue;
  // The parent holds its children by strong pointers, so a strong link back would form a cycle
  // that is never freed. A child kept on its own outlives its parent and then reports none.
  std::weak_ptr<IYAMLValue> FParent;

 private:
  // Few nodes carry a tag or a comment: keeping them apart keeps a document's nodes small.
  struct TExtras {
    // The tag's text and its parsed form are written together by StoreTag, so they stay in step.
    // Under SetTag the text is the caller's; under SetTagInfo it is the info's ToString.
    String Tag;
    PYAMLTagInfo TagInfo;
    String Comment;
  };
  static const String& NoText();
  TExtras& Extras();
  void StoreTag(String text, PYAMLTagInfo info);

  // Null until a tag or a nonempty comment is first stored. Clearing them later empties the fields
  // but keeps the record.
  std::unique_ptr<TExtras> FExtras;
};

// Text forms of typed values (YAMLFormatSettings).
String YAMLBoolText(bool value);
// At most four decimals, without trailing zeros: scaled 12500 gives "1.25".
String YAMLCurrencyText(TCurrency value);

// The common part of sequences, sets and mappings: a list of comment lines, path queries and the
// check on new children. The interfaces are virtual bases, so a node holds one copy of each
// however many classes name it.
class TYAMLCollection : public TYAMLValue, public virtual IYAMLCollection {
 public:
  TYAMLCollection(const PYAMLValue& parent, TYAMLValueType valueType, const String& tag);
  TYAMLCollection(const PYAMLValue& parent, TYAMLValueType valueType, const PYAMLTagInfo& tagInfo);
  ~TYAMLCollection() override;
  bool GetHasComments() const override;
  TStringList& GetComments() override;
  void SetComments(const TStringList* lines) override;
  void AddComment(const String& text) override;
  void ClearComments() override;
  PYAMLSequence Query(const String& path) override;
  bool QuerySingle(const String& path, PYAMLValue& match) override;

 protected:
  // Refuses none and a collection that would hold itself.
  void CheckChild(const PYAMLValue& value, const char16_t* what);

  // Separate from the single comment in TYAMLValue, which SetComment writes.
  std::unique_ptr<TStringList> FComments;
};

// An ordered list of child nodes. Typed getters find the element through Checked and read it with
// the matching accessor. The inline adders turn their argument into text and end in AddValue(const
// PYAMLValue&), the one TYAMLSet overrides, so a set applies its rule to them as well.
class TYAMLSequence : public TYAMLCollection, public virtual IYAMLSequence {
 public:
  TYAMLSequence(const PYAMLValue& parent, const String& tag = {});
  TYAMLSequence(const PYAMLValue& parent, const PYAMLTagInfo& tagInfo);
  static PYAMLSequence Create(const PYAMLValue& parent = nullptr, const String& tag = {});

  int32_t GetCount() const override { return static_cast<int32_t>(FItems.size()); }
  PYAMLValue GetNodes(int32_t index) override { return GetItem(index); }
  PYAMLValue GetValue(const String& key) override;
  void Clear() override;
  // A view of the live storage, without a copy. Adding items can reallocate it and invalidate
  // iterators and references to its elements.
  const std::vector<PYAMLValue>& Items() const { return FItems; }
  // For the reader and the queries, whose values never contain themselves.
  void AppendUnchecked(PYAMLValue value) { FItems.push_back(std::move(value)); }
  // Moves the items from `from` on out of the stack, in one allocation of the right size.
  void AdoptItems(std::vector<PYAMLValue>& stack, size_t from);

  PYAMLValue GetItem(int32_t index) override;
  String GetString(int32_t index) override { return Checked(index)->AsString(); }
  // Keeps the low 32 bits: an element of 4294967301 reads as 5. GetLong returns the whole value.
  int32_t GetInt(int32_t index) override { return static_cast<int32_t>(Checked(index)->AsInteger()); }
  int64_t GetLong(int32_t index) override { return Checked(index)->AsInteger(); }
  // Undoes the cast in AsInteger: 18446744073709551615 passes through as -1 and comes out
  // unchanged.
  uint64_t GetULong(int32_t index) override { return static_cast<uint64_t>(Checked(index)->AsInteger()); }
  double GetFloat(int32_t index) override { return Checked(index)->AsFloat(); }
  TCurrency GetCurrency(int32_t index) override { return Checked(index)->AsCurrency(); }
  TDateTime GetDateTime(int32_t index) override { return Checked(index)->AsLocalDateTime(); }
  TDateTime GetUtcDateTime(int32_t index) override { return Checked(index)->AsUTCDateTime(); }
  bool GetBool(int32_t index) override { return Checked(index)->AsBoolean(); }
  // Hands out the element itself, so changes made through the result show up in this sequence.
  PYAMLSequence GetArray(int32_t index) override { return Checked(index)->AsSequence(); }
  PYAMLMapping GetObj(int32_t index) override { return Checked(index)->AsMapping(); }
  void SetString(int32_t index, const String& value) override;
  void SetInt(int32_t index, int32_t value) override { SetLong(index, value); }
  void SetLong(int32_t index, int64_t value) override;
  void SetULong(int32_t index, uint64_t value) override;
  void SetFloat(int32_t index, double value) override;
  void SetCurrency(int32_t index, TCurrency value) override;
  void SetDateTime(int32_t index, TDateTime value) override;
  void SetUtcDateTime(int32_t index, TDateTime value) override;
  void SetBool(int32_t index, bool value) override;
  void SetArray(int32_t index, const PYAMLSequence& value) override;
  void SetObject(int32_t index, const PYAMLMapping& value) override;

  PYAMLValue AddValue(const PYAMLValue& value) override;
  using IYAMLSequence::AddValue;
  // The tag is applied to the text, so it has to suit it. A true with the tag !!str becomes the
  // string "true", while !!int throws and leaves the sequence as it was.
  PYAMLValue AddValue(bool v, const String& t) override { return Add(vtBoolean, YAMLBoolText(v), t); }
  PYAMLValue AddValue(bool v, const PYAMLTagInfo& t) override { return Add(vtBoolean, YAMLBoolText(v), t); }
  PYAMLValue AddValue(int32_t v, const String& t) override { return AddValue(static_cast<int64_t>(v), t); }
  PYAMLValue AddValue(int32_t v, const PYAMLTagInfo& t) override { return AddValue(static_cast<int64_t>(v), t); }
  PYAMLValue AddValue(uint32_t v, const String& t) override { return AddValue(static_cast<uint64_t>(v), t); }
  PYAMLValue AddValue(uint32_t v, const PYAMLTagInfo& t) override { return AddValue(static_cast<uint64_t>(v), t); }
  PYAMLValue AddValue(int64_t v, const String& t) override;
  PYAMLValue AddValue(int64_t v, const PYAMLTagInfo& t) override;
  PYAMLValue AddValue(uint64_t v, const String& t) override;
  PYAMLValue AddValue(uint64_t v, const PYAMLTagInfo& t) override;
  // Widening keeps the float's exact value, so 0.1f goes on as about 0.1000000015, not as the
  // double 0.1.
  PYAMLValue AddValue(float v, const String& t) override { return AddValue(static_cast<double>(v), t); }
  PYAMLValue AddValue(float v, const PYAMLTagInfo& t) override { return AddValue(static_cast<double>(v), t); }
  PYAMLValue AddValue(double v, const String& t) override;
  PYAMLValue AddValue(double v, const PYAMLTagInfo& t) override;
  // The text comes from the scaled integer, without passing through a double. The node is typed
  // vtFloat, so both AsFloat and AsCurrency read it.
  PYAMLValue AddCurrencyValue(TCurrency v, const String& t) override { return Add(vtFloat, YAMLCurrencyText(v), t); }
  PYAMLValue AddCurrencyValue(TCurrency v, const PYAMLTagInfo& t) override {
    return Add(vtFloat, YAMLCurrencyText(v), t);
  }
  // An empty string stays a string here; the tagged AddOrSetValue of a mapping makes it null
  // instead.
  PYAMLValue AddValue(const String& v, const String& t) override { return Add(vtString, v, t); }
  PYAMLValue AddValue(const String& v, const PYAMLTagInfo& t) override { return Add(vtString, v, t); }
  PYAMLValue AddValue(TDateTime v, bool isUTC, const String& t) override;
  PYAMLValue AddValue(TDateTime v, bool isUTC, const PYAMLTagInfo& t) override;
  PYAMLMapping AddMapping(const String& tag) override;
  PYAMLMapping AddMapping(const PYAMLTagInfo& tag) override;
  PYAMLSequence AddSequence(const String& tag) override;
  PYAMLSequence AddSequence(const PYAMLTagInfo& tag) override;
  PYAMLSet AddSet(const String& tag) override;
  PYAMLSet AddSet(const PYAMLTagInfo& tag) override;

 protected:
  TYAMLSequence(const PYAMLValue& parent, TYAMLValueType kind, const String& tag);
  TYAMLSequence(const PYAMLValue& parent, TYAMLValueType kind, const PYAMLTagInfo& tagInfo);
  const PYAMLValue& Checked(int32_t index) const;
  void Replace(int32_t index, TYAMLValueType kind, String raw, const String& tag = {});
  template <class Tag>
  PYAMLValue Add(TYAMLValueType kind, String raw, const Tag& tag) {
    // Tag is a String or a PYAMLTagInfo and selects the Make overload. The node is complete before
    // it is added, so a tag error leaves FItems unchanged.
    PYAMLValue v = TYAMLValue::Make(Self(), kind, std::move(raw), tag);
    // A virtual call, so in a set it runs the duplicate check.
    AddValue(v);
    return v;
  }

  // Holds the strong pointers that keep the children alive, in sequence order.
  std::vector<PYAMLValue> FItems;
};

// A sequence that refuses a second member with the same text, case ignored.
class TYAMLSet : public TYAMLSequence, public virtual IYAMLSet {
 public:
  TYAMLSet(const PYAMLValue& parent, const String& tag = {});
  TYAMLSet(const PYAMLValue& parent, const PYAMLTagInfo& tagInfo);
  static PYAMLSet Create(const PYAMLValue& parent = nullptr, const String& tag = {});
  PYAMLValue AddValue(const PYAMLValue& value) override;
  using TYAMLSequence::AddValue;
  // FItems and FValues have to be emptied together; a text left in FValues would still count as a
  // member and keep its value from being added again.
  void Clear() override;

 private:
  struct TextLess {
    bool operator()(const String& a, const String& b) const;
  };
  // The texts of the members, kept beside FItems: the vector holds the order, this set answers
  // whether a text is taken without a scan.
  std::set<String, TextLess> FValues;
};

// Key and value pairs with lookup by exact key. The inline typed setters build a node through Put,
// which ends in the core AddOrSetValue. The inline typed getters go through Entry, so reading a
// missing key adds it: GetObjectInt on an empty mapping returns 0 and leaves one entry.
class TYAMLMapping : public TYAMLCollection, public virtual IYAMLMapping, public IYAMLMappingPrivate {
 public:
  TYAMLMapping(const PYAMLValue& parent, const String& tag = {});
  TYAMLMapping(const PYAMLValue& parent, const PYAMLTagInfo& tagInfo);
  static PYAMLMapping Create(const PYAMLValue& parent = nullptr, const String& tag = {});

  int32_t GetCount() const override { return static_cast<int32_t>(FPairs.size()); }
  const String& GetKey(int32_t index) const override;
  PYAMLValue GetValue(const String& key) override;
  PYAMLValue GetNodes(int32_t index) override;
  bool TryGetValue(const String& key, PYAMLValue& value) override;
  void Clear() override;
  // The value at a position of the key order.
  const PYAMLValue& ValueAt(int32_t index) const { return FPairs[static_cast<size_t>(index)].second; }
  // Null when the key is missing, and nothing is added. The pointer leads into the stored pairs,
  // so use it before the next store, which may move them.
  const PYAMLValue* Find(const String& key) const;
  // For the reader, whose values never contain themselves.
  void StoreUnchecked(String key, PYAMLValue value);

  using TPair = std::pair<String, PYAMLValue>;
  // Gathers the reader's entries of one mapping on a stack shared by all mappings being read, then
  // moves them in at once, so that they take one allocation of the right size. A merge or a
  // mapping past a few keys stores directly. Keys and values behave as with StoreUnchecked.
  class TBuilder {
   public:
    // FBase marks where this mapping's entries begin. If an outer mapping has three entries
    // waiting on the stack when it meets an inner one, the inner builder starts at 3 and leaves
    // those below alone.
    TBuilder(TYAMLMapping& map, std::vector<TPair>& stack) : FMap(map), FStack(stack), FBase(stack.size()) {}
    // Each builder cuts the shared stack back to its own base, so nested builders must end in the
    // reverse order of their creation.
    ~TBuilder() {
      if (!FDirect) FStack.resize(FBase);  // a failed read: the entries go with it
    }
    // A copy would cut back the same stretch of the stack a second time.
    TBuilder(const TBuilder&) = delete;
    TBuilder& operator=(const TBuilder&) = delete;
    bool Contains(const String& key) const;
    void Store(String key, PYAMLValue value);
    void Merge(const PYAMLMapping& source);
    // Moves the gathered entries in; later entries are stored directly.
    void Finish();

   private:
    TYAMLMapping& FMap;
    std::vector<TPair>& FStack;
    // A position, not a pointer, because the stack may reallocate as entries are pushed.
    size_t FBase;
    // Once true, the destructor leaves the stack alone.
    bool FDirect = false;
  };

  String GetObjectString(const String& key) override { return Entry(key, vtString, u"")->AsString(); }
  int32_t GetObjectInt(const String& key) override {
    return static_cast<int32_t>(Entry(key, vtInteger, u"0")->AsInteger());
  }
  int64_t GetObjectLong(const String& key) override { return Entry(key, vtInteger, u"0")->AsInteger(); }
  uint64_t GetObjectULong(const String& key) override {
    return static_cast<uint64_t>(Entry(key, vtInteger, u"0")->AsInteger());
  }
  // The default serves only a missing key. An existing entry typed vtInteger throws, since AsFloat
  // does not convert.
  double GetObjectFloat(const String& key) override { return Entry(key, vtFloat, u"0")->AsFloat(); }
  TCurrency GetObjectCurrency(const String& key) override;
  TDateTime GetObjectDateTime(const String& key) override;
  TDateTime GetObjectUtcDateTime(const String& key) override;
  bool GetObjectBool(const String& key) override { return Entry(key, vtBoolean, u"false")->AsBoolean(); }
  PYAMLSequence GetArray(const String& key) override;
  PYAMLMapping GetObj(const String& key) override;
  // Empty text stays a string through this setter.
  void SetObjectString(const String& key, const String& value) override { Store(key, vtString, value); }
  void SetObjectInt(const String& key, int32_t value) override { SetObjectLong(key, value); }
  void SetObjectLong(const String& key, int64_t value) override;
  void SetObjectULong(const String& key, uint64_t value) override;
  void SetObjectFloat(const String& key, double value) override;
  void SetObjectCurrency(const String& key, TCurrency value) override { Store(key, vtFloat, YAMLCurrencyText(value)); }
  void SetObjectDateTime(const String& key, TDateTime value) override;
  void SetObjectUtcDateTime(const String& key, TDateTime value) override;
  void SetObjectBool(const String& key, bool value) override { Store(key, vtBoolean, YAMLBoolText(value)); }
  void SetArray(const String& key, const PYAMLSequence& value) override;
  void SetObject(const String& key, const PYAMLMapping& value) override;

  PYAMLValue AddOrSetValue(const String& k, bool v, const String& t) override {
    return Put(k, vtBoolean, YAMLBoolText(v), t);
  }
  PYAMLValue AddOrSetValue(const String& k, bool v, const PYAMLTagInfo& t) override {
    return Put(k, vtBoolean, YAMLBoolText(v), t);
  }
  PYAMLValue AddOrSetValue(const String& k, int32_t v, const String& t) override {
    return AddOrSetValue(k, static_cast<int64_t>(v), t);
  }
  PYAMLValue AddOrSetValue(const String& k, int32_t v, const PYAMLTagInfo& t) override {
    return AddOrSetValue(k, static_cast<int64_t>(v), t);
  }
  PYAMLValue AddOrSetValue(const String& k, uint32_t v, const String& t) override {
    return AddOrSetValue(k, static_cast<uint64_t>(v), t);
  }
  PYAMLValue AddOrSetValue(const String& k, uint32_t v, const PYAMLTagInfo& t) override {
    return AddOrSetValue(k, static_cast<uint64_t>(v), t);
  }
  PYAMLValue AddOrSetValue(const String& k, int64_t v, const String& t) override;
  PYAMLValue AddOrSetValue(const String& k, int64_t v, const PYAMLTagInfo& t) override;
  PYAMLValue AddOrSetValue(const String& k, uint64_t v, const String& t) override;
  PYAMLValue AddOrSetValue(const String& k, uint64_t v, const PYAMLTagInfo& t) override;
  PYAMLValue AddOrSetValue(const String& k, float v, const String& t) override {
    return AddOrSetValue(k, static_cast<double>(v), t);
  }
  PYAMLValue AddOrSetValue(const String& k, float v, const PYAMLTagInfo& t) override {
    return AddOrSetValue(k, static_cast<double>(v), t);
  }
  PYAMLValue AddOrSetValue(const String& k, double v, const String& t) override;
  PYAMLValue AddOrSetValue(const String& k, double v, const PYAMLTagInfo& t) override;
  PYAMLValue AddOrSetCurrencyValue(const String& k, TCurrency v, const String& t) override {
    return Put(k, vtFloat, YAMLCurrencyText(v), t);
  }
  PYAMLValue AddOrSetCurrencyValue(const String& k, TCurrency v, const PYAMLTagInfo& t) override {
    return Put(k, vtFloat, YAMLCurrencyText(v), t);
  }
  // Tagged text: an empty text stores a null value.
  PYAMLValue AddOrSetValue(const String& k, const String& v, const String& t) override {
    // The tag is applied after this choice, so empty text with !!str ends as a string again.
    return Put(k, v.empty() ? vtNull : vtString, v, t);
  }
  PYAMLValue AddOrSetValue(const String& k, const String& v, const PYAMLTagInfo& t) override {
    return Put(k, v.empty() ? vtNull : vtString, v, t);
  }
  PYAMLValue AddOrSetValue(const String& k, TDateTime v, bool isUTC, const String& t) override;
  PYAMLValue AddOrSetValue(const String& k, TDateTime v, bool isUTC, const PYAMLTagInfo& t) override;
  PYAMLSequence AddOrSetSequence(const String& key, const String& tag) override;
  PYAMLSequence AddOrSetSequence(const String& key, const PYAMLTagInfo& tag) override;
  PYAMLMapping AddOrSetMapping(const String& key, const String& tag) override;
  PYAMLMapping AddOrSetMapping(const String& key, const PYAMLTagInfo& tag) override;
  PYAMLSet AddOrSetSet(const String& key, const String& tag) override;
  PYAMLSet AddOrSetSet(const String& key, const PYAMLTagInfo& tag) override;
  // Looks without adding, so it can test for a key before a typed getter would create it.
  bool ContainsKey(const String& key) const override { return Find(key) != nullptr; }
  bool Contains(const String& key) const override { return ContainsKey(key); }

  // The core store; IYAMLMappingPrivate.
  void AddOrSetValue(const String& key, const PYAMLValue& value) override;
  void MergeMapping(const PYAMLMapping& source) override;
  // Untagged text: always a string.
  PYAMLValue AddOrSetText(const String& key, const String& value) { return Put(key, vtString, value, String()); }

 private:
  // Positions in FPairs ordered by key, for a mapping too large to search in order.
  struct TKeyOrder {
    using is_transparent = void;
    // Points at the pairs being ordered. The set stores positions, so growing the vector leaves
    // them valid, but a changed key or a pair moved to another position would break the order.
    const std::vector<TPair>* Pairs;
    StringView Key(uint32_t i) const { return (*Pairs)[i].first; }
    // For the keys b, a, c at positions 0, 1, 2 the set runs 1, 0, 2.
    bool operator()(uint32_t a, uint32_t b) const { return Key(a) < Key(b); }
    // These mixed forms, with is_transparent, let a lookup pass the key text itself instead of a
    // position.
    bool operator()(uint32_t a, StringView b) const { return Key(a) < b; }
    bool operator()(StringView a, uint32_t b) const { return a < Key(b); }
  };
  using TIndex = std::set<uint32_t, TKeyOrder>;
  static constexpr size_t kIndexFrom = 16;
  // The position of the key, or -1.
  ptrdiff_t IndexOf(StringView key) const;
  static ptrdiff_t Search(const TPair* pairs, size_t count, StringView key);
  void IndexIfLarge();
  template <class Tag>
  PYAMLValue Put(const String& key, TYAMLValueType kind, String raw, const Tag& tag) {
    // A tag error throws here, before the mapping is touched, so the old value under the key
    // stays.
    PYAMLValue v = TYAMLValue::Make(Self(), kind, std::move(raw), tag);
    AddOrSetValue(key, v);
    return v;
  }
  void Store(const String& key, TYAMLValueType kind, String raw, const String& tag = {}) {
    Put(key, kind, std::move(raw), tag);
  }
  // The entry under the key, a default of that kind stored first when it is missing.
  const PYAMLValue& Entry(const String& key, TYAMLValueType kind, const String& raw, const String& tag = {});

  // Keys compare exactly and keep their order; a small mapping is searched in order, a large one
  // through its index, which keeps every operation O(log n) whatever the keys.
  std::vector<TPair> FPairs;
  std::unique_ptr<TIndex> FIndex;
};

class TYAMLVersionDirective : public IYAMLVersionDirective {
 public:
  TYAMLVersionDirective(int32_t major, int32_t minor) : FMajor(major), FMinor(minor) {}
  // Each call makes a new object, so compare the numbers and not the pointers.
  static PYAMLVersionDirective YAML_1_1() { return std::make_shared<TYAMLVersionDirective>(1, 1); }
  static PYAMLVersionDirective YAML_1_2() { return std::make_shared<TYAMLVersionDirective>(1, 2); }
  int32_t GetMajor() const override { return FMajor; }
  int32_t GetMinor() const override { return FMinor; }
  String ToString() const override;
  bool IsCompatible(const PYAMLVersionDirective& other) const override;

 private:
  int32_t FMajor;
  int32_t FMinor;
};

class TYAMLTagDirective : public IYAMLTagDirective {
 public:
  TYAMLTagDirective(String handle, String prefix) : FPrefix(std::move(prefix)), FHandle(std::move(handle)) {}
  const String& GetHandle() const override { return FHandle; }
  const String& GetPrefix() const override { return FPrefix; }
  // Handle first, then prefix, without the directive's name: "!e!" and "!x-" give "!e! !x-".
  String ToString() const override { return FHandle + u" " + FPrefix; }

 private:
  String FPrefix;
  String FHandle;
};

// A plain record of output settings. Three setters adjust their input: those for the indent size,
// the line length and the encoding.
class TYAMLEmitOptions : public IYAMLEmitOptions {
 public:
  TYAMLEmitOptions();
  explicit TYAMLEmitOptions(const IYAMLEmitOptions& source);
  TYAMLOutputFormat GetFormat() const override { return FFormat; }
  void SetFormat(TYAMLOutputFormat v) override { FFormat = v; }
  uint32_t GetIndentSize() const override { return FIndentSize; }
  // The signed test also catches a negative number passed as unsigned: 0 and 4294967295 both
  // become 1, while 4 stays 4.
  void SetIndentSize(uint32_t v) override { FIndentSize = static_cast<int32_t>(v) < 1 ? 1 : v; }
  bool GetQuoteStrings() const override { return FQuoteStrings; }
  void SetQuoteStrings(bool v) override { FQuoteStrings = v; }
  bool GetEmitDocumentMarkers() const override { return FEmitDocumentMarkers; }
  void SetEmitDocumentMarkers(bool v) override { FEmitDocumentMarkers = v; }
  uint32_t GetMaxLineLength() const override { return FMaxLineLength; }
  // 40 becomes 80 and 120 stays; values from 2147483648 up count as negative and become 80 too.
  void SetMaxLineLength(uint32_t v) override { FMaxLineLength = static_cast<int32_t>(v) < 80 ? 80 : v; }
  std::shared_ptr<const TEncoding> GetEncoding() const override { return FEncoding; }
  void SetEncoding(std::shared_ptr<const TEncoding> v) override;
  bool GetWriteBOM() const override { return FWriteBOM; }
  void SetWriteBOM(bool v) override { FWriteBOM = v; }
  bool GetEmitTags() const override { return FEmitTags; }
  void SetEmitTags(bool v) override { FEmitTags = v; }
  bool GetEmitExplicitNull() const override { return FEmitExplicitNull; }
  void SetEmitExplicitNull(bool v) override { FEmitExplicitNull = v; }
  bool GetEmitTagDirectives() const override { return FEmitTagDirectives; }
  void SetEmitTagDirectives(bool v) override { FEmitTagDirectives = v; }
  bool GetEmitYAMLDirective() const override { return FEmitYAMLDirective; }
  void SetEmitYAMLDirective(bool v) override { FEmitYAMLDirective = v; }
  bool GetPrettyPrint() const override { return FPrettyPrint; }
  void SetPrettyPrint(bool v) override { FPrettyPrint = v; }
  TYAMLBlockScalarStyle GetBlockScalarStyle() const override { return FBlockScalarStyle; }
  void SetBlockScalarStyle(TYAMLBlockScalarStyle v) override { FBlockScalarStyle = v; }
  TYAMLBlockChompingIndicator GetBlockChompingIndicator() const override { return FBlockChompingIndicator; }
  void SetBlockChompingIndicator(TYAMLBlockChompingIndicator v) override { FBlockChompingIndicator = v; }
  // The copy changes independently, except that both share the same encoding object.
  PYAMLEmitOptions Clone() const override { return std::make_shared<TYAMLEmitOptions>(*this); }

  // A standard encoding as a shared object that nobody frees.
  static std::shared_ptr<const TEncoding> StandardEncoding(const TEncoding* encoding);

 private:
  std::shared_ptr<const TEncoding> FEncoding;
  TYAMLOutputFormat FFormat = yofBlock;
  uint32_t FIndentSize = 2;
  bool FQuoteStrings = false;
  bool FEmitDocumentMarkers = false;
  uint32_t FMaxLineLength = 80;
  bool FWriteBOM = false;
  bool FEmitTags = true;
  bool FEmitExplicitNull = false;
  bool FEmitTagDirectives = false;
  bool FEmitYAMLDirective = false;
  bool FPrettyPrint = true;
  TYAMLBlockScalarStyle FBlockScalarStyle = bssNone;
  TYAMLBlockChompingIndicator FBlockChompingIndicator = bciClip;
};

class TYAMLParserOptions : public IYAMLParserOptions {
 public:
  TYAMLDuplicateKeyBehavior GetDuplicateKeyBehavior() const override { return FDuplicateKeyBehavior; }
  void SetDuplicateKeyBehavior(TYAMLDuplicateKeyBehavior v) override { FDuplicateKeyBehavior = v; }
  bool GetJSONMode() const override { return FJSONMode; }
  void SetJSONMode(bool v) override { FJSONMode = v; }

 private:
  TYAMLDuplicateKeyBehavior FDuplicateKeyBehavior = dkOverwrite;
  bool FJSONMode = false;
};

// Holds a root node with the options, version and tag directives that go with it. The As and Is
// calls only forward to the root, so AsMapping throws unless the root is a mapping.
class TYAMLDocument : public IYAMLDocument {
 public:
  TYAMLDocument();
  TYAMLDocument(PYAMLValue root, PYAMLVersionDirective yamlVersion, const TYAMLTagDirectives* tagDirectives);
  PYAMLVersionDirective GetVersion() const override { return FYAMLVersion; }
  // Returns the live options, so changes made through the pointer affect this document. Clone them
  // for a separate set.
  PYAMLEmitOptions GetOptions() const override { return FOptions; }
  PYAMLValue GetRoot() const override { return FRoot; }
  bool GetIsMapping() const override { return FRoot->IsMapping(); }
  bool GetIsSequence() const override { return FRoot->IsSequence(); }
  bool GetIsSet() const override { return FRoot->IsSet(); }
  bool GetIsScalar() const override { return FRoot->IsScalar(); }
  bool GetIsNull() const override { return FRoot->IsNull(); }
  TYAMLTagDirectives& GetTagDirectives() override;
  bool HasTagDirectives() const { return FTagDirectives != nullptr; }
  void WriteToFile(const String& fileName) override;
  String ToYAMLString() override;
  PYAMLMapping AsMapping() override { return FRoot->AsMapping(); }
  PYAMLSequence AsSequence() override { return FRoot->AsSequence(); }
  PYAMLSet AsSet() override { return FRoot->AsSet(); }
  PYAMLSequence Query(const String& path) override;
  bool QuerySingle(const String& path, PYAMLValue& match) override;

 private:
  // Not null after either constructor: one makes an empty sequence, the other turns a null
  // argument into a null value. The forwarding calls above rely on that.
  PYAMLValue FRoot;
  PYAMLEmitOptions FOptions;
  PYAMLVersionDirective FYAMLVersion;
  // Null while no directives are held, which HasTagDirectives reports.
  std::unique_ptr<TYAMLTagDirectives> FTagDirectives;
};

}  // namespace ql::yaml
