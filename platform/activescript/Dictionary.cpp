// "Scripting.Dictionary": items by key, kept in the order their keys were added.
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

#include "platform/activescript/ScriptRuntime.h"
#include "platform/com/AutoObject.h"

namespace ql {

namespace {

enum TKind : uint8_t { kEmpty, kNull, kNumber, kText, kObject, kGone };

// A key as the dictionary compares it: numbers (Booleans and dates among them) by value, texts
// exactly or without case (ASCII), objects by identity. The text is looked at, not held.
struct TKeyView {
  TKind Kind = kEmpty;
  double Number = 0;
  const void* Object = nullptr;
  StringView Text;
};

uint64_t Mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  return x ^ (x >> 33);
}

Char Folded(Char c, bool text) { return text && c >= u'A' && c <= u'Z' ? static_cast<Char>(c + 32) : c; }

uint64_t HashOf(const TKeyView& k, bool text) {
  switch (k.Kind) {
    case kNumber: {
      uint64_t bits;
      std::memcpy(&bits, &k.Number, sizeof bits);
      return Mix(bits);
    }
    case kText: {
      uint64_t h = 0xcbf29ce484222325ULL;
      for (Char c : k.Text) h = (h ^ Folded(c, text)) * 0x100000001b3ULL;
      return Mix(h);
    }
    case kObject: return Mix(reinterpret_cast<uintptr_t>(k.Object));
    default: return Mix(k.Kind);
  }
}

bool SameKey(const TKeyView& a, const TKeyView& b, bool text) {
  if (a.Kind != b.Kind) return false;
  switch (a.Kind) {
    case kNumber: return a.Number == b.Number;
    case kObject: return a.Object == b.Object;
    case kText:
      if (!text) return a.Text == b.Text;
      if (a.Text.size() != b.Text.size()) return false;
      for (size_t i = 0; i < a.Text.size(); ++i)
        if (Folded(a.Text[i], true) != Folded(b.Text[i], true)) return false;
      return true;
    default: return true;
  }
}

// 128 bytes: a text key, the common one, is held once, as its text.
struct TEntry {
  TKind Kind = kGone;
  union {
    double Number = 0;
    const void* Object;
  };
  uint64_t Hash = 0;
  String Text;                   // a text key's text
  std::unique_ptr<Variant> Key;  // the key as given; null for a text key whose variant is its text alone
  Variant Item;
  TKeyView View() const {
    return Kind == kNumber   ? TKeyView{Kind, Number, nullptr, {}}
           : Kind == kObject ? TKeyView{Kind, 0, Object, {}}
                             : TKeyView{Kind, 0, nullptr, Text};
  }
  Variant KeyVariant() const {
    return Key ? *Key : Kind == kText ? Variant(Text) : Kind == kNull ? Variant::Null() : Variant();
  }
};

// The entries in the order their keys came, in blocks that never move: growing copies nothing,
// and the blocks come from the heap, not from pages of their own.
class TEntryList {
 public:
  size_t Size() const { return FSize; }
  TEntry& operator[](size_t i) { return FBlocks[i / kBlock][i % kBlock]; }
  const TEntry& operator[](size_t i) const { return FBlocks[i / kBlock][i % kBlock]; }
  TEntry& Add(TEntry&& e) {
    if (FSize == FBlocks.size() * kBlock) FBlocks.push_back(std::make_unique<TEntry[]>(kBlock));
    TEntry& slot = (*this)[FSize++];
    slot = std::move(e);
    return slot;
  }
  // Keeps the first n; the rest hold nothing any more.
  void Shrink(size_t n) {
    FSize = n;
    FBlocks.resize((n + kBlock - 1) / kBlock);
  }
  void Swap(TEntryList& other) {
    FBlocks.swap(other.FBlocks);
    std::swap(FSize, other.FSize);
  }

 private:
  static constexpr size_t kBlock = 128;
  std::vector<std::unique_ptr<TEntry[]>> FBlocks;
  size_t FSize = 0;
};

// Removed entries stay as gaps until they outnumber the rest. The index is open addressing over
// the entries: each slot holds an entry's position and part of its key's hash, so that a probe
// seldom reads an entry that is not the one looked for.
class TDictionary final : public TAutoObject, public IDictionaryDirect {
 public:
  enum : DISPID {
    idItem = DISPID_VALUE,
    idAdd = 1,
    idCount,
    idExists,
    idItems,
    idKey,
    idKeys,
    idRemove,
    idRemoveAll,
    idCompareMode,
    idHashVal,
    idNewEnum = DISPID_NEWENUM,
  };

  const Variant* DirectItem(const TDictionaryKey& key) override;
  bool DirectSetItem(const TDictionaryKey& key, const Variant& item) override;
  bool DirectAdd(const TDictionaryKey& key, const Variant& item) override;
  bool DirectExists(const TDictionaryKey& key, bool& exists) override;
  size_t DirectCount() const override { return FLive; }

 protected:
  const TAutoMemberTable& Members() const override {
    static const TAutoMemberTable kMembers{
        {u"Item", idItem},
        {u"Add", idAdd},
        {u"Count", idCount},
        {u"Exists", idExists},
        {u"Items", idItems},
        {u"Key", idKey},
        {u"Keys", idKeys},
        {u"Remove", idRemove},
        {u"RemoveAll", idRemoveAll},
        {u"CompareMode", idCompareMode},
        {u"HashVal", idHashVal, true},
        {u"_NewEnum", idNewEnum},
    };
    return kMembers;
  }
  String ErrorSource() const override { return u"Scripting.Dictionary"; }
  Variant Call(DISPID id, uint16_t flags, const std::vector<Variant>& args) override;

 private:
  // A key being looked for: the view, the hash, and the text it views when it had to be copied
  // out of a variant.
  struct TProbe {
    TKeyView View;
    uint64_t Hash = 0;
    String Owned;
    const Variant* Given = nullptr;  // the key as a variant, when it came as one
    TProbe() = default;
    TProbe(const TProbe&) = delete;
  };
  static constexpr uint64_t kFree = 0;
  static constexpr uint64_t kTagMask = 0xFFFFFFFF00000000ULL;
  // A slot: the entry's position + 1 in the low half, the hash's high half above it.
  static uint64_t SlotOf(size_t entry, uint64_t hash) { return (hash & kTagMask) | (entry + 1); }
  static size_t EntryOf(uint64_t slot) { return static_cast<size_t>(slot & 0xFFFFFFFFu) - 1; }

  bool TextMode() const { return FCompareMode != 0; }
  // Raises 13 for a value that is no key.
  void MakeKey(const Variant& key, TProbe& out) const;
  void MakeKey(const TDictionaryKey& key, TProbe& out) const;
  // The slot of the key, or of the free slot where it would go; found tells which.
  size_t Probe(const TKeyView& k, uint64_t hash, bool& found) const;
  TEntry* Find(const TProbe& k) {
    bool found;
    const size_t s = Probe(k.View, k.Hash, found);
    return found ? &FEntries[EntryOf(FSlots[s])] : nullptr;
  }
  TEntry& Append(TProbe& k, const Variant& item);
  static void SetKey(TEntry& e, TProbe& k);
  void Unlink(size_t slot);
  void Rebuild(size_t slots);
  void Compact();
  void Clear() {
    // What the items hold goes once the dictionary is empty: a Class_Terminate may come back to it.
    TEntryList gone;
    gone.Swap(FEntries);
    FSlots.clear();
    FLive = 0;
  }
  // Replaces an item; the one before goes once the entry is no longer touched.
  static void Replace(TEntry& e, const Variant& item) {
    Variant before = std::move(e.Item);
    e.Item = item;
  }
  template <typename F>
  void EachLive(F f) const {
    for (size_t i = 0; i < FEntries.Size(); ++i)
      if (FEntries[i].Kind != kGone) f(FEntries[i]);
  }
  std::vector<Variant> KeyList() const {
    std::vector<Variant> keys;
    keys.reserve(FLive);
    EachLive([&](const TEntry& e) { keys.push_back(e.KeyVariant()); });
    return keys;
  }

  TEntryList FEntries;
  std::vector<uint64_t> FSlots;  // a power of two long, at most half full
  size_t FLive = 0;
  int32_t FCompareMode = 0;  // 0 binary, 1 text, 2 database (compared as text)
};

void TDictionary::MakeKey(const Variant& input, TProbe& k) const {
  const Variant& v = input.Deref();
  if (v.IsArray()) RaiseScriptError(kErrTypeMismatch);
  k.Given = &v;
  switch (v.VarType() & varTypeMask) {
    case varEmpty: k.View.Kind = kEmpty; break;
    case varNull: k.View.Kind = kNull; break;
    case varDispatch:
    case varUnknown:
      k.View.Kind = kObject;
      k.View.Object = (v.VarType() & varTypeMask) == varDispatch ? static_cast<const void*>(v.AsDispatch().get())
                                                                 : v.AsUnknown().get();
      break;
    default:
      if (v.IsString()) {
        k.View.Kind = kText;
        k.Owned = v.AsString();
        k.View.Text = k.Owned;
      } else if (v.IsNumeric() || (v.VarType() & varTypeMask) == varDate) {
        k.View.Kind = kNumber;
        k.View.Number = v.AsDouble();
        if (k.View.Number == 0) k.View.Number = 0;  // -0 and 0 are one key
      } else {
        RaiseScriptError(kErrTypeMismatch);
      }
  }
  k.Hash = HashOf(k.View, TextMode());
}

void TDictionary::MakeKey(const TDictionaryKey& key, TProbe& k) const {
  if (key.Other) return MakeKey(*key.Other, k);
  k.View.Kind = kText;
  k.View.Text = key.Text;
  k.Hash = HashOf(k.View, TextMode());
}

size_t TDictionary::Probe(const TKeyView& k, uint64_t hash, bool& found) const {
  found = false;
  if (FSlots.empty()) return 0;
  const size_t mask = FSlots.size() - 1;
  const uint64_t tag = hash & kTagMask;
  for (size_t s = static_cast<size_t>(hash) & mask;; s = (s + 1) & mask) {
    const uint64_t slot = FSlots[s];
    if (slot == kFree) return s;
    if ((slot & kTagMask) == tag && SameKey(FEntries[EntryOf(slot)].View(), k, TextMode())) {
      found = true;
      return s;
    }
  }
}

void TDictionary::Rebuild(size_t slots) {
  std::vector<uint64_t> fresh(slots, kFree);
  const size_t mask = slots - 1;
  for (size_t i = 0; i < FEntries.Size(); ++i) {
    const TEntry& e = FEntries[i];
    if (e.Kind == kGone) continue;
    size_t s = static_cast<size_t>(e.Hash) & mask;
    while (fresh[s] != kFree) s = (s + 1) & mask;
    fresh[s] = SlotOf(i, e.Hash);
  }
  FSlots.swap(fresh);
}

void TDictionary::Compact() {
  size_t to = 0;
  for (size_t i = 0; i < FEntries.Size(); ++i)
    if (FEntries[i].Kind != kGone) {
      if (to != i) FEntries[to] = std::move(FEntries[i]);
      ++to;
    }
  FEntries.Shrink(to);
  Rebuild(FSlots.size());
}

void TDictionary::SetKey(TEntry& e, TProbe& k) {
  // What may fail comes first: the entry changes only once nothing can.
  String text;
  if (k.View.Kind == kText) text = k.Owned.empty() ? String(k.View.Text) : std::move(k.Owned);
  // A text key's variant is made again from its text, unless it had a type of its own; Empty and
  // Null are their kinds.
  const bool plain = k.View.Kind == kText ? !k.Given || k.Given->VarType() == varUString
                                          : k.View.Kind == kEmpty || k.View.Kind == kNull;
  std::unique_ptr<Variant> key = plain ? nullptr : std::make_unique<Variant>(*k.Given);
  e.Kind = k.View.Kind;
  if (k.View.Kind == kObject)
    e.Object = k.View.Object;
  else
    e.Number = k.View.Number;
  e.Hash = k.Hash;
  e.Text = std::move(text);
  e.Key = std::move(key);
  k.View.Text = e.Text;
}

TEntry& TDictionary::Append(TProbe& k, const Variant& item) {
  if (FEntries.Size() >= 0xFFFFFFF0u) RaiseScriptError(7);
  // Room first, so that a failure leaves the dictionary as it was.
  if ((FEntries.Size() + 1) * 2 > FSlots.size()) {
    if (FEntries.Size() > 2 * FLive + 16)
      Compact();
    else
      Rebuild(std::max<size_t>(16, FSlots.size() * 2));
  }
  bool found;
  const size_t s = Probe(k.View, k.Hash, found);
  TEntry e;
  SetKey(e, k);
  e.Item = item;
  TEntry& added = FEntries.Add(std::move(e));
  FSlots[s] = SlotOf(FEntries.Size() - 1, k.Hash);
  ++FLive;
  return added;
}

void TDictionary::Unlink(size_t hole) {
  // Backward-shift deletion: the entries after the hole in its run move up, so that no probe
  // stops early.
  const size_t mask = FSlots.size() - 1;
  for (size_t s = (hole + 1) & mask; FSlots[s] != kFree; s = (s + 1) & mask) {
    const size_t home = static_cast<size_t>(FEntries[EntryOf(FSlots[s])].Hash) & mask;
    if (((s - home) & mask) >= ((s - hole) & mask)) {
      FSlots[hole] = FSlots[s];
      hole = s;
    }
  }
  FSlots[hole] = kFree;
}

const Variant* TDictionary::DirectItem(const TDictionaryKey& key) {
  try {
    TProbe k;
    MakeKey(key, k);
    if (TEntry* e = Find(k)) return &e->Item;
    return &Append(k, Variant()).Item;
  } catch (...) {
    return nullptr;
  }
}

bool TDictionary::DirectSetItem(const TDictionaryKey& key, const Variant& item) {
  try {
    TProbe k;
    MakeKey(key, k);
    if (TEntry* e = Find(k))
      Replace(*e, item);
    else
      Append(k, item);
    return true;
  } catch (...) {
    return false;
  }
}

bool TDictionary::DirectAdd(const TDictionaryKey& key, const Variant& item) {
  try {
    TProbe k;
    MakeKey(key, k);
    if (Find(k)) return false;
    Append(k, item);
    return true;
  } catch (...) {
    return false;
  }
}

bool TDictionary::DirectExists(const TDictionaryKey& key, bool& exists) {
  try {
    TProbe k;
    MakeKey(key, k);
    exists = Find(k) != nullptr;
    return true;
  } catch (...) {
    return false;
  }
}

Variant TDictionary::Call(DISPID id, uint16_t flags, const std::vector<Variant>& args) {
  switch (id) {
    case idItem: {
      if (IsPut(flags)) {
        CheckArgs(args, 2, 2);
        TProbe k;
        MakeKey(Arg(args, 0), k);
        if (TEntry* e = Find(k))
          Replace(*e, Arg(args, 1));
        else
          Append(k, Arg(args, 1));
        return Variant();
      }
      CheckArgs(args, 1, 1);
      TProbe k;
      MakeKey(Arg(args, 0), k);
      // Reading a missing key adds it with an empty item.
      TEntry* e = Find(k);
      if (!e) e = &Append(k, Variant());
      return e->Item;
    }
    case idAdd: {
      CheckReadOnly(id, flags);
      CheckArgs(args, 2, 2);
      TProbe k;
      MakeKey(Arg(args, 0), k);
      if (Find(k)) RaiseScriptError(kErrKeyExists);
      Append(k, Arg(args, 1));
      return Variant();
    }
    case idCount:
      CheckReadOnly(id, flags);
      CheckArgs(args, 0, 0);
      return Variant(static_cast<int>(FLive));
    case idExists: {
      CheckReadOnly(id, flags);
      CheckArgs(args, 1, 1);
      TProbe k;
      MakeKey(Arg(args, 0), k);
      return Variant(Find(k) != nullptr);
    }
    case idItems: {
      CheckReadOnly(id, flags);
      CheckArgs(args, 0, 0);
      std::vector<Variant> items;
      items.reserve(FLive);
      EachLive([&](const TEntry& e) { items.push_back(e.Item); });
      return Variant::Array(std::move(items));
    }
    case idKeys:
      CheckReadOnly(id, flags);
      CheckArgs(args, 0, 0);
      return Variant::Array(KeyList());
    case idKey: {
      // Only written: renames a key, keeping its item and place.
      if (!IsPut(flags)) RaiseNotSupported(u"Key");
      CheckArgs(args, 2, 2);
      TProbe old;
      MakeKey(Arg(args, 0), old);
      bool found;
      const size_t from = Probe(old.View, old.Hash, found);
      if (!found) RaiseScriptError(kErrElementNotFound);
      const size_t entry = EntryOf(FSlots[from]);
      TProbe renamed;
      MakeKey(Arg(args, 1), renamed);
      const size_t to = Probe(renamed.View, renamed.Hash, found);
      if (found) {
        if (EntryOf(FSlots[to]) != entry) RaiseScriptError(kErrKeyExists);
        SetKey(FEntries[entry], renamed);  // the same key in another spelling
        return Variant();
      }
      TEntry& e = FEntries[entry];
      SetKey(e, renamed);
      Unlink(from);
      FSlots[Probe(e.View(), e.Hash, found)] = SlotOf(entry, e.Hash);
      return Variant();
    }
    case idRemove: {
      CheckReadOnly(id, flags);
      CheckArgs(args, 1, 1);
      TProbe k;
      MakeKey(Arg(args, 0), k);
      bool found;
      const size_t s = Probe(k.View, k.Hash, found);
      if (!found) RaiseScriptError(kErrElementNotFound);
      TEntry& e = FEntries[EntryOf(FSlots[s])];
      Unlink(s);
      // What the entry held goes once the dictionary is whole again.
      TEntry gone = std::move(e);
      e = TEntry();
      --FLive;
      if (FLive == 0) Clear();
      return Variant();
    }
    case idRemoveAll:
      CheckReadOnly(id, flags);
      CheckArgs(args, 0, 0);
      Clear();
      return Variant();
    case idCompareMode: {
      if (!IsPut(flags)) {
        CheckArgs(args, 0, 0);
        return Variant(FCompareMode);
      }
      CheckArgs(args, 1, 1);
      const int32_t mode = Arg(args, 0).AsInteger();
      // The mode decides how keys were hashed: it may change only while the dictionary is empty.
      if (mode < 0 || FLive != 0) RaiseScriptError(kErrInvalidCall);
      Clear();
      FCompareMode = mode;
      return Variant();
    }
    case idNewEnum: return Variant(NewListEnumerator(KeyList()));
    default: RaiseScriptError(kErrNotSupported);
  }
}

}  // namespace

IDictionaryDirect* DictionaryDirect(IDispatch* object) {
  // The class is this file's own: its type is told apart without a search through bases.
  return object && typeid(*object) == typeid(TDictionary) ? static_cast<TDictionary*>(object) : nullptr;
}

std::shared_ptr<IDispatch> NewDictionary() { return std::make_shared<TDictionary>(); }

}  // namespace ql
