// The string-list wrapper and its indexed-property accessors.
#include "core/scripting/DispatchWrapper.Classes.h"

#include "core/appservices/ioc/Register.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Lets a script use a string list as an automation object. A name is first turned into a DispID,
// from the fixed table or from the indexed properties registered for the wrapper, and Invoke then
// passes that id through the base class to the get or put handler. Fixed members have the ids 1 to
// 14, the default indexed property has 0, and the others count up from kIndexedBase by position.
// RegisterWrappers must run before a list is wrapped, since a wrapper takes its indexed properties
// when it is constructed.
enum TMember : DISPID {
  kAdd = 1,
  kClear,
  kDelete,
  kInsert,
  kIndexOf,
  kIndexOfName,
  kCount,
  kText,
  kCommaText,
  kDelimitedText,
  kDelimiter,
  kQuoteChar,
  kNameValueSeparator,
  kLineBreak,
  kIndexedBase,
};

struct TMemberName {
  const Char* Name;
  DISPID Id;
};
// The fixed half of the name lookup. A new member needs an enum value before kIndexedBase, a row
// here, and a case in the get handler, the put handler or both.
constexpr TMemberName kMembers[] = {
    {u"Add", kAdd},
    {u"Clear", kClear},
    {u"Delete", kDelete},
    {u"Insert", kInsert},
    {u"IndexOf", kIndexOf},
    {u"IndexOfName", kIndexOfName},
    {u"Count", kCount},
    {u"Text", kText},
    {u"CommaText", kCommaText},
    {u"DelimitedText", kDelimitedText},
    {u"Delimiter", kDelimiter},
    {u"QuoteChar", kQuoteChar},
    {u"NameValueSeparator", kNameValueSeparator},
    {u"LineBreak", kLineBreak},
};

// Empty text and text of two or more units are refused. The size counts UTF-16 units, so a
// character that needs a surrogate pair counts as two and is refused too.
Char OneChar(const Variant& value) {
  const String s = value.AsString();
  if (s.size() != 1) throw EVariantTypeCastError(u"A character property takes one character");
  return s[0];
}

// The cast is unchecked, so the accessors below may only be registered for a wrapper that passes
// them a TStringList.
TStringList& ListOf(void* instance) { return *static_cast<TStringList*>(instance); }

// Only the first index counts; further ones are ignored.
const Variant& FirstIndex(const std::vector<Variant>& index) {
  if (index.empty()) throw EDispatchBadParamCount(u"An indexed property needs an index");
  return index.front();
}

// Strings[i] goes by position. As the default property it also answers a script that indexes the
// object itself, without a member name.
class TTStringsPropertyAccessor final : public TIndexedPropertyAccessor {
 public:
  void SetValue(void* instance, const std::vector<Variant>& index, const Variant& value) override {
    ListOf(instance).Put(FirstIndex(index).AsInteger(), value.AsString());
  }
  void GetValue(void* instance, const std::vector<Variant>& index, Variant& value) override {
    value = Variant(ListOf(instance).Get(FirstIndex(index).AsInteger()));
  }
  bool IsDefault() const override { return true; }
};

// Values goes by the name part of an entry, so its index is read as text, while the other three
// accessors read theirs as an integer.
class TTValuesPropertyAccessor final : public TIndexedPropertyAccessor {
 public:
  void SetValue(void* instance, const std::vector<Variant>& index, const Variant& value) override {
    ListOf(instance).SetValue(FirstIndex(index).AsString(), value.AsString());
  }
  void GetValue(void* instance, const std::vector<Variant>& index, Variant& value) override {
    value = Variant(ListOf(instance).Values(FirstIndex(index).AsString()));
  }
};

// Names are read-only: a write is accepted and ignored.
class TNamesPropertyAccessor final : public TIndexedPropertyAccessor {
 public:
  void SetValue(void*, const std::vector<Variant>&, const Variant&) override {}
  void GetValue(void* instance, const std::vector<Variant>& index, Variant& value) override {
    value = Variant(ListOf(instance).Names(FirstIndex(index).AsInteger()));
  }
};

class TTValueFromIndexPropertyAccessor final : public TIndexedPropertyAccessor {
 public:
  void SetValue(void* instance, const std::vector<Variant>& index, const Variant& value) override {
    ListOf(instance).SetValueFromIndex(FirstIndex(index).AsInteger(), value.AsString());
  }
  void GetValue(void* instance, const std::vector<Variant>& index, Variant& value) override {
    value = Variant(ListOf(instance).ValueFromIndex(FirstIndex(index).AsInteger()));
  }
};

}  // namespace

// The weak reference is set in both cases and the strong one only with ownership. FIndexed is a
// copy, so a later registration or Cleanup does not shift the ids of this wrapper.
TStrings_Wrapper::TStrings_Wrapper(const std::shared_ptr<TStringList>& list, bool owns)
    : FWeak(list), FIndexed(TDispatchWrapperData::IndexedProperties(typeid(TStrings_Wrapper))) {
  if (owns) FStrong = list;
}

// The caller keeps the returned pointer for the whole call, so the list cannot be destroyed in the
// middle of it even when the wrapper does not own it.
std::shared_ptr<TStringList> TStrings_Wrapper::Live() const {
  std::shared_ptr<TStringList> list = FStrong ? FStrong : FWeak.lock();
  if (!list) throw Exception(u"The scripted object no longer exists");
  return list;
}

// Maps an id back to its entry and must number the entries exactly as GetIDOfName does. The first
// default property gets 0 but still uses up its position: with Strings, Values, Names and
// ValueFromIndex registered in that order the ids are 0, 16, 17 and 18, and 15 stays unused.
const TIndexedPropertyEntry* TStrings_Wrapper::Indexed(DISPID id) const {
  bool defaultTaken = false;
  for (size_t i = 0; i < FIndexed.size(); ++i) {
    const bool isDefault = !defaultTaken && FIndexed[i].Accessor->IsDefault();
    defaultTaken = defaultTaken || isDefault;
    if ((isDefault ? 0 : kIndexedBase + static_cast<DISPID>(i)) == id) return &FIndexed[i];
  }
  return nullptr;
}

// Fixed members are searched first, so an indexed property with the same name as one of them
// cannot be reached by name. Case is ignored: "values" at position 1 gives 15 + 1 = 16.
DISPID TStrings_Wrapper::GetIDOfName(const String& name) {
  for (const TMemberName& m : kMembers)
    if (SameText(name, m.Name)) return m.Id;
  bool defaultTaken = false;
  for (size_t i = 0; i < FIndexed.size(); ++i) {
    const bool isDefault = !defaultTaken && FIndexed[i].Accessor->IsDefault();
    defaultTaken = defaultTaken || isDefault;
    if (SameText(name, FIndexed[i].Name)) return isDefault ? 0 : kIndexedBase + static_cast<DISPID>(i);
  }
  return DISPID_UNKNOWN;
}

HRESULT TStrings_Wrapper::Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result,
                                 TExcepInfo* excepInfo, unsigned* argErr) {
  // The base hands a put only its value; an indexed put needs the index arguments before it.
  if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && !args.empty())
    FPutIndex.assign(args.begin(), args.end() - 1);
  // For Strings[3] = "x" the arguments are 3 and "x", so FPutIndex now holds 3. A plain put such
  // as Text has only its value and leaves the index empty.
  const HRESULT hr = TQLInterfacedDispatchWrapper::Invoke(id, flags, args, result, excepInfo, argErr);
  // A put that comes without arguments skips the assignment above, so an index left here would be
  // taken for its own.
  FPutIndex.clear();
  return hr;
}

bool TStrings_Wrapper::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  std::shared_ptr<TStringList> list = Live();
  if (const TIndexedPropertyEntry* p = Indexed(id)) {
    // An indexed property read without an index is reported as not served, not as an error raised
    // here.
    if (!p->Accessor->CanGet() || args.empty()) return false;
    p->Accessor->GetValue(list.get(), args, result);
    return true;
  }
  switch (id) {
    case kAdd:
      CheckArgCount(args, 1);
      result = Variant(list->Add(args[0].AsString()));
      return true;
    case kClear:
      CheckArgCount(args, 0);
      list->Clear();
      return true;
    case kDelete:
      CheckArgCount(args, 1);
      list->Delete(args[0].AsInteger());
      return true;
    case kInsert:
      CheckArgCount(args, 2);
      list->Insert(args[0].AsInteger(), args[1].AsString());
      return true;
    case kIndexOf:
      CheckArgCount(args, 1);
      result = Variant(list->IndexOf(args[0].AsString()));
      return true;
    case kIndexOfName:
      CheckArgCount(args, 1);
      result = Variant(list->IndexOfName(args[0].AsString()));
      return true;
    case kCount: result = Variant(list->Count()); return true;
    case kText: result = Variant(list->Text()); return true;
    case kCommaText: result = Variant(list->CommaText()); return true;
    case kDelimitedText: result = Variant(list->DelimitedText()); return true;
    // The three character properties go out as text of length one, the form that OneChar accepts
    // when they are written back.
    case kDelimiter: result = Variant(String(1, list->Delimiter())); return true;
    case kQuoteChar: result = Variant(String(1, list->QuoteChar())); return true;
    case kNameValueSeparator: result = Variant(String(1, list->NameValueSeparator())); return true;
    case kLineBreak: result = Variant(list->LineBreak()); return true;
    default: return false;
  }
}

bool TStrings_Wrapper::InvokePropertyPut(DISPID id, const Variant& value) {
  std::shared_ptr<TStringList> list = Live();
  if (const TIndexedPropertyEntry* p = Indexed(id)) {
    // An empty FPutIndex means that the script assigned to the property itself, as in Values =
    // "x", which has no meaning here.
    if (!p->Accessor->CanSet() || FPutIndex.empty()) return false;
    p->Accessor->SetValue(list.get(), FPutIndex, value);
    return true;
  }
  switch (id) {
    case kText: list->SetText(value.AsString()); return true;
    case kCommaText: list->SetCommaText(value.AsString()); return true;
    case kDelimitedText: list->SetDelimitedText(value.AsString()); return true;
    case kDelimiter: list->SetDelimiter(OneChar(value)); return true;
    case kQuoteChar: list->SetQuoteChar(OneChar(value)); return true;
    case kNameValueSeparator: list->SetNameValueSeparator(OneChar(value)); return true;
    case kLineBreak: list->SetLineBreak(value.AsString()); return true;
    default: return false;  // Count and the methods cannot be written
  }
}

void RegisterWrappers() {
  static TIoCOnceFlag once;
  once.Run([] {
    // The cast back from void is valid because Wrap looks the factory up under the type of the
    // pointer it passes on.
    TDispatchWrapperData::RegisterWrapper(typeid(TStringList), [](const std::shared_ptr<void>& object, bool owns) {
      return std::shared_ptr<IDispatch>(
          std::make_shared<TStrings_Wrapper>(std::static_pointer_cast<TStringList>(object), owns));
    });
    const std::type_index wrapper = typeid(TStrings_Wrapper);
    // The order of these four calls fixes the DispIDs of the indexed properties.
    TDispatchWrapperData::RegisterIndexedPropertyAccessor(wrapper, u"Strings",
                                                          std::make_shared<TTStringsPropertyAccessor>());
    TDispatchWrapperData::RegisterIndexedPropertyAccessor(wrapper, u"Values",
                                                          std::make_shared<TTValuesPropertyAccessor>());
    TDispatchWrapperData::RegisterIndexedPropertyAccessor(wrapper, u"Names",
                                                          std::make_shared<TNamesPropertyAccessor>());
    TDispatchWrapperData::RegisterIndexedPropertyAccessor(wrapper, u"ValueFromIndex",
                                                          std::make_shared<TTValueFromIndexPropertyAccessor>());
  });
}

Variant StringsDispatchWrapper(const std::shared_ptr<TStringList>& list, bool owns) {
  // A missing list becomes a Null value for the script, while a missing registration raises below.
  if (!list) return Variant::Null();
  std::shared_ptr<IDispatch> wrapper = TDispatchWrapperData::Wrap(list, owns);
  if (!wrapper) throw Exception(u"No script wrapper is registered for string lists");
  return Variant(wrapper);
}

}  // namespace ql
