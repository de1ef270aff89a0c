/*
 * Fills an option page from a package's definition and moves its values between a property store
 * and the INI. SetOptionTypeID comes first, because loading, saving and comparing walk the
 * properties it puts into the store. Load and save also expect the caller to have selected the
 * page's section, while IsModified opens its own reader. The three share one set of type cases, so
 * a new property type has to be handled alike in each.
 */
#include "core/appservices/options/Custom.h"

#include "core/foundation/Strings.h"
#include "platform/rtl/DateUtils.h"

namespace ql {

namespace {

// Line breaks of text values, kept on one INI line.
constexpr StringView kLineBreakEscape = u"##_1310_##";

}  // namespace

QL_DEFINE_CLASS(TQLUserOptionsObject, TQLOptionsObject) {}

TQLUserOptionsObject::TQLUserOptionsObject() : FPropertyStore(CoPropertyStoreImpl::Create()) {}
TQLUserOptionsObject::~TQLUserOptionsObject() = default;

TQLOptionsObjectClassRef TQLUserOptionsObject::GetClass() const { return OptionsClassOf<TQLUserOptionsObject>(); }

std::shared_ptr<IDispatch> TQLUserOptionsObject::GetPropertyStoreDispatch() const {
  return std::dynamic_pointer_cast<IDispatch>(FPropertyStore);
}

// With an unknown id the page keeps the id but has no name, category or properties, so it loads
// and saves nothing of its own.
void TQLUserOptionsObject::SetOptionTypeID(const String& optionTypeId) {
  FOptionTypeID = optionTypeId;
  FOptionsDef = TCoreCustomActions::Services()->GetOptionsDef(optionTypeId);
  if (!FOptionsDef) return;
  FName = FOptionsDef->GetOptionTitle();
  FCategory = FOptionsDef->GetCategory();
  auto builder = std::dynamic_pointer_cast<IPropertyStoreBuilder>(FPropertyStore);
  if (!builder) return;
  for (int i = 0; i < FOptionsDef->PropertyCount(); ++i) {
    IQLUserActionPropertyDefPtr def = FOptionsDef->GetProperty(i);
    builder->AddProperty(def->GetName(), static_cast<int>(def->GetPropertyType()), Variant(def->GetDefaultValue()));
  }
}

bool TQLUserOptionsObject::IsPassword(const String& propertyName) const {
  if (!FOptionsDef) return false;
  IQLUserActionPropertyDefPtr def = FOptionsDef->FindProperty(propertyName);
  return def && def->GetEncrypted();
}

void TQLUserOptionsObject::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  for (int i = 0; i < FPropertyStore->Count(); ++i) {
    IPropertyPtr prop = FPropertyStore->Get_Item(i);
    const String name = prop->Get_Name();
    // A value missing from the INI leaves the property as it is, which after SetOptionTypeID is
    // the definition's default.
    if (!reader->ValueExists(name)) continue;
    switch (prop->Get_PropType()) {
      case pstInteger: prop->Set_AsInteger(reader->ReadInteger(name, 0)); break;
      case pstBoolean: prop->Set_AsBoolean(reader->ReadBool(name, true)); break;
      case pstDateTime: prop->Set_AsFloat(reader->ReadDateTime(name, Now())); break;
      case pstDouble: prop->Set_AsFloat(reader->ReadFloat(name, 0)); break;
      default: {
        String text = reader->ReadString(name, String());
        // Undoes SaveOptions in reverse order: decrypt first, then restore the line breaks,
        // because the escape was put in before encryption.
        if (IsPassword(name)) text = DecryptString(text);
        prop->Set_AsString(FastReplace(text, kLineBreakEscape, kCrLf, true));
      }
    }
  }
}

void TQLUserOptionsObject::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  for (int i = 0; i < FPropertyStore->Count(); ++i) {
    IPropertyPtr prop = FPropertyStore->Get_Item(i);
    const String name = prop->Get_Name();
    switch (prop->Get_PropType()) {
      case pstInteger: writer->WriteInteger(name, prop->Get_AsInteger()); break;
      case pstBoolean: writer->WriteBool(name, prop->Get_AsBoolean()); break;
      case pstDateTime: writer->WriteDateTime(name, prop->Get_AsFloat()); break;
      case pstDouble: writer->WriteFloat(name, prop->Get_AsFloat()); break;
      default: {
        // Escaping comes before encryption, so the cipher text covers the marker too: "a", CRLF,
        // "b" is encrypted as "a##_1310_##b".
        String text = FastReplace(prop->Get_AsString(), kCrLf, kLineBreakEscape, true);
        if (IsPassword(name)) text = EncryptString(text);
        writer->WriteString(name, text);
      }
    }
  }
}

bool TQLUserOptionsObject::IsModified() {
  for (int i = 0; i < FPropertyStore->Count(); ++i) {
    IPropertyPtr prop = FPropertyStore->Get_Item(i);
    const String name = prop->Get_Name();
    IQLOptionsReaderPtr reader = NewOptionsReader(GetOptionType());
    reader->SetKey(GetOptionKey(), false);
    // A property not yet stored counts as modified even when it still holds its default, so a new
    // page reports a change until its first save.
    if (!reader->ValueExists(name)) return true;
    const int type = prop->Get_PropType();
    bool same = true;
    if (type == pstInteger) {
      same = reader->ReadInteger(name, 0) == prop->Get_AsInteger();
    } else if (type == pstBoolean) {
      same = reader->ReadBool(name, true) == prop->Get_AsBoolean();
    } else if (type == pstDateTime) {
      same = reader->ReadDateTime(name, Now()) == prop->Get_AsFloat();
    } else if (type == pstDouble) {
      same = reader->ReadFloat(name, 0) == prop->Get_AsFloat();
    } else {
      String text = reader->ReadString(name, String());
      // Compares plain text with plain text: the stored value goes through the same two steps as
      // in LoadOptions before it is held against the store.
      if (IsPassword(name)) text = DecryptString(text);
      same = FastReplace(text, kLineBreakEscape, kCrLf, true) == prop->Get_AsString();
    }
    if (!same) return true;
  }
  return false;
}

}  // namespace ql
