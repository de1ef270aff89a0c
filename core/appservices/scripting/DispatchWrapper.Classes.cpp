// The string-list wrapper and its indexed-property accessors.
#include "core/appservices/scripting/DispatchWrapper.Classes.h"

#include "core/appservices/ioc/Register.h"
#include "core/reflection/InterfacedDispatchWrapper.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

QL_DEFINE_CLASS(TStrings_Wrapper, TBaseWrapper) {
  using T = TStrings_Wrapper;
  b.Integer(u"Count", &T::GetCount);
  b.String(u"Text", &T::GetText, &T::SetText);
  b.String(u"CommaText", &T::GetCommaText, &T::SetCommaText);
  b.String(u"DelimitedText", &T::GetDelimitedText, &T::SetDelimitedText);
  b.Char(u"Delimiter", &T::GetDelimiter, &T::SetDelimiter);
  b.Char(u"QuoteChar", &T::GetQuoteChar, &T::SetQuoteChar);
  b.Char(u"NameValueSeparator", &T::GetNameValueSeparator, &T::SetNameValueSeparator);
  b.String(u"LineBreak", &T::GetLineBreak, &T::SetLineBreak);
}

namespace {

// Builds a class info from a name and a parent alone, using TObject's builder because the C++
// class behind it has no type table. It is built without a factory; lists are made by the "Create"
// constructor declared in RegisterWrappers.
const TClassInfo* StandIn(StringView name, const TClassInfo& parent) {
  return TClassBuilder<TObject>::Build(name, &parent, [](TClassBuilder<TObject>& b) { b.NoFactory(); });
}

// The cast is unchecked, so the accessors below may be registered only for TStrings_Wrapper. The
// returned pointer keeps the list alive for the length of the call.
std::shared_ptr<TStringList> ListOf(TObject& instance) { return static_cast<TStrings_Wrapper&>(instance).List(); }

// Only the first index counts and further ones are ignored. A put that passes nothing but the
// value arrives here with an empty index and raises.
const Variant& FirstIndex(const std::vector<Variant>& index) {
  if (index.empty()) throw EDispatchBadParamCount(u"An indexed property needs an index");
  return index.front();
}

// Reads and writes whole lines by zero-based position: in a list of a=1, b=2, c, index 1 is "b=2".
// Being the default, it is what a script reaches when it indexes the object without naming a
// property.
class TTStringsPropertyAccessor final : public TIndexedPropertyAccessor {
 public:
  void SetValue(TObject& instance, const std::vector<Variant>& index, const Variant& value) override {
    ListOf(instance)->Put(FirstIndex(index).AsInteger(), value.AsString());
  }
  void GetValue(TObject& instance, const std::vector<Variant>& index, Variant& value) override {
    value = Variant(ListOf(instance)->Get(FirstIndex(index).AsInteger()));
  }
  bool IsDefault() const override { return true; }
};

// The index is a name here, not a position: with the line a=1, index "a" reads "1", and writing
// "10" turns the line into a=10.
class TTValuesPropertyAccessor final : public TIndexedPropertyAccessor {
 public:
  void SetValue(TObject& instance, const std::vector<Variant>& index, const Variant& value) override {
    ListOf(instance)->SetValue(FirstIndex(index).AsString(), value.AsString());
  }
  void GetValue(TObject& instance, const std::vector<Variant>& index, Variant& value) override {
    value = Variant(ListOf(instance)->Values(FirstIndex(index).AsString()));
  }
};

// Names are read-only: a write is accepted and ignored.
class TNamesPropertyAccessor final : public TIndexedPropertyAccessor {
 public:
  void SetValue(TObject&, const std::vector<Variant>&, const Variant&) override {}
  void GetValue(TObject& instance, const std::vector<Variant>& index, Variant& value) override {
    value = Variant(ListOf(instance)->Names(FirstIndex(index).AsInteger()));
  }
};

// Addresses a line by position but touches only its value part: writing "20" at index 1 turns b=2
// into b=20.
class TTValueFromIndexPropertyAccessor final : public TIndexedPropertyAccessor {
 public:
  void SetValue(TObject& instance, const std::vector<Variant>& index, const Variant& value) override {
    ListOf(instance)->SetValueFromIndex(FirstIndex(index).AsInteger(), value.AsString());
  }
  void GetValue(TObject& instance, const std::vector<Variant>& index, Variant& value) override {
    value = Variant(ListOf(instance)->ValueFromIndex(FirstIndex(index).AsInteger()));
  }
};

}  // namespace

const TClassInfo& StringsClassInfo() {
  // The static is built on the first call and gives the same address ever after. Class infos are
  // compared and stored by address, so a second build would count as a different class.
  static const TClassInfo* info = StandIn(u"TStrings", TObject::StaticClassInfo());
  return *info;
}

const TClassInfo& StringListClassInfo() {
  // Calling StringsClassInfo() for the parent makes sure that it exists first, whichever of the
  // two functions is called first.
  static const TClassInfo* info = StandIn(u"TStringList", StringsClassInfo());
  return *info;
}

// The object must really be a TStringList, because the cast from void cannot check it. The weak
// reference is set in both modes and the strong one only with ownership, so a borrowing wrapper
// never prolongs the list's life.
void TStrings_Wrapper::CreateWrapper(const std::shared_ptr<void>& object, bool owns, const TMemberListFilter& filter) {
  auto list = std::static_pointer_cast<TStringList>(object);
  FWeak = list;
  if (owns) FStrong = list;
  TBaseWrapper::CreateWrapper(object, owns, filter);
}

std::shared_ptr<TStringList> TStrings_Wrapper::List() const {
  // An owning wrapper always has its list. A borrowing one locks the weak reference, and the
  // caller's copy then keeps the list from vanishing in the middle of a call.
  std::shared_ptr<TStringList> list = FStrong ? FStrong : FWeak.lock();
  if (!list) throw EInvalidOperation(u"object no longer exists");
  return list;
}

// These forwarders fetch the list anew on each call and store nothing between calls. A new one
// should also go through List(), or it would miss the check that a borrowed list still exists.
int TStrings_Wrapper::Add(const String& s) { return List()->Add(s); }
void TStrings_Wrapper::Clear() { List()->Clear(); }
void TStrings_Wrapper::Delete(int index) { List()->Delete(index); }
void TStrings_Wrapper::Insert(int index, const String& s) { List()->Insert(index, s); }
int TStrings_Wrapper::IndexOf(const String& s) const { return List()->IndexOf(s); }
int TStrings_Wrapper::IndexOfName(const String& name) const { return List()->IndexOfName(name); }
int TStrings_Wrapper::GetCount() const { return List()->Count(); }
String TStrings_Wrapper::GetText() const { return List()->Text(); }
void TStrings_Wrapper::SetText(const String& value) { List()->SetText(value); }
String TStrings_Wrapper::GetCommaText() const { return List()->CommaText(); }
void TStrings_Wrapper::SetCommaText(const String& value) { List()->SetCommaText(value); }
String TStrings_Wrapper::GetDelimitedText() const { return List()->DelimitedText(); }
void TStrings_Wrapper::SetDelimitedText(const String& value) { List()->SetDelimitedText(value); }
Char TStrings_Wrapper::GetDelimiter() const { return List()->Delimiter(); }
void TStrings_Wrapper::SetDelimiter(Char value) { List()->SetDelimiter(value); }
Char TStrings_Wrapper::GetQuoteChar() const { return List()->QuoteChar(); }
void TStrings_Wrapper::SetQuoteChar(Char value) { List()->SetQuoteChar(value); }
Char TStrings_Wrapper::GetNameValueSeparator() const { return List()->NameValueSeparator(); }
void TStrings_Wrapper::SetNameValueSeparator(Char value) { List()->SetNameValueSeparator(value); }
String TStrings_Wrapper::GetLineBreak() const { return List()->LineBreak(); }
void TStrings_Wrapper::SetLineBreak(const String& value) { List()->SetLineBreak(value); }

void RegisterWrappers() {
  static TIoCOnceFlag once;
  once.Run([] {
    TRttiMethodTables::Declare<TStrings_Wrapper>([](TMethodTableBuilder<TStrings_Wrapper>& m) {
      using T = TStrings_Wrapper;
      // Its public methods whatever filter a caller passes: the first scan fixes the table.
      m.ExposeMethods(true, u"", false, true);
      // The names in braces follow the order of the C++ parameters and are the ones a class
      // description shows, as in "procedure Insert(const Index : Int32, const S : String);".
      m.Method(u"Add", &T::Add, {u"S"});
      m.Method(u"Clear", &T::Clear);
      m.Method(u"Delete", &T::Delete, {u"Index"});
      m.Method(u"Insert", &T::Insert, {u"Index", u"S"});
      m.Method(u"IndexOf", &T::IndexOf, {u"S"});
      m.Method(u"IndexOfName", &T::IndexOfName, {u"Name"});
    });
    TRttiMethodTables::Declare<TObject>(StringListClassInfo(), [](TMethodTableBuilder<TObject>& m) {
      m.ConstructorFrom<TStringList>(u"Create", [] { return std::make_shared<TStringList>(); });
    });
    // Links the C++ type to its script class. Without it a bare TStringList pointer could not be
    // matched to a wrapper, and type names in method descriptions would fall back to "Object".
    TDispatchWrapperData::RegisterStandInClass(typeid(TStringList), StringListClassInfo());
    // The wrapper is registered for the parent, "TStrings", and a TStringList reaches it through
    // its parent class.
    TDispatchWrapperRegistry::RegisterWrapper(StringsClassInfo(), TStrings_Wrapper::StaticClassInfo());
    const TClassInfo& wrapper = TStrings_Wrapper::StaticClassInfo();
    TDispatchWrapperRegistry::RegisterIndexedPropertyAccessor(wrapper, u"Strings",
                                                              AccessorClass<TTStringsPropertyAccessor>());
    TDispatchWrapperRegistry::RegisterIndexedPropertyAccessor(wrapper, u"Values",
                                                              AccessorClass<TTValuesPropertyAccessor>());
    TDispatchWrapperRegistry::RegisterIndexedPropertyAccessor(wrapper, u"Names",
                                                              AccessorClass<TNamesPropertyAccessor>());
    TDispatchWrapperRegistry::RegisterIndexedPropertyAccessor(wrapper, u"ValueFromIndex",
                                                              AccessorClass<TTValueFromIndexPropertyAccessor>());
    TDispatchWrapperRegistry::RegisterClass(StringListClassInfo(), nullptr);
    TDispatchWrapperRegistry::RegisterClass(StringsClassInfo(), nullptr);
  });
}

Variant StringsDispatchWrapper(const std::shared_ptr<TStringList>& list, bool owns) {
  // A missing list is an ordinary value for a script and becomes Null. A missing registration is
  // an error in the program's setup and raises.
  if (!list) return Variant::Null();
  std::shared_ptr<IDispatch> wrapper = TDispatchWrapperRegistry::GetStandInWrapper(list, owns);
  if (!wrapper) throw Exception(u"No script wrapper is registered for string lists");
  return Variant(wrapper);
}

}  // namespace ql
