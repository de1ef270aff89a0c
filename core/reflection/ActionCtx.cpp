// The custom-action context classes: strings object, property, property store, the placeholder
// context objects, and the class-id registry the creators go through.
#include "core/reflection/ActionCtx.h"

#include <map>
#include <mutex>
#include <vector>

#include "base/Format.h"
#include "core/reflection/InterfacedDispatchWrapper.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Reads `digits` hexadecimal characters starting at `from`, the most significant first. The
// characters are not checked, so the caller must point at hexadecimal digits only, never at a
// brace or a hyphen.
constexpr uint32_t HexOf(const char16_t* text, int from, int digits) {
  uint32_t value = 0;
  for (int i = from; i < from + digits; ++i) {
    const char16_t c = text[i];
    // Each step moves the value up by one hexadecimal digit and adds the next. Setting bit 0x20
    // turns an upper-case letter into lower case, so both cases read alike: "E7" gives 0 * 16 + 14
    // = 14, then 14 * 16 + 7 = 231.
    value = value * 16 + (c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
  }
  return value;
}

// The braced form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", read at compile time: the ids below are
// constants, not work at load.
constexpr TGUID G(const char16_t (&text)[39]) {
  // The array type takes 38 characters and the closing null, so a literal of another length does
  // not compile. That lets every position be fixed: the braces stand at 0 and 37, the hyphens at
  // 9, 14, 19 and 24.
  TGUID g;
  g.D1 = HexOf(text, 1, 8);
  g.D2 = static_cast<uint16_t>(HexOf(text, 10, 4));
  g.D3 = static_cast<uint16_t>(HexOf(text, 15, 4));
  // Where each of the last eight bytes starts, two digits apiece; the step from 22 to 25 passes
  // over the hyphen at 24. For CLASS_StringsImpl this gives BB at 20, 1B at 22 and AD at 25.
  constexpr int kD4[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) g.D4[i] = static_cast<uint8_t>(HexOf(text, kD4[i], 2));
  return g;
}

}  // namespace

// With constinit an id that needed work at run time would not compile, so the ids are ready before
// any dynamic initialiser can ask for them. ComClasses uses the text of most of these class ids as
// keys, so a changed id is no longer found by callers that hold the old one.
constinit const TGUID CLASS_StringsImpl = G(u"{498847E7-2A06-401A-BB1B-AD7A15C4C65C}");
constinit const TGUID CLASS_PropertyImpl = G(u"{822A23E0-1DD1-4988-A376-C17B3734C925}");
constinit const TGUID CLASS_PropertyStoreImpl = G(u"{1829B7FE-CA4D-441C-9F52-BA60B59F138D}");
constinit const TGUID CLASS_CustomActionExecuteContext = G(u"{54A2BA0F-9716-4E52-BDDB-A4B81146746A}");
constinit const TGUID CLASS_CustomActionValidateContext = G(u"{C898E225-807C-42B0-893F-F5D5ECC2DC3C}");
constinit const TGUID CLASS_Argument = G(u"{B13D33CE-C02C-474A-9FFA-97A8378AD132}");
constinit const TGUID CLASS_CommandLineBuilder = G(u"{A72E33C0-9C08-4290-9ED6-867F5C62B589}");
constinit const TGUID CLASS_VariablesList = G(u"{F09904D9-DEAB-44E2-BCC1-81EC49FB1948}");
constinit const TGUID CLASS_IteratorItemsImpl = G(u"{FE1FB970-0721-4712-9F58-4EC0613D8568}");
constinit const TGUID CLASS_CustomActionDesignTimeContext = G(u"{F06EDE1B-5597-4D20-9E4B-3341004EDFC1}");
constinit const TGUID CLASS_CustomActionMailboxContext = G(u"{72E3B8B1-C24C-4089-BF8D-A6233E5341D8}");
constinit const TGUID CLASS_CustomActionMailbox = G(u"{2C4AA769-7903-4392-A263-B5F43435DE05}");
constinit const TGUID CLASS_EnvironmentBlock = G(u"{062237B1-8894-45B6-BB86-76400008AF42}");
constinit const TGUID CLASS_FileReaderImpl = G(u"{DF5BDF82-3A93-48CD-A074-AC6953598005}");

constinit const TGUID IID_IStringsObject = G(u"{744A67B8-42FD-4D8D-B251-078EA288810A}");
constinit const TGUID IID_IProperty = G(u"{A8C6129E-923C-4B8D-B9D2-4901C2C86FD4}");
constinit const TGUID IID_IPropertyStore = G(u"{AEF39A7D-3246-4B4B-8C79-7382B24E2067}");
constinit const TGUID IID_IPropertyStoreBuilder = G(u"{28D87A40-BA0F-4342-8407-46DF7B48D45D}");
constinit const TGUID IID_ICustomActionExecuteContext = G(u"{D7CC8AE5-90FF-4C23-B6E6-08BC29B9E642}");
constinit const TGUID IID_ICustomActionValidateContext = G(u"{7FD264E4-34B3-4B67-B7F5-490124E8B9C3}");
constinit const TGUID IID_IArgument = G(u"{AE6482D8-A524-403A-B8AE-8D1B780815C8}");
constinit const TGUID IID_ICommandLineBuilder = G(u"{CFE10396-C161-436C-8603-B5890E13515F}");
constinit const TGUID IID_IVariablesList = G(u"{768C7FBD-7593-4E1F-B56C-96484BBD501E}");
constinit const TGUID IID_ICustomActionDesignTimeContext = G(u"{4D380A71-A3FD-43EA-A0CF-810784CF3BBD}");
constinit const TGUID IID_ICustomActionMailboxContext = G(u"{B604CA56-AAB0-45FB-81ED-9CC5DDFC9933}");
constinit const TGUID IID_ICustomActionMailbox = G(u"{13A9654A-DEB4-4568-A8E6-D781FD4F7ECE}");
constinit const TGUID IID_ICustomEnvironmentBlock = G(u"{00B49375-B2DA-40C2-9CFA-391A88449EA0}");
constinit const TGUID IID_IFileReader = G(u"{C4B1887E-8304-4489-82C1-1E326F13D665}");

namespace {

// Valid indexes run from 0 to count - 1: with three items 3 and -1 both throw, and an empty list
// refuses every index. Callers run this before they index, because operator[] of a vector does no
// check of its own.
void CheckIndex(int index, int count) {
  if (index < 0 || index >= count) throw EListError(Format(u"List index out of bounds (%d)", index));
}

// A list of texts. Thread-safety: one user at a time.
class TStringsObjectImpl final : public TQLInterfacedDispatchWrapper, public IStringsObject, public IStringsObjectEx {
 public:
  // IndexOf is to find a text whatever its case, in line with the SameText lookups of the other
  // classes here.
  TStringsObjectImpl() { FList.SetCaseSensitive(false); }

  void LoadFromFile(const String& fileName) override { FList.LoadFromFile(fileName); }

  int Count() const override { return FList.Count(); }
  String Get(int index) const override {
    CheckIndex(index, FList.Count());
    return FList[index];
  }
  void Put(int index, const String& value) override {
    CheckIndex(index, FList.Count());
    FList.Put(index, value);
  }
  int Add(const String& value) override { return FList.Add(value); }
  void Delete(int index) override {
    CheckIndex(index, FList.Count());
    FList.Delete(index);
  }
  void Clear() override { FList.Clear(); }
  int IndexOf(const String& value) const override { return FList.IndexOf(value); }
  String Get_Text() const override { return FList.Text(); }
  void Set_Text(const String& value) override { FList.SetText(value); }
  String Get_CommaText() const override { return FList.CommaText(); }
  void Set_CommaText(const String& value) override { FList.SetCommaText(value); }

 protected:
  // A script call comes in two steps: the name becomes an id here, then the id is carried out by
  // InvokeMethodOrGet or InvokePropertyPut. The same scheme is used by the other classes below.
  DISPID GetIDOfName(const String& name) override {
    // The id is the position plus one, so "Count" is 1 and "LoadFromFile" is 10. The order is
    // bound to the case labels below and to the ids 8 and 9 in InvokePropertyPut; add new names at
    // the end and raise the loop's limit with them.
    static const char16_t* const kNames[] = {u"Count", u"Item",    u"Put",  u"Add",       u"Delete",
                                             u"Clear", u"IndexOf", u"Text", u"CommaText", u"LoadFromFile"};
    for (int i = 0; i < 10; ++i)
      if (SameText(name, kNames[i])) return i + 1;
    // A second name for Item: it shares id 2 and so needs no case of its own.
    if (SameText(name, u"Strings")) return 2;
    return DISPID_UNKNOWN;
  }
  // Carries out a call or a property read. True means the id was known; calls without a value,
  // such as Put or Clear, leave `result` as it came. False tells the caller that this class has no
  // such member.
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override {
    switch (id) {
      case 1:
        CheckArgCount(args, 0);
        result = Variant(Count());
        return true;
      case 2:
        // The count is checked before args[0] is touched, as the vector's operator[] does not
        // check; keep this order in every case.
        CheckArgCount(args, 1);
        result = Variant(Get(args[0].AsInteger()));
        return true;
      case 3:
        CheckArgCount(args, 2);
        Put(args[0].AsInteger(), args[1].AsString());
        return true;
      case 4:
        CheckArgCount(args, 1);
        result = Variant(Add(args[0].AsString()));
        return true;
      case 5:
        CheckArgCount(args, 1);
        Delete(args[0].AsInteger());
        return true;
      case 6:
        CheckArgCount(args, 0);
        Clear();
        return true;
      case 7:
        CheckArgCount(args, 1);
        result = Variant(IndexOf(args[0].AsString()));
        return true;
      case 8:
        CheckArgCount(args, 0);
        result = Variant(Get_Text());
        return true;
      case 9:
        CheckArgCount(args, 0);
        result = Variant(Get_CommaText());
        return true;
      case 10:
        CheckArgCount(args, 1);
        LoadFromFile(args[0].AsString());
        return true;
      default: return false;
    }
  }
  // Only Text and CommaText can be assigned. Single items are changed through the Put method, so
  // an assignment to any other id is answered with false.
  bool InvokePropertyPut(DISPID id, const Variant& value) override {
    if (id == 8)
      Set_Text(value.AsString());
    else if (id == 9)
      Set_CommaText(value.AsString());
    else
      return false;
    return true;
  }

 private:
  TStringList FList;
};

// Maps a property's type code to the variant type its value is kept in. A code without a case of
// its own is treated as text, so an unknown type still gives a usable property.
uint16_t VarTypeOfStoreType(int propType) {
  switch (propType) {
    case pstInteger: return varInteger;
    case pstBoolean: return varBoolean;
    case pstDateTime: return varDate;
    case pstDouble: return varDouble;
    default: return varUString;
  }
}

// One typed value; the value always holds the variant type of the property's type code.
// Thread-safety: one user at a time.
class TPropertyImpl final : public TQLInterfacedDispatchWrapper, public IProperty {
 public:
  // A property made through the class registry starts without a name, as an empty text. Its name
  // and type cannot be set afterwards, since both are given only by the other constructor.
  TPropertyImpl() = default;
  TPropertyImpl(const String& name, int propType, const Variant& value) : FName(name), FType(propType) {
    // FType is already set when the body runs, and Set_Value depends on it to choose the
    // conversion. Going through Set_Value gives a first value the same treatment as a later one.
    Set_Value(value);
  }

  String Get_Name() const override { return FName; }
  int Get_PropType() const override { return FType; }
  Variant Get_Value() const override { return FValue; }
  // The one place where FValue is assigned after construction. The typed setters and script
  // assignments all end here, which is what keeps the value in the property's own type.
  void Set_Value(const Variant& value) override {
    // For an integer property "12" is converted to 12, while an empty text or a null variant
    // becomes 0. For a text property an empty text is simply kept, and null becomes an empty text.
    const uint16_t type = VarTypeOfStoreType(FType);
    // An empty text stands for the zero of a typed property (definitions give "" as default).
    if (value.IsEmptyOrNull() || (type != varUString && value.IsString() && value.AsString().empty()))
      FValue = type == varUString ? Variant(String()) : Variant().AsType(type);
    else
      FValue = value.AsType(type);
  }
  String Get_AsString() const override { return VarToStr(FValue); }
  void Set_AsString(const String& value) override { Set_Value(Variant(value)); }
  int32_t Get_AsInteger() const override { return FValue.AsInteger(); }
  void Set_AsInteger(int32_t value) override { Set_Value(Variant(value)); }
  bool Get_AsBoolean() const override { return FValue.AsBoolean(); }
  void Set_AsBoolean(bool value) override { Set_Value(Variant(value)); }
  // A date is read as its serial number, days with the time as the fraction, so a date property
  // can be handled as a float.
  double Get_AsFloat() const override { return FType == pstDateTime ? FValue.AsDate() : FValue.AsDouble(); }
  // The number is marked as a date before it reaches Set_Value: 1.5 on a date property means one
  // and a half days after the zero date, and Get_AsFloat gives 1.5 back.
  void Set_AsFloat(double value) override { Set_Value(FType == pstDateTime ? Variant::Date(value) : Variant(value)); }
  bool Get_Hidden() const override { return FHidden; }
  void Set_Hidden(bool value) override { FHidden = value; }
  bool Get_ReadOnly() const override { return FReadOnly; }
  void Set_ReadOnly(bool value) override { FReadOnly = value; }
  String Get_Category() const override { return FCategory; }
  void Set_Category(const String& value) override { FCategory = value; }
  String Get_Description() const override { return FDescription; }
  void Set_Description(const String& value) override { FDescription = value; }
  String Get_Alias() const override { return FAlias; }
  void Set_Alias(const String& value) override { FAlias = value; }
  uint8_t Get_StringSubType() const override { return FStringSubType; }
  void Set_StringSubType(uint8_t value) override { FStringSubType = value; }
  String Get_FileFilter() const override { return FFileFilter; }
  void Set_FileFilter(const String& value) override { FFileFilter = value; }
  bool Get_Encrypted() const override { return FEncrypted; }
  void Set_Encrypted(bool value) override { FEncrypted = value; }

 protected:
  DISPID GetIDOfName(const String& name) override {
    // As in the strings object, the position plus one is the id; both the switch below and the ids
    // in InvokePropertyPut follow this order.
    static const char16_t* const kNames[] = {
        u"Name",     u"PropType", u"Value",       u"AsString", u"AsInteger",     u"AsBoolean",  u"AsFloat",  u"Hidden",
        u"ReadOnly", u"Category", u"Description", u"Alias",    u"StringSubType", u"FileFilter", u"Encrypted"};
    for (int i = 0; i < 15; ++i)
      if (SameText(name, kNames[i])) return i + 1;
    return DISPID_UNKNOWN;
  }
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override {
    // The range is settled first because the switch ends in a default that stands for id 15. A new
    // member needs this limit, the loop's limit and the switch changed together.
    if (id < 1 || id > 15) return false;
    CheckArgCount(args, 0);
    switch (id) {
      case 1: result = Variant(FName); break;
      case 2: result = Variant(FType); break;
      case 3: result = FValue; break;
      case 4: result = Variant(Get_AsString()); break;
      case 5: result = Variant(Get_AsInteger()); break;
      case 6: result = Variant(Get_AsBoolean()); break;
      case 7: result = Variant(Get_AsFloat()); break;
      case 8: result = Variant(FHidden); break;
      case 9: result = Variant(FReadOnly); break;
      case 10: result = Variant(FCategory); break;
      case 11: result = Variant(FDescription); break;
      case 12: result = Variant(FAlias); break;
      // The byte is widened so that the script gets an ordinary integer.
      case 13: result = Variant(static_cast<int32_t>(FStringSubType)); break;
      case 14: result = Variant(FFileFilter); break;
      default: result = Variant(FEncrypted); break;
    }
    return true;
  }
  // Scripts can assign the value in its five forms only, ids 3 to 7. The name, the type and the
  // descriptive members can be read by a script but are set from C++.
  bool InvokePropertyPut(DISPID id, const Variant& value) override {
    switch (id) {
      case 3: Set_Value(value); return true;
      case 4: Set_AsString(value.AsString()); return true;
      case 5: Set_AsInteger(value.AsInteger()); return true;
      case 6: Set_AsBoolean(value.AsBoolean()); return true;
      case 7: Set_AsFloat(value.AsDouble()); return true;
      default: return false;
    }
  }

 private:
  String FName;
  int FType = pstString;
  // Matches the default type above, so the value has the right variant type even before the first
  // Set_Value.
  Variant FValue = Variant(String());
  // Plain markers next to the value: Set_Value does not consult them.
  bool FHidden = false;
  bool FReadOnly = false;
  String FCategory;
  String FDescription;
  String FAlias;
  uint8_t FStringSubType = 0;
  String FFileFilter;
  bool FEncrypted = false;
};

// Properties in insertion order. Thread-safety: one user at a time.
class TPropertyStoreImpl final : public TQLInterfacedDispatchWrapper,
                                 public IPropertyStore,
                                 public IPropertyStoreBuilder {
 public:
  int Count() const override { return static_cast<int>(FItems.size()); }
  // Hands out the stored property itself, not a copy, so a change made through it is seen by the
  // store.
  IPropertyPtr Get_Item(int index) const override {
    CheckIndex(index, Count());
    return FItems[index];
  }
  // A missing name gives null here, for callers that want to test for it; the by-name accessors
  // below go through Named and throw instead.
  IPropertyPtr FindProperty(const String& name) const override {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : FItems[i];
  }
  // A linear search that ignores case and stops at the first match, or gives -1. If two properties
  // share a name, by-name access reaches the one added first; the later one is reached by index.
  int IndexOf(const String& name) const override {
    for (size_t i = 0; i < FItems.size(); ++i)
      if (SameText(FItems[i]->Get_Name(), name)) return static_cast<int>(i);
    return -1;
  }
  Variant GetValue(const String& name) const override { return Named(name)->Get_Value(); }
  void SetValue(const String& name, const Variant& value) override { Named(name)->Set_Value(value); }
  String ValueAsText(const String& name) const override { return Named(name)->Get_AsString(); }
  bool ValueAsBoolean(const String& name) const override { return Named(name)->Get_AsBoolean(); }
  void Clear() override { FItems.clear(); }
  // Appends without looking for the name, so the index of existing properties never changes. The
  // new property is returned for the caller to fill in its description, flags and the like.
  IPropertyPtr AddProperty(const String& name, int propType, const Variant& initialValue) override {
    // The first value is converted while the property is made. If that throws, nothing has been
    // added to the store yet.
    auto p = std::make_shared<TPropertyImpl>(name, propType, initialValue);
    FItems.push_back(p);
    return p;
  }

 protected:
  DISPID GetIDOfName(const String& name) override {
    static const char16_t* const kNames[] = {u"Count",       u"Item",          u"FindProperty", u"IndexOf",
                                             u"Clear",       u"AddProperty",   u"GetValue",     u"SetValue",
                                             u"ValueAsText", u"ValueAsBoolean"};
    for (int i = 0; i < 10; ++i)
      if (SameText(name, kNames[i])) return i + 1;
    // "Items" and "PropertyByName" are further names for members already in the table, mapped to
    // the ids of Item and FindProperty.
    if (SameText(name, u"Items")) return 2;
    if (SameText(name, u"PropertyByName")) return 3;
    return DISPID_UNKNOWN;
  }
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override {
    // IProperty and IDispatch are separate bases of the property object, so the way from one to
    // the other is a cast at run time. A null property becomes an empty variant, which lets a
    // script test the result of FindProperty.
    auto asDispatch = [](const IPropertyPtr& p) {
      return p ? Variant(std::dynamic_pointer_cast<IDispatch>(p)) : Variant();
    };
    switch (id) {
      case 1:
        CheckArgCount(args, 0);
        result = Variant(Count());
        return true;
      case 2:
        CheckArgCount(args, 1);
        result = asDispatch(Get_Item(args[0].AsInteger()));
        return true;
      case 3:
        CheckArgCount(args, 1);
        result = asDispatch(FindProperty(args[0].AsString()));
        return true;
      case 4:
        CheckArgCount(args, 1);
        result = Variant(IndexOf(args[0].AsString()));
        return true;
      case 5:
        CheckArgCount(args, 0);
        Clear();
        return true;
      case 6:
        // The third argument is passed on as the variant it is; AddProperty converts it to the
        // type named by the second.
        CheckArgCount(args, 3);
        result = asDispatch(AddProperty(args[0].AsString(), args[1].AsInteger(), args[2]));
        return true;
      case 7:
        CheckArgCount(args, 1);
        result = GetValue(args[0].AsString());
        return true;
      case 8:
        CheckArgCount(args, 2);
        SetValue(args[0].AsString(), args[1]);
        return true;
      case 9:
        CheckArgCount(args, 1);
        result = Variant(ValueAsText(args[0].AsString()));
        return true;
      case 10:
        CheckArgCount(args, 1);
        result = Variant(ValueAsBoolean(args[0].AsString()));
        return true;
      default: return false;
    }
  }

 private:
  // Gives the property or throws EListError with the name in its text, so the callers can use the
  // result without a null test.
  IPropertyPtr Named(const String& name) const {
    IPropertyPtr p = FindProperty(name);
    if (!p) throw EListError(u"Property not found : " + name);
    return p;
  }

  // Shared ownership: a property that a caller still holds outlives Clear.
  std::vector<IPropertyPtr> FItems;
};

// The context of one hook: what Initialise gave, as script members. The validate context also
// collects errors. Thread-safety: one hook at a time.
class TContextImpl final : public TQLInterfacedDispatchWrapper,
                           public ICustomActionContextBuilder,
                           public ICustomActionExecuteContext,
                           public ICustomActionValidateContext,
                           public ICustomActionDesignTimeContext,
                           public ICustomActionMailboxContext {
 public:
  // Replaces all five objects at once and shares ownership of them. Any of them may be null; a
  // script then reads an empty variant for that member.
  void Initialise(const std::shared_ptr<IDispatch>& actionInfo, const IPropertyStorePtr& store,
                  const std::shared_ptr<IDispatch>& propertySets, const std::shared_ptr<IDispatch>& projectObjects,
                  const std::shared_ptr<IDispatch>& fileSets) override {
    FActionInfo = actionInfo;
    FStore = store;
    FPropertySets = propertySets;
    FProjectObjects = projectObjects;
    FFileSets = fileSets;
  }
  std::shared_ptr<IDispatch> ActionInfo() const override { return FActionInfo; }
  IPropertyStorePtr PropertyStore() const override { return FStore; }
  std::shared_ptr<IDispatch> PropertySets() const override { return FPropertySets; }
  std::shared_ptr<IDispatch> ProjectObjects() const override { return FProjectObjects; }
  std::shared_ptr<IDispatch> FileSets() const override { return FFileSets; }
  // Title and message are stored as one pair, so the same index serves ErrorTitle and
  // ErrorMessage. Entries keep the order in which they were added.
  void AddError(const String& title, const String& message) override { FErrors.emplace_back(title, message); }
  int ErrorCount() const override { return static_cast<int>(FErrors.size()); }
  String ErrorTitle(int index) const override {
    CheckIndex(index, ErrorCount());
    return FErrors[static_cast<size_t>(index)].first;
  }
  String ErrorMessage(int index) const override {
    CheckIndex(index, ErrorCount());
    return FErrors[static_cast<size_t>(index)].second;
  }

 protected:
  DISPID GetIDOfName(const String& name) override {
    // The position plus one is the id again; ids 1 to 5 are the objects given to Initialise and 6
    // is the only method.
    static const char16_t* const kNames[] = {u"ActionInfo",     u"PropertyStore", u"PropertySets",
                                             u"ProjectObjects", u"FileSets",      u"AddError"};
    for (int i = 0; i < 6; ++i)
      if (SameText(name, kNames[i])) return i + 1;
    // Lets a script write Properties for PropertyStore.
    if (SameText(name, u"Properties")) return 2;
    return DISPID_UNKNOWN;
  }
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override {
    // Turns a null pointer into an empty variant, so a script does not receive an object variant
    // with nothing behind it.
    auto object = [](const std::shared_ptr<IDispatch>& d) { return d ? Variant(d) : Variant(); };
    switch (id) {
      case 1: result = object(FActionInfo); return true;
      // The store is held by its own interface and has to be cast to IDispatch for the script. A
      // store that does not offer IDispatch reads as empty, just like a null one.
      case 2: result = object(std::dynamic_pointer_cast<IDispatch>(FStore)); return true;
      case 3: result = object(FPropertySets); return true;
      case 4: result = object(FProjectObjects); return true;
      case 5: result = object(FFileSets); return true;
      case 6:
        CheckArgCount(args, 2);
        AddError(args[0].AsString(), args[1].AsString());
        return true;
      default: return false;
    }
  }

 private:
  std::shared_ptr<IDispatch> FActionInfo, FPropertySets, FProjectObjects, FFileSets;
  IPropertyStorePtr FStore;
  // Title first, message second.
  std::vector<std::pair<String, String>> FErrors;
};

// A list of variable names without duplicates, in the order they were first added. Names can be
// added but not removed, so an index stays valid for the life of the list.
class TVariablesListImpl final : public TQLInterfacedDispatchWrapper,
                                 public IVariablesList,
                                 public IVariablesListBuilder {
 public:
  int Count() const override { return static_cast<int>(FNames.size()); }
  String Item(int index) const override {
    CheckIndex(index, Count());
    return FNames[static_cast<size_t>(index)];
  }
  void Add(const String& name) override {
    // Names are compared without regard to case and the first spelling stays: after "Path", adding
    // "PATH" changes nothing and Item still gives "Path". A repeated name is not an error.
    for (const String& n : FNames)
      if (SameText(n, name)) return;
    FNames.push_back(name);
  }

 protected:
  DISPID GetIDOfName(const String& name) override {
    if (SameText(name, u"Count")) return 1;
    if (SameText(name, u"Item")) return 2;
    if (SameText(name, u"Add")) return 3;
    return DISPID_UNKNOWN;
  }
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override {
    switch (id) {
      case 1:
        CheckArgCount(args, 0);
        result = Variant(Count());
        return true;
      case 2:
        CheckArgCount(args, 1);
        result = Variant(Item(args[0].AsInteger()));
        return true;
      case 3:
        CheckArgCount(args, 1);
        Add(args[0].AsString());
        return true;
      default: return false;
    }
  }

 private:
  std::vector<String> FNames;
};

// A private copy of the process's environment that scripts read and edit. Edits stay in this copy;
// the owner asks GetChanged whether there were any and takes the result from GetVariablesText.
class TEnvironmentBlockImpl final : public TQLInterfacedDispatchWrapper,
                                    public ICustomEnvironmentBlock,
                                    public ICustomEnvironmentBlockPrivate {
 public:
  // Fills the map directly instead of calling SetVariable, so FChanged stays false and names that
  // SetVariable would refuse are still taken over.
  TEnvironmentBlockImpl() {
    for (const String& entry : TEnvironment::Snapshot()) {
      // The search starts at 1 because Windows keeps entries whose name begins with the sign:
      // "=C:=C:\work" splits at 3 into "=C:" and "C:\work". Only the first sign found counts, so
      // "A=b=c" gives A the value "b=c". An entry with no such sign is skipped.
      const size_t eq = entry.find(u'=', 1);
      if (eq != String::npos) FVariables[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
  }
  // An unknown name gives an empty text, the same as a variable that is set to nothing; the two
  // cannot be told apart here.
  String GetVariable(const String& name) const override {
    auto it = FVariables.find(name);
    return it == FVariables.end() ? String() : it->second;
  }
  void SetVariable(const String& name, const String& value) override {
    // The text form joins name and value with "=", so a name that is empty or holds the sign could
    // not be read back from it. The check comes before the map is touched, and a refused call
    // changes nothing.
    if (name.empty() || name.find(u'=') != String::npos)
      throw EListError(u"Invalid environment variable name : " + name);
    FVariables[name] = value;
    // Set even if the new value equals the old one.
    FChanged = true;
  }
  // Removing a name that is not there is no error and does not count as a change. The |= keeps an
  // earlier change on record.
  void DeleteVariable(const String& name) override { FChanged |= FVariables.erase(name) > 0; }
  int Count() const override { return static_cast<int>(FVariables.size()); }
  bool GetChanged() const override { return FChanged; }
  // One "name=value" line per variable, each ended by CR LF, in the map's name order and not that
  // of the snapshot. With A set to 1 and B to 2 the text is "A=1\r\nB=2\r\n"; an empty block gives
  // an empty text.
  String GetVariablesText() const override {
    String text;
    for (const auto& [name, value] : FVariables) text += name + u"=" + value + u"\r\n";
    return text;
  }

 protected:
  DISPID GetIDOfName(const String& name) override {
    static const char16_t* const kNames[] = {u"GetVariable", u"SetVariable", u"DeleteVariable", u"Count", u"Values"};
    for (int i = 0; i < 5; ++i)
      if (SameText(name, kNames[i])) return i + 1;
    return DISPID_UNKNOWN;
  }
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override {
    switch (id) {
      // Reading Values("X") is the same as calling GetVariable("X"), so both ids share one case.
      case 1:
      case 5:
        CheckArgCount(args, 1);
        result = Variant(GetVariable(args[0].AsString()));
        return true;
      case 2:
        CheckArgCount(args, 2);
        SetVariable(args[0].AsString(), args[1].AsString());
        return true;
      case 3:
        CheckArgCount(args, 1);
        DeleteVariable(args[0].AsString());
        return true;
      case 4:
        CheckArgCount(args, 0);
        result = Variant(Count());
        return true;
      default: return false;
    }
  }
  // Handles an assignment such as Values("X") = "1". Values is the only member with an index that
  // can be assigned, and it goes through SetVariable, so the name check and the change mark apply
  // here too.
  bool InvokeIndexedPropertyPut(DISPID id, const Variant& value, const std::vector<Variant>& index) override {
    if (id != 5) return false;
    CheckArgCount(index, 1);
    SetVariable(index[0].AsString(), value.AsString());
    return true;
  }

 private:
  // Keys are compared exactly, so names that differ only in case are separate variables, although
  // member names are matched without regard to case.
  std::map<String, String> FVariables;
  bool FChanged = false;
};

// Reads a text file line by line for scripts. The whole file is held in memory from Open to Close,
// and FNext is the index of the line that ReadLine gives next.
class TFileReaderImpl final : public TQLInterfacedDispatchWrapper, public IFileReader {
 public:
  // Can be called again without Close: the new file's lines take the place of the old ones and
  // reading starts from the top.
  void Open(const String& fileName) override {
    FLines.LoadFromFile(fileName);
    FNext = 0;
  }
  // Also true before Open and after Close, when there are no lines and 0 >= 0 holds.
  bool EndOfFile() const override { return FNext >= FLines.Count(); }
  // Past the end this gives an empty text instead of failing. A blank line looks the same, so a
  // reading loop has to ask EndOfFile: with two lines FNext goes 0, 1, 2 and the loop stops at 2.
  String ReadLine() override { return EndOfFile() ? String() : FLines[FNext++]; }
  void Close() override {
    FLines.Clear();
    FNext = 0;
  }

 protected:
  DISPID GetIDOfName(const String& name) override {
    // Scripts know EndOfFile as EOF; the order again gives the ids used below.
    static const char16_t* const kNames[] = {u"Open", u"EOF", u"ReadLine", u"Close"};
    for (int i = 0; i < 4; ++i)
      if (SameText(name, kNames[i])) return i + 1;
    return DISPID_UNKNOWN;
  }
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override {
    switch (id) {
      case 1:
        CheckArgCount(args, 1);
        Open(args[0].AsString());
        return true;
      case 2:
        CheckArgCount(args, 0);
        result = Variant(EndOfFile());
        return true;
      case 3:
        CheckArgCount(args, 0);
        result = Variant(ReadLine());
        return true;
      case 4:
        CheckArgCount(args, 0);
        Close();
        return true;
      default: return false;
    }
  }

 private:
  TStringList FLines;
  int FNext = 0;
};

// A context object whose default interface has no members in use yet.
template <class I>
class TPlaceholderContext final : public TQLInterfacedDispatchWrapper, public I {};

// The factories by class id, and the lock that guards them. RegisterComClass and CreateComObject
// both take the lock before they touch the map.
struct TComClassTable {
  std::mutex lock;
  std::map<String, TComObjectFactory> factories;  // keyed by the class id's text
};

// Gives the one table of the process, filled with the built-in classes on first use. Since every
// access comes through here, the built-in entries are in place before any registration from
// outside.
TComClassTable& ComClasses() {
  // A local static is initialised once even if several threads arrive together, so the filling
  // below needs no lock. The table is never deleted, which keeps it usable for code that runs
  // during shutdown.
  static TComClassTable* table = [] {
    auto* t = new TComClassTable();  // lives as long as the library
    auto add = [t](const TGUID& id, TComObjectFactory f) { t->factories[GUIDToString(id)] = std::move(f); };
    // A new, empty strings object on each call; two class ids share this factory.
    auto strings = [] { return std::shared_ptr<IDispatch>(std::make_shared<TStringsObjectImpl>()); };
    add(CLASS_StringsImpl, strings);
    add(CLASS_IteratorItemsImpl, strings);
    add(CLASS_PropertyImpl, [] { return std::shared_ptr<IDispatch>(std::make_shared<TPropertyImpl>()); });
    add(CLASS_PropertyStoreImpl, [] { return std::shared_ptr<IDispatch>(std::make_shared<TPropertyStoreImpl>()); });
    // Builds a factory for the class that the pointer's type names. Only the type is used, so
    // callers pass a null pointer that is never followed.
    auto make = [](auto* tag) {
      using T = std::remove_pointer_t<decltype(tag)>;
      return [] { return std::shared_ptr<IDispatch>(std::make_shared<T>()); };
    };
    // One class serves all four context ids, so each kind of context offers the same script
    // members, AddError included. Every creation still gives a separate object with its own
    // errors.
    for (const TGUID* id : {&CLASS_CustomActionExecuteContext, &CLASS_CustomActionValidateContext,
                            &CLASS_CustomActionDesignTimeContext, &CLASS_CustomActionMailboxContext})
      add(*id, make(static_cast<TContextImpl*>(nullptr)));
    // The argument and the command-line builder are registered by the engine
    // (RegisterProcessTypes), which implements them.
    add(CLASS_VariablesList, make(static_cast<TVariablesListImpl*>(nullptr)));
    add(CLASS_CustomActionMailbox,
        [] { return std::shared_ptr<IDispatch>(std::make_shared<TPlaceholderContext<ICustomActionMailbox>>()); });
    add(CLASS_EnvironmentBlock, make(static_cast<TEnvironmentBlockImpl*>(nullptr)));
    add(CLASS_FileReaderImpl, make(static_cast<TFileReaderImpl*>(nullptr)));
    return t;
  }();
  return *table;
}

}  // namespace

// Adds a class or replaces the factory it had, built-in ones included; the last registration wins.
// Objects made earlier are not affected. May be called from several threads.
void RegisterComClass(const TGUID& classId, TComObjectFactory factory) {
  TComClassTable& t = ComClasses();
  std::lock_guard<std::mutex> guard(t.lock);
  t.factories[GUIDToString(classId)] = std::move(factory);
}

// Makes a new object of the class on each call and never returns null: an id that is not
// registered ends in an exception.
std::shared_ptr<IDispatch> CreateComObject(const TGUID& classId) {
  // The factory is copied under the lock and run after the lock is released. A factory may thus
  // create or register other classes itself; with the lock still held that would block for ever,
  // as std::mutex cannot be taken twice by one thread.
  TComObjectFactory factory;
  {
    TComClassTable& t = ComClasses();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.factories.find(GUIDToString(classId));
    if (it != t.factories.end()) factory = it->second;
  }
  // An empty factory is not called, so an id registered with one behaves like an unknown id.
  std::shared_ptr<IDispatch> object = factory ? factory() : nullptr;
  // OleCheck throws for a failure code, so the return below is reached only with an object. A
  // factory that gives null is reported in the same way as a missing class.
  if (!object) OleCheck(REGDB_E_CLASSNOTREG);
  return object;
}

}  // namespace ql
