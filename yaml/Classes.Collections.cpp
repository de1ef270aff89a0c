// Sequences, sets and mappings: typed reads, writes and appends, comments, merge and queries.
#include <cmath>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "yaml/Classes.h"
#include "yaml/Path.h"
#include "yaml/Utils.h"

namespace ql::yaml {

namespace {

// Timestamps are kept as ISO 8601 text. The flag picks the UTC or the local form, and nothing else
// about the value records which was meant.
String DateText(TDateTime v, bool isUTC) {
  return isUTC ? TYAMLDateUtils::UTCDateToISO8601Str(v) : TYAMLDateUtils::LocalDateToISO8601Str(v);
}

}  // namespace

// ---- collection base

TYAMLCollection::TYAMLCollection(const PYAMLValue& parent, TYAMLValueType valueType, const String& tag)
    : TYAMLValue(parent, valueType, String(), tag) {}

TYAMLCollection::TYAMLCollection(const PYAMLValue& parent, TYAMLValueType valueType, const PYAMLTagInfo& tagInfo)
    : TYAMLValue(parent, valueType, String(), tagInfo) {}

TYAMLCollection::~TYAMLCollection() = default;

// Looks at the pointer first, so asking never creates the list. A missing list and an empty one
// give the same answer.
bool TYAMLCollection::GetHasComments() const { return FComments && FComments->Count() > 0; }

// The list is made on the first call, so even a caller that only reads allocates it;
// GetHasComments avoids that. The reference dies when ClearComments or SetComments(nullptr) frees
// the list.
TStringList& TYAMLCollection::GetComments() {
  if (!FComments) FComments = std::make_unique<TStringList>();
  return *FComments;
}

void TYAMLCollection::SetComments(const TStringList* lines) {
  if (!lines) {
    FComments.reset();
    return;
  }
  GetComments().Assign(*lines);
}

void TYAMLCollection::AddComment(const String& text) { GetComments().Add(text); }

void TYAMLCollection::ClearComments() { FComments.reset(); }

PYAMLSequence TYAMLCollection::Query(const String& path) { return TYAMLPathProcessor::Query(Self(), path); }

bool TYAMLCollection::QuerySingle(const String& path, PYAMLValue& match) {
  return TYAMLPathProcessor::QuerySingle(Self(), path, match);
}

// Guards the places where a caller's node enters a collection. Scalars return early. A collection,
// even an empty one, is compared with this node and each of its parents up to the root. With root
// holding a and a holding b, adding root to b walks b, a, root and throws. `what` is the error
// text for a null value.
void TYAMLCollection::CheckChild(const PYAMLValue& value, const char16_t* what) {
  if (!value) throw EArgumentNilException(what);
  if (!value->IsSequence() && !value->IsMapping() && !value->IsSet() && value->GetCount() == 0) return;
  // A tree may share a node but never hold itself: writers and walks rely on it.
  for (PYAMLValue node = Self(); node; node = node->GetParent())
    if (node == value) throw EArgumentException(u"A collection cannot contain itself");
}

// ---- sequence

TYAMLSequence::TYAMLSequence(const PYAMLValue& parent, const String& tag) : TYAMLSequence(parent, vtSequence, tag) {}
TYAMLSequence::TYAMLSequence(const PYAMLValue& parent, const PYAMLTagInfo& tagInfo)
    : TYAMLSequence(parent, vtSequence, tagInfo) {}
// The kind is a parameter so that TYAMLSet can reuse the sequence's storage while reporting vtSet.
TYAMLSequence::TYAMLSequence(const PYAMLValue& parent, TYAMLValueType kind, const String& tag)
    : TYAMLCollection(parent, kind, tag) {}
TYAMLSequence::TYAMLSequence(const PYAMLValue& parent, TYAMLValueType kind, const PYAMLTagInfo& tagInfo)
    : TYAMLCollection(parent, kind, tagInfo) {}

PYAMLSequence TYAMLSequence::Create(const PYAMLValue& parent, const String& tag) {
  return std::make_shared<TYAMLSequence>(parent, tag);
}

PYAMLValue TYAMLSequence::GetValue(const String&) {
  throw Exception(u"Cannot access Values on sequence type. Use Nodes[index] instead.");
}

void TYAMLSequence::Clear() {
  FItems.clear();
  ClearComments();
}

// An index outside the range gives a new null node with this sequence as parent. That node is not
// put into FItems, so reading past the end does not lengthen the sequence. Checked is the strict
// counterpart, which throws.
PYAMLValue TYAMLSequence::GetItem(int32_t index) {
  if (index >= 0 && index < GetCount()) return FItems[static_cast<size_t>(index)];
  return TYAMLValue::Make(Self(), vtNull, String());
}

const PYAMLValue& TYAMLSequence::Checked(int32_t index) const {
  if (index < 0 || index >= GetCount()) throw EArgumentOutOfRangeException(u"Index > " + IntToStr(GetCount()));
  return FItems[static_cast<size_t>(index)];
}

// Puts a new node in the slot rather than changing the old one, so whoever still holds the old
// node keeps seeing the old value. The index is checked first, so a bad one throws with nothing
// changed. The typed setters below come here with their value already turned into text.
void TYAMLSequence::Replace(int32_t index, TYAMLValueType kind, String raw, const String& tag) {
  Checked(index);
  FItems[static_cast<size_t>(index)] = TYAMLValue::Make(Self(), kind, std::move(raw), tag);
}

void TYAMLSequence::SetString(int32_t index, const String& value) { Replace(index, vtString, value); }
void TYAMLSequence::SetLong(int32_t index, int64_t value) { Replace(index, vtInteger, IntToStr(value)); }
// UIntToStr rather than IntToStr: a value above the int64 maximum would otherwise be written as a
// negative number.
void TYAMLSequence::SetULong(int32_t index, uint64_t value) { Replace(index, vtInteger, UIntToStr(value)); }
void TYAMLSequence::SetFloat(int32_t index, double value) { Replace(index, vtFloat, YAMLFloatToStr(value)); }
void TYAMLSequence::SetCurrency(int32_t index, TCurrency value) { Replace(index, vtFloat, YAMLCurrencyText(value)); }
void TYAMLSequence::SetDateTime(int32_t index, TDateTime value) { Replace(index, vtTimestamp, DateText(value, false)); }
void TYAMLSequence::SetUtcDateTime(int32_t index, TDateTime value) {
  Replace(index, vtTimestamp, DateText(value, true));
}
void TYAMLSequence::SetBool(int32_t index, bool value) { Replace(index, vtBoolean, YAMLBoolText(value)); }

// Both checks come before the assignment, so a bad index, a null or a cycle leaves the sequence as
// it was. The caller's node itself is stored, not a copy, so later changes to it show here too.
void TYAMLSequence::SetArray(int32_t index, const PYAMLSequence& value) {
  Checked(index);
  CheckChild(value, u"cannot add nil to sequence");
  FItems[static_cast<size_t>(index)] = value;
}

void TYAMLSequence::SetObject(int32_t index, const PYAMLMapping& value) {
  Checked(index);
  CheckChild(value, u"cannot add nil to sequence");
  FItems[static_cast<size_t>(index)] = value;
}

// Moves the top of a stack shared by nesting levels into this sequence and hands the rest back.
// With five entries and `from` 3, entries 3 and 4 move and three remain. `from` must not exceed
// the stack's size, or the unsigned subtraction wraps. CheckChild is not called, so the caller
// answers for null entries and cycles.
void TYAMLSequence::AdoptItems(std::vector<PYAMLValue>& stack, size_t from) {
  FItems.reserve(FItems.size() + stack.size() - from);
  for (size_t i = from; i < stack.size(); ++i) FItems.push_back(std::move(stack[i]));
  stack.resize(from);
}

PYAMLValue TYAMLSequence::AddValue(const PYAMLValue& value) {
  CheckChild(value, u"cannot add nil to sequence");
  FItems.push_back(value);
  return value;
}

PYAMLValue TYAMLSequence::AddValue(int64_t v, const String& t) { return Add(vtInteger, IntToStr(v), t); }
PYAMLValue TYAMLSequence::AddValue(int64_t v, const PYAMLTagInfo& t) { return Add(vtInteger, IntToStr(v), t); }
PYAMLValue TYAMLSequence::AddValue(uint64_t v, const String& t) { return Add(vtInteger, UIntToStr(v), t); }
PYAMLValue TYAMLSequence::AddValue(uint64_t v, const PYAMLTagInfo& t) { return Add(vtInteger, UIntToStr(v), t); }
PYAMLValue TYAMLSequence::AddValue(double v, const String& t) { return Add(vtFloat, YAMLFloatToStr(v), t); }
PYAMLValue TYAMLSequence::AddValue(double v, const PYAMLTagInfo& t) { return Add(vtFloat, YAMLFloatToStr(v), t); }
PYAMLValue TYAMLSequence::AddValue(TDateTime v, bool isUTC, const String& t) {
  return Add(vtTimestamp, DateText(v, isUTC), t);
}
PYAMLValue TYAMLSequence::AddValue(TDateTime v, bool isUTC, const PYAMLTagInfo& t) {
  return Add(vtTimestamp, DateText(v, isUTC), t);
}

// The returned mapping is the very node that was stored, so the caller fills it after it is
// already in the tree. The same holds for AddSequence and AddSet.
PYAMLMapping TYAMLSequence::AddMapping(const String& tag) {
  auto m = std::make_shared<TYAMLMapping>(Self(), tag);
  AddValue(m);
  return m;
}
PYAMLMapping TYAMLSequence::AddMapping(const PYAMLTagInfo& tag) {
  auto m = std::make_shared<TYAMLMapping>(Self(), tag);
  AddValue(m);
  return m;
}
PYAMLSequence TYAMLSequence::AddSequence(const String& tag) {
  auto s = std::make_shared<TYAMLSequence>(Self(), tag);
  AddValue(s);
  return s;
}
PYAMLSequence TYAMLSequence::AddSequence(const PYAMLTagInfo& tag) {
  auto s = std::make_shared<TYAMLSequence>(Self(), tag);
  AddValue(s);
  return s;
}
PYAMLSet TYAMLSequence::AddSet(const String& tag) {
  auto s = std::make_shared<TYAMLSet>(Self(), tag);
  AddValue(s);
  return s;
}
PYAMLSet TYAMLSequence::AddSet(const PYAMLTagInfo& tag) {
  auto s = std::make_shared<TYAMLSet>(Self(), tag);
  AddValue(s);
  return s;
}

// ---- set

TYAMLSet::TYAMLSet(const PYAMLValue& parent, const String& tag) : TYAMLSequence(parent, vtSet, tag) {}
TYAMLSet::TYAMLSet(const PYAMLValue& parent, const PYAMLTagInfo& tagInfo) : TYAMLSequence(parent, vtSet, tagInfo) {}

PYAMLSet TYAMLSet::Create(const PYAMLValue& parent, const String& tag) {
  return std::make_shared<TYAMLSet>(parent, tag);
}

// Two texts are the same value when neither sorts before the other. CompareText ignores letter
// case, so "Key" and "KEY" are one value.
bool TYAMLSet::TextLess::operator()(const String& a, const String& b) const { return CompareText(a, b) < 0; }

// Unlike a sequence, a set passes a null pointer back without throwing. CheckChild runs before the
// insert, so a refused value leaves no text in FValues. Adding "a", "b", "a" keeps two items in
// first-seen order; the third call still returns the caller's own node, which is then not the one
// in the set.
PYAMLValue TYAMLSet::AddValue(const PYAMLValue& value) {
  if (!value) return value;
  CheckChild(value, u"cannot add nil to sequence");
  if (FValues.insert(value->AsString()).second) FItems.push_back(value);
  return value;
}

// Both containers must be emptied together: a text left in FValues would make a later add of that
// value be dropped as a duplicate.
void TYAMLSet::Clear() {
  TYAMLSequence::Clear();
  FValues.clear();
}

// ---- mapping

TYAMLMapping::TYAMLMapping(const PYAMLValue& parent, const String& tag) : TYAMLCollection(parent, vtMapping, tag) {}
TYAMLMapping::TYAMLMapping(const PYAMLValue& parent, const PYAMLTagInfo& tagInfo)
    : TYAMLCollection(parent, vtMapping, tagInfo) {}

PYAMLMapping TYAMLMapping::Create(const PYAMLValue& parent, const String& tag) {
  return std::make_shared<TYAMLMapping>(parent, tag);
}

// The reference points into FPairs, so storing a new key may invalidate it.
const String& TYAMLMapping::GetKey(int32_t index) const {
  if (index < 0 || index >= GetCount())
    throw EArgumentOutOfRangeException(u"Argument out of range (" + IntToStr(index) + u")");
  return FPairs[static_cast<size_t>(index)].first;
}

// Gives the position in FPairs, or -1. The index holds positions, not keys, and is used as soon as
// it exists; smaller mappings are searched in order.
ptrdiff_t TYAMLMapping::IndexOf(StringView key) const {
  if (FIndex) {
    const auto it = FIndex->find(key);
    return it == FIndex->end() ? -1 : static_cast<ptrdiff_t>(*it);
  }
  return Search(FPairs.data(), FPairs.size(), key);
}

// Static and over a plain range, so that TBuilder can search its part of the stack the same way.
// Keys compare exactly, case included.
ptrdiff_t TYAMLMapping::Search(const TPair* pairs, size_t count, StringView key) {
  for (size_t i = 0; i < count; ++i)
    if (pairs[i].first == key) return static_cast<ptrdiff_t>(i);
  return -1;
}

// Does nothing up to and including kIndexFrom pairs, or when the index exists. The comparator
// holds the address of the FPairs vector, not of its elements, so the vector may grow freely.
// Positions must stay put, though: removing or reordering pairs, or changing a key, would break
// the index.
void TYAMLMapping::IndexIfLarge() {
  if (FIndex || FPairs.size() <= kIndexFrom) return;
  FIndex = std::make_unique<TIndex>(TKeyOrder{&FPairs});
  for (uint32_t i = 0; i < FPairs.size(); ++i) FIndex->insert(i);
}

// Until Finish has run, the builder's pairs lie on the shared stack from FBase up, and only those
// are searched; afterwards the mapping itself is asked.
bool TYAMLMapping::TBuilder::Contains(const String& key) const {
  if (FDirect) return FMap.ContainsKey(key);
  return Search(FStack.data() + FBase, FStack.size() - FBase, key) >= 0;
}

// A repeated key takes the new value but keeps its first position. Everything from FBase to the
// top counts as this builder's, so a nested builder must have cleared its own entries before the
// outer one stores again.
void TYAMLMapping::TBuilder::Store(String key, PYAMLValue value) {
  if (FDirect) {
    FMap.StoreUnchecked(std::move(key), std::move(value));
    return;
  }
  const ptrdiff_t at = Search(FStack.data() + FBase, FStack.size() - FBase, key);
  if (at >= 0) {
    FStack[FBase + static_cast<size_t>(at)].second = std::move(value);
    return;
  }
  FStack.emplace_back(std::move(key), std::move(value));
  // Past this size a search in order costs more than the index.
  if (FStack.size() - FBase > kIndexFrom) Finish();
}

// The pairs must be in the mapping first, since MergeMapping skips only keys it finds there. With
// x=1 stored, merging {x=2, y=3} gives x=1, y=3; a later Store of y replaces the merged 3.
void TYAMLMapping::TBuilder::Merge(const PYAMLMapping& source) {
  Finish();
  FMap.MergeMapping(source);
}

// Until this runs, the mapping lacks the pairs still on the stack. It switches the builder to
// direct storing for good, so a second call does nothing.
void TYAMLMapping::TBuilder::Finish() {
  if (FDirect) return;
  FDirect = true;
  std::vector<TPair>& pairs = FMap.FPairs;
  pairs.reserve(pairs.size() + FStack.size() - FBase);
  // No search for duplicates is needed here: Store has kept the keys of this range unique.
  for (size_t i = FBase; i < FStack.size(); ++i) pairs.push_back(std::move(FStack[i]));
  FStack.resize(FBase);
  FMap.IndexIfLarge();
}

// The pointer leads into FPairs and holds only until a new key is stored or the mapping is
// cleared.
const PYAMLValue* TYAMLMapping::Find(const String& key) const {
  const ptrdiff_t i = IndexOf(key);
  return i < 0 ? nullptr : &FPairs[static_cast<size_t>(i)].second;
}

// A missing key gives a new null node that is not stored, so this read leaves the mapping
// unchanged, unlike GetArray, GetObj and the getters built on Entry.
PYAMLValue TYAMLMapping::GetValue(const String& key) {
  if (const PYAMLValue* v = Find(key)) return *v;
  return TYAMLValue::Make(Self(), vtNull, String());
}

PYAMLValue TYAMLMapping::GetNodes(int32_t) {
  throw Exception(u"Cannot access Nodes on mapping type. Use Values[\"key\"] instead.");
}

// On a miss the caller gets a null node, not a null pointer.
bool TYAMLMapping::TryGetValue(const String& key, PYAMLValue& value) {
  if (const PYAMLValue* v = Find(key)) {
    value = *v;
    return true;
  }
  value = TYAMLValue::CreateNull();
  return false;
}

void TYAMLMapping::Clear() {
  FPairs.clear();
  // The index refers to positions in FPairs, so it cannot outlive the pairs.
  FIndex.reset();
  if (FComments) FComments->Clear();
  SetComment(String());
}

void TYAMLMapping::AddOrSetValue(const String& key, const PYAMLValue& value) {
  CheckChild(value, u"cannot add nil to mapping");
  StoreUnchecked(key, value);
}

// Skips CheckChild, so the caller must pass a non-null value that makes no cycle. An existing key
// keeps its place; a new one goes to the end, so the pairs stay in insertion order with or without
// the index.
void TYAMLMapping::StoreUnchecked(String key, PYAMLValue value) {
  if (FIndex) {  // one descent finds the key or the place for it
    const auto it = FIndex->lower_bound(StringView(key));
    // lower_bound gives the first key not below the wanted one, which may be a different key,
    // hence the comparison.
    if (it != FIndex->end() && FPairs[*it].first == key) {
      FPairs[*it].second = std::move(value);
      return;
    }
    // The pair must be appended before its position enters the index, because the comparator reads
    // the key from FPairs at that position. With 100 pairs present, the new one gets position 100.
    // The hint stays valid, as growing FPairs does not touch the index.
    FPairs.emplace_back(std::move(key), std::move(value));
    FIndex->emplace_hint(it, static_cast<uint32_t>(FPairs.size() - 1));
    return;
  }
  const ptrdiff_t at = IndexOf(key);
  if (at >= 0) {
    FPairs[static_cast<size_t>(at)].second = std::move(value);
    return;
  }
  FPairs.emplace_back(std::move(key), std::move(value));
  IndexIfLarge();
}

// A read that may write: a missing key is stored with the given default. The second Find is needed
// to reach the pair just added.
const PYAMLValue& TYAMLMapping::Entry(const String& key, TYAMLValueType kind, const String& raw, const String& tag) {
  if (const PYAMLValue* v = Find(key)) return *v;
  Store(key, kind, raw, tag);
  return *Find(key);
}

TCurrency TYAMLMapping::GetObjectCurrency(const String& key) {
  // Currency counts ten-thousandths: 12.34 becomes 123400. Rounding matters, since the product may
  // fall just below the whole number and a plain cast would lose a unit.
  return TCurrency{static_cast<int64_t>(std::llround(Entry(key, vtFloat, u"0")->AsFloat() * 10000.0))};
}

TDateTime TYAMLMapping::GetObjectDateTime(const String& key) {
  return Entry(key, vtTimestamp, u"0001-01-01T00:00:00", u"!!timestamp")->AsLocalDateTime();
}

TDateTime TYAMLMapping::GetObjectUtcDateTime(const String& key) {
  return Entry(key, vtTimestamp, u"0001-01-01T00:00:00Z", u"!!timestamp")->AsUTCDateTime();
}

// A missing key gets a new empty sequence that is stored at once, so the caller can append to the
// result directly. An existing value is kept and asked for its sequence form.
PYAMLSequence TYAMLMapping::GetArray(const String& key) {
  if (!ContainsKey(key)) AddOrSetValue(key, std::make_shared<TYAMLSequence>(Self()));
  return (*Find(key))->AsSequence();
}

PYAMLMapping TYAMLMapping::GetObj(const String& key) {
  if (!ContainsKey(key)) AddOrSetValue(key, std::make_shared<TYAMLMapping>(Self()));
  return (*Find(key))->AsMapping();
}

void TYAMLMapping::SetObjectLong(const String& key, int64_t value) { Store(key, vtInteger, IntToStr(value)); }
void TYAMLMapping::SetObjectULong(const String& key, uint64_t value) { Store(key, vtInteger, UIntToStr(value)); }
void TYAMLMapping::SetObjectFloat(const String& key, double value) { Store(key, vtFloat, YAMLFloatToStr(value)); }
void TYAMLMapping::SetObjectDateTime(const String& key, TDateTime value) {
  Store(key, vtTimestamp, DateText(value, false), u"!!timestamp");
}
void TYAMLMapping::SetObjectUtcDateTime(const String& key, TDateTime value) {
  Store(key, vtTimestamp, DateText(value, true), u"!!timestamp");
}
void TYAMLMapping::SetArray(const String& key, const PYAMLSequence& value) { AddOrSetValue(key, PYAMLValue(value)); }
void TYAMLMapping::SetObject(const String& key, const PYAMLMapping& value) { AddOrSetValue(key, PYAMLValue(value)); }

PYAMLValue TYAMLMapping::AddOrSetValue(const String& k, int64_t v, const String& t) {
  return Put(k, vtInteger, IntToStr(v), t);
}
PYAMLValue TYAMLMapping::AddOrSetValue(const String& k, int64_t v, const PYAMLTagInfo& t) {
  return Put(k, vtInteger, IntToStr(v), t);
}
PYAMLValue TYAMLMapping::AddOrSetValue(const String& k, uint64_t v, const String& t) {
  return Put(k, vtInteger, UIntToStr(v), t);
}
PYAMLValue TYAMLMapping::AddOrSetValue(const String& k, uint64_t v, const PYAMLTagInfo& t) {
  return Put(k, vtInteger, UIntToStr(v), t);
}
PYAMLValue TYAMLMapping::AddOrSetValue(const String& k, double v, const String& t) {
  return Put(k, vtFloat, YAMLFloatToStr(v), t);
}
PYAMLValue TYAMLMapping::AddOrSetValue(const String& k, double v, const PYAMLTagInfo& t) {
  return Put(k, vtFloat, YAMLFloatToStr(v), t);
}
PYAMLValue TYAMLMapping::AddOrSetValue(const String& k, TDateTime v, bool isUTC, const String& t) {
  return Put(k, vtTimestamp, DateText(v, isUTC), t);
}
PYAMLValue TYAMLMapping::AddOrSetValue(const String& k, TDateTime v, bool isUTC, const PYAMLTagInfo& t) {
  return Put(k, vtTimestamp, DateText(v, isUTC), t);
}

// Puts in a new empty sequence each time, replacing what the key held; GetArray is the one that
// keeps an existing value.
PYAMLSequence TYAMLMapping::AddOrSetSequence(const String& key, const String& tag) {
  auto s = std::make_shared<TYAMLSequence>(Self(), tag);
  AddOrSetValue(key, PYAMLValue(s));
  return s;
}
PYAMLSequence TYAMLMapping::AddOrSetSequence(const String& key, const PYAMLTagInfo& tag) {
  auto s = std::make_shared<TYAMLSequence>(Self(), tag);
  AddOrSetValue(key, PYAMLValue(s));
  return s;
}
PYAMLMapping TYAMLMapping::AddOrSetMapping(const String& key, const String& tag) {
  auto m = std::make_shared<TYAMLMapping>(Self(), tag);
  AddOrSetValue(key, PYAMLValue(m));
  return m;
}
PYAMLMapping TYAMLMapping::AddOrSetMapping(const String& key, const PYAMLTagInfo& tag) {
  auto m = std::make_shared<TYAMLMapping>(Self(), tag);
  AddOrSetValue(key, PYAMLValue(m));
  return m;
}
PYAMLSet TYAMLMapping::AddOrSetSet(const String& key, const String& tag) {
  auto s = std::make_shared<TYAMLSet>(Self(), tag);
  AddOrSetValue(key, PYAMLValue(s));
  return s;
}
PYAMLSet TYAMLMapping::AddOrSetSet(const String& key, const PYAMLTagInfo& tag) {
  auto s = std::make_shared<TYAMLSet>(Self(), tag);
  AddOrSetValue(key, PYAMLValue(s));
  return s;
}

// Adds only the keys this mapping lacks, so its own values win over the source's. Merging a
// mapping into itself changes nothing, since every key is already there.
void TYAMLMapping::MergeMapping(const PYAMLMapping& source) {
  if (!source) return;
  for (int32_t i = 0; i < source->GetCount(); ++i) {
    const String& key = source->GetKey(i);
    if (ContainsKey(key)) continue;
    const PYAMLValue v = source->GetValue(key);
    PYAMLValue copy;
    // Scalars of the kinds listed get a new node with this mapping as parent and the source's tag.
    // Booleans, integers and floats are written anew from their typed value, so the source's
    // spelling may change.
    switch (v->GetValueType()) {
      case vtNull: copy = TYAMLValue::Make(Self(), vtNull, String(), v->GetTag()); break;
      case vtBoolean:
        copy = TYAMLValue::Make(Self(), vtBoolean, v->AsBoolean() ? u"True" : u"False", v->GetTag());
        break;
      case vtInteger: copy = TYAMLValue::Make(Self(), vtInteger, IntToStr(v->AsInteger()), v->GetTag()); break;
      case vtFloat: copy = TYAMLValue::Make(Self(), vtFloat, YAMLFloatToStr(v->AsFloat()), v->GetTag()); break;
      case vtString: copy = TYAMLValue::Make(Self(), vtString, v->AsString(), v->GetTag()); break;
      // Collections and timestamps land here: both mappings then hold the same node, and a change
      // through one shows in the other.
      default: copy = v; break;  // shared, not copied
    }
    // The checked store refuses a shared collection that is this mapping or one of its parents.
    // The throw comes mid-loop, so keys merged before it remain.
    AddOrSetValue(key, copy);
  }
}

}  // namespace ql::yaml
