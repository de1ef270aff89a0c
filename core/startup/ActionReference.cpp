// The reference of the registered action types, read from the registry and a new instance of each.
#include "core/startup/ActionReference.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

#include "base/Exception.h"
#include "core/actions/Base.h"
#include "core/actions/Service.h"
#include "core/actions/Validation.ErrorList.h"
#include "core/reflection/Rtti.h"
#include "core/serialization/Common.h"
#include "core/startup/CoreActionHelp.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"

namespace ql {

namespace {

struct TFormats {
  std::mutex Lock;
  std::map<std::pair<const TClassInfo*, String>, String> ByProperty;  // property name in lower case
  std::map<std::pair<const TClassInfo*, String>, String> HelpByProperty;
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

// The captions the type gives its properties in the designer's property list, by property name in
// lower case; a bare name or a category line gives none.
std::map<String, String> AliasCaptions(TQLAction& action) {
  std::map<String, String> captions;
  TStringList alias;
  action.GetPropertyAlias(alias);
  for (int i = 0; i < alias.Count(); ++i) {
    const String line = alias[i];
    const size_t equals = line.find(u'=');
    if (line.empty() || line.front() == u'[' || equals == String::npos) continue;
    const String name = LowerCase(line.substr(0, equals));
    const String caption = Flat(line.substr(equals + 1));
    if (!caption.empty() && LowerCase(caption) != name) captions[name] = caption;
  }
  return captions;
}

String Declared(const std::map<std::pair<const TClassInfo*, String>, String>& byProperty, const TClassInfo& actionClass,
                StringView property) {
  const String name = LowerCase(String(property));
  for (const TClassInfo* cls = &actionClass; cls; cls = cls->Parent())
    if (auto found = byProperty.find({cls, name}); found != byProperty.end()) return found->second;
  return String();
}

// What a list without a format of its own takes: the project text's lines, one entry each.
constexpr const Char* kListFormat = u"a list: one entry per line";

// The lines the type's own check gives a new action with these values (property, text).
std::vector<String> CheckLines(const TClassInfo& actionClass,
                               const std::vector<std::pair<const TPropInfo*, String>>& values) {
  std::vector<String> lines;
  try {
    const std::shared_ptr<TObject> object = actionClass.NewInstance();
    auto* action = dynamic_cast<TQLAction*>(object.get());
    if (!action) return lines;
    for (const auto& [prop, value] : values) SetPropAsString(*object, prop, value);
    auto errors = std::make_shared<TQLActionValidationError>(u"", u"", u"", u"", 0);
    action->Validate(errors);
    for (int i = 0; i < errors->GetErrors().Count(); ++i) lines.push_back(errors->GetErrors()[i]);
  } catch (const std::exception& e) {
    lines.push_back(FromUtf8(e.what()));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The text properties the type's check refuses empty. A check may stop at its first error, so the
// required ones found are given a value before the others are tried again.
std::vector<const TPropInfo*> RequiredProperties(const TClassInfo& actionClass,
                                                 const std::vector<const TPropInfo*>& candidates) {
  constexpr const Char* kGiven = u"x";
  std::vector<const TPropInfo*> required;
  auto isRequired = [&](const TPropInfo* prop) {
    return std::find(required.begin(), required.end(), prop) != required.end();
  };
  // Whether the check refuses the property empty, the required ones but it given.
  auto refused = [&](const TPropInfo* prop) {
    std::vector<std::pair<const TPropInfo*, String>> empty, given;
    for (const TPropInfo* other : required)
      if (other != prop) empty.emplace_back(other, kGiven), given.emplace_back(other, kGiven);
    empty.emplace_back(prop, String());
    given.emplace_back(prop, kGiven);
    const std::vector<String> withEmpty = CheckLines(actionClass, empty);
    const std::vector<String> withValue = CheckLines(actionClass, given);
    return std::any_of(withEmpty.begin(), withEmpty.end(), [&](const String& line) {
      return !std::binary_search(withValue.begin(), withValue.end(), line);
    });
  };
  std::vector<const TPropInfo*> dropped;  // never tried again, so that the search ends
  for (bool changed = true; changed;) {
    changed = false;
    for (const TPropInfo* prop : candidates)
      if (!isRequired(prop) && std::find(dropped.begin(), dropped.end(), prop) == dropped.end() && refused(prop))
        required.push_back(prop), changed = true;
    // One of several will do: once another is given, a property found first may pass empty.
    for (size_t i = required.size(); i-- > 0;)
      if (!refused(required[i])) {
        dropped.push_back(required[i]);
        required.erase(required.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
      }
  }
  return required;
}

// Of each page control bound to a property: whether a type the page is registered for has it
// (page class name, control name, property).
using TBindings = std::map<std::tuple<String, String, String>, bool>;

// The help texts the type's property pages give: of each control bound to a property, its hint,
// else its caption (by property name in lower case).
std::map<String, String> PageHelp(const IActionServiceInternal& registry, TQLActionClass actionClass,
                                  const TClassInfo& cls, TBindings& bindings) {
  std::map<String, String> help;
  for (const TPropertyPageClass& name : registry.GetPropertyPageClasses(actionClass)) {
    const TFrameClass frameClass = FindFrameClass(name);
    // A page without a model, or one only its host can make: its controls cannot be read here.
    if (!frameClass || frameClass->IsAbstract() || !frameClass->InheritsFrom(TFrame::StaticClassInfo())) continue;
    TComponent owner;
    // In page order, each control before those it owns: the first control bound to a property wins.
    std::vector<const TComponent*> pending{CreateFrame(frameClass, owner)};
    while (!pending.empty()) {
      const TComponent* component = pending.back();
      pending.pop_back();
      for (int i = component->GetComponentCount(); i-- > 0;) pending.push_back(component->GetComponent(i));
      const auto* control = dynamic_cast<const TControl*>(component);
      if (!control || control->GetBoundProperty().empty()) continue;
      // A page shared by several types may edit a property that only some of them have.
      const bool found = cls.FindProperty(control->GetBoundProperty()) != nullptr;
      bindings[{frameClass->ClassName(), control->GetName(), control->GetBoundProperty()}] |= found;
      if (!found) continue;
      String text = Flat(control->GetHint());
      if (text.empty()) {
        // A label's colon belongs to the page's layout, not to the text.
        text = Flat(control->GetCaption());
        while (!text.empty() && (text.back() == u':' || text.back() == u' ')) text.pop_back();
      }
      if (!text.empty()) help.emplace(LowerCase(control->GetBoundProperty()), text);
    }
  }
  return help;
}

TActionTypeReference Describe(const IActionServiceInternal& registry, const IBuildActionInfo& info,
                              TBindings& bindings) {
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
  auto shown = [&](const TPropInfo* prop) {
    return prop->IsWritable() && !prop->IsNoSerialize() && hidden.IndexOf(prop->Name()) < 0;
  };
  std::vector<const TPropInfo*> texts;
  for (const TPropInfo* prop : object->ClassInfo().Properties())
    if (shown(prop) && !prop->IsEncrypted() &&
        (prop->Kind() == TPropKind::String || prop->Kind() == TPropKind::Strings))
      texts.push_back(prop);
  const std::vector<const TPropInfo*> required = RequiredProperties(object->ClassInfo(), texts);
  const std::map<String, String> pageHelp = PageHelp(registry, actionClass, object->ClassInfo(), bindings);
  const std::map<String, String> captions = AliasCaptions(*action);
  for (const TPropInfo* prop : object->ClassInfo().Properties()) {
    if (!shown(prop)) continue;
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
    if (property.Help.empty()) property.Help = Flat(DeclaredPropertyHelp(object->ClassInfo(), prop->Name()));
    // The type's own text says more than a page's few words (and keeps its warnings).
    if (auto page = pageHelp.find(property.Name); property.Help.empty() && page != pageHelp.end())
      property.Help = page->second;
    // A property no page edits still has the caption the property list shows it under.
    if (auto caption = captions.find(property.Name); property.Help.empty() && caption != captions.end())
      property.Help = caption->second;
    property.Format = DeclaredPropertyFormat(object->ClassInfo(), prop->Name());
    property.Required = std::find(required.begin(), required.end(), prop) != required.end();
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
  std::lock_guard lock(formats.Lock);
  return Declared(formats.ByProperty, actionClass, property);
}

void DeclarePropertyHelp(const TClassInfo& actionClass, StringView property, StringView help) {
  TFormats& formats = Formats();
  std::lock_guard lock(formats.Lock);
  formats.HelpByProperty[{&actionClass, LowerCase(String(property))}] = String(help);
}

void DeclarePropertyHelps(const TClassInfo& actionClass,
                          std::initializer_list<std::pair<StringView, StringView>> helps) {
  for (const auto& [property, help] : helps) DeclarePropertyHelp(actionClass, property, help);
}

String DeclaredPropertyHelp(const TClassInfo& actionClass, StringView property) {
  TFormats& formats = Formats();
  std::lock_guard lock(formats.Lock);
  return Declared(formats.HelpByProperty, actionClass, property);
}

std::vector<TActionTypeReference> DescribeActionTypes() {
  const auto registry = std::dynamic_pointer_cast<TCoreActionService>(ActionService());
  return registry ? DescribeActionTypes(*registry) : std::vector<TActionTypeReference>();
}

std::vector<TActionTypeReference> DescribeActionTypes(const TCoreActionService& registry) {
  static std::once_flag coreHelp;
  std::call_once(coreHelp, DeclareCoreActionHelp);
  std::vector<TActionTypeReference> types;
  TBindings bindings;
  for (const IBuildActionCategoryPtr& category : registry.GetCategories())
    for (const IBuildActionInfoPtr& info : category->Actions()) {
      TActionTypeReference type = Describe(registry, *info, bindings);
      if (!type.TypeID.empty()) types.push_back(std::move(type));
    }
  // A page control bound to a property none of its types has: renamed, its help would be lost.
  for (const auto& [binding, found] : bindings)
    if (!found)
      throw Exception(u"The page " + std::get<0>(binding) + u" binds its control " + std::get<1>(binding) + u" to " +
                      std::get<2>(binding) + u", a property of none of its action types");
  std::sort(types.begin(), types.end(), [](const TActionTypeReference& a, const TActionTypeReference& b) {
    return a.TypeID != b.TypeID ? a.TypeID < b.TypeID : a.Name < b.Name;
  });
  return types;
}

}  // namespace ql
