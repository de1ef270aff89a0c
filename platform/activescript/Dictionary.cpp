// "Scripting.Dictionary": items by key, kept in the order their keys were added.
#include <cmath>
#include <functional>
#include <list>
#include <unordered_map>

#include "platform/activescript/ScriptRuntime.h"
#include "platform/com/AutoObject.h"

namespace ql {

namespace {

// A key as the dictionary compares it: numbers (Booleans and dates among them) by value, texts
// exactly or without case, objects by identity.
struct TKey {
  enum TKind : uint8_t { kEmpty, kNull, kNumber, kText, kObject } Kind = kEmpty;
  double Number = 0;
  String Text;
  const void* Object = nullptr;

  bool operator==(const TKey& o) const {
    if (Kind != o.Kind) return false;
    switch (Kind) {
      case kNumber: return Number == o.Number;
      case kText: return Text == o.Text;
      case kObject: return Object == o.Object;
      default: return true;
    }
  }
};

struct TKeyHash {
  size_t operator()(const TKey& k) const {
    switch (k.Kind) {
      case TKey::kNumber: return std::hash<double>()(k.Number);
      case TKey::kText: return std::hash<String>()(k.Text);
      case TKey::kObject: return std::hash<const void*>()(k.Object);
      default: return k.Kind;
    }
  }
};

class TDictionary final : public TAutoObject {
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
  struct TEntry {
    Variant Key;
    Variant Item;
  };
  using TList = std::list<TEntry>;

  TKey MakeKey(const Variant& key) const;
  TList::iterator Find(const Variant& key) {
    auto it = FIndex.find(MakeKey(key));
    return it == FIndex.end() ? FEntries.end() : it->second;
  }
  TList::iterator Append(const Variant& key, const Variant& item) {
    TKey k = MakeKey(key);
    FEntries.push_back(TEntry{key, item});
    auto last = std::prev(FEntries.end());
    FIndex.emplace(std::move(k), last);
    return last;
  }
  std::vector<Variant> KeyList() const {
    std::vector<Variant> keys;
    keys.reserve(FEntries.size());
    for (const TEntry& e : FEntries) keys.push_back(e.Key);
    return keys;
  }

  TList FEntries;
  std::unordered_map<TKey, TList::iterator, TKeyHash> FIndex;
  int32_t FCompareMode = 0;  // 0 binary, 1 text, 2 database (compared as text)
};

TKey TDictionary::MakeKey(const Variant& input) const {
  const Variant& v = input.Deref();
  TKey k;
  if (v.IsArray()) RaiseScriptError(kErrTypeMismatch);
  switch (v.VarType() & varTypeMask) {
    case varEmpty: k.Kind = TKey::kEmpty; break;
    case varNull: k.Kind = TKey::kNull; break;
    case varDispatch:
    case varUnknown:
      k.Kind = TKey::kObject;
      k.Object = (v.VarType() & varTypeMask) == varDispatch ? static_cast<const void*>(v.AsDispatch().get())
                                                            : v.AsUnknown().get();
      break;
    default:
      if (v.IsString()) {
        k.Kind = TKey::kText;
        k.Text = FCompareMode ? AsciiLower(v.AsString()) : v.AsString();
      } else if (v.IsNumeric() || (v.VarType() & varTypeMask) == varDate) {
        k.Kind = TKey::kNumber;
        k.Number = v.AsDouble();
        if (k.Number == 0) k.Number = 0;  // -0 and 0 are one key
      } else {
        RaiseScriptError(kErrTypeMismatch);
      }
  }
  return k;
}

Variant TDictionary::Call(DISPID id, uint16_t flags, const std::vector<Variant>& args) {
  switch (id) {
    case idItem: {
      if (IsPut(flags)) {
        CheckArgs(args, 2, 2);
        auto it = Find(Arg(args, 0));
        if (it == FEntries.end())
          Append(Arg(args, 0), Arg(args, 1));
        else
          it->Item = Arg(args, 1);
        return Variant();
      }
      CheckArgs(args, 1, 1);
      auto it = Find(Arg(args, 0));
      // Reading a missing key adds it with an empty item.
      if (it == FEntries.end()) it = Append(Arg(args, 0), Variant());
      return it->Item;
    }
    case idAdd: {
      CheckReadOnly(id, flags);
      CheckArgs(args, 2, 2);
      if (Find(Arg(args, 0)) != FEntries.end()) RaiseScriptError(kErrKeyExists);
      Append(Arg(args, 0), Arg(args, 1));
      return Variant();
    }
    case idCount:
      CheckReadOnly(id, flags);
      CheckArgs(args, 0, 0);
      return Variant(static_cast<int>(FEntries.size()));
    case idExists:
      CheckReadOnly(id, flags);
      CheckArgs(args, 1, 1);
      return Variant(Find(Arg(args, 0)) != FEntries.end());
    case idItems: {
      CheckReadOnly(id, flags);
      CheckArgs(args, 0, 0);
      std::vector<Variant> items;
      items.reserve(FEntries.size());
      for (const TEntry& e : FEntries) items.push_back(e.Item);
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
      auto it = Find(Arg(args, 0));
      if (it == FEntries.end()) RaiseScriptError(kErrElementNotFound);
      TKey renamed = MakeKey(Arg(args, 1));
      auto clash = FIndex.find(renamed);
      if (clash != FIndex.end() && clash->second != it) RaiseScriptError(kErrKeyExists);
      FIndex.erase(MakeKey(it->Key));
      it->Key = Arg(args, 1);
      FIndex.emplace(std::move(renamed), it);
      return Variant();
    }
    case idRemove: {
      CheckReadOnly(id, flags);
      CheckArgs(args, 1, 1);
      auto found = FIndex.find(MakeKey(Arg(args, 0)));
      if (found == FIndex.end()) RaiseScriptError(kErrElementNotFound);
      FEntries.erase(found->second);
      FIndex.erase(found);
      return Variant();
    }
    case idRemoveAll:
      CheckReadOnly(id, flags);
      CheckArgs(args, 0, 0);
      FIndex.clear();
      FEntries.clear();
      return Variant();
    case idCompareMode: {
      if (!IsPut(flags)) {
        CheckArgs(args, 0, 0);
        return Variant(FCompareMode);
      }
      CheckArgs(args, 1, 1);
      const int32_t mode = Arg(args, 0).AsInteger();
      // The mode decides how keys were hashed: it may change only while the dictionary is empty.
      if (mode < 0 || !FEntries.empty()) RaiseScriptError(kErrInvalidCall);
      FCompareMode = mode;
      return Variant();
    }
    case idNewEnum: return Variant(NewListEnumerator(KeyList()));
    default: RaiseScriptError(kErrNotSupported);
  }
}

}  // namespace

std::shared_ptr<IDispatch> NewDictionary() { return std::make_shared<TDictionary>(); }

}  // namespace ql
