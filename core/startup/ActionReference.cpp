// The reference of the registered action types, read from the registry and a new instance of each.
#include "core/startup/ActionReference.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "core/actions/Base.h"
#include "core/actions/Service.h"
#include "core/reflection/Rtti.h"
#include "core/serialization/Common.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

struct TFormats {
  std::mutex Lock;
  std::map<std::pair<const TClassInfo*, String>, String> ByProperty;  // property name in lower case
};

TFormats& Formats() {
  static TFormats formats;
  return formats;
}

// A help text is a paragraph or more: one line in a reference.
String Flat(const String& text) {
  String flat;
  bool blank = false;
  for (Char c : text) {
    if (c == u'\r' || c == u'\n' || c == u'\t') {
      blank = !flat.empty();
      continue;
    }
    if (blank && c != u' ') flat += u' ';
    blank = false;
    if (c != u' ' || (!flat.empty() && flat.back() != u' ')) flat += c;
  }
  while (!flat.empty() && flat.back() == u' ') flat.pop_back();
  return flat;
}

// What a list without a format of its own takes: the project text's lines, one entry each.
constexpr const Char* kListFormat = u"a list: one entry per line";

TActionTypeReference Describe(const IBuildActionInfo& info) {
  TActionTypeReference type;
  type.Name = info.Name();
  type.Category = info.Category();
  type.Package = info.Package();
  const TQLActionClass actionClass = info.ActionClass();
  if (!actionClass) return type;
  const std::shared_ptr<TObject> object = actionClass->ClassInfo().NewInstance();
  auto* action = dynamic_cast<TQLAction*>(object.get());
  if (!action) return type;
  type.TypeID = GetSerializeName(*object);
  TStringList hidden, help;
  action->GetHiddenProperties(hidden);
  action->GetPropertyHelp(help);
  for (const TPropInfo* prop : object->ClassInfo().Properties()) {
    if (!prop->IsWritable() || prop->IsNoSerialize() || hidden.IndexOf(prop->Name()) >= 0) continue;
    TActionPropertyReference property;
    property.Name = LowerCase(prop->Name());
    property.Type = prop->TypeName();
    try {
      property.Default = Flat(GetPropAsString(*object, prop));
    } catch (const std::exception&) {
    }
    // Secrets show nothing; an object id is made new for every action, so none is a default.
    if (prop->IsEncrypted() || (property.Default.size() == 38 && property.Default.front() == u'{'))
      property.Default.clear();
    // Nor is a date and time taken when the action was made.
    if (prop->TypeName() == u"TDateTime" && !property.Default.empty()) {
      double value = 0;
      if (TryStrToFloat(property.Default, value) && value > Now() - 1 && value < Now() + 1)
        property.Default = u"the time the action is made";
    }
    if (const TEnumInfo* values = prop->EnumType();
        values && (prop->Kind() == TPropKind::Enumeration || prop->Kind() == TPropKind::Set))
      property.Values = IsBoolType(values) ? std::vector<String>{u"True", u"False"} : values->Names();
    for (int i = 0; i < help.Count(); ++i)
      if (SameText(help.Names(i), prop->Name())) property.Help = Flat(help.ValueFromIndex(i));
    property.Format = DeclaredPropertyFormat(object->ClassInfo(), prop->Name());
    if (property.Format.empty() && prop->Kind() == TPropKind::Strings) property.Format = kListFormat;
    // A redeclared property replaces the inherited one.
    auto same = std::find_if(type.Properties.begin(), type.Properties.end(),
                             [&](const TActionPropertyReference& p) { return p.Name == property.Name; });
    if (same != type.Properties.end())
      *same = std::move(property);
    else
      type.Properties.push_back(std::move(property));
  }
  std::sort(type.Properties.begin(), type.Properties.end(),
            [](const TActionPropertyReference& a, const TActionPropertyReference& b) { return a.Name < b.Name; });
  return type;
}

}  // namespace

void DeclarePropertyFormat(const TClassInfo& actionClass, StringView property, StringView format) {
  TFormats& formats = Formats();
  std::lock_guard lock(formats.Lock);
  formats.ByProperty[{&actionClass, LowerCase(String(property))}] = String(format);
}

void DeclarePropertyFormats(const TClassInfo& actionClass,
                            std::initializer_list<std::pair<StringView, StringView>> formats) {
  for (const auto& [property, format] : formats) DeclarePropertyFormat(actionClass, property, format);
}

String DeclaredPropertyFormat(const TClassInfo& actionClass, StringView property) {
  TFormats& formats = Formats();
  const String name = LowerCase(String(property));
  std::lock_guard lock(formats.Lock);
  for (const TClassInfo* cls = &actionClass; cls; cls = cls->Parent())
    if (auto found = formats.ByProperty.find({cls, name}); found != formats.ByProperty.end()) return found->second;
  return String();
}

std::vector<TActionTypeReference> DescribeActionTypes() {
  std::vector<TActionTypeReference> types;
  const auto registry = std::dynamic_pointer_cast<ICoreActionServiceEx>(ActionService());
  if (!registry) return types;
  for (const IBuildActionCategoryPtr& category : registry->GetCategories())
    for (const IBuildActionInfoPtr& info : category->Actions()) {
      TActionTypeReference type = Describe(*info);
      if (!type.TypeID.empty()) types.push_back(std::move(type));
    }
  std::sort(types.begin(), types.end(), [](const TActionTypeReference& a, const TActionTypeReference& b) {
    return a.TypeID != b.TypeID ? a.TypeID < b.TypeID : a.Name < b.Name;
  });
  return types;
}

}  // namespace ql
