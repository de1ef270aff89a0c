// The generic automation object over a class's published properties.
#include "core/scripting/RttiDispatch.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

// Exposes an object's published properties to scripts by number, using the class's type table. A
// name is first turned into an id by GetIDOfName, and the get and put methods turn that id back
// into a property through PropOf, so both directions must see the same property order. The weak
// pointer is set in either mode, before the parameter is moved from, and the strong one just when
// the wrapper owns the object. Get and put go through Live, which raises once the object is gone,
// while a name lookup then answers unknown.
TRttiDispatch::TRttiDispatch(std::shared_ptr<TObject> object, bool ownsObject) : FWeak(object) {
  if (ownsObject) FStrong = std::move(object);
}

std::shared_ptr<TObject> TRttiDispatch::Target() const { return FStrong ? FStrong : FWeak.lock(); }

// The returned pointer is a strong one, so the object cannot vanish while the caller is still
// reading or writing a property.
std::shared_ptr<TObject> TRttiDispatch::Live() const {
  std::shared_ptr<TObject> object = Target();
  if (!object) throw EInvalidOperation(u"The scripted object no longer exists");
  return object;
}

const TPropInfo* TRttiDispatch::PropOf(const TObject& object, DISPID id) const {
  const std::vector<const TPropInfo*> props = object.ClassInfo().Properties();
  // Ids start at 1, so id 3 is props[2]. Zero, negative ids and ids past the end give null, which
  // callers report as not handled.
  if (id < 1 || id > static_cast<DISPID>(props.size())) return nullptr;
  return props[id - 1];
}

DISPID TRttiDispatch::GetIDOfName(const String& name) {
  std::shared_ptr<TObject> object = Target();
  if (!object) return DISPID_UNKNOWN;
  // FindProperty settles which property the name means; the loop then finds its position by
  // comparing pointers. A match at index 0 gives id 1.
  const TPropInfo* found = object->ClassInfo().FindProperty(name);
  if (!found) return DISPID_UNKNOWN;
  const std::vector<const TPropInfo*> props = object->ClassInfo().Properties();
  for (size_t i = 0; i < props.size(); ++i)
    if (props[i] == found) return static_cast<DISPID>(i + 1);
  return DISPID_UNKNOWN;
}

bool TRttiDispatch::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  std::shared_ptr<TObject> object = Live();
  const TPropInfo* p = PropOf(*object, id);
  if (!p || !p->IsReadable()) return false;
  // Checked after the property is known to be readable, so an unknown id returns false and does
  // not raise about arguments. A property read takes none.
  CheckArgCount(args, 0);
  switch (p->Kind()) {
    case TPropKind::Integer: result = Variant(static_cast<int>(p->GetOrdinal(*object))); break;
    case TPropKind::Int64: result = Variant(static_cast<long long>(p->GetOrdinal(*object))); break;
    case TPropKind::Char: result = Variant(String(1, static_cast<Char>(p->GetOrdinal(*object)))); break;
    case TPropKind::Enumeration:
      // A boolean type is an enumeration in the type table, but scripts should get True or False
      // and not 1 or 0.
      if (p->EnumType() && p->EnumType()->IsBool())
        result = Variant(p->GetOrdinal(*object) != 0);
      else
        result = Variant(static_cast<int>(p->GetOrdinal(*object)));
      break;
    case TPropKind::Set: result = Variant(static_cast<int>(p->GetOrdinal(*object))); break;
    case TPropKind::Float: result = Variant(p->GetFloat(*object)); break;
    case TPropKind::DateTime: result = Variant::Date(p->GetFloat(*object)); break;
    case TPropKind::String:
    case TPropKind::Script: result = Variant(p->GetString(*object)); break;
    case TPropKind::Strings: {
      // The cast to const selects the read-only form of GetStrings. A missing list reads as empty
      // text.
      const TStringList* list = p->GetStrings(*static_cast<const TObject*>(object.get()));
      result = Variant(list ? list->Text() : String());
      break;
    }
    case TPropKind::Variant: result = p->GetVariant<Variant>(*object); break;
    case TPropKind::Object: {
      std::shared_ptr<TObject> child = p->GetObject(*object);
      // The child's wrapper holds it weakly, so a script that keeps the wrapper does not keep the
      // child alive. A null child becomes an empty variant, not a wrapper around nothing.
      result = child ? Variant(std::shared_ptr<IDispatch>(std::make_shared<TRttiDispatch>(child, false))) : Variant();
      break;
    }
    case TPropKind::Interface: result = Variant::Unknown(p->GetInterface(*object)); break;
  }
  return true;
}

bool TRttiDispatch::InvokePropertyPut(DISPID id, const Variant& value) {
  std::shared_ptr<TObject> object = Live();
  const TPropInfo* p = PropOf(*object, id);
  // String lists pass even without being writable, because a put replaces the text inside the
  // existing list and not the list itself.
  if (!p || (!p->IsWritable() && p->Kind() != TPropKind::Strings)) return false;
  switch (p->Kind()) {
    case TPropKind::Integer: p->SetOrdinal(*object, value.AsInteger()); return true;
    case TPropKind::Int64: p->SetOrdinal(*object, value.AsInt64()); return true;
    case TPropKind::Char: {
      const String s = value.AsString();
      // "A" is stored as 65, while an empty string or "AB" raises and leaves the property
      // unchanged.
      if (s.size() != 1) throw EVariantTypeCastError(u"A character property takes one character");
      p->SetOrdinal(*object, s[0]);
      return true;
    }
    case TPropKind::Enumeration:
      if (p->EnumType() && p->EnumType()->IsBool()) {
        p->SetOrdinal(*object, value.AsBoolean() ? 1 : 0);
      } else if (value.IsString() && p->EnumType()) {
        const int ordinal = p->EnumType()->ValueOf(value.AsString());
        if (ordinal < 0) throw EVariantTypeCastError(u"Invalid enumeration value: " + value.AsString());
        p->SetOrdinal(*object, ordinal);
      } else {
        p->SetOrdinal(*object, value.AsInteger());
      }
      return true;
    case TPropKind::Set: p->SetOrdinal(*object, value.AsInteger()); return true;
    case TPropKind::Float: p->SetFloat(*object, value.AsDouble()); return true;
    case TPropKind::DateTime: p->SetFloat(*object, value.AsDate()); return true;
    case TPropKind::String:
    case TPropKind::Script: p->SetString(*object, value.AsString()); return true;
    case TPropKind::Strings: {
      TStringList* list = p->GetStrings(*object);
      // With no list there is nothing to fill, so the put is reported as not handled.
      if (!list) return false;
      list->SetText(value.AsString());
      return true;
    }
    case TPropKind::Variant: p->SetVariant<Variant>(*object, value); return true;
    // Object and interface references can be read by scripts but not replaced.
    case TPropKind::Object:
    case TPropKind::Interface: return false;
  }
  return false;
}

// Null comes back for a dispatch of another type, for a null dispatch and for a wrapper whose
// weakly held object is gone.
std::shared_ptr<TObject> RttiDispatchTarget(const std::shared_ptr<IDispatch>& dispatch) {
  auto wrapper = std::dynamic_pointer_cast<TRttiDispatch>(dispatch);
  return wrapper ? wrapper->Target() : nullptr;
}

}  // namespace ql
