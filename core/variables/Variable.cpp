// Variables: typed storage, reading and writing values, resets from the default value, the
// environment mirror, the stored form and the proxy.
#include "core/variables/Variable.h"

#include <mutex>
#include <unordered_set>

#include "core/foundation/Path.h"
#include "core/foundation/SecretValues.h"

#include <atomic>
#include <cstring>

#include "core/appservices/ioc/IoC.h"
#include "base/Format.h"
#include "core/variables/Exceptions.h"
#include "core/variables/Utils.h"
#include "core/variables/AntiRecursion.h"
#include "core/variables/expressions/Expander.h"
#include "core/variables/expressions/Scan.h"
#include "core/variables/expressions/VariableValue.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Implements variables from their default value to the text or variant a reader gets. A reset
// takes the default, expands it through the expander unless it is plain, and stores the result
// both as a raw variant and in the field of the variable's type; reads then pick that field.
// Macros skip the stored value and reset at each variant read, and environment-bound variables
// mirror their value into the process environment. FValueLock guards the values and FResetLock a
// whole reset, while the counters here tell caches elsewhere that a macro flag or a name has
// changed.
std::atomic<uint64_t> GMacroFlagGeneration{0};
// Number of existing variables with the macro flag. SetIsMacro, CopyFrom and the destructor each
// adjust it, and anything else that changes the flag must do so too, or AnyMacroVariable goes
// wrong.
std::atomic<int64_t> GLiveMacros{0};
std::atomic<uint64_t> GNameGeneration{0};

IVariableAntiRecursionPtr NewGuard() { return std::make_shared<TVariableAntiRecursion>(); }

// ISO-style date texts ("2021-03-04 05:06:07"), which the automation date conversion also takes.
bool TryIsoDateTime(const String& text, TDateTime& value) {
  const std::string s = ToUtf8(Trim(text));
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
  char tail[2] = {};
  // The result is the number of fields read: 3 for a date alone, 6 for "2021-03-04 05:06:07", 7
  // with milliseconds. The last field catches a further character, so 8 means trailing text.
  int n = std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d%1s", &y, &mo, &d, &h, &mi, &sec, &ms, tail);
  if (n == 8 || n < 3) return false;
  // A bare date has at most 10 characters. "2021-03-04 x" also reads three fields but has 12
  // characters, so it is refused.
  if (n == 3 && s.size() > 10) return false;
  TDateTime date, time = 0;
  if (!TryEncodeDate(y, mo, d, date)) return false;
  // Parts that are missing stay zero: with four fields the hour counts and the minutes are 0.
  if (n > 3 && !TryEncodeTime(h, mi, sec, ms, time)) return false;
  value = date + time;
  return true;
}

String CRLF() { return u"\r\n"; }

// Every value a password variable takes is one of the run's secrets from then on.
void NoteSecret(const Variant& value) {
  // Values that are not text are not recorded.
  if (value.IsString()) TSecretValues::Add(value.AsString());
}

}  // namespace

// ---- TCustomVariable -------------------------------------------------------------------------

QL_DEFINE_CLASS(TCustomVariable, TSerializableObject) { b.Implements<IVariable>(); }

// A date variable that has not been set reads as the moment of its construction.
TCustomVariable::TCustomVariable() : TSerializableObject(TDeferID()), FDateTimeValue(Now()) {}

// Gives the one stored copy of a name. The set is not destroyed, so a reference or pointer to an
// element stays valid until the process ends.
const String& InternNamespaceName(const String& name) {
  static const String kEmpty;
  if (name.empty()) return kEmpty;
  static std::mutex lock;
  // Node-based: an element never moves once made.
  static std::unordered_set<String>* names = new std::unordered_set<String>();
  std::lock_guard<std::mutex> guard(lock);
  return *names->insert(name).first;
}

namespace {
// What a variable holds until it is given anything else: an empty text.
const Variant& EmptyTextValue() {
  static const Variant empty{String()};
  return empty;
}
}  // namespace

// Without an expander this returns an empty function, so callers can take a reference and test it
// before the call.
const TVariableExpanderFunc& TCustomVariable::Expander() const {
  static const TVariableExpanderFunc kNone;
  return FExpanderFunc ? *FExpanderFunc : kNone;
}

// Call it with FValueLock held and use the reference only under that lock: StoreRawValue may free
// the variant it points to.
const Variant& TCustomVariable::RawValue() const { return FValue ? *FValue : EmptyTextValue(); }

// An empty text is what no stored value means: most typed variables are never given another.
void TCustomVariable::StoreRawValue(const Variant& value) {
  if (value.IsString() && value == EmptyTextValue())
    FValue.reset();
  else if (FValue)
    *FValue = value;
  else
    FValue = std::make_unique<Variant>(value);
}

TCustomVariable::~TCustomVariable() {
  // Takes a dying macro out of the count that AnyMacroVariable reads.
  if (FIsMacro) GLiveMacros.fetch_sub(1);
}

void TCustomVariable::CreateEx(const ISerializablePtr& parentObject, const String& originalClass) {
  TSerializableObject::CreateEx(parentObject, originalClass);
  if (!parentObject) return;
  // A reader makes every variable of a namespace one after the other under the same parent: the
  // cast is made once per parent, while that parent lives (two live objects never share an
  // address, so a live remembered parent at this address is this one).
  struct TLastParent {
    std::weak_ptr<ISerializable> Parent;
    const ISerializable* Raw = nullptr;
    IVariableNameSpace* NameSpace = nullptr;
  };
  thread_local TLastParent last;
  // The address alone is not enough: once the remembered parent is gone, a new object may live at
  // the same place.
  if (last.Raw != parentObject.get() || last.Parent.expired()) {
    last.Parent = parentObject;
    last.Raw = parentObject.get();
    last.NameSpace = dynamic_cast<IVariableNameSpace*>(parentObject.get());
  }
  // This shared_ptr shares ownership with parentObject but points at its namespace part. The
  // member itself is weak, so a variable does not keep its namespace alive.
  if (last.NameSpace) FVariableNamespace = IVariableNameSpacePtr(parentObject, last.NameSpace);
}

String TCustomVariable::GetRenamedProperty(const String& name) const {
  // A stored property called BasicType, in any case, is read into VariableType.
  if (SameText(name, u"BasicType")) return u"VariableType";
  return name;
}

using TValueGuard = std::lock_guard<TRecursiveLock>;

uint64_t MacroFlagGeneration() { return GMacroFlagGeneration.load(); }

bool AnyMacroVariable() { return GLiveMacros.load() > 0; }

uint64_t VariableNameGeneration() { return GNameGeneration.load(); }

void TCustomVariable::SetName(const String& value) {
  FName = value;
  GNameGeneration.fetch_add(1);  // after the name, so a list read before this is seen stale
}

void TCustomVariable::SetIsMacro(bool value) {
  // Setting the same flag twice must not move the counter twice.
  if (FIsMacro == value) return;
  FIsMacro = value;
  GLiveMacros.fetch_add(value ? 1 : -1);
  GMacroFlagGeneration.fetch_add(1);  // after the flag, so a count taken before this is seen stale
}

String TCustomVariable::GetDefaultValue() const {
  TValueGuard g(FValueLock);
  // A default stored as a variant takes precedence over the text; one that has no text form reads
  // as empty.
  if (const Variant* d = DefaultVariant()) return VarCanConvertToString(*d) ? VarToStr(*d) : String();
  return FDefaultValue;
}

void TCustomVariable::SetDefaultValue(const String& value) {
  // Recorded before the value is stored, so no reader can get it earlier than that.
  if (FVariableType == btPassword) TSecretValues::Add(value);
  TValueGuard g(FValueLock);
  FDefaultValue = value;
  // A text and a variant default exclude each other. Without this, an older variant would still
  // win in GetDefaultValue.
  if (FRare) FRare->DefaultVariant.reset();
}

uint16_t TCustomVariable::GetVariantType() const {
  TValueGuard g(FValueLock);
  return RawValue().VarType();
}

Variant TCustomVariable::GetValue() const {
  TValueGuard g(FValueLock);
  return RawValue();
}

void TCustomVariable::SetValue(const Variant& value) {
  if (FVariableType == btPassword) NoteSecret(value);
  TValueGuard g(FValueLock);
  StoreRawValue(value);
}

Variant TCustomVariable::GetDefaultVariantValue() const {
  TValueGuard g(FValueLock);
  const Variant* d = DefaultVariant();
  return d ? *d : Variant(FDefaultValue);
}

void TCustomVariable::SetDefaultVariantValue(const Variant& value) {
  if (FVariableType == btPassword) NoteSecret(value);
  TValueGuard g(FValueLock);
  // Text goes to FDefaultValue and anything else to the rarely used fields, and each branch clears
  // the other place.
  if (value.IsString()) {
    FDefaultValue = VarToStr(value);
    if (FRare) FRare->DefaultVariant.reset();
  } else {
    FDefaultValue.clear();
    Rare().DefaultVariant = value;
  }
}

// Locks only the source, since both Clone methods call it on a copy that nobody else has yet. The
// owning namespace and the expander are not copied, so a clone has to be given its own.
void TCustomVariable::CopyFrom(const TCustomVariable& s) {
  TValueGuard g(s.FValueLock);
  FName = s.FName;
  // A deep copy: the clone can change its rare fields without touching the source.
  FRare = s.FRare ? std::make_unique<TRareFields>(*s.FRare) : nullptr;
  FDefaultValue = s.FDefaultValue;
  StoreRawValue(s.RawValue());
  FStringValue = s.FStringValue;
  FIntValue = s.FIntValue;
  FDoubleValue = s.FDoubleValue;
  FDateTimeValue = s.FDateTimeValue;
  FBoolValue = s.FBoolValue;
  FVariableType = s.FVariableType;
  FVariableScope = s.FVariableScope;
  FMakeEnv = s.FMakeEnv;
  // Adjusts the count by the difference, and must run before the flag is overwritten in the next
  // statement.
  if (FIsMacro != s.FIsMacro) GLiveMacros.fetch_add(s.FIsMacro ? 1 : -1);
  FIsMacro = s.FIsMacro;
  FIsPersistent = s.FIsPersistent;
  FCanonicalizePath = s.FCanonicalizePath;
  FIsLiteral = s.FIsLiteral;
  FNameSpace = s.FNameSpace;
}

IVariablePtr TCustomVariable::Clone() const {
  auto copy = std::make_shared<TCustomVariable>();
  copy->CopyFrom(*this);
  return copy;
}

IVariablePtr TCustomVariable::Proxify() {
  return std::make_shared<TVariableProxy>(std::dynamic_pointer_cast<IVariable>(shared_from_this()));
}

void TCustomVariable::SetVariableType(TVariableType value) {
  // Only the change to password needs this. Default, raw value and text field are all recorded, as
  // any of them may already hold the secret.
  if (value == btPassword && FVariableType != btPassword) {
    // A project file gives the value before the type: what the variable holds is secret now.
    TValueGuard g(FValueLock);
    TSecretValues::Add(FDefaultValue);
    if (const Variant* d = DefaultVariant()) NoteSecret(*d);
    TSecretValues::Add(FStringValue);
    NoteSecret(RawValue());
  }
  FVariableType = value;
}

String TCustomVariable::GetVariableTypeName() const { return TVariableTypeHelper::Name(FVariableType); }

void TCustomVariable::RaiseTypeError(const String& reason) const {
  throw EVariableTypeException(u"Variable " + FName + u" Is of Type " + GetVariableTypeName() + CRLF() +
                               u"Failed to set the value : " + reason);
}

// Converts a value into the field of the variable's type; the raw variant is written for btVariant
// only. A failed conversion throws a type error that names the variable.
void TCustomVariable::InternalSetValue(const Variant& v) {
  TValueGuard g(FValueLock);
  switch (FVariableType) {
    case btVariant: StoreRawValue(v); return;
    case btString:
    case btPassword: {
      // RaiseTypeError throws, so the conversion below is reached only by values that have a text
      // form.
      if (!VarCanConvertToString(v)) RaiseTypeError(u"Cannot convert value to string");
      String text = VarToStr(v);
      // Path compression is for plain strings; a password is kept character for character.
      if (FVariableType == btString && FCanonicalizePath && !text.empty())
        text = TPathUtils::CompressRelativePath(text);
      if (FVariableType == btPassword) TSecretValues::Add(text);
      FStringValue = std::move(text);
      return;
    }
    case btInteger:
    case btDouble:
    case btBoolean:
      // The field is assigned after the conversion has succeeded, so a failure leaves the old
      // number or Boolean in place.
      try {
        if (FVariableType == btInteger)
          FIntValue = v.AsInt64();
        else if (FVariableType == btDouble)
          FDoubleValue = v.AsDouble();
        else
          FBoolValue = v.AsBoolean();
      } catch (const Exception& e) {
        RaiseTypeError(e.Message());
      }
      return;
    case btDateTime: {
      // Script date objects need late binding, which the automation layer does not offer yet;
      // they take the text path like any other value.
      try {
        if (v.IsString()) {
          String text = VarToStr(v);
          // Turns "2021-03-04T05:06:07" into the form with a blank, which TryIsoDateTime reads.
          if (text.find(u'T') != String::npos) {
            const size_t t = text.find_first_of(u"tT");
            text[t] = u' ';
          }
          TDateTime d;
          // The ISO form is tried first; other date texts go to the automation conversion, whose
          // exception ends as a type error below.
          if (TryIsoDateTime(text, d))
            FDateTimeValue = d;
          else
            FDateTimeValue = Variant(text).AsDate();
        } else {
          FDateTimeValue = v.AsDate();
        }
      } catch (const Exception& e) {
        RaiseTypeError(e.Message());
      }
      return;
    }
  }
}

// Returns the typed field, unlike GetValue, which returns the raw variant. After a reset of an
// integer variable from "12", GetValue gives the text and this gives the number.
Variant TCustomVariable::InternalGetValue() const {
  TValueGuard g(FValueLock);
  switch (FVariableType) {
    case btVariant: return RawValue();
    case btString:
    case btPassword: return Variant(FStringValue);
    case btInteger: return Variant(static_cast<long long>(FIntValue));
    case btDouble: return Variant(FDoubleValue);
    case btDateTime: return Variant::Date(FDateTimeValue);
    case btBoolean: return Variant(FBoolValue);
  }
  return RawValue();
}

void TCustomVariable::SyncEnvironment(const Variant& value) const {
  const String text = VarCanConvertToString(value) ? VarToStr(value) : String();
  // An empty text removes the entry from the environment, and so does a value without a text form.
  if (text.empty()) {
    TEnvironment::Delete(FName);
    return;
  }
  // The system's own message does not say which variable failed, so the error is raised again with
  // its name.
  try {
    TEnvironment::Set(FName, text);
  } catch (const EOSError& e) {
    throw Exception(u"Unable to set environment variable " + FName + CRLF() + e.Message() + CRLF() +
                    u"NOTE : This may indicate that the value is too large to fit in an eviroment variable "
                    u"(the windows error message is uninformative!");
  }
}

void TCustomVariable::SetAsVariant(const Variant& value) {
  // Writes to a macro are dropped without an error, because its value is made anew from the
  // default at each read.
  if (FIsMacro) return;
  InternalSetValue(value);
  // Reads the value back so that the environment gets it after conversion to the variable's type.
  if (IsEnvironmentBound()) SyncEnvironment(InternalGetValue());
}

void TCustomVariable::SetAsString(const String& value) {
  if (FIsMacro) return;
  // Text types take the text directly; other types go through the conversion and can raise a type
  // error.
  if (FVariableType == btString || FVariableType == btPassword) {
    if (FVariableType == btPassword) TSecretValues::Add(value);
    TValueGuard g(FValueLock);
    FStringValue = value;
  } else {
    InternalSetValue(Variant(value));
  }
  if (IsEnvironmentBound()) SyncEnvironment(InternalGetValue());
}

bool TCustomVariable::AppendPlainValue(String& out) const {
  // Appends the value only if it can be used as it stands. On false nothing has been appended, and
  // the caller has to take the full read.
  if (FIsMacro || IsEnvironmentBound()) return false;
  TValueGuard g(FValueLock);
  if (FVariableType == btString) {
    // A format string would change the text and a possible reference would need expansion; literal
    // text is exempt from the second check.
    if (HasFormatString() || (!FIsLiteral && MayHoldReference(FStringValue))) return false;
    out.append(FStringValue);
    return true;
  }
  if (FVariableType != btVariant || !RawValue().IsString()) return false;
  const String text = RawValue().AsString();
  if (!FIsLiteral && MayHoldReference(text)) return false;
  out.append(text);
  return true;
}

bool TCustomVariable::CanConvertToString() const {
  TValueGuard g(FValueLock);
  // Every type but btVariant has a text form; for that one the value it holds decides.
  return FVariableType != btVariant || VarCanConvertToString(RawValue());
}

String TCustomVariable::TypedValueAsString(bool guardedForm) const {
  // GetDefaultValue takes this lock again in the password case, which works because TRecursiveLock
  // is re-entrant.
  TValueGuard g(FValueLock);
  switch (FVariableType) {
    case btVariant: return VarCanConvertToString(RawValue()) ? VarToStr(RawValue()) : String();
    case btString: return !HasFormatString() ? FStringValue : Format(FRare->FormatString, FStringValue);
    case btInteger: return !HasFormatString() ? IntToStr(FIntValue) : Format(FRare->FormatString, FIntValue);
    case btDouble: return !HasFormatString() ? FloatToStr(FDoubleValue) : Format(FRare->FormatString, FDoubleValue);
    case btDateTime:
      return !HasFormatString() ? DateTimeToStr(FDateTimeValue) : FormatDateTime(FRare->FormatString, FDateTimeValue);
    case btBoolean: return FBoolValue ? u"True" : u"False";
    // The only type for which guardedForm matters: true gives the current value, false the default
    // text.
    case btPassword: return guardedForm ? FStringValue : GetDefaultValue();
  }
  return String();
}

String TCustomVariable::GetAsString(const TVariableExpanderFunc& expander, const IVariableAntiRecursionPtr& guard,
                                    bool raise) {
  // The order counts: an environment-bound variable answers from the environment even if it is a
  // macro, whereas GetAsVariant looks at the macro flag first.
  if (IsEnvironmentBound()) return TEnvironment::GetValue(FName);
  if (FIsMacro) return VarToStr(GetAsVariant(expander, guard, raise));
  return TypedValueAsString(true);
}

String TCustomVariable::GetAsString(const IVariableAntiRecursionPtr& guard, bool raise) {
  return GetAsString(Expander(), guard, raise);
}

String TCustomVariable::GetAsString() {
  if (IsEnvironmentBound()) return TEnvironment::GetValue(FName);
  if (FIsMacro) return VarToStr(GetAsVariant());
  return TypedValueAsString(false);
}

Variant TCustomVariable::GetAsVariant(const TVariableExpanderFunc& expander, const IVariableAntiRecursionPtr& guard,
                                      bool raise) {
  if (FIsMacro) {
    Variant v;
    ResetAndGet(expander, guard, raise, &v);
    // A macro has no stored value to mirror, so the environment is brought up to date with each
    // result.
    if (FMakeEnv) SyncEnvironment(v);
    return v;
  }
  if (IsEnvironmentBound()) {
    const String text = TEnvironment::GetValue(FName);
    const String lower = LowerCase(text);
    // The environment holds only text, so "TRUE" or "false" in any case becomes a Boolean;
    // everything else, numbers included, stays text.
    Variant v = lower == u"false" ? Variant(false) : lower == u"true" ? Variant(true) : Variant(text);
    // Stores what was read in the typed field, so a text that does not fit the type raises a type
    // error here.
    InternalSetValue(v);
    return v;
  }
  return InternalGetValue();
}

Variant TCustomVariable::GetAsVariant(const IVariableAntiRecursionPtr& guard, bool raise) {
  return GetAsVariant(Expander(), guard, raise);
}

// Only a macro's read reaches a guard.
Variant TCustomVariable::GetAsVariant() { return GetAsVariant(Expander(), FIsMacro ? NewGuard() : nullptr, true); }

void TCustomVariable::Reset() { Reset(Expander(), NewGuard(), true); }

void TCustomVariable::Reset(const TVariableExpanderFunc& expander, const IVariableAntiRecursionPtr& antiRecursion,
                            bool raise) {
  ResetAndGet(expander, antiRecursion, raise, nullptr);
}

void TCustomVariable::ResetAndGet(const TVariableExpanderFunc& expander, const IVariableAntiRecursionPtr& antiRecursion,
                                  bool raise, Variant* value) {
  // No namespace lock is taken here or held by callers that reach a reset: the expansion below
  // takes namespace locks, so a variable's lock always comes first.
  const IVariableNameSpacePtr ns = FVariableNamespace.lock();
  // Held until the value has been handed out, so a macro's reader gets the result of its own reset
  // and not that of another thread.
  std::lock_guard<TRecursiveLock> lock(FResetLock);
  const String defaultText = GetDefaultValue();
  // A text without references, reset through the project's expander (which hands it back as it
  // is) while nothing is on the guard, can neither recurse nor change: a namespace reset of
  // thousands of such variables makes no guard entry and no call for them. Literal text is taken
  // as it is in any case.
  const bool plain =
      ns && FVariableType != btPassword && FVariableScope != vtEnvironment && FVariableScope != vtInvalid &&
      (FIsLiteral || (expander.target<TExpressionExpander::TProjectExpander>() &&
                      (!antiRecursion || (typeid(*antiRecursion) == typeid(TVariableAntiRecursion) &&
                                          static_cast<const TVariableAntiRecursion&>(*antiRecursion).Count() == 0)) &&
                      !MayHoldReference(defaultText)));
  if (plain) {
    try {
      if (FVariableType == btVariant) {
        // A btVariant takes its type from the look of the text: "12" becomes an integer and "1.5"
        // a float.
        SetValue(CreateDefaultValue(Variant(defaultText)));
      } else {
        // Other types keep the text as the raw value, and the typed field gets the converted form.
        const Variant expanded(defaultText);
        SetValue(expanded);
        InternalSetValue(expanded);
      }
    } catch (const Exception& e) {
      throw EVariableResetException(FName, e.Message(), GetSourcePlace());
    }
    if (IsEnvironmentBound()) SyncEnvironment(GetValue());
    if (value) *value = InternalGetValue();
    return;
  }

  const IVariableAntiRecursionPtr guard = antiRecursion ? antiRecursion : NewGuard();
  String key;
  key.reserve(FNameSpace->size() + 1 + FName.size());
  // The key is "namespace.name" in lower case, so references that differ only in ASCII case count
  // as the same variable.
  key.append(*FNameSpace).append(1, u'.').append(FName);
  for (Char& c : key) c = AsciiLower(c);
  // The push fails if the key is already on the guard, that is, if this variable is being reset
  // further up the same chain: A refers to B and B back to A.
  if (!guard->TryPushVariable(key)) throw Exception(u"Reset variable caught recursive variable reference " + FName);
  // Takes the key off on every way out, exceptions included. A key left behind would make a later
  // reference on the same guard look recursive.
  struct Pop {
    const IVariableAntiRecursionPtr& guard;
    const String& key;
    ~Pop() { guard->TryPopVariable(key); }
  } pop{guard, key};
  try {
    switch (FVariableScope) {
      case vtLocal:
      case vtParameters:
      case vtProject:
      case vtSystem:
        if (FVariableType == btPassword) {
          // A secret is never handed to the expander.
          TSecretValues::Add(defaultText);
          TValueGuard g(FValueLock);
          // Both places are filled: the raw variant that GetValue returns and the text field that
          // typed reads use.
          StoreRawValue(Variant(defaultText));
          FStringValue = defaultText;
        } else {
          String text;
          {
            // A reset that does not raise still never takes a text past the expansion bounds as empty.
            // Literal text is never handed to the expander.
            const TExpansionBoundWatch bounds;
            text = expander && !FIsLiteral ? expander(false, ns, guard, defaultText, raise) : defaultText;
            // Thrown inside the try block, so the caller sees it as a reset exception with this
            // variable's name.
            if (!bounds.Message().empty()) throw Exception(bounds.Message());
          }
          // Kept until the next reset: counted against what one reset may keep. A macro's value
          // is made again at every read and kept by nothing.
          if (!FIsMacro) THeldExpansion::Hold(text.size(), *this);
          Variant expanded(std::move(text));
          if (FVariableType == btVariant) {
            SetValue(CreateDefaultValue(expanded));
          } else {
            SetValue(expanded);
            InternalSetValue(expanded);
          }
        }
        break;
      case vtEnvironment:
        // The default of an environment-scoped variable is typed but not expanded, so references
        // in it stay as text.
        SetValue(CreateDefaultValue(GetDefaultVariantValue()));
        InternalSetValue(GetValue());
        break;
      case vtInvalid: throw Exception(u"Invalid variable scope.");
    }
  } catch (const Exception& e) {
    // Adds the variable's name and source place. With nested references each level wraps the error
    // of the one below.
    throw EVariableResetException(FName, e.Message(), GetSourcePlace());
  }
  // Reached only after success: a failed reset throws above and leaves this variable's environment
  // entry alone.
  if (IsEnvironmentBound()) SyncEnvironment(GetValue());
  if (value) *value = InternalGetValue();
}

void TCustomVariable::SetVariableNamespace(const IVariableNameSpacePtr& value) {
  FVariableNamespace = value;
  // The root object follows the namespace's project, and a null namespace clears it.
  SetRootObject(value ? value->GetProject() : nullptr);
}

TCryptoAlgorithm TCustomVariable::CryptoAlgorithm() const {
  // The project decides the algorithm. It is looked up through the namespace first and then as the
  // root object; if neither leads to one, Blowfish is used.
  ISerializablePtr owner;
  if (auto ns = FVariableNamespace.lock()) owner = ns->GetProject();
  if (!owner) owner = GetRootObject();
  if (auto p = std::dynamic_pointer_cast<IProjectCryptoAlgorithm>(owner)) return p->GetCryptoAlgorithm();
  return TCryptoAlgorithm::Blowfish;
}

String TCustomVariable::GetEncryptedValue() const {
  // Encrypts the default value, not the current one. SetEncryptedValue reverses it, which requires
  // the same algorithm on both sides.
  return TCryptoUtils::EncryptString(CryptoAlgorithm(), GetDefaultValue());
}

void TCustomVariable::SetEncryptedValue(const String& value) {
  // Goes through SetDefaultValue, so a password is recorded as a secret here; if the type comes
  // later, SetVariableType does it.
  SetDefaultValue(TCryptoUtils::DecryptString(CryptoAlgorithm(), value));
}

// ---- TVariable -------------------------------------------------------------------------------

QL_DEFINE_CLASS(TVariable, TCustomVariable) {
  b.SerializeAs(u"variable").SerializeClassAlias(u"TQLVariable");
  b.String(u"Name", &TVariable::GetName, &TVariable::SetName);
  b.String(u"GroupName", &TVariable::GetGroupName, &TVariable::SetGroupName);
  b.String(u"DefaultValue", &TVariable::GetDefaultValue, &TVariable::SetDefaultValue)
      .Stored(&TVariable::DefaultValueStored);
  b.String(u"EncryptedValue", &TVariable::GetEncryptedValue, &TVariable::SetEncryptedValue)
      .Stored(&TVariable::EncryptedValueStored);
  b.Enum<TVariableScope>(u"VariableScope", &TVariable::GetVariableScope, &TVariable::SetVariableScope)
      .Default(vtProject);
  b.Bool(u"IsMacro", &TVariable::GetIsMacro, &TVariable::SetIsMacro).Default(false);
  b.Bool(u"MakeEnv", &TVariable::GetMakeEnv, &TVariable::SetMakeEnv).Default(false);
  b.Bool(u"IsPersistent", &TVariable::GetIsPersistent, &TVariable::SetIsPersistent).Default(false);
  b.String(u"Comment", &TVariable::GetComment, &TVariable::SetComment);
  // Listed after the two value properties, so a value may already be present when the type is set.
  b.Enum<TVariableType>(u"VariableType", &TVariable::GetVariableType, &TVariable::SetVariableType).Default(btVariant);
  b.String(u"FormatString", &TVariable::GetFormatString, &TVariable::SetFormatString);
  b.Bool(u"CanonicalizePath", &TVariable::GetCanonicalizePath, &TVariable::SetCanonicalizePath).Default(false);
}

IVariablePtr TVariable::Clone() const {
  // Overridden so that the clone is a TVariable with its stored form; the inherited method would
  // make a plain TCustomVariable.
  auto copy = std::make_shared<TVariable>();
  copy->CopyFrom(*this);
  return copy;
}

// ---- TVariableProxy --------------------------------------------------------------------------

QL_DEFINE_CLASS(TVariableProxy, TSerializableObject) { b.Implements<IVariable>().NoFactory(); }

TVariableProxy::TVariableProxy(IVariablePtr variable) : FVariable(std::move(variable)) {
  QL_ASSERT(FVariable != nullptr);
  // Copied once: the proxy has its own scope from here on.
  FScope = FVariable->GetVariableScope();
}

IVariablePtr TVariableProxy::Proxify() {
  // The new proxy wraps this one, not the variable behind it.
  return std::make_shared<TVariableProxy>(std::dynamic_pointer_cast<IVariable>(shared_from_this()));
}

IVariablePtr TVariableProxy::Clone() const {
  // The clone still points at the same variable, so a value written through either is seen by
  // both; only scope and expander are separate.
  auto copy = std::make_shared<TVariableProxy>(FVariable);
  copy->FScope = FScope;
  copy->FExpander = FExpander;
  return copy;
}

const TVariableExpanderFunc& TVariableProxy::MacroExpander() const {
  // Asked for only when the variable is a macro, so a proxy of an ordinary variable needs no
  // expander.
  if (!FExpander) AssertionFailed("ExpanderFunc not assigned", __FILE__, __LINE__);
  return FExpander;
}

// Uses the proxy's expander in place of the variable's own. It may be empty, in which case the
// reset takes the default text unexpanded.
void TVariableProxy::Reset() { FVariable->Reset(FExpander, NewGuard(), true); }

Variant TVariableProxy::GetAsVariant() {
  // A macro is expanded in the proxy's context, with a fresh guard because this read starts a new
  // chain.
  if (FVariable->GetIsMacro()) return FVariable->GetAsVariant(MacroExpander(), NewGuard(), true);
  return FVariable->GetAsVariant();
}

Variant TVariableProxy::GetAsVariant(const IVariableAntiRecursionPtr& guard, bool raise) {
  // Passes the caller's guard on, so a recursion that runs through a proxy is still noticed.
  if (FVariable->GetIsMacro()) return FVariable->GetAsVariant(MacroExpander(), guard, raise);
  return FVariable->GetAsVariant(guard, raise);
}

String TVariableProxy::GetAsString(const IVariableAntiRecursionPtr& guard, bool raise) {
  // Only a macro without an environment entry is computed here; with one, the variable itself
  // reads the text from the environment.
  if (FVariable->GetIsMacro() && !FVariable->GetMakeEnv() && FVariable->GetVariableScope() != vtEnvironment)
    return VarToStr(GetAsVariant(guard, raise));
  return FVariable->GetAsString(guard, raise);
}

String TVariableProxy::GetAsString() {
  if (FVariable->GetIsMacro() && !FVariable->GetMakeEnv() && FVariable->GetVariableScope() != vtEnvironment)
    return VarToStr(GetAsVariant());
  return FVariable->GetAsString();
}

// ---- factory and registration ------------------------------------------------------------------

IVariablePtr TVariableFactory::Create() { return TCoreIoC::Resolve<IVariable>(); }

void RegisterVariableTypes() {
  TCoreIoCRegister::RegisterType<IVariable, TVariable>(false);
  TSerializationRegistry::RegisterClass(TVariable::StaticClassInfo());
  TSerializationRegistry::RegisterClassAlias(TVariable::StaticClassInfo(), u"TQLVariable");
  // These conversions change only the type's name; the value texts are the same under both names
  // and pass through unchanged.
  auto identity = [](const String& text) { return text; };
  TSerializationRegistry::RegisterTypeConversion(u"TBasicType", u"TVariableType", identity);
  TSerializationRegistry::RegisterTypeConversion(u"TQLVariableType", u"TVariableType", identity);
  TSerializationRegistry::RegisterTypeConversion(u"TQLVariableScope", u"TVariableScope", identity);
}

}  // namespace ql
