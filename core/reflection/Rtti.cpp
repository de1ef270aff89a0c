// Published properties as text over the type tables of platform/rtl/TypInfo.h.
#include "core/reflection/Rtti.h"

#include "base/Exception.h"
#include "core/foundation/Sets.h"
#include "core/foundation/Variants.h"
#include "core/serialization/Common.h"
#include "platform/com/Variant.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

namespace {

String CharText(int64_t code) {
  // Code 0 is "no character"; a NUL would end up in the project text.
  if (code == 0) return String();
  return String(1, static_cast<Char>(code));
}

uint32_t SetBits(int64_t ordinal) { return static_cast<uint32_t>(ordinal); }

// The text of the kinds GetPropAsString and ValueToString share; false for the others.
bool CommonValueText(const TObject& object, const TPropInfo& p, String& text) {
  switch (p.Kind()) {
    case TPropKind::Integer:
    case TPropKind::Int64: text = IntToStr(p.GetOrdinal(object)); return true;
    case TPropKind::Char: text = CharText(p.GetOrdinal(object)); return true;
    case TPropKind::Enumeration:
      text = p.EnumType() ? p.EnumType()->NameOf(p.GetOrdinal(object)) : String();
      return true;
    case TPropKind::Set:
      text = p.EnumType() ? SetToString(*p.EnumType(), SetBits(p.GetOrdinal(object))) : u"[]";
      return true;
    case TPropKind::Float:
    case TPropKind::DateTime: text = FloatToStr(p.GetFloat(object)); return true;
    case TPropKind::String:
    case TPropKind::Script: text = p.GetString(object); return true;
    default: return false;
  }
}

bool IsNanOrInf(StringView s) {
  return SameText(s, u"NAN") || SameText(s, u"INF") || SameText(s, u"-INF") || SameText(s, u"+INF");
}

// Text to float with the settings' decimal separator, as the locale conversion reads it.
double FloatOfText(StringView value, const TFormatSettings& settings) {
  String text = IsNanOrInf(value) ? String(u"0.0") : String(value);
  const size_t dot = text.find(u'.');
  if (dot != String::npos) text[dot] = settings.DecimalSeparator;
  String plain = text;
  if (settings.DecimalSeparator != u'.') {
    // A second "." has no place in a number written with another separator.
    const size_t sep = plain.find(settings.DecimalSeparator);
    if (plain.find(u'.') != String::npos)
      plain = u"!";
    else if (sep != String::npos)
      plain[sep] = u'.';
  }
  double v;
  if (!TryStrToFloat(plain, v)) throw EConvertError(u"'" + text + u"' is not a valid floating point value");
  return v;
}

}  // namespace

bool IsBoolType(const TEnumInfo* typeInfo) { return typeInfo && typeInfo->IsBool(); }

String GetPropAsString(const TObject& object, const TPropInfo* propInfo) {
  if (!propInfo) return String();
  try {
    String text;
    if (CommonValueText(object, *propInfo, text)) return text;
    if (propInfo->Kind() == TPropKind::Variant) return VarToStr(propInfo->GetVariant<Variant>(object));
  } catch (const std::exception&) {
    // An unreadable property has no text.
  }
  return String();
}

void SetPropAsString(TObject& object, const TPropInfo* propInfo, StringView value) {
  SetPropAsString(object, propInfo, value, TFormatSettings::Default());
}

void SetPropAsString(TObject& object, const TPropInfo* propInfo, StringView value, const TFormatSettings& settings) {
  if (!propInfo) return;
  const TPropInfo& p = *propInfo;
  switch (p.Kind()) {
    case TPropKind::Integer: p.SetOrdinal(object, StrToIntDef(value, 0)); break;
    case TPropKind::Int64: p.SetOrdinal(object, StrToInt64Def(value, 0)); break;
    case TPropKind::Char: p.SetOrdinal(object, value.empty() ? 0 : value[0]); break;
    case TPropKind::Enumeration: {
      const TEnumInfo* e = p.EnumType();
      if (!e) break;
      if (IsBoolType(e)) {
        bool b;
        if (TryStrToBool(value, b)) p.SetOrdinal(object, b ? 1 : 0);
        break;
      }
      const int ordinal = e->ValueOf(TSerializationRegistry::GetEnumValueAlias(*e, value));
      if (ordinal >= 0) p.SetOrdinal(object, ordinal);
      break;
    }
    case TPropKind::Set:
      if (p.EnumType()) p.SetOrdinal(object, StringToSet(*p.EnumType(), value));
      break;
    case TPropKind::Float:
    case TPropKind::DateTime: p.SetFloat(object, FloatOfText(value, settings)); break;
    case TPropKind::String:
    case TPropKind::Script: p.SetString(object, String(value)); break;
    case TPropKind::Strings:
      // Lists of a derived declared type are written but not read back.
      if (!SameText(p.TypeName(), u"TStrings")) break;
      try {
        if (TStringList* list = p.GetStrings(object)) list->SetText(value);
      } catch (const std::exception&) {
        // A list that refuses its text keeps what it had.
      }
      break;
    case TPropKind::Variant: p.SetVariant<Variant>(object, Variant(String(value))); break;
    default: break;
  }
}

std::unique_ptr<TStringList> GetPropertyList(const TObject& object, bool sort) {
  auto list = std::make_unique<TStringList>();
  for (const TPropInfo* p : object.ClassInfo().Properties()) {
    // Not owned: an aliasing pointer without a control block.
    list->AddObject(p->Name(), std::shared_ptr<void>(std::shared_ptr<void>(), const_cast<TPropInfo*>(p)));
  }
  if (sort) list->Sort();
  return list;
}

String TValueUtils::ValueToString(const TObject& object, const TPropInfo* propInfo) {
  if (!propInfo) return String();
  String text;
  if (CommonValueText(object, *propInfo, text)) return text;
  switch (propInfo->Kind()) {
    case TPropKind::Strings: {
      const TStringList* list = propInfo->GetStrings(object);
      return list ? list->Text() : String();
    }
    case TPropKind::Object:
    case TPropKind::Interface:
      // Only string lists have a text, and they are their own kind.
      return String();
    case TPropKind::Variant: {
      const Variant v = propInfo->GetVariant<Variant>(object);
      return TVariantUtils::VarCanConvertToString(v) ? VarToStr(v) : String();
    }
    default: throw Exception(u"Unable to convert value to string " + propInfo->TypeName());
  }
}

}  // namespace ql
