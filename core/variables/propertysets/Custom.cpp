// User-defined property sets over a property store, and their script object.
#include "core/variables/propertysets/Custom.h"

#include "core/interfaces/Actions.h"
#include "core/variables/propertysets/UserDef.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Keeps the properties of a user-defined set in a property store instead of in class fields, so
// the layout can be decided at run time. Setup() fills the store from a definition, either passed
// in directly or found in the type registry when the type name is set. Text access, validation,
// writing out and scripting then all go through that store. The script object holds the same
// store, so scripts and the set see each other's changes.
QL_DEFINE_CLASS(TQLCustomPropertySetObject, TQLPropertySetObject) {
  using T = TQLCustomPropertySetObject;
  b.Implements<ISerializeAs>();
  b.Implements<ICustomPropertyObject>();
  b.String(u"CustomPropertySetTypeName", &T::GetCustomPropertySetTypeName, &T::SetCustomPropertySetTypeName);
}

// Turns "My Set.One" into "propertyset.mysetone". Names that differ only in case, blanks or dots
// therefore share one ID.
String UserPropertySetTypeID(const String& typeName) {
  String id = u"propertyset.";
  for (Char c : LowerCase(typeName))
    if (c != u' ' && c != u'.') id += c;
  return id;
}

TQLCustomPropertySetObject::TQLCustomPropertySetObject() : FPropertyStore(CoPropertyStoreImpl::Create()) {}

// Derived from the current type name on each call, not taken from FTypeID.
String TQLCustomPropertySetObject::GetSerializeAs() const { return UserPropertySetTypeID(FTypeName); }

std::vector<String> TQLCustomPropertySetObject::PropertyNames() const {
  std::vector<String> names;
  for (int i = 0; i < FPropertyStore->Count(); ++i) names.push_back(FPropertyStore->Get_Item(i)->Get_Name());
  return names;
}

bool TQLCustomPropertySetObject::HasProperty(const String& name) const {
  return FPropertyStore->FindProperty(name) != nullptr;
}

// A missing property either raises or reads as an empty string, as the caller chooses; with
// raiseExceptions false, missing and empty look the same.
String TQLCustomPropertySetObject::GetPropertyAsString(const String& name, bool raiseExceptions) const {
  if (IPropertyPtr p = FPropertyStore->FindProperty(name)) return p->Get_AsString();
  if (raiseExceptions) throw Exception(u"Property :" + name + u" not found on PropertySet : " + FName);
  return String();
}

void TQLCustomPropertySetObject::SetPropertyAsString(const String& name, const String& value, bool raiseExceptions) {
  if (IPropertyPtr p = FPropertyStore->FindProperty(name)) {
    p->Set_AsString(value);
    return;
  }
  // Without raiseExceptions a write to an unknown name is dropped silently.
  if (raiseExceptions) throw Exception(u"Property :" + name + u" not found on PropertySet : " + FName);
}

// Tests whether the text would convert, without storing it. typeName is filled even when the value
// is refused, so the caller can name the expected type; it stays empty when the property is
// unknown or its type is not handled.
bool TQLCustomPropertySetObject::CanAcceptValue(const String& name, const String& value, String& typeName) const {
  typeName.clear();
  IPropertyPtr p = FPropertyStore->FindProperty(name);
  if (!p) return false;
  switch (p->Get_PropType()) {
    case pstString: typeName = u"String"; return true;
    case pstStrings:
    case pstInteger: {
      typeName = u"Integer";
      int32_t i;
      return TryStrToInt(value, i);
    }
    case pstBoolean: {
      typeName = u"Boolean";
      bool b;
      // Empty text is accepted for a Boolean before any parsing is tried.
      return value.empty() || TryStrToBool(value, b);
    }
    case pstDateTime: {
      typeName = u"DateTime";
      TDateTime d;
      return TryStrToDateTime(value, d);
    }
    case pstDouble: {
      typeName = u"Float";
      double d;
      return TryStrToFloat(value, d);
    }
    default: return false;
  }
}

// The wrapper shares the store but copies the type name, so later property changes show through it
// while a later change of type name does not.
Variant TQLCustomPropertySetObject::GetDispatchObject() {
  return Variant(
      std::shared_ptr<IDispatch>(std::make_shared<TQLCustomPropertySetDispatchWrapper>(FPropertyStore, FTypeName)));
}

// Replaces the whole layout: existing properties and their values are lost, so values must be
// assigned afterwards. A null definition leaves the set as it was.
void TQLCustomPropertySetObject::Setup(const std::shared_ptr<IQLUserPropertySetDef>& definition) {
  if (!definition) return;
  // Adding and clearing properties is not part of IPropertyStore, so the store must also offer the
  // builder interface; if it does not, E_NOINTERFACE is raised before anything is cleared.
  auto builder = std::dynamic_pointer_cast<IPropertyStoreBuilder>(FPropertyStore);
  if (!builder) OleCheck(E_NOINTERFACE);
  builder->Clear();
  for (int i = 0; i < definition->PropertyCount(); ++i) {
    IQLUserActionPropertyDefPtr def = definition->GetProperty(i);
    const int type = UserPropTypeToConst(def->GetPropertyType());
    try {
      builder->AddProperty(def->GetName(), type, Variant(def->GetDefaultValue()));
    } catch (const EVariantTypeCastError&) {
      // A default that does not fit its type leaves the type's zero.
      builder->AddProperty(def->GetName(), type, Variant());
    }
  }
  // Names are taken over only after the properties were added, so an exception in the loop leaves
  // the old ones.
  FTypeName = definition->GetTypeName();
  FTypeID = definition->GetSerializeTypeName();
}

void TQLCustomPropertySetObject::SetCustomPropertySetTypeName(const String& value) {
  // Stored before the lookup, so an unregistered type keeps its name and the store is left alone.
  // When a definition is found, Setup() overwrites the name with the definition's own.
  FTypeName = value;
  if (std::shared_ptr<IQLUserPropertySetDef> def = TPropertySetServices::TypeRegistry()->GetPropertySetDef(value))
    Setup(def);
}

void TQLCustomPropertySetObject::UpdateProperty(const String& name, const String& value) {
  // Names absent from the current layout are skipped, so stored data may hold properties that the
  // definition lacks.
  if (IPropertyPtr p = FPropertyStore->FindProperty(name)) p->Set_AsString(value);
}

// Emits name, type and text for each property in store order.
void TQLCustomPropertySetObject::WriteProperties(ICustomPropertyWriter& writer) {
  for (int i = 0; i < FPropertyStore->Count(); ++i) {
    IPropertyPtr p = FPropertyStore->Get_Item(i);
    writer.WriteProperty(p->Get_Name(), ConstToXMLPropType(p->Get_PropType()), p->Get_AsString());
  }
}

// --- script object

TQLCustomPropertySetDispatchWrapper::TQLCustomPropertySetDispatchWrapper(std::shared_ptr<IPropertyStore> store,
                                                                         const String& typeName)
    : FPropertyStore(std::move(store)), FTypeName(typeName) {}

// Gives the script methods one place that raises for an unknown name, so they can use the result
// without a null check.
IPropertyPtr TQLCustomPropertySetDispatchWrapper::Find(const String& name) const {
  IPropertyPtr p = FPropertyStore->FindProperty(name);
  if (!p) throw Exception(u"Property :" + name + u" not found");
  return p;
}

// The fixed members take IDs 0 to 4 by their place in kNames, and store properties take 10 plus
// their index, so the third property is 12. Fixed names are matched first and hide a property of
// the same name. The switch in InvokeMethodOrGet depends on this numbering.
DISPID TQLCustomPropertySetDispatchWrapper::GetIDOfName(const String& name) {
  static const char16_t* const kNames[] = {u"hasproperty", u"getpropertyasstring", u"setpropertyasstring",
                                           u"getpropertylist", u"typename"};
  for (int i = 0; i < 5; ++i)
    if (SameText(name, kNames[i])) return i;
  const int index = FPropertyStore->IndexOf(name);
  return index < 0 ? DISPID_UNKNOWN : 10 + index;
}

bool TQLCustomPropertySetDispatchWrapper::InvokeMethodOrGet(DISPID id, Variant& result,
                                                            const std::vector<Variant>& args) {
  switch (id) {
    case 0:
      CheckArgCount(args, 1);
      // Looks in the store directly rather than through Find(), because a missing name is an
      // answer here and not an error.
      result = Variant(FPropertyStore->FindProperty(args[0].AsString()) != nullptr);
      return true;
    case 1:
      CheckArgCount(args, 1);
      result = Variant(Find(args[0].AsString())->Get_AsString());
      return true;
    case 2:
      CheckArgCount(args, 2);
      Find(args[0].AsString())->Set_AsString(args[1].AsString());
      return true;
    case 3: {
      CheckArgCount(args, 0);
      String names;
      for (int i = 0; i < FPropertyStore->Count(); ++i) {
        // The comma goes before every name but the first, so an empty store gives an empty string.
        if (i) names += u',';
        names += FPropertyStore->Get_Item(i)->Get_Name();
      }
      result = Variant(names);
      return true;
    }
    case 4:
      CheckArgCount(args, 0);
      result = Variant(FTypeName);
      return true;
    default: break;
  }
  // Bounds are checked at call time because the shared store may have been laid out anew since the
  // ID was handed out.
  if (id < 10 || id - 10 >= FPropertyStore->Count()) return false;
  CheckArgCount(args, 0);
  // Returns the value as a Variant, whereas getpropertyasstring returns its text.
  result = FPropertyStore->Get_Item(id - 10)->Get_Value();
  return true;
}

bool TQLCustomPropertySetDispatchWrapper::InvokePropertyPut(DISPID id, const Variant& value) {
  // IDs below 10 are refused, so the fixed members, typename among them, cannot be assigned.
  if (id < 10 || id - 10 >= FPropertyStore->Count()) return false;
  FPropertyStore->Get_Item(id - 10)->Set_Value(value);
  return true;
}

}  // namespace ql
