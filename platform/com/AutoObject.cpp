// Hand-written automation objects: member tables, run-time errors and enumerators.
#include "platform/com/AutoObject.h"

#include <new>
#include <utility>

namespace ql {

// ---- run-time errors

String ScriptErrorText(int number) {
  switch (number) {
    case 5: return u"Invalid procedure call or argument";
    case 6: return u"Overflow";
    case 7: return u"Out of memory";
    case 9: return u"Subscript out of range";
    case 11: return u"Division by zero";
    case 13: return u"Type mismatch";
    case 52: return u"Bad file name or number";
    case 53: return u"File not found";
    case 54: return u"Bad file mode";
    case 58: return u"File already exists";
    case 61: return u"Disk full";
    case 62: return u"Input past end of file";
    case 70: return u"Permission denied";
    case 75: return u"Path/File access error";
    case 76: return u"Path not found";
    case 424: return u"Object required";
    case 429: return u"ActiveX component can't create object";
    case 438: return u"Object doesn't support this property or method";
    case 449: return u"Argument not optional";
    case 450: return u"Wrong number of arguments or invalid property assignment";
    case 451: return u"Object not a collection";
    case 457: return u"This key is already associated with an element of this collection";
    case 32811: return u"Element not found";
    // An empty text marks a number without a standard one; RaiseScriptError relies on that to
    // build a message from the number itself.
    default: return String();
  }
}

void RaiseScriptError(int number, StringView detail) {
  String text = ScriptErrorText(number);
  // Keeps the message from being blank: 1000 gives "Run-time error 1000", and with a detail of x
  // it becomes "Run-time error 1000: 'x'".
  if (text.empty()) text = u"Run-time error " + FromUtf8(std::to_string(number));
  if (!detail.empty()) text += u": '" + String(detail) + u"'";
  throw EScriptRuntimeError(number, text);
}

void RaiseNotSupported(StringView member) { RaiseScriptError(kErrNotSupported, member); }

// The comparison is unsigned because failure codes are negative as HRESULT. 0x800A01C2 has
// 0x800A0000 as its upper half and yields 0x01C2 = 450; E_FAIL (0x80004005) has another upper half
// and yields 0.
int ScriptErrorNumber(HRESULT hr) {
  const uint32_t u = static_cast<uint32_t>(hr);
  return (u & 0xFFFF0000u) == static_cast<uint32_t>(kControlFacilityBase) ? static_cast<int>(u & 0xFFFFu) : 0;
}

// ---- members by name

TAutoMemberTable::TAutoMemberTable(std::initializer_list<TAutoMember> members) : FMembers(members) {
  // The maps hold positions in FMembers, not pointers, so a copied table stays valid. emplace
  // keeps the first entry: of two names that differ only in case, or two members with one id, the
  // later is not found through that map.
  for (size_t i = 0; i < FMembers.size(); ++i) {
    FByName.emplace(AsciiLower(FMembers[i].Name), i);
    FById.emplace(FMembers[i].Id, i);
  }
}

// The key is lowered just as the constructor lowered it. The pointer refers into FMembers and
// lasts only as long as the table.
const TAutoMember* TAutoMemberTable::Find(StringView name) const {
  auto it = FByName.find(AsciiLower(name));
  return it == FByName.end() ? nullptr : &FMembers[it->second];
}

const TAutoMember* TAutoMemberTable::ById(DISPID id) const {
  auto it = FById.find(id);
  return it == FById.end() ? nullptr : &FMembers[it->second];
}

HRESULT TAutoObject::GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) {
  // Sized before any return, so a caller can read one id per name even when the lookup fails.
  ids.assign(names.size(), DISPID_UNKNOWN);
  if (names.empty()) return DISP_E_UNKNOWNNAME;
  // Only the member name is looked up; named arguments are not supported.
  const TAutoMember* member = Members().Find(names[0]);
  if (!member) return DISP_E_UNKNOWNNAME;
  ids[0] = member->Id;
  // With extra names the member's id is still filled in, but the call fails because the others
  // stay DISPID_UNKNOWN.
  return names.size() == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

namespace {

// Replaces the whole record, so no field of an earlier error survives. A caller that passes no
// record still gets DISP_E_EXCEPTION.
HRESULT Fail(TExcepInfo* info, const String& source, const String& text, HRESULT scode) {
  if (info) {
    *info = TExcepInfo();
    info->Source = source;
    info->Description = text;
    info->scode = scode;
  }
  return DISP_E_EXCEPTION;
}

}  // namespace

// Turns whatever Call raises into a result code plus error record. Handlers run from specific to
// general: a base class placed earlier would swallow the derived error and lose its number. An id
// outside the table never reaches Call.
HRESULT TAutoObject::Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result,
                            TExcepInfo* excepInfo, unsigned*) {
  const TAutoMember* member = Members().ById(id);
  if (!member) return DISP_E_MEMBERNOTFOUND;
  try {
    // Raised inside the try block, so it leaves as an ordinary 438 result like the errors of Call
    // itself.
    if (member->NotBuilt) RaiseNotSupported(member->Name);
    Variant value = Call(id, flags, args);
    // Written only after Call has succeeded; on failure the caller's result keeps its old value.
    if (result) *result = std::move(value);
    return S_OK;
  } catch (const EScriptRuntimeError& e) {
    // The number goes into the low 16 bits, where ScriptErrorNumber finds it again: 13 becomes
    // 0x800A000D.
    return Fail(excepInfo, ErrorSource(), e.Message(), kControlFacilityBase | e.Number());
  } catch (const EVariantTypeCastError&) {
    return Fail(excepInfo, ErrorSource(), ScriptErrorText(kErrTypeMismatch), kControlFacilityBase | kErrTypeMismatch);
  } catch (const EOleSysError& e) {
    // Also takes EOleException, which derives from this type, so the code of a nested failed call
    // is passed on. A code of 0 would read as success and is replaced by E_FAIL.
    return Fail(excepInfo, ErrorSource(), e.Message(), e.ErrorCode() ? e.ErrorCode() : E_FAIL);
  } catch (const Exception& e) {
    return Fail(excepInfo, ErrorSource(), e.Message(), E_FAIL);
  } catch (const std::bad_alloc&) {
    return Fail(excepInfo, ErrorSource(), ScriptErrorText(7), kControlFacilityBase | 7);
  } catch (const std::exception& e) {
    return Fail(excepInfo, ErrorSource(), FromUtf8(e.what()), E_FAIL);
  }
}

bool TAutoObject::HasArg(const std::vector<Variant>& args, size_t index) {
  if (index >= args.size()) return false;
  // References are followed first, so a missing-parameter marker passed by reference also counts
  // as absent.
  const Variant& v = args[index].Deref();
  return !(v.VarType() == varError && v.ErrorCode() == DISP_E_PARAMNOTFOUND);
}

const Variant& TAutoObject::Arg(const std::vector<Variant>& args, size_t index) {
  if (!HasArg(args, index)) RaiseScriptError(kErrWrongArgs);
  return args[index].Deref();
}

// Returns a reference into args or to fallback itself, so a temporary passed as fallback must not
// be used after the full expression that made it.
const Variant& TAutoObject::ArgOr(const std::vector<Variant>& args, size_t index, const Variant& fallback) {
  return HasArg(args, index) ? args[index].Deref() : fallback;
}

// Counts positions, not values: a missing-parameter marker counts, and so does the written value
// of a put.
void TAutoObject::CheckArgs(const std::vector<Variant>& args, size_t min, size_t max) {
  if (args.size() < min || args.size() > max) RaiseScriptError(kErrWrongArgs);
}

void TAutoObject::CheckReadOnly(DISPID id, uint16_t flags) const {
  if (!IsPut(flags)) return;
  // An id without a table entry gives an empty name, and the message then carries no detail.
  const TAutoMember* member = Members().ById(id);
  RaiseNotSupported(member ? StringView(member->Name) : StringView());
}

// ---- enumeration

namespace {

// Is both a dispatch object and an enumerator: the first lets it travel in a Variant as the answer
// to DISPID_NEWENUM, the second is what GetEnumerator casts to. It holds its own list, so items
// added to the collection later do not change a walk under way.
class TListEnumerator final : public TAutoObject, public IEnumVARIANT {
 public:
  explicit TListEnumerator(std::vector<Variant> items) : FItems(std::move(items)) {}
  bool Next(Variant& item) override {
    // FPos stays put at the end, so further calls keep answering false until Reset.
    if (FPos >= FItems.size()) return false;
    item = FItems[FPos++];
    return true;
  }
  void Reset() override { FPos = 0; }

 protected:
  const TAutoMemberTable& Members() const override {
    static const TAutoMemberTable kMembers{{u"Reset", 1}};
    return kMembers;
  }
  String ErrorSource() const override { return u"Enumerator"; }
  Variant Call(DISPID, uint16_t, const std::vector<Variant>&) override {
    Reset();
    return Variant();
  }

 private:
  std::vector<Variant> FItems;
  size_t FPos = 0;
};

// Elements of a nested variant array, leaves in order.
void Flatten(const Variant& value, std::vector<Variant>& out) {
  for (const Variant& item : value.AsArray()) {
    const Variant& v = item.Deref();
    // Nested arrays are expanded in place by recursion: [1, [2, 3]] gives 1, 2, 3, and an empty
    // inner array adds nothing.
    if (v.IsArray())
      Flatten(v, out);
    else
      out.push_back(v);
  }
}

// JavaScript's enumerator: moveFirst, moveNext, atEnd and item over a collection's enumerator.
class TEnumeratorObject final : public TAutoObject {
 public:
  // Fetches the first item at once, since atEnd and item must be answerable before any move. A
  // null source starts at the end.
  explicit TEnumeratorObject(std::shared_ptr<IEnumVARIANT> source) : FSource(std::move(source)) { Advance(); }

 protected:
  enum : DISPID { idAtEnd = 1, idItem, idMoveFirst, idMoveNext };
  const TAutoMemberTable& Members() const override {
    static const TAutoMemberTable kMembers{
        {u"atEnd", idAtEnd}, {u"item", idItem}, {u"moveFirst", idMoveFirst}, {u"moveNext", idMoveNext}};
    return kMembers;
  }
  String ErrorSource() const override { return u"Enumerator"; }
  Variant Call(DISPID id, uint16_t flags, const std::vector<Variant>&) override {
    CheckReadOnly(id, flags);
    switch (id) {
      case idAtEnd: return Variant(FAtEnd);
      case idItem: return FAtEnd ? Variant() : FCurrent;
      case idMoveFirst:
        // Reset only rewinds the source; the Advance after it loads the first item into FCurrent.
        if (FSource) FSource->Reset();
        Advance();
        return Variant();
      // Only moveNext gets here, as Invoke has already refused ids that are not in the table.
      default: Advance(); return Variant();
    }
  }

 private:
  void Advance() {
    // Cleared first, so that no earlier item stays held once the source is exhausted.
    FCurrent = Variant();
    FAtEnd = !FSource || !FSource->Next(FCurrent);
  }
  std::shared_ptr<IEnumVARIANT> FSource;
  Variant FCurrent;
  bool FAtEnd = true;
};

}  // namespace

std::shared_ptr<IDispatch> NewListEnumerator(std::vector<Variant> items) {
  return std::make_shared<TListEnumerator>(std::move(items));
}

// Tries the array, then the object itself, then the object's DISPID_NEWENUM answer; whatever
// yields no enumerator ends at the 451 below.
std::shared_ptr<IEnumVARIANT> GetEnumerator(const Variant& collection) {
  const Variant& value = collection.Deref();
  if (value.IsArray()) {
    std::vector<Variant> items;
    Flatten(value, items);
    return std::make_shared<TListEnumerator>(std::move(items));
  }
  if ((value.VarType() & varTypeMask) == varDispatch) {
    std::shared_ptr<IDispatch> object = value.AsDispatch();
    // A dispatch variant may hold no object; that is reported as 424 before the pointer is used.
    if (!object) RaiseScriptError(kErrObjectRequired);
    // An enumerator handed in directly walks on from where it stands.
    if (auto self = std::dynamic_pointer_cast<IEnumVARIANT>(object)) return self;
    Variant answer;
    TExcepInfo info;
    // Both flags are set so that the collection may offer the member as a method or as a property.
    HRESULT hr = object->Invoke(DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &answer, &info, nullptr);
    if (hr == DISP_E_EXCEPTION) {
      // A script error is raised again under its own number, so an Invoke further out reports the
      // same scode. Other errors keep their code and source in EOleException.
      const int number = ScriptErrorNumber(info.scode);
      if (number) throw EScriptRuntimeError(number, info.Description);
      throw EOleException(info.Description, info.scode ? info.scode : hr, info.Source, info.wCode);
    }
    // The type is checked before AsDispatch. A failed call, such as DISP_E_MEMBERNOTFOUND, or an
    // object that is no enumerator falls through to 451.
    if (Succeeded(hr) && (answer.Deref().VarType() & varTypeMask) == varDispatch)
      if (auto enumerator = std::dynamic_pointer_cast<IEnumVARIANT>(answer.Deref().AsDispatch())) return enumerator;
  }
  RaiseScriptError(kErrNotCollection);
}

std::shared_ptr<IDispatch> NewEnumeratorObject(const Variant& collection) {
  const Variant& value = collection.Deref();
  // Handled before GetEnumerator, which would answer an empty value with 451.
  if (value.IsEmptyOrNull()) return std::make_shared<TEnumeratorObject>(nullptr);
  return std::make_shared<TEnumeratorObject>(GetEnumerator(value));
}

}  // namespace ql
