// The action definition: its properties, events, pages and scripts, with the standard scripts of
// its base type.
#include "core/customactions/Types.Internal.h"

namespace ql {

// ---- standard scripts ----

namespace {

// Pairs a script name with whether it is a function or a procedure. ResetScripts copies both
// values into the script definition it creates.
struct TStandardScript {
  const char16_t* name;
  TQLScriptType type;
};

constexpr TQLScriptType F = TQLScriptType::stFunction;
constexpr TQLScriptType P = TQLScriptType::stProcedure;

// Chooses the table by base type; a value other than ExecuteProgramAction or IteratorAction gets
// the standard table. Row order matters, because ResetScripts adds the scripts in this order. The
// tables are built once and handed out by reference. A name added here also needs a row in
// ParamRows for the same base type, or its script starts without parameters.
const std::vector<TStandardScript>& StandardScripts(TQLUserActionBaseType base) {
  static const std::vector<TStandardScript> kStandard = {
      {u"OnExecute", F}, {u"OnValidate", F}, {u"OnLoaded", P}, {u"OnPropertiesChanged", P}, {u"OnRenameVariables", P}};
  static const std::vector<TStandardScript> kExecute = {
      {u"OnValidate", F},          {u"GetExecutablePath", F}, {u"GetStartDir", F},       {u"GetEnvironmentBlock", F},
      {u"GetCommandLine", F},      {u"BeforeExecute", F},     {u"OnInterpretResult", F}, {u"OnSuccess", F},
      {u"OnFailure", F},           {u"OnStdOut", P},          {u"OnStdErr", P},          {u"OnLoaded", P},
      {u"OnPropertiesChanged", P}, {u"OnRenameVariables", P}};
  static const std::vector<TStandardScript> kIterator = {
      {u"OnValidate", F}, {u"OnInitialiseIterator", F}, {u"OnGetCurrentValue", F}, {u"IsVariableCompulsory", F},
      {u"OnLoaded", P},   {u"OnPropertiesChanged", P},  {u"OnRenameVariables", P}};
  switch (base) {
    case ExecuteProgramAction: return kExecute;
    case IteratorAction: return kIterator;
    default: return kStandard;
  }
}

// One row gives the same parameters to several scripts. The in parameters are added before the
// in/out ones, so a parameter needed between them cannot be expressed by moving it from one list
// to the other.
struct TParamRow {
  std::vector<const char16_t*> scripts;
  std::vector<const char16_t*> in;
  std::vector<const char16_t*> inOut;
};

// Chooses the parameter table with the same switch as StandardScripts. Within a table each script
// name stands in one row only; AddStandardParams stops at the first match, so a second row for the
// same name would have no effect.
const std::vector<TParamRow>& ParamRows(TQLUserActionBaseType base) {
  static const std::vector<TParamRow> kStandard = {
      {{u"OnExecute", u"OnValidate", u"OnLoaded", u"OnPropertiesChanged"}, {u"Context"}, {}},
      {{u"OnRenameVariables"}, {u"Properties", u"List"}, {}}};
  static const std::vector<TParamRow> kExecute = {
      {{u"OnValidate", u"GetExecutablePath", u"GetStartDir", u"OnLoaded", u"OnPropertiesChanged"}, {u"Context"}, {}},
      {{u"GetCommandLine"}, {u"Context", u"CommandLine"}, {}},
      {{u"GetEnvironmentBlock"}, {u"Context", u"EnvironmentBlock"}, {}},
      {{u"BeforeExecute"},
       {u"Context", u"CommandLine"},
       {u"RedirectStdOut", u"RedirectStdErr", u"LiveCapture", u"HideWindow", u"WaitForCompletion"}},
      {{u"OnInterpretResult", u"OnSuccess", u"OnFailure"}, {u"Context", u"iRes"}, {}},
      {{u"OnStdOut", u"OnStdErr"}, {u"Context", u"Data"}, {}},
      {{u"OnRenameVariables"}, {u"Properties", u"List"}, {}}};
  static const std::vector<TParamRow> kIterator = {
      {{u"OnInitialiseIterator"}, {u"Context", u"IteratorList"}, {}},
      {{u"OnValidate", u"IsVariableCompulsory", u"OnLoaded", u"OnPropertiesChanged"}, {u"Context"}, {}},
      {{u"OnGetCurrentValue"}, {u"Context", u"IteratorList", u"CurrentIteration"}, {}},
      {{u"OnRenameVariables"}, {u"Properties", u"List"}, {}}};
  switch (base) {
    case ExecuteProgramAction: return kExecute;
    case IteratorAction: return kIterator;
    default: return kStandard;
  }
}

// Finds the row by script name without regard to case and appends its parameters, without clearing
// those already there. The name therefore has to be set on the script first. For an execute
// action, BeforeExecute gets Context and CommandLine as in parameters, then the five in/out ones.
// A name without a row, such as CommonScript, gets nothing.
void AddStandardParams(TQLUserActionBaseType base, const IQLUserScriptDefPtr& script) {
  for (const TParamRow& row : ParamRows(base)) {
    const bool matches = std::any_of(row.scripts.begin(), row.scripts.end(),
                                     [&](const char16_t* name) { return SameText(name, script->GetName()); });
    if (!matches) continue;
    for (const char16_t* p : row.in) script->GetParams()->AddParam(p, ptIn);
    for (const char16_t* p : row.inOut) script->GetParams()->AddParam(p, ptInOut);
    return;
  }
}

// Replaces every occurrence of `what`, found without regard to case.
String ReplaceText(const String& text, const String& what, const String& with) {
  // An empty search text would match at each position and move the scan on by zero characters, so
  // the loop below would not end.
  if (what.empty()) return text;
  // The search runs on uppercase copies while the output is cut from the original text, which
  // keeps its case outside the matches. This relies on UpperCase keeping character positions
  // unchanged.
  const String upperText = UpperCase(text), upperWhat = UpperCase(what);
  String out;
  size_t from = 0;
  // Inserted text is not searched again, because the scan goes on in the source after the match.
  // With text "a{X}b{x}", what "{x}" and with "1", matches are found at 1 and 5, from moves to 4
  // and then 8, and the result is "a1b1".
  for (size_t at = upperText.find(upperWhat); at != String::npos; at = upperText.find(upperWhat, from)) {
    out.append(text, from, at - from).append(with);
    from = at + what.size();
  }
  return out.append(text, from, String::npos);
}

}  // namespace

// ---- TQLUserActionDef ----

TQLUserActionDef::TQLUserActionDef(const String& fileName) : FFileName(fileName) { SetBaseType(StandardAction); }

// Changing to a COM or .NET implementation drops the scripts, CommonScript included. Other changes
// leave the list alone. Going back to a script type does not refill it here; a later SetBaseType
// does, even with an unchanged base type, because the list is then empty.
void TQLUserActionDef::SetActionImplType(TQLUserActionImplType value) {
  if (value == FActionImplType) return;
  FActionImplType = value;
  if (value == atComObject || value == atDotNet) FScripts.clear();
}

void TQLUserActionDef::SetBaseType(TQLUserActionBaseType value) {
  // Setting the same base type again must keep edited scripts, so the reset is skipped unless the
  // list is empty. A different base type discards the text of all current scripts.
  if (value == FBaseType && !FScripts.empty()) return;
  FBaseType = value;
  ResetScripts();
}

// Rebuilds the list from FActionImplType, FBaseType and FScriptLanguage, so these must hold their
// final values before the call. Afterwards the list has at least CommonScript, which comes last,
// after the standard scripts. Existing script text is lost.
void TQLUserActionDef::ResetScripts() {
  FScripts.clear();
  TQLScriptEngineClassPtr cls = EngineClassOf(FScriptLanguage);
  // EngineClassOf gives null when scripting has not started, in which case "#" serves as the
  // comment token for the CommonScript text below.
  const String comment = cls ? cls->GetCommentToken() : String(u"#");
  if (FActionImplType == atScript || FActionImplType == atRuntimeScript) {
    IQLDefaultActionScriptProviderPtr defaults = QLDefaultActionScriptProvider();
    for (const TStandardScript& standard : StandardScripts(FBaseType)) {
      IQLUserScriptDefPtr script = TCoreIoC::Resolve<IQLUserScriptDef>();
      script->SetName(standard.name);
      script->SetScript(
          defaults->GetDefaultScript(FScriptLanguage, QLUserActionBaseTypeName(FBaseType), standard.name));
      script->SetScriptType(standard.type);
      FScripts.push_back(script);
      // Parameters are looked up by script name, so this has to follow SetName.
      AddStandardParams(FBaseType, script);
    }
  }
  // CommonScript is created for each implementation type, outside the condition above. Its
  // stStandalone type is what makes GetCommonScriptText pick it up.
  IQLUserScriptDefPtr common = TCoreIoC::Resolve<IQLUserScriptDef>();
  common->SetName(u"CommonScript");
  common->SetScriptType(TQLScriptType::stStandalone);
  // The initial body is a single comment line in the action's language, so a new CommonScript
  // holds text but no statements.
  common->SetScript(comment + (SameText(FScriptLanguage, u"PowerShell")
                                   ? u"Any script in here is available to the other script events for this action, "
                                     u"however not the UI events!"
                                   : u"Any script in here is available to the other script events for this action"));
  FScripts.push_back(common);
}

bool TQLUserActionDef::RemoveProperty(const IQLUserActionPropertyDefPtr& property) {
  return RemoveFrom(FProperties, property);
}
void TQLUserActionDef::DeleteProperty(int index) { DeleteAt(FProperties, index); }
IQLUserActionPropertyDefPtr TQLUserActionDef::GetProperty(int index) const { return At(FProperties, index); }
// Names are compared without regard to case, and null is returned when nothing matches.
IQLUserActionPropertyDefPtr TQLUserActionDef::FindProperty(const String& name) const {
  return FindBy(FProperties, name, [](const auto& p) { return p->GetName(); });
}
// A taken name does not fail here: the property gets a numbered name instead, so callers should
// read the name from the returned definition. InsertProperty throws in the same situation.
IQLUserActionPropertyDefPtr TQLUserActionDef::AddProperty(const String& name, TQLUserActionPropertyType type,
                                                          bool required) {
  return AddPropertyTo(FProperties, name, type, required);
}
// Stores the given definition as it is, without a name check. A duplicate name added this way
// shows up only when Validate runs. The result is the index of the new last item.
int TQLUserActionDef::AddPropertyDef(const IQLUserActionPropertyDefPtr& property) {
  FProperties.push_back(property);
  return PropertyCount() - 1;
}
// The new property goes directly in front of `before`, or to the end when `before` is not in the
// list. An existing name, compared without regard to case, raises an exception and leaves the list
// unchanged.
IQLUserActionPropertyDefPtr TQLUserActionDef::InsertProperty(const IQLUserActionPropertyDefPtr& before,
                                                             const String& name, TQLUserActionPropertyType type,
                                                             bool required) {
  return InsertPropertyInto(FProperties, before, name, type, required);
}
int TQLUserActionDef::IndexOfProperty(const IQLUserActionPropertyDefPtr& property) const {
  return IndexIn(FProperties, property);
}

bool TQLUserActionDef::RemoveEvent(const IQLUserActionEventDefPtr& event) { return RemoveFrom(FEvents, event); }
void TQLUserActionDef::DeleteEvent(int index) { DeleteAt(FEvents, index); }
IQLUserActionEventDefPtr TQLUserActionDef::GetEvent(int index) const { return At(FEvents, index); }
IQLUserActionEventDefPtr TQLUserActionDef::FindEvent(const String& name) const {
  return FindBy(FEvents, name, [](const auto& e) { return e->GetName(); });
}
// FindEvent ignores case, so adding "Click" when "click" exists creates "Click1", or the next free
// number after it.
IQLUserActionEventDefPtr TQLUserActionDef::AddEvent(const String& name) {
  IQLUserActionEventDefPtr event = TCoreIoC::Resolve<IQLUserActionEventDef>();
  event->SetName(UniqueName(name, [this](const String& n) { return FindEvent(n) != nullptr; }));
  FEvents.push_back(event);
  return event;
}
int TQLUserActionDef::AddEventDef(const IQLUserActionEventDefPtr& event) {
  FEvents.push_back(event);
  return EventCount() - 1;
}
// The name is checked before anything is created, so a clash throws with the list unchanged. If
// `before` is not in the list, the event is appended.
IQLUserActionEventDefPtr TQLUserActionDef::InsertEvent(const IQLUserActionEventDefPtr& before, const String& name) {
  if (FindEvent(name)) throw Exception(u"Event : " + name + u" - already exists!");
  IQLUserActionEventDefPtr event = TCoreIoC::Resolve<IQLUserActionEventDef>();
  event->SetName(name);
  const int at = IndexIn(FEvents, before);
  if (at < 0)
    FEvents.push_back(event);
  else
    FEvents.insert(FEvents.begin() + at, event);
  return event;
}
int TQLUserActionDef::IndexOfEvent(const IQLUserActionEventDefPtr& event) const { return IndexIn(FEvents, event); }

bool TQLUserActionDef::RemovePropertyPage(const IQLUserActionPropertyPageDefPtr& page) {
  return RemoveFrom(FPropertyPages, page);
}
void TQLUserActionDef::DeletePropertyPage(int index) { DeleteAt(FPropertyPages, index); }
IQLUserActionPropertyPageDefPtr TQLUserActionDef::GetPropertyPage(int index) const { return At(FPropertyPages, index); }
IQLUserActionPropertyPageDefPtr TQLUserActionDef::FindPropertyPage(const String& name) const {
  return FindBy(FPropertyPages, name, [](const auto& p) { return p->GetName(); });
}
// Proxies share this list with ordinary pages, so the name is made unique against both kinds.
IQLUserActionPropertyPageDefPtr TQLUserActionDef::AddPropertyPage(const String& name) {
  IQLUserActionPropertyPageDefPtr page = TCoreIoC::Resolve<IQLUserActionPropertyPageDef>();
  page->SetName(UniqueName(name, [this](const String& n) { return FindPropertyPage(n) != nullptr; }));
  FPropertyPages.push_back(page);
  return page;
}
// Adds a placeholder that refers to a shared page by name; ResolveSharedPages later swaps it for
// the package's page. If the requested name is taken, the placeholder gets a numbered name, and
// that is the name looked up in the package.
IQLUserPropPageWithScriptDefPtr TQLUserActionDef::AddSharedPageProxy(const String& name) {
  // The resolved proxy has to implement IQLUserPropPageWithScriptDef as well, since the result of
  // the cast is used straight away.
  auto proxy =
      std::dynamic_pointer_cast<IQLUserPropPageWithScriptDef>(TCoreIoC::Resolve<IQLUserActionPropertyPageProxyDef>());
  proxy->SetName(UniqueName(name, [this](const String& n) { return FindPropertyPage(n) != nullptr; }));
  FPropertyPages.push_back(proxy);
  return proxy;
}
// Replaces proxies in place, so the page order stays as it was. The loop variable is a reference
// on purpose: assigning to a copy would leave FPropertyPages unchanged. The package's shared pages
// must be loaded before this is called.
void TQLUserActionDef::ResolveSharedPages(const IQLUserActionPackageDef& package) {
  for (IQLUserActionPropertyPageDefPtr& page : FPropertyPages) {
    if (!page || !page->IsSharedProxy()) continue;
    // A reference to a page the package lacks stays a reference, never an empty slot.
    if (IQLUserPropPageWithScriptDefPtr shared = package.FindSharedPage(page->GetName())) page = shared;
  }
}
int TQLUserActionDef::AddPropertyPageDef(const IQLUserActionPropertyPageDefPtr& page) {
  FPropertyPages.push_back(page);
  return PropertyPageCount() - 1;
}

IQLUserScriptDefPtr TQLUserActionDef::GetScript(int index) const { return At(FScripts, index); }
// With `copy` set the caller gets a clone; otherwise it gets the object held in the list, and
// changes to it change this action. A missing script gives null in both cases.
IQLUserScriptDefPtr TQLUserActionDef::FindScript(const String& name, bool copy) const {
  IQLUserScriptDefPtr script = FindBy(FScripts, name, [](const auto& s) { return s->GetName(); });
  return script && copy ? script->Clone() : script;
}
// Joins the text of the stStandalone scripts in list order, which can include ones read from XML
// besides CommonScript. No separator is put between them.
String TQLUserActionDef::GetCommonScriptText() const {
  String text;
  for (const IQLUserScriptDefPtr& s : FScripts)
    if (s->GetScriptType() == TQLScriptType::stStandalone) text += s->GetScript();
  return text;
}

// A script action has one language for both its scripts and its UI. COM and .NET actions use
// FUIScriptLanguage and fall back to FScriptLanguage when it is empty. For atRuntimeScript the UI
// language is returned as it is, even when empty.
String TQLUserActionDef::GetUIScriptLanguage() const {
  if (FActionImplType == atScript) return FScriptLanguage;
  if ((FActionImplType == atComObject || FActionImplType == atDotNet) && FUIScriptLanguage.empty())
    return FScriptLanguage;
  return FUIScriptLanguage;
}
// Mirrors the getter: for atScript the value goes to FScriptLanguage, which also governs the
// action's own scripts. The script list is not rebuilt, so existing text stays in the language it
// was written in.
void TQLUserActionDef::SetUIScriptLanguage(const String& value) {
  if (FActionImplType == atScript)
    FScriptLanguage = value;
  else
    FUIScriptLanguage = value;
}
void TQLUserActionDef::NewActionID() { FActionID = NewGUIDString(); }
// Both items must be in the list, otherwise Swap throws an EListError. The same holds for events
// and property pages.
void TQLUserActionDef::SwapProperties(const IQLUserActionPropertyDefPtr& a, const IQLUserActionPropertyDefPtr& b) {
  Swap(FProperties, a, b);
}
void TQLUserActionDef::SwapEvents(const IQLUserActionEventDefPtr& a, const IQLUserActionEventDefPtr& b) {
  Swap(FEvents, a, b);
}
void TQLUserActionDef::SwapPropertyPages(const IQLUserActionPropertyPageDefPtr& a,
                                         const IQLUserActionPropertyPageDefPtr& b) {
  Swap(FPropertyPages, a, b);
}

// Replaces {Action Name} first, then the property tokens in list order, using default values. With
// the format "{Action Name}: {Count}", the action name "Copy" and an integer property Count
// without a default, the result is "Copy: 0". Because the passes follow one another, a token
// inside an inserted value is also replaced if its property comes later in the list.
String TQLUserActionDef::GetFormattedDescription() const {
  using T = TQLUserActionPropertyType;
  if (FDescriptionFormat.empty()) return FActionName;
  String text = ReplaceText(FDescriptionFormat, u"{Action Name}", FActionName);
  for (const IQLUserActionPropertyDefPtr& p : FProperties) {
    const size_t brace = text.find(u'{');
    // Without an opening brace no token can be left, so the remaining properties need no look.
    if (brace == String::npos) break;
    const String token = u"{" + p->GetName() + u"}";
    // Properties that the text does not mention are skipped before their default value is fetched.
    // The search can start at the first brace, since a token cannot begin earlier.
    if (UpperCase(text).find(UpperCase(token), brace) == String::npos) continue;
    String value = p->GetDefaultValue();
    // An empty default is shown as a typical zero value for these four types. For other types the
    // value stays empty and the token simply disappears from the text.
    if (value.empty()) {
      switch (p->GetPropertyType()) {
        case T::ptInteger: value = u"0"; break;
        case T::ptBoolean: value = u"False"; break;
        case T::ptDateTime: value = DateTimeToStr(0); break;
        case T::ptDouble: value = u"0.0"; break;
        default: break;
      }
    }
    text = ReplaceText(text, token, value);
  }
  // Runs last so that line breaks brought in by the action name or a default value are flattened
  // too, giving a description on one line.
  return ReplaceText(text, String(kCrLf), u" ");
}

// Appends its findings to `messages` and does not clear the list first, so results from several
// definitions can be collected together. Checks go on after a finding, so one call reports several
// problems.
void TQLUserActionDef::Validate(TStringList& messages) {
  if (Trim(FActionName).empty()) messages.Add(u"Action name is blank");
  if (FActionID.empty()) messages.Add(u"Action ID is blank");
  auto nameOf = [](const auto& item) { return item->GetName(); };
  CheckDuplicates(FProperties, u"Duplicate property name: ", nameOf,
                  Validator(messages, [&messages](const IQLUserActionPropertyDefPtr& p) { p->Validate(messages); }));
  CheckDuplicates(FEvents, u"Duplicate event name: ", nameOf,
                  Validator(messages, [&messages](const IQLUserActionEventDefPtr& e) { e->Validate(messages); }));
  // A .NET action may name a factory class for its pages or carry its own pages, but not both.
  if (FActionImplType == atDotNet && !FPropertyPageFactory.empty() && !FPropertyPages.empty())
    messages.Add(u"Property pages cannot be loaded from both a Property Page Factory Class and also from Rigwright.");
  // The description format: every {name} must be the action name or a property.
  size_t pos = 0;
  // Walks the format from brace to brace. In "{?x} {Foo" the brace at 0 is skipped because of the
  // question mark, the one at 5 has no closing brace, and "Foo" is reported as unterminated. That
  // ends the scan, since no later closing brace exists.
  while (pos < FDescriptionFormat.size()) {
    const size_t open = FDescriptionFormat.find(u'{', pos);
    if (open == String::npos) break;
    // A brace followed by a question mark is not checked as a property name. Only the brace itself
    // is passed over, so another opening brace inside that section is still examined.
    if (open + 1 < FDescriptionFormat.size() && FDescriptionFormat[open + 1] == u'?') {
      pos = open + 1;
      continue;
    }
    const size_t close = FDescriptionFormat.find(u'}', open + 1);
    if (close == String::npos) {
      messages.Add(u"Unterminated property name in Format string : " + FDescriptionFormat.substr(open + 1));
      break;
    }
    // The name excludes both braces: for "{Count}" at position 0, close is 6, five characters are
    // taken and the scan goes on at 7.
    const String name = FDescriptionFormat.substr(open + 1, close - open - 1);
    if (!SameText(name, u"Action Name") && !FindProperty(name))
      messages.Add(u"Property not found from format string : " + name);
    pos = close + 1;
  }
  // Pages are checked against the UI language, while the action's scripts below are checked
  // against FScriptLanguage. The two can differ for actions that are not atScript.
  const String uiLanguage = GetUIScriptLanguage();
  CheckDuplicates(
      FPropertyPages, u"Duplicate property page name: ", nameOf,
      Validator(messages, [&](const IQLUserActionPropertyPageDefPtr& p) { p->Validate(messages, uiLanguage); }));
  for (const IQLUserScriptDefPtr& s : FScripts) s->Validate(messages, FScriptLanguage);
}

// Builds the action element with its children and attaches it to the parent at the end. Attribute
// names and their escaping must stay in step with LoadFromXML: values written with Escaped are
// read with UnescapedAttributeOr or UnEscapeForXML, while plain ones such as id, progid and
// descriptionformat are read unchanged.
void TQLUserActionDef::SaveToXML(TXMLDocument& document, TXMLNode parent) {
  TXMLNode e = document.CreateElement(u"action");
  e.SetAttribute(u"name", Escaped(FActionName));
  e.SetAttribute(u"category", Escaped(FCategory));
  e.SetAttribute(u"id", FActionID);
  e.SetAttribute(u"serialize-as", FSerializeAs);
  e.SetAttribute(u"progid", FProgID);
  // This flag is written as "-1" or "0", whereas autoincver uses "True" or "False". LoadFromXML
  // reads both through ReadFlag.
  e.SetAttribute(u"typeenabled", FEnabled ? u"-1" : u"0");
  e.SetAttribute(u"searchkeywords", Escaped(FSearchKeyWords));
  // The default code page 1 is left out of the XML, and LoadFromXML puts 1 back when the attribute
  // is missing.
  if (FCodePage != 1) e.SetAttribute(u"codepage", UIntToStr(FCodePage));
  if (!FPropertyPageFactory.empty()) e.SetAttribute(u"propertypagefactory", FPropertyPageFactory);
  if (!FAssembly.empty()) e.SetAttribute(u"assembly", FAssembly);
  e.SetAttribute(u"descriptionformat", FDescriptionFormat);
  WriteTextChild(document, e, u"description", FActionDescription);
  // The icon text is written without escaping, so it has to be read with unescape set to false as
  // well.
  WriteTextChild(document, e, u"bitmap", FIconString, false);
  e.SetAttribute(u"type", QLUserActionTypeToString(FActionImplType));
  e.SetAttribute(u"base", QLUserActionBaseTypeToString(FBaseType));
  e.SetAttribute(u"version", IntToStr(FActionVersion));
  e.SetAttribute(u"author", Escaped(FAuthor));
  e.SetAttribute(u"copyright", Escaped(FCopyright));
  e.SetAttribute(u"autoincver", FAutoIncVer ? u"True" : u"False");
  // Has to come before the language attribute is written, so that language and uilanguage agree
  // for COM and .NET actions. It also changes the object itself, which is one reason saving is not
  // const.
  if (FActionImplType == atComObject || FActionImplType == atDotNet) FScriptLanguage = FUIScriptLanguage;
  e.SetAttribute(u"language", FScriptLanguage);
  e.SetAttribute(u"uilanguage", FUIScriptLanguage);
  e.SetAttribute(u"quickhelpfilename", Escaped(FQuickHelpFilename));
  e.SetAttribute(u"helptopicid", IntToStr(FHelpTopicID));
  WriteProperties(document, e, u"properties", FProperties);
  TXMLNode events = document.CreateElement(u"events");
  e.AppendChild(events);
  for (const IQLUserActionEventDefPtr& ev : FEvents) ev->SaveToXML(document, events);
  TXMLNode pages = document.CreateElement(u"propertypages");
  e.AppendChild(pages);
  for (const IQLUserActionPropertyPageDefPtr& p : FPropertyPages) p->SaveToXML(document, pages);
  // The scripts element is written only when there are scripts, whereas the events and
  // propertypages elements are present even when empty.
  if (!FScripts.empty()) {
    TXMLNode scripts = document.CreateElement(u"scripts");
    e.AppendChild(scripts);
    for (const IQLUserScriptDefPtr& s : FScripts) s->SaveToXML(document, scripts);
  }
  Attach(document, parent, e);
}

// For many attributes a missing value keeps what the object already holds; others fall back to a
// fixed default. Properties, events and pages are appended without clearing the lists, so loading
// into a filled definition adds to them. Scripts are different: they are rebuilt and then overlaid
// with the saved text.
void TQLUserActionDef::LoadFromXML(TXMLNode e) {
  FActionName = UnescapedAttributeOr(e, u"name", FActionName);
  FCategory = e.HasAttribute(u"category") ? UnEscapeForXML(e.GetAttribute(u"category")) : String(u"Custom");
  FActionID = AttributeOr(e, u"id", FActionID);
  FSerializeAs = AttributeOr(e, u"serialize-as", FSerializeAs);
  FProgID = AttributeOr(e, u"progid", FProgID);
  FEnabled = ReadFlag(e, u"typeenabled", true);
  FSearchKeyWords = UnescapedAttributeOr(e, u"searchkeywords", FSearchKeyWords);
  // Going through a 64-bit parse lets values above the signed 32-bit range reach the unsigned
  // field. Text that is not a number gives 1.
  FCodePage = e.HasAttribute(u"codepage") ? static_cast<uint32_t>(StrToInt64Def(e.GetAttribute(u"codepage"), 1)) : 1;
  FPropertyPageFactory = AttributeOr(e, u"propertypagefactory", FPropertyPageFactory);
  FAssembly = AttributeOr(e, u"assembly", FAssembly);
  // With this default, GetFormattedDescription yields just the action name.
  FDescriptionFormat = AttributeOr(e, u"descriptionformat", u"{Action Name}");
  ReadTextChild(e, u"description", FActionDescription);
  ReadTextChild(e, u"bitmap", FIconString, false);
  // The type and base fields are set directly, not through their setters, so the scripts are not
  // reset before the language has been read. ResetScripts does that once, further down.
  if (e.HasAttribute(u"type")) FActionImplType = QLUserActionStringToType(e.GetAttribute(u"type"));
  FBaseType = e.HasAttribute(u"base") ? QLUserActionStringToBaseType(e.GetAttribute(u"base")) : StandardAction;
  FActionVersion = StrToIntDef(e.GetAttribute(u"version"), 0);
  FAuthor = UnescapedAttributeOr(e, u"author", FAuthor);
  FCopyright = UnescapedAttributeOr(e, u"copyright", FCopyright);
  FAutoIncVer = ReadFlag(e, u"autoincver", false);
  FScriptLanguage = AttributeOr(e, u"language", FScriptLanguage);
  FUIScriptLanguage = AttributeOr(e, u"uilanguage", FUIScriptLanguage);
  FQuickHelpFilename = UnescapedAttributeOr(e, u"quickhelpfilename", FQuickHelpFilename);
  FHelpTopicID = StrToIntDef(e.GetAttribute(u"helptopicid"), 0);
  ReadProperties(e, u"properties", FProperties);
  for (TXMLNode node : GrandChildren(e, u"events", u"event")) {
    IQLUserActionEventDefPtr ev = TCoreIoC::Resolve<IQLUserActionEventDef>();
    ev->LoadFromXML(node);
    FEvents.push_back(ev);
  }
  for (TXMLNode node : GrandChildren(e, u"propertypages", u"propertypage")) {
    // Presence of the sharedpageproxy attribute alone decides the type; its value is not looked at
    // here. A proxy stays in the list until ResolveSharedPages replaces it.
    IQLUserActionPropertyPageDefPtr page = node.HasAttribute(u"sharedpageproxy")
                                               ? std::dynamic_pointer_cast<IQLUserActionPropertyPageDef>(
                                                     TCoreIoC::Resolve<IQLUserActionPropertyPageProxyDef>())
                                               : TCoreIoC::Resolve<IQLUserActionPropertyPageDef>();
    page->LoadFromXML(node);
    FPropertyPages.push_back(page);
  }
  // Must follow the reading of type, base and language, which decide the standard scripts and
  // their default text, and must precede the loop below, whose saved text it would otherwise wipe
  // out.
  ResetScripts();
  for (TXMLNode node : GrandChildren(e, u"scripts", u"script")) {
    IQLUserScriptDefPtr read = TCoreIoC::Resolve<IQLUserScriptDef>();
    read->LoadFromXML(node);
    // A saved script whose name equals that of an existing one, case included, hands over only its
    // text. The script type and parameters set by ResetScripts stay in force, whatever the XML
    // says. Scripts absent from the XML keep their default text.
    auto same = std::find_if(FScripts.begin(), FScripts.end(),
                             [&](const IQLUserScriptDefPtr& s) { return s->GetName() == read->GetName(); });
    if (same != FScripts.end()) {
      (*same)->SetScript(read->GetScript());
    } else {
      FScripts.push_back(read);
      // A script outside the rebuilt list still gets the standard parameters if its name has a row
      // for this base type. For a COM action, for example, the rebuilt list holds only
      // CommonScript, so a saved OnValidate takes this path.
      AddStandardParams(FBaseType, read);
    }
  }
}

// The empty parent node makes Attach put the action element directly under the document.
String TQLUserActionDef::GetXML() {
  return DocumentXML([this](TXMLDocument& d) { SaveToXML(d, TXMLNode()); });
}

}  // namespace ql
