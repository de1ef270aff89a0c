// The action-definition model with its package document, standard scripts and validation.
#include "core/customactions/Types.h"

#include <libxml/tree.h>

#include <algorithm>

#include "core/appservices/ioc/IoC.h"
#include "core/builtinactions/DefaultActionScripts.h"
#include "core/customactions/Utils.h"
#include "core/foundation/Crypto.h"
#include "core/foundation/Utils.h"
#include "core/foundation/XML.Lazy.h"
#include "core/foundation/XML.h"
#include "core/scripting/Helper.h"
#include "core/scripting/Provider.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// ---- TQLUserActionScriptParamDef ----

IQLUserActionScriptParamDefPtr TQLUserActionScriptParamDef::Clone() const {
  // A clone carries the current value, which SaveToXML leaves out: the document keeps only the
  // name and the type.
  auto copy = std::make_shared<TQLUserActionScriptParamDef>(FName, FParamType);
  copy->FValue = FValue;
  return copy;
}

void TQLUserActionScriptParamDef::SaveToXML(TXMLDocument& document, TXMLNode parent) const {
  // A parameter cannot be a document of its own, unlike events and property pages, which Attach
  // puts at the top when the parent is missing.
  if (!parent) throw EArgumentNilException(u"A script parameter is written into a parent element");
  TXMLNode element = document.CreateElement(u"parameter");
  element.SetAttribute(u"name", EscapeForXML(FName, true, false));
  element.SetAttribute(u"type", QLUserEventTypeToString(FParamType));
  parent.AppendChild(element);
}

// ---- TQLUserActionScriptParamsDef ----

IQLUserActionScriptParamsDefPtr TQLUserActionScriptParamsDef::Clone() const {
  // Each parameter is cloned, not shared, so changing a direction or a value in the copy leaves
  // the original as it was.
  auto copy = std::make_shared<TQLUserActionScriptParamsDef>();
  for (const IQLUserActionScriptParamDefPtr& p : FParams) copy->FParams.push_back(p->Clone());
  return copy;
}

// An index outside the range gives null rather than an error. ParamNames stays below Count and so
// can use the result at once.
IQLUserActionScriptParamDefPtr TQLUserActionScriptParamsDef::GetParam(int index) const {
  return index >= 0 && index < Count() ? FParams[static_cast<size_t>(index)] : nullptr;
}

IQLUserActionScriptParamDefPtr TQLUserActionScriptParamsDef::FindParam(const String& name) const {
  for (const IQLUserActionScriptParamDefPtr& p : FParams)
    if (SameText(p->GetName(), name)) return p;
  return nullptr;
}

// Adding a name that is already there, in whatever case, only changes its direction and returns
// the existing parameter. So AddStandardParams and AppendScriptParam can run on a script that
// already has the parameter without doubling it. The order of adding is the order in which
// ParamNames passes the names to the script header.
IQLUserActionScriptParamDefPtr TQLUserActionScriptParamsDef::AddParam(const String& name, TQLEventParamType direction) {
  if (IQLUserActionScriptParamDefPtr existing = FindParam(name)) {
    existing->SetParamType(direction);
    return existing;
  }
  FParams.push_back(std::make_shared<TQLUserActionScriptParamDef>(name, direction));
  return FParams.back();
}

// The parameter is found by identity: a clone of the same name is no match and gives false.
// RemoveParamByName is the way to remove by name.
bool TQLUserActionScriptParamsDef::RemoveParam(const IQLUserActionScriptParamDefPtr& param) {
  auto it = std::find(FParams.begin(), FParams.end(), param);
  if (it == FParams.end()) return false;
  FParams.erase(it);
  return true;
}

void TQLUserActionScriptParamsDef::RemoveParamByName(const String& name) {
  if (IQLUserActionScriptParamDefPtr p = FindParam(name)) RemoveParam(p);
}

// ---- TQLUserScriptDef ----

TQLUserScriptDef::TQLUserScriptDef() : FParams(TCoreIoC::Resolve<IQLUserActionScriptParamsDef>()) {}

TQLUserScriptDef::TQLUserScriptDef(const String& name) : TQLUserScriptDef() { FName = name; }

// The validity flag is passed in as well, so that Clone can hand on the result of an earlier
// check. The parameter list is taken over as given, not copied.
TQLUserScriptDef::TQLUserScriptDef(const String& name, const String& script, IQLUserActionScriptParamsDefPtr params,
                                   TQLScriptType scriptType, bool scriptIsValid)
    : FScript(script),
      FName(name),
      FParams(std::move(params)),
      FScriptType(scriptType),
      FScriptIsValid(scriptIsValid) {}

// The copy gets its own parameter list and takes over the validity flag, so a script that has
// already passed is not checked again as a clone.
IQLUserScriptDefPtr TQLUserScriptDef::Clone() const {
  return std::make_shared<TQLUserScriptDef>(FName, FScript, FParams->Clone(), FScriptType, FScriptIsValid);
}

// Only a real change of the text clears the flag; setting the same text again keeps the result of
// an earlier check, and Validate goes on skipping the script.
void TQLUserScriptDef::SetScript(const String& value) {
  if (value == FScript) return;
  FScript = value;
  FScriptIsValid = false;
}

void TQLUserScriptDef::SaveToXML(TXMLDocument& document, TXMLNode parent) const {
  TXMLNode element = document.CreateElement(u"script");
  element.SetAttribute(u"name", FName);
  element.SetAttribute(u"scripttype", IntToStr(static_cast<int>(FScriptType)));
  // An empty script writes no scriptcode element. LoadFromXML then finds nothing to read and
  // leaves the text of the object it fills as it was.
  if (!FScript.empty()) {
    // A text child: one CDATA section of the escaped code.
    TXMLNode code = document.CreateElement(u"scriptcode");
    code.AppendChild(document.CreateCDATASection(EscapeForXML(FScript, true, false)));
    element.AppendChild(code);
  }
  if (parent)
    parent.AppendChild(element);
  else
    document.AsNode().AppendChild(element);
}

void TQLUserScriptDef::LoadFromXML(TXMLNode element) {
  if (element.HasAttribute(u"name")) FName = element.GetAttribute(u"name");
  if (element.HasAttribute(u"scripttype")) {
    // The ordinal is checked before the cast, so that a number outside the enum cannot become a
    // script type. The check needs stStandalone to stay the highest value; a type added after it
    // would be refused here.
    const int ordinal = StrToInt(element.GetAttribute(u"scripttype"));
    if (ordinal < 0 || ordinal > static_cast<int>(TQLScriptType::stStandalone))
      throw EConvertError(u"'" + IntToStr(ordinal) + u"' is not a valid script type");
    FScriptType = static_cast<TQLScriptType>(ordinal);
  }
  for (TXMLNode child = element.FirstChild(); child; child = child.NextSibling()) {
    if (child.NodeType() != TXMLNodeType::Element || child.NodeName() != u"scriptcode") continue;
    TXMLNode first = child.FirstChild();
    // The code is read only from a CDATA section that is the first child; plain text inside
    // scriptcode is passed over. The break means that a second scriptcode element is ignored.
    if (first && first.NodeType() == TXMLNodeType::CDATASection) FScript = UnEscapeForXML(first.Text());
    break;
  }
  // FScript was assigned directly, past SetScript, so the flag has to be cleared here for Validate
  // to check the loaded text.
  FScriptIsValid = false;
}

// ---- shared helpers ----

namespace {

constexpr StringView kCrLf = u"\r\n";

// Gives the position of the first equal item. For the shared pointers held in these lists, equal
// means the same object, not the same name. A miss gives -1.
template <class T>
int IndexIn(const std::vector<T>& list, const T& item) {
  auto it = std::find(list.begin(), list.end(), item);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// For callers that want null for a bad index; CheckRange is the counterpart that throws. T has to
// be a pointer type, since a miss returns nullptr.
template <class T>
T At(const std::vector<T>& list, int index) {
  return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)] : nullptr;
}

// The list's range error for an index outside it.
template <class T>
void CheckRange(const std::vector<T>& list, int index) {
  // This takes the -1 of IndexIn as well, so a failed search followed by this check raises the
  // error with -1 in its text.
  if (index < 0 || index >= static_cast<int>(list.size()))
    throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
}

// Removes the first entry equal to the item, so an object that was added twice stays in the list
// once. False means that nothing was removed.
template <class T>
bool RemoveFrom(std::vector<T>& list, const T& item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// An index outside the list is ignored, where CheckRange followed by an erase would throw.
template <class T>
void DeleteAt(std::vector<T>& list, int index) {
  if (index >= 0 && index < static_cast<int>(list.size())) list.erase(list.begin() + index);
}

// Both positions are looked up before anything moves, so an item from elsewhere raises the error
// and leaves the order untouched. Swapping an item with itself changes nothing.
template <class T>
void Swap(std::vector<T>& list, const T& a, const T& b) {
  const int i = IndexIn(list, a), j = IndexIn(list, b);
  if (i < 0 || j < 0) throw EListError(u"Both items must be in the list");
  std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
}

// Searches in list order and returns the first match, ignoring case. Empty slots are skipped, so
// nameOf never receives a null item. The caller's nameOf picks the text to compare, which is how
// the same search serves names, type names and IDs.
template <class T, class F>
T FindBy(const std::vector<T>& list, const String& name, F nameOf) {
  for (const T& item : list)
    if (item && SameText(nameOf(item), name)) return item;
  return nullptr;
}

// The requested name when the find answers nothing, else the first free of name1, name2, ...
template <class F>
String UniqueName(const String& name, F taken) {
  if (!taken(name)) return name;
  // With "Page" and "Page1" taken, "Page" gives "Page2". The number is added to the name as
  // requested, so asking for a taken "Page1" tries "Page11" first. The loop has no upper limit and
  // ends because a list holds only so many names.
  for (int i = 1;; ++i) {
    String candidate = name + IntToStr(i);
    if (!taken(candidate)) return candidate;
  }
}

String Escaped(const String& text) { return EscapeForXML(text, true, false); }

// The CDATA text of the child element of that name, when it has one as its first child.
bool ReadTextChild(TXMLNode element, StringView name, String& value, bool unescape = true) {
  // Only the first child element of that name counts, and its first node must be CDATA; plain text
  // there gives false. On false the value is left alone, which lets callers keep what a field held
  // before.
  for (TXMLNode child = element.FirstChild(); child; child = child.NextSibling()) {
    if (child.NodeType() != TXMLNodeType::Element || child.NodeName() != name) continue;
    TXMLNode first = child.FirstChild();
    if (!first || first.NodeType() != TXMLNodeType::CDATASection) return false;
    value = unescape ? UnEscapeForXML(first.Text()) : first.Text();
    return true;
  }
  return false;
}

void WriteTextChild(TXMLDocument& document, TXMLNode parent, StringView name, const String& value, bool escape = true) {
  // Empty text writes no element, so on reading it looks the same as a missing one and
  // ReadTextChild leaves the field alone. The escape choice has to match the one used on reading:
  // the bitmap texts pass false on both sides.
  if (value.empty()) return;
  TXMLNode child = document.CreateElement(name);
  child.AppendChild(document.CreateCDATASection(escape ? Escaped(value) : value));
  parent.AppendChild(child);
}

// Looks one level down, so equal names deeper in the tree are not picked up. The nodes come back
// in document order, which becomes the order of the lists filled from them.
std::vector<TXMLNode> Children(TXMLNode element, StringView name) {
  std::vector<TXMLNode> list;
  for (TXMLNode child = element.FirstChild(); child; child = child.NextSibling())
    if (child.NodeType() == TXMLNodeType::Element && child.NodeName() == name) list.push_back(child);
  return list;
}

// The empty node returned for a miss tests false, which callers use as the sign that the element
// is not present.
TXMLNode FirstChildElement(TXMLNode element, StringView name) {
  for (TXMLNode child = element.FirstChild(); child; child = child.NextSibling())
    if (child.NodeType() == TXMLNodeType::Element && child.NodeName() == name) return child;
  return TXMLNode();
}

// "list/item" children of the element.
std::vector<TXMLNode> GrandChildren(TXMLNode element, StringView list, StringView item) {
  // Every holder of the given name is searched, so items split over two such holders come back as
  // one list in document order. Items of the same name outside a holder are not found.
  std::vector<TXMLNode> result;
  for (TXMLNode holder : Children(element, list))
    for (TXMLNode child : Children(holder, item)) result.push_back(child);
  return result;
}

bool ReadFlag(TXMLNode element, StringView name, bool def) {
  // A text that is not a boolean gives the default, just as a missing attribute does.
  if (!element.HasAttribute(name)) return def;
  return StrToBoolDef(element.GetAttribute(name), def);
}

String AttributeOr(TXMLNode element, StringView name, const String& current) {
  return element.HasAttribute(name) ? element.GetAttribute(name) : current;
}

// Meant for attributes written through Escaped; AttributeOr is for those written as they are.
// Reading with the wrong one of the two would change a text that contains escaped characters.
String UnescapedAttributeOr(TXMLNode element, StringView name, const String& current) {
  return element.HasAttribute(name) ? UnEscapeForXML(element.GetAttribute(name)) : current;
}

// A missing parent makes the element the root of the document, which is how the GetXML methods
// write a single item as a document of its own.
void Attach(TXMLDocument& document, TXMLNode parent, TXMLNode element) {
  if (parent)
    parent.AppendChild(element);
  else
    document.AsNode().AppendChild(element);
}

// The document lives only for this call and its text is returned. The callback has to attach a
// root, which the SaveToXML methods do when they get an empty parent.
String DocumentXML(const std::function<void(TXMLDocument&)>& write) {
  TXMLDocument document;
  write(document);
  return document.XML();
}

// Null is a normal answer that callers have to test for: they then use no header and no footer, or
// "#" as the comment sign in ResetScripts.
TQLScriptEngineClassPtr EngineClassOf(const String& language) {
  try {
    return TCoreScripting::EngineClasses()->GetScriptEngineClass(language);
  } catch (const EIoCException&) {
    return nullptr;  // scripting not started: no language is known
  }
}

// A missing parameter list gives no names, the same as an empty one. The names keep the order in
// which the parameters were added.
TStringList ParamNames(const IQLUserActionScriptParamsDefPtr& params) {
  TStringList names;
  for (int i = 0; params && i < params->Count(); ++i) names.Add(params->GetParam(i)->GetName());
  return names;
}

IQLUserActionPropertyDefPtr NewPropertyDef(const String& name, TQLUserActionPropertyType type, bool required) {
  IQLUserActionPropertyDefPtr def = TCoreIoC::Resolve<IQLUserActionPropertyDef>();
  def->SetName(name);
  def->SetPropertyType(type);
  def->SetRequired(required);
  return def;
}

IQLUserActionPropertyDefPtr InsertPropertyInto(std::vector<IQLUserActionPropertyDefPtr>& list,
                                               const IQLUserActionPropertyDefPtr& before, const String& name,
                                               TQLUserActionPropertyType type, bool required) {
  // A taken name is an error here, while AddPropertyTo picks a free one. The test runs before
  // anything is created or inserted, so the list is unchanged after the throw.
  if (FindBy(list, name, [](const auto& p) { return p->GetName(); }))
    throw Exception(u"Property : " + name + u" - already exists!");
  IQLUserActionPropertyDefPtr def = NewPropertyDef(name, type, required);
  // When the search does not find the given neighbour, the new property goes to the end. With the
  // neighbour at index 2, the new property takes index 2 and the neighbour moves to 3.
  const int at = IndexIn(list, before);
  if (at < 0)
    list.push_back(def);
  else
    list.insert(list.begin() + at, def);
  return def;
}

IQLUserActionPropertyDefPtr AddPropertyTo(std::vector<IQLUserActionPropertyDefPtr>& list, const String& name,
                                          TQLUserActionPropertyType type, bool required) {
  auto nameOf = [](const auto& p) { return p->GetName(); };
  // The test ignores case: with "path" in the list, adding "Path" creates "Path1". The caller has
  // to read the name from the returned property, since it may differ from the one asked for.
  const String unique = UniqueName(name, [&](const String& n) { return FindBy(list, n, nameOf) != nullptr; });
  list.push_back(NewPropertyDef(unique, type, required));
  return list.back();
}

// "Duplicate ... name: " for each later item of exactly the same name, then the item's own check.
template <class T, class F, class V>
void CheckDuplicates(const std::vector<T>& list, const String& message, F nameOf, V validate) {
  // Pairs are compared, so three items called "A" give three messages: first with second, first
  // with third, second with third. The message list comes with the validator, which then runs the
  // item's own check once for each item.
  for (size_t i = 0; i < list.size(); ++i) {
    for (size_t j = i + 1; j < list.size(); ++j)
      if (nameOf(list[i]) == nameOf(list[j])) validate.messages.Add(message + nameOf(list[i]));
    validate(list[i]);
  }
}

void ReadProperties(TXMLNode element, StringView listName, std::vector<IQLUserActionPropertyDefPtr>& list) {
  // What is read goes to the end of the list without a search for equal names; Validate reports
  // those later.
  for (TXMLNode node : GrandChildren(element, listName, u"property")) {
    IQLUserActionPropertyDefPtr def = TCoreIoC::Resolve<IQLUserActionPropertyDef>();
    def->LoadFromXML(node);
    list.push_back(def);
  }
}

void WriteProperties(TXMLDocument& document, TXMLNode parent, StringView listName,
                     const std::vector<IQLUserActionPropertyDefPtr>& list) {
  // The holder element is written even for an empty list. A caller that wants none in that case,
  // like the options, tests its list first.
  TXMLNode holder = document.CreateElement(listName);
  parent.AppendChild(holder);
  for (const IQLUserActionPropertyDefPtr& p : list) p->SaveToXML(document, holder);
}

// Constant-time comparison of two texts of possibly different lengths.
bool SameSecret(const String& a, const String& b) {
  // The loop runs over the longer length and folds each difference into one value instead of
  // leaving at the first. The shorter text counts as zeros past its end, so the length difference
  // is noted at the start; otherwise a text would match itself with zeros added. For "ab" against
  // "abc", diff starts at 1 and can only gain bits, so the result is false.
  const size_t n = std::max(a.size(), b.size());
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (size_t i = 0; i < n; ++i) {
    const unsigned x = i < a.size() ? a[i] : 0u;
    const unsigned y = i < b.size() ? b[i] : 0u;
    diff |= x ^ y;
  }
  return diff == 0;
}

String LowerExtension(const String& fileName) {
  // The result keeps its dot and is in lower case: "Tools.QLAPX" gives ".qlapx". A dot before the
  // last separator belongs to a folder, so "v1.2/tools" has no extension and gives an empty text.
  // Both slash forms count as separators.
  const size_t dot = fileName.find_last_of(u'.');
  const size_t sep = fileName.find_last_of(u"/\\");
  if (dot == String::npos || (sep != String::npos && dot < sep)) return String();
  return LowerCase(fileName.substr(dot));
}

}  // namespace

// ---- syntax checks ----

bool CheckDefinitionScriptSyntax(const String& name, const String& text, const String& language,
                                 TStringList& messages) {
  // True means that no syntax error was found, which includes the cases where no check could be
  // made: no text, no engine for the language, or an engine that is not a TQLScriptEngine.
  if (text.empty()) return true;
  IQLScriptEngineProviderPtr provider;
  IQLActionScriptEnginePtr engine;
  try {
    provider = TCoreScripting::Provider();
    engine = provider->GetScriptEngine(language, false);
  } catch (const std::exception& e) {
    // A failure to get the provider or the engine becomes a message instead of an exception, and
    // is not counted as a syntax error of the script.
    messages.Add(ExceptionText(e));
    return true;
  }
  if (!engine) return true;
  bool passed = true;
  try {
    engine->SetDisableDebugger(true);
    // Syntax checking belongs to the concrete engine class, not to the engine interface, hence the
    // cast. An engine of another class leaves the result at true.
    if (auto checker = std::dynamic_pointer_cast<TQLScriptEngine>(engine)) {
      int32_t line = 0, column = 0;
      String error;
      passed = checker->CheckScriptSyntax(text, line, column, error, false);
      if (!passed)
        messages.Add(name + u" script error at line " + IntToStr(line) + u", char " + IntToStr(column) + u": " + error);
    }
  } catch (...) {
    // The engine came from the provider and has to go back to it on both ways out: here before the
    // exception travels on, and below after a check that ran to its end.
    provider->ReleaseScriptEngine(engine, true);
    throw;
  }
  provider->ReleaseScriptEngine(engine, true);
  return passed;
}

void TQLUserScriptDef::Validate(TStringList& messages, const String& language) {
  // A script that passed is skipped until SetScript or LoadFromXML clears the flag. A failed check
  // leaves the flag false, so the next call checks and reports again.
  if (FScriptIsValid) return;
  // The text is checked in the form it takes between the header and footer that the engine class
  // makes for the language. The checker sees this whole text, so the lines it counts include the
  // header and the line break in front of the body.
  const String text =
      GetScriptHeader(language, String()) + String(kCrLf) + FScript + String(kCrLf) + GetScriptFooter(language);
  FScriptIsValid = CheckDefinitionScriptSyntax(FName, text, language, messages);
}

String TQLUserScriptDef::GetScriptHeader(const String& language, const String& methodPrefix) const {
  // A standalone script is not wrapped in a procedure or function, so its header and footer are
  // both empty. A language without an engine class gives the same result.
  if (FScriptType == TQLScriptType::stStandalone) return String();
  TQLScriptEngineClassPtr cls = EngineClassOf(language);
  if (!cls) return String();
  const TStringList names = ParamNames(FParams);
  return FScriptType == TQLScriptType::stProcedure ? cls->GetActionDefScriptProcHeader(FName, methodPrefix, names)
                                                   : cls->GetActionDefScriptFunctionHeader(FName, methodPrefix, names);
}

String TQLUserScriptDef::GetScriptFooter(const String& language) const {
  if (FScriptType == TQLScriptType::stStandalone) return String();
  TQLScriptEngineClassPtr cls = EngineClassOf(language);
  if (!cls) return String();
  // This has to make the same choice as GetScriptHeader, or a function would be closed with the
  // footer of a procedure.
  return FScriptType == TQLScriptType::stProcedure ? cls->GetScriptFooter() : cls->GetScriptFunctionFooter();
}

// ---- TQLUserActionPropertyDef ----

void TQLUserActionPropertyDef::SaveToXML(TXMLDocument& document, TXMLNode parent) const {
  using T = TQLUserActionPropertyType;
  // Flags are written only when true, and LoadFromXML reads a missing one as false. Two parts go
  // out only where they apply: the subtype for a ptString property whose subtype is not stDefault,
  // and the file filter for the subtype stFilePath.
  TXMLNode element = document.CreateElement(u"property");
  element.SetAttribute(u"name", Escaped(FName));
  element.SetAttribute(u"type", QLUserPropertyTypeToString(FPropertyType));
  if (FRequired) element.SetAttribute(u"required", u"true");
  if (FEncrypted) element.SetAttribute(u"encrypted", u"true");
  if (FPropertyType == T::ptString && FStringPropertySubtype != TQLStringPropertySubtype::stDefault)
    element.SetAttribute(u"stringsubtype", IntToStr(static_cast<int>(FStringPropertySubtype)));
  if (FPropertyType == T::ptString && FStringPropertySubtype == TQLStringPropertySubtype::stFilePath)
    WriteTextChild(document, element, u"filefilter", FFileFilter);
  if (FIsHidden) element.SetAttribute(u"ishidden", u"true");
  if (FIsReadOnly) element.SetAttribute(u"isdesigntimereadonly", u"true");
  WriteTextChild(document, element, u"description", FPropertyDescription);
  WriteTextChild(document, element, u"defaultvalue", FDefaultValue);
  WriteTextChild(document, element, u"category", FCategory);
  WriteTextChild(document, element, u"alias", FAlias);
  Attach(document, parent, element);
}

String TQLUserActionPropertyDef::GetXML() const {
  return DocumentXML([this](TXMLDocument& d) { SaveToXML(d, TXMLNode()); });
}

void TQLUserActionPropertyDef::LoadFromXML(TXMLNode element) {
  using T = TQLUserActionPropertyType;
  FName = UnescapedAttributeOr(element, u"name", FName);
  // A property without a type attribute is read as a string. The type has to be known before the
  // subtype below, which is read for strings only.
  FPropertyType =
      element.HasAttribute(u"type") ? QLUserPropertyStringToType(element.GetAttribute(u"type")) : T::ptString;
  FRequired = ReadFlag(element, u"required", false);
  FEncrypted = ReadFlag(element, u"encrypted", false);
  if (FPropertyType == T::ptString) {
    // A subtype that is not a number becomes 0, and a number outside 0 to 3 becomes stDefault, so
    // "7" is not cast to the enum. A further subtype would need the upper bound raised here as
    // well.
    const int sub = StrToIntDef(element.GetAttribute(u"stringsubtype"), 0);
    FStringPropertySubtype =
        sub >= 0 && sub <= 3 ? static_cast<TQLStringPropertySubtype>(sub) : TQLStringPropertySubtype::stDefault;
    if (FStringPropertySubtype == TQLStringPropertySubtype::stFilePath)
      ReadTextChild(element, u"filefilter", FFileFilter);
  }
  FIsHidden = ReadFlag(element, u"ishidden", false);
  FIsReadOnly = ReadFlag(element, u"isdesigntimereadonly", false);
  ReadTextChild(element, u"description", FPropertyDescription);
  ReadTextChild(element, u"defaultvalue", FDefaultValue);
  ReadTextChild(element, u"category", FCategory);
  ReadTextChild(element, u"alias", FAlias);
}

void TQLUserActionPropertyDef::Validate(TStringList& messages) const {
  if (FName.empty()) messages.Add(u"Property name is blank");
  if (FName.find(u' ') != String::npos) messages.Add(u"Property names cannot contain spaces");
}

// ---- TQLUserActionEventDef ----

IQLUserActionScriptParamDefPtr TQLUserActionEventDef::GetParameter(int index) const { return At(FParameters, index); }

IQLUserActionScriptParamDefPtr TQLUserActionEventDef::FindParameter(const String& name) const {
  return FindBy(FParameters, name, [](const auto& p) { return p->GetName(); });
}

IQLUserActionScriptParamDefPtr TQLUserActionEventDef::AddParameter(const String& name, TQLEventParamType direction) {
  // An empty neighbour means append, so both ways of adding share the test for a taken name.
  return InsertParameter(nullptr, name, direction);
}

IQLUserActionScriptParamDefPtr TQLUserActionEventDef::InsertParameter(const IQLUserActionScriptParamDefPtr& before,
                                                                      const String& name, TQLEventParamType direction) {
  // This also applies while loading, because LoadFromXML adds through the same method: an event
  // with two parameters whose names differ at most in case raises this exception. A new parameter
  // is built only after the test.
  if (FindParameter(name)) throw Exception(u"Parameter : " + name + u" - already exists!");
  auto param = std::make_shared<TQLUserActionScriptParamDef>(name, direction);
  const int at = before ? IndexIn(FParameters, before) : -1;
  if (at < 0)
    FParameters.push_back(param);
  else
    FParameters.insert(FParameters.begin() + at, param);
  return param;
}

void TQLUserActionEventDef::MoveParameter(const IQLUserActionScriptParamDefPtr& param, int newIndex) {
  // The new index counts positions after the removal: in [a, b, c], moving a to 2 first leaves [b,
  // c] and then gives [b, c, a]. An index out of range is drawn to the nearer end, so 9 does the
  // same as 2. A parameter that is not in the list changes nothing.
  if (!RemoveFrom(FParameters, param)) return;
  newIndex = std::clamp(newIndex, 0, static_cast<int>(FParameters.size()));
  FParameters.insert(FParameters.begin() + newIndex, param);
}

void TQLUserActionEventDef::DeleteParameter(int index) { DeleteAt(FParameters, index); }

bool TQLUserActionEventDef::RemoveParameter(const IQLUserActionScriptParamDefPtr& param) {
  return RemoveFrom(FParameters, param);
}

int TQLUserActionEventDef::IndexOfParameter(const IQLUserActionScriptParamDefPtr& param) const {
  return IndexIn(FParameters, param);
}

void TQLUserActionEventDef::SaveToXML(TXMLDocument& document, TXMLNode parent) const {
  TXMLNode element = document.CreateElement(u"event");
  element.SetAttribute(u"name", Escaped(FName));
  WriteTextChild(document, element, u"description", FEventDescription);
  // The parameters stand directly under the event element, without a holder, and LoadFromXML looks
  // for them there.
  for (const IQLUserActionScriptParamDefPtr& p : FParameters) p->SaveToXML(document, element);
  Attach(document, parent, element);
}

String TQLUserActionEventDef::GetXML() const {
  return DocumentXML([this](TXMLDocument& d) { SaveToXML(d, TXMLNode()); });
}

void TQLUserActionEventDef::LoadFromXML(TXMLNode element) {
  FName = UnescapedAttributeOr(element, u"name", FName);
  ReadTextChild(element, u"description", FEventDescription);
  for (TXMLNode node : Children(element, u"parameter")) {
    // A parameter without a name or a type is passed over, and the rest of the event is still
    // read.
    if (!node.HasAttribute(u"name") || !node.HasAttribute(u"type")) continue;
    const TQLEventParamType type = QLUserEventStringToType(node.GetAttribute(u"type"));
    AddParameter(UnEscapeForXML(node.GetAttribute(u"name")), type);
  }
}

void TQLUserActionEventDef::Validate(TStringList& messages) const {
  if (FName.empty()) messages.Add(u"Event name is blank");
  if (FName.find(u' ') != String::npos) messages.Add(u"Event names cannot contain spaces");
}

// ---- TQLUserActionControlEventDef ----

void TQLUserActionControlEventDef::SetScript(const String& value) {
  // As in TQLUserScriptDef, setting an unchanged text keeps the result of an earlier check.
  if (value == FScript) return;
  FScript = value;
  FScriptIsValid = false;
}

// The control name takes the place of the method prefix, so that handlers for the same event on
// two controls can be told apart. Without an engine class for the language, there is no header.
String TQLUserActionControlEventDef::GetScriptHeader(const String& language, const String& controlName) const {
  TQLScriptEngineClassPtr cls = EngineClassOf(language);
  return cls ? cls->GetActionDefScriptProcHeader(FName, controlName, FParameters) : String();
}

String TQLUserActionControlEventDef::GetScriptFooter(const String& language) const {
  TQLScriptEngineClassPtr cls = EngineClassOf(language);
  return cls ? cls->GetScriptFooter() : String();
}

void TQLUserActionControlEventDef::SaveToXML(TXMLDocument& document, TXMLNode parent) const {
  TXMLNode element = document.CreateElement(u"controlevent");
  element.SetAttribute(u"name", FName);
  element.SetAttribute(u"controlname", FControlName);
  // The parameter names go out as one comma-separated text, which LoadFromXML splits again with
  // SetCommaText. If the attribute is missing on reading, the names already held stay.
  element.SetAttribute(u"parameters", FParameters.CommaText());
  WriteTextChild(document, element, u"scriptcode", FScript);
  Attach(document, parent, element);
}

void TQLUserActionControlEventDef::LoadFromXML(TXMLNode element) {
  FName = AttributeOr(element, u"name", FName);
  FControlName = AttributeOr(element, u"controlname", FControlName);
  if (element.HasAttribute(u"parameters")) FParameters.SetCommaText(element.GetAttribute(u"parameters"));
  ReadTextChild(element, u"scriptcode", FScript);
  // The code was read straight into FScript, past SetScript, so an earlier check result must not
  // remain in force.
  FScriptIsValid = false;
}

void TQLUserActionControlEventDef::Validate(TStringList& messages, const String& language) {
  if (FScriptIsValid) return;
  // PowerShell events are marked as valid at once, without asking for an engine. The language name
  // is compared without regard to case.
  if (SameText(language, u"PowerShell")) {
    FScriptIsValid = true;
    return;
  }
  const String text =
      GetScriptHeader(language, FControlName) + String(kCrLf) + FScript + String(kCrLf) + GetScriptFooter(language);
  // Messages name the script by control and event together, so the event OnClick of Button1 is
  // reported as "Button1OnClick".
  FScriptIsValid = CheckDefinitionScriptSyntax(FControlName + FName, text, language, messages);
}

// ---- property pages ----

TQLUserActionPropertyPageDef::TQLUserActionPropertyPageDef() : FControlsXMLSource(u"<controls/>") {
  // The three scripts are made here because the other methods use them without a test for null.
  // The layout starts as an empty controls element, so a page that has not been edited still has
  // markup that parses when it is saved.
  MakeScripts({u"Action", u"Page", u"Properties"});
}

// Puts new script objects in place of any made before, so a derived constructor can call it again
// with other parameters. Validate is made as a function, the other two as procedures, and this
// decides which header and footer they get.
void TQLUserActionPropertyPageDef::MakeScripts(const std::vector<String>& params) {
  auto make = [&params](const String& name, TQLScriptType type) {
    IQLUserScriptDefPtr script = TCoreIoC::Resolve<IQLUserScriptDef>();
    script->SetName(name);
    script->SetScriptType(type);
    for (const String& p : params) script->GetParams()->AddParam(p, ptIn);
    return script;
  };
  FReadDataScript = make(u"ReadData", TQLScriptType::stProcedure);
  FWriteDataScript = make(u"WriteData", TQLScriptType::stProcedure);
  FValidateScript = make(u"Validate", TQLScriptType::stFunction);
}

void TQLUserActionPropertyPageDef::AppendScriptParam(const String& param) {
  // The braces copy the pointers, not the scripts, so the change reaches the page's own scripts.
  // The parameter goes behind those already there.
  for (const IQLUserScriptDefPtr& s : {FReadDataScript, FWriteDataScript, FValidateScript})
    s->GetParams()->AddParam(param, ptIn);
}

// SaveToXML calls this after writing the name. A plain page has nothing to add; the scripted page
// writes its language here.
void TQLUserActionPropertyPageDef::WriteAttributes(TXMLNode) const {}

void TQLUserActionPropertyPageDef::SaveToXML(TXMLDocument& document, TXMLNode parent) const {
  TXMLNode element = document.CreateElement(u"propertypage");
  element.SetAttribute(u"name", Escaped(FName));
  WriteAttributes(element);
  // The controls are markup of their own: a deep copy of its root element. Markup that does not
  // parse writes an empty "controls" element rather than losing the page.
  TXMLDocument controls;
  if (controls.LoadXML(FControlsXMLSource) && controls.DocumentElement()) {
    // The parsed node belongs to the local controls document, which ends with this method, so it
    // cannot simply be moved across. The copy is made for the target document, and the last
    // argument, 1, asks for attributes and children as well.
    xmlNodePtr copy = xmlDocCopyNode(controls.DocumentElement().Handle(), document.AsNode().Handle()->doc, 1);
    if (copy) element.AppendChild(TXMLNode(copy));
  } else {
    element.AppendChild(document.CreateElement(u"controls"));
  }
  if (!FControlEvents.empty()) {
    TXMLNode events = document.CreateElement(u"controlevents");
    element.AppendChild(events);
    for (const IQLUserActionControlEventDefPtr& e : FControlEvents) e->SaveToXML(document, events);
  }
  TXMLNode scripts = document.CreateElement(u"scripts");
  element.AppendChild(scripts);
  // The three scripts are written even when they are empty. LoadFromXML finds each one again by
  // its name attribute, so the names given in MakeScripts are part of the document format.
  for (const IQLUserScriptDefPtr& s : {FReadDataScript, FWriteDataScript, FValidateScript})
    s->SaveToXML(document, scripts);
  Attach(document, parent, element);
}

String TQLUserActionPropertyPageDef::GetXML() const {
  TXMLDocumentPtr document = GetEmptyXMLDoc();
  SaveToXML(*document, TXMLNode());
  return document->XML();
}

std::shared_ptr<TXMLDocument> TQLUserActionPropertyPageDef::GetXMLDocument() const {
  TXMLDocumentPtr document = GetEmptyXMLDoc();
  SaveToXML(*document, TXMLNode());
  return document;
}

void TQLUserActionPropertyPageDef::LoadFromXML(TXMLNode element) {
  FName = UnescapedAttributeOr(element, u"name", FName);
  // Without a "controls" child the page keeps its empty layout.
  if (TXMLNode controls = FirstChildElement(element, u"controls")) FControlsXMLSource = controls.XML();
  std::vector<TXMLNode> events = GrandChildren(element, u"controlevents", u"controlevent");
  // Events in the document replace the ones held; a document without events leaves the present
  // ones alone.
  if (!events.empty()) {
    FControlEvents.clear();
    for (TXMLNode node : events) {
      IQLUserActionControlEventDefPtr e = TCoreIoC::Resolve<IQLUserActionControlEventDef>();
      e->LoadFromXML(node);
      FControlEvents.push_back(e);
    }
  }
  // Each script takes the code from the element whose name equals its own, case included. A script
  // without such an element gets an empty text, so old code does not survive a load. Name, type
  // and parameters stay as the constructor made them; the script type in the document is not used
  // here.
  for (const IQLUserScriptDefPtr& s : {FReadDataScript, FWriteDataScript, FValidateScript}) {
    String code;
    for (TXMLNode node : GrandChildren(element, u"scripts", u"script"))
      if (node.GetAttribute(u"name") == s->GetName()) {
        ReadTextChild(node, u"scriptcode", code);
        break;
      }
    s->SetScript(code);
  }
}

// The language comes from the caller because a plain page has none of its own; an action passes
// its UI script language. Scripts and events are then checked in that language, except that
// PowerShell events are passed over.
void TQLUserActionPropertyPageDef::Validate(TStringList& messages, const String& language) {
  if (Trim(FName).empty()) messages.Add(u"Property Page name is blank");
  for (const IQLUserScriptDefPtr& s : {FReadDataScript, FWriteDataScript, FValidateScript})
    s->Validate(messages, language);
  for (const IQLUserActionControlEventDefPtr& e : FControlEvents) e->Validate(messages, language);
}

// Unlike AddEvent in the action, this accepts a name that is already there, since two controls can
// each have an OnClick.
IQLUserActionControlEventDefPtr TQLUserActionPropertyPageDef::AddControlEvent(const String& controlName,
                                                                              const String& eventName,
                                                                              const String& parameters) {
  IQLUserActionControlEventDefPtr e = TCoreIoC::Resolve<IQLUserActionControlEventDef>();
  e->SetName(eventName);
  e->SetControlName(controlName);
  e->GetParameters().SetCommaText(parameters);
  FControlEvents.push_back(e);
  return e;
}

bool TQLUserActionPropertyPageDef::RemoveControlEvent(const IQLUserActionControlEventDefPtr& event) {
  return RemoveFrom(FControlEvents, event);
}

void TQLUserActionPropertyPageDef::DeleteControlEvent(int index) {
  // Deleting with a bad index throws, while GetControlEvent answers null for the same index.
  CheckRange(FControlEvents, index);
  FControlEvents.erase(FControlEvents.begin() + index);
}

IQLUserActionControlEventDefPtr TQLUserActionPropertyPageDef::GetControlEvent(int index) const {
  return At(FControlEvents, index);
}

IQLUserActionControlEventDefPtr TQLUserActionPropertyPageDef::FindControlEvent(const String& name) const {
  // Looks at the event name only, so with OnClick on two controls the one that comes first in the
  // list is found.
  return FindBy(FControlEvents, name, [](const auto& e) { return e->GetName(); });
}

void TQLUserActionPropertyPageDef::RenameControls(const TStringList& renames) {
  // Each line has the form old=new and is split at the first equals sign; lines without one are
  // skipped. The lines apply in turn, so "A=B" followed by "B=C" takes an event of A to C. Only
  // the control names of the events change here; the controls markup is not touched.
  for (int i = 0; i < renames.Count(); ++i) {
    const String line = renames[i];
    const size_t eq = line.find(u'=');
    if (eq == String::npos) continue;
    const String oldName = line.substr(0, eq), newName = line.substr(eq + 1);
    for (const IQLUserActionControlEventDefPtr& e : FControlEvents)
      if (e->GetControlName() == oldName) e->SetControlName(newName);
  }
}

TQLUserActionPropertyPageWithScriptDef::TQLUserActionPropertyPageWithScriptDef() {
  // The base constructor has already made scripts with an Action parameter. Making them again
  // replaces those with scripts that take only Page and Properties.
  MakeScripts({u"Page", u"Properties"});
  FControlsXMLSource = u"<controls/>";
}

void TQLUserActionPropertyPageWithScriptDef::WriteAttributes(TXMLNode element) const {
  element.SetAttribute(u"language", FScriptLanguage);
}

void TQLUserActionPropertyPageWithScriptDef::LoadFromXML(TXMLNode element) {
  TQLUserActionPropertyPageDef::LoadFromXML(element);
  // The base class reads the common parts first; without a language attribute the page keeps the
  // language it has.
  FScriptLanguage = AttributeOr(element, u"language", FScriptLanguage);
}

// The language passed in is ignored: a scripted page is checked in its own language, whichever
// overload is called. That lets an action check its plain and scripted pages through the same
// call.
void TQLUserActionPropertyPageWithScriptDef::Validate(TStringList& messages, const String&) {
  TQLUserActionPropertyPageDef::Validate(messages, FScriptLanguage);
}

void TQLUserActionPropertyPageWithScriptDef::Validate(TStringList& messages) {
  TQLUserActionPropertyPageDef::Validate(messages, FScriptLanguage);
}

// Adds Action behind the parameters that the base constructor has set up.
TQLUserSharedPropertyPage::TQLUserSharedPropertyPage() { AppendScriptParam(u"Action"); }

void TQLUserActionPropertyPageProxyDef::SaveToXML(TXMLDocument& document, TXMLNode parent) const {
  if (!parent) throw EArgumentNilException(u"A shared page reference is written into a parent element");
  // Writes just the name and a marker; the content of the page stays with the package.
  // TQLUserActionDef::LoadFromXML creates a proxy again when it sees the sharedpageproxy
  // attribute, whatever its value is.
  TXMLNode element = document.CreateElement(u"propertypage");
  element.SetAttribute(u"name", Escaped(FName));
  element.SetAttribute(u"sharedpageproxy", u"True");
  parent.AppendChild(element);
}

void TQLUserActionPropertyPageProxyDef::LoadFromXML(TXMLNode element) {
  FName = UnescapedAttributeOr(element, u"name", FName);
}

// ---- TQLUserOptionsDef ----

TQLUserOptionsDef::TQLUserOptionsDef() : FOptionGUID(NewGUIDString()) {}

bool TQLUserOptionsDef::RemoveProperty(const IQLUserActionPropertyDefPtr& property) {
  return RemoveFrom(FProperties, property);
}
void TQLUserOptionsDef::DeleteProperty(int index) { DeleteAt(FProperties, index); }
IQLUserActionPropertyDefPtr TQLUserOptionsDef::GetProperty(int index) const { return At(FProperties, index); }
IQLUserActionPropertyDefPtr TQLUserOptionsDef::FindProperty(const String& name) const {
  return FindBy(FProperties, name, [](const auto& p) { return p->GetName(); });
}
IQLUserActionPropertyDefPtr TQLUserOptionsDef::AddProperty(const String& name, TQLUserActionPropertyType type,
                                                           bool required) {
  return AddPropertyTo(FProperties, name, type, required);
}
// Adds the object as it is, so a name that is already there is found only by Validate. Returns the
// index of the new entry.
int TQLUserOptionsDef::AddPropertyDef(const IQLUserActionPropertyDefPtr& property) {
  FProperties.push_back(property);
  return PropertyCount() - 1;
}
IQLUserActionPropertyDefPtr TQLUserOptionsDef::InsertProperty(const IQLUserActionPropertyDefPtr& before,
                                                              const String& name, TQLUserActionPropertyType type,
                                                              bool required) {
  // Raises an exception for a taken name, where AddProperty would number it.
  return InsertPropertyInto(FProperties, before, name, type, required);
}
int TQLUserOptionsDef::IndexOfProperty(const IQLUserActionPropertyDefPtr& property) const {
  return IndexIn(FProperties, property);
}
bool TQLUserOptionsDef::RemoveOptionPage(const IQLUserPropPageWithScriptDefPtr& page) {
  return RemoveFrom(FOptionPages, page);
}
void TQLUserOptionsDef::DeleteOptionPage(int index) { DeleteAt(FOptionPages, index); }
IQLUserPropPageWithScriptDefPtr TQLUserOptionsDef::GetOptionPage(int index) const { return At(FOptionPages, index); }
IQLUserPropPageWithScriptDefPtr TQLUserOptionsDef::FindOptionPage(const String& name) const {
  return FindBy(FOptionPages, name, [](const auto& p) { return p->GetName(); });
}
IQLUserPropPageWithScriptDefPtr TQLUserOptionsDef::AddOptionPage(const String& name) {
  auto page = std::make_shared<TQLUserActionPropertyPageWithScriptDef>();
  page->SetName(UniqueName(name, [this](const String& n) { return FindOptionPage(n) != nullptr; }));
  FOptionPages.push_back(page);
  return page;
}
int TQLUserOptionsDef::AddOptionPageDef(const IQLUserPropPageWithScriptDefPtr& page) {
  FOptionPages.push_back(page);
  return OptionPageCount() - 1;
}
void TQLUserOptionsDef::SwapProperties(const IQLUserActionPropertyDefPtr& a, const IQLUserActionPropertyDefPtr& b) {
  Swap(FProperties, a, b);
}
void TQLUserOptionsDef::SwapOptionPages(const IQLUserPropPageWithScriptDefPtr& a,
                                        const IQLUserPropPageWithScriptDefPtr& b) {
  Swap(FOptionPages, a, b);
}
void TQLUserOptionsDef::NewOptionGUID() { FOptionGUID = NewGUIDString(); }

void TQLUserOptionsDef::SaveToXML(TXMLDocument& document, TXMLNode parent) const {
  if (!parent) throw EArgumentNilException(u"The options are written into a parent element");
  TXMLNode element = document.CreateElement(u"options");
  // The icon text is written without escaping, and LoadFromXML reads it with unescaping turned off
  // to match.
  WriteTextChild(document, element, u"bitmap", FIconString, false);
  element.SetAttribute(u"title", FOptionTitle);
  element.SetAttribute(u"guid", FOptionGUID);
  element.SetAttribute(u"category", FCategory);
  element.SetAttribute(u"optionkeyname", FOptionsKeyName);
  element.SetAttribute(u"framehelptopic", UIntToStr(FOptionsFrameHelpTopic));
  element.SetAttribute(u"optionslocation", FOptionsLocation == olUser ? u"USER" : u"MACHINE");
  element.SetAttribute(u"searchkeywords", Escaped(FSearchKeyWords));
  if (!FProperties.empty()) WriteProperties(document, element, u"properties", FProperties);
  if (!FOptionPages.empty()) {
    TXMLNode pages = document.CreateElement(u"optionpages");
    element.AppendChild(pages);
    for (const IQLUserPropPageWithScriptDefPtr& p : FOptionPages) p->SaveToXML(document, pages);
  }
  parent.AppendChild(element);
}

void TQLUserOptionsDef::LoadFromXML(TXMLNode element) {
  // A package without options passes an empty node. What the constructor set up then stays, the
  // new GUID included.
  if (!element) return;
  ReadTextChild(element, u"bitmap", FIconString, false);
  FOptionTitle = AttributeOr(element, u"title", FOptionTitle);
  FOptionGUID = AttributeOr(element, u"guid", FOptionGUID);
  FCategory = AttributeOr(element, u"category", FCategory);
  FOptionsKeyName = AttributeOr(element, u"optionkeyname", FOptionsKeyName);
  // The value is unsigned with 32 bits and can be larger than a signed one allows: 3000000000
  // fits, although it is above 2147483647. So it is read with 64 bits and then narrowed.
  if (element.HasAttribute(u"framehelptopic"))
    FOptionsFrameHelpTopic = static_cast<uint32_t>(StrToInt64(element.GetAttribute(u"framehelptopic")));
  // Only the exact text "USER" gives the user location. A missing attribute or any other text
  // gives olMachine, whatever the object held before.
  FOptionsLocation = element.GetAttribute(u"optionslocation") == u"USER" ? olUser : olMachine;
  FSearchKeyWords = UnescapedAttributeOr(element, u"searchkeywords", FSearchKeyWords);
  ReadProperties(element, u"properties", FProperties);
  for (TXMLNode node : GrandChildren(element, u"optionpages", u"propertypage")) {
    auto page = std::make_shared<TQLUserActionPropertyPageWithScriptDef>();
    page->LoadFromXML(node);
    FOptionPages.push_back(page);
  }
}

namespace {

// The item's own check after the duplicate test, with the list to add messages to.
template <class F>
struct TValidator {
  // This is a reference to the caller's list, so a validator must not outlive the call it is made
  // for. CheckDuplicates adds its own messages through this member and calls the object for the
  // item's check.
  TStringList& messages;
  F check;
  template <class T>
  void operator()(const T& item) const {
    check(item);
  }
};
template <class F>
TValidator<F> Validator(TStringList& messages, F check) {
  // The function form lets the compiler work out the type of the lambda, so callers do not have to
  // name it.
  return TValidator<F>{messages, std::move(check)};
}

}  // namespace

void TQLUserOptionsDef::Validate(TStringList& messages) const {
  auto pageName = [](const auto& p) { return p->GetName(); };
  CheckDuplicates(
      FOptionPages, u"Duplicate option page name: ", pageName,
      Validator(messages, [&messages](const IQLUserPropPageWithScriptDefPtr& p) { p->Validate(messages); }));
  CheckDuplicates(FProperties, u"Duplicate option property name: ", pageName,
                  Validator(messages, [&messages](const IQLUserActionPropertyDefPtr& p) { p->Validate(messages); }));
  // Title, category and key name are asked for only when there is an option page. Options that
  // hold just properties, or nothing, pass without them.
  if (!FOptionPages.empty()) {
    if (Trim(FOptionTitle).empty()) messages.Add(u"Options title is blank");
    if (Trim(FCategory).empty()) messages.Add(u"Options category is blank");
    if (Trim(FOptionsKeyName).empty()) messages.Add(u"Options Key Name is blank");
  }
}

// ---- TQLUserPropertySetDef ----

TQLUserPropertySetDef::TQLUserPropertySetDef(const String& fileName) : FGUID(NewGUIDString()), FFileName(fileName) {}
TQLUserPropertySetDef::~TQLUserPropertySetDef() { FProperties.clear(); }

bool TQLUserPropertySetDef::RemoveProperty(const IQLUserActionPropertyDefPtr& property) {
  return RemoveFrom(FProperties, property);
}
void TQLUserPropertySetDef::DeleteProperty(int index) { DeleteAt(FProperties, index); }
IQLUserActionPropertyDefPtr TQLUserPropertySetDef::GetProperty(int index) const { return At(FProperties, index); }
IQLUserActionPropertyDefPtr TQLUserPropertySetDef::FindProperty(const String& name) const {
  return FindBy(FProperties, name, [](const auto& p) { return p->GetName(); });
}
IQLUserActionPropertyDefPtr TQLUserPropertySetDef::AddProperty(const String& name, TQLUserActionPropertyType type,
                                                               bool required) {
  return AddPropertyTo(FProperties, name, type, required);
}
int TQLUserPropertySetDef::AddPropertyDef(const IQLUserActionPropertyDefPtr& property) {
  FProperties.push_back(property);
  return PropertyCount() - 1;
}
IQLUserActionPropertyDefPtr TQLUserPropertySetDef::InsertProperty(const IQLUserActionPropertyDefPtr& before,
                                                                  const String& name, TQLUserActionPropertyType type,
                                                                  bool required) {
  return InsertPropertyInto(FProperties, before, name, type, required);
}
int TQLUserPropertySetDef::IndexOfProperty(const IQLUserActionPropertyDefPtr& property) const {
  return IndexIn(FProperties, property);
}
void TQLUserPropertySetDef::NewGUID() { FGUID = NewGUIDString(); }

String TQLUserPropertySetDef::GetSerializeTypeName() const {
  // Builds the name in lower case without spaces and dots: "My Set.V2" gives
  // "propertyset.mysetv2". The prefix keeps its dot, since only the type name is filtered.
  String id = u"propertyset.";
  for (Char c : LowerCase(FTypeName))
    if (c != u' ' && c != u'.') id += c;
  return id;
}

void TQLUserPropertySetDef::SaveToXML(TXMLDocument& document, TXMLNode parent) const {
  TXMLNode element = document.CreateElement(u"propertyset");
  element.SetAttribute(u"typename", Escaped(FTypeName));
  element.SetAttribute(u"id", FGUID);
  WriteTextChild(document, element, u"description", FDescription);
  WriteProperties(document, element, u"properties", FProperties);
  Attach(document, parent, element);
}

void TQLUserPropertySetDef::LoadFromXML(TXMLNode element) {
  FTypeName = UnescapedAttributeOr(element, u"typename", FTypeName);
  // A set without an id attribute keeps the GUID that its constructor made.
  FGUID = AttributeOr(element, u"id", FGUID);
  ReadTextChild(element, u"description", FDescription);
  ReadProperties(element, u"properties", FProperties);
}

String TQLUserPropertySetDef::GetXML() const {
  return DocumentXML([this](TXMLDocument& d) { SaveToXML(d, TXMLNode()); });
}

void TQLUserPropertySetDef::Validate(TStringList& messages) const {
  if (Trim(FTypeName).empty()) messages.Add(u"Action name is blank");
  if (FGUID.empty()) messages.Add(u"PropertySet ID is blank");
  CheckDuplicates(
      FProperties, u"Duplicate property name: ", [](const auto& p) { return p->GetName(); },
      Validator(messages, [&messages](const IQLUserActionPropertyDefPtr& p) { p->Validate(messages); }));
}

// ---- standard scripts ----

namespace {

struct TStandardScript {
  const char16_t* name;
  TQLScriptType type;
};

constexpr TQLScriptType F = TQLScriptType::stFunction;
constexpr TQLScriptType P = TQLScriptType::stProcedure;

// Lists the scripts that a new action of this base type starts with, in the order in which
// ResetScripts adds them. The tables are built once, on first use, and handed out by reference. A
// name added here needs a row in ParamRows as well, or its script gets no parameters. A base type
// without a case of its own uses the standard table.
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

// One row serves the scripts that share a parameter list. The names under `in` are added before
// those under `inOut`, and that is also their order in the script header.
struct TParamRow {
  std::vector<const char16_t*> scripts;
  std::vector<const char16_t*> in;
  std::vector<const char16_t*> inOut;
};

const std::vector<TParamRow>& ParamRows(TQLUserActionBaseType base) {
  static const std::vector<TParamRow> kStandard = {
      {{u"OnExecute", u"OnValidate", u"OnLoaded", u"OnPropertiesChanged"}, {u"Context"}, {}},
      {{u"OnRenameVariables"}, {u"Properties", u"List"}, {}}};
  // BeforeExecute has the longest row: Context and CommandLine go in, followed by five in-out
  // parameters from RedirectStdOut to WaitForCompletion, seven in all.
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

void AddStandardParams(TQLUserActionBaseType base, const IQLUserScriptDefPtr& script) {
  // The first row that names the script, in whatever case, is used and the search ends there. A
  // script that is in no row, such as CommonScript, keeps the parameters it has.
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
  if (what.empty()) return text;
  // Positions found in the upper-case copy are used on the original text, which works because both
  // have the same length. The same holds for `what`, whose own size sets how far to step.
  const String upperText = UpperCase(text), upperWhat = UpperCase(what);
  String out;
  size_t from = 0;
  // In "Run {File}" with "{file}" to be replaced by "a.txt", the match is at 4: "Run " and "a.txt"
  // are appended, and the search goes on at 4 + 6 = 10. It continues behind the match in the
  // source text, so an inserted text is not searched again and one that contains `what` cannot
  // loop.
  for (size_t at = upperText.find(upperWhat); at != String::npos; at = upperText.find(upperWhat, from)) {
    out.append(text, from, at - from).append(with);
    from = at + what.size();
  }
  return out.append(text, from, String::npos);
}

}  // namespace

// ---- TQLUserActionDef ----

TQLUserActionDef::TQLUserActionDef(const String& fileName) : FFileName(fileName) { SetBaseType(StandardAction); }

void TQLUserActionDef::SetActionImplType(TQLUserActionImplType value) {
  if (value == FActionImplType) return;
  FActionImplType = value;
  // These two types have no standard script events, so the scripts are dropped. The empty list
  // also makes the next SetBaseType call rebuild, even with an unchanged base type.
  if (value == atComObject || value == atDotNet) FScripts.clear();
}

void TQLUserActionDef::SetBaseType(TQLUserActionBaseType value) {
  // An unchanged base type is passed over only while there are scripts. The constructor relies on
  // this: its list is still empty, so its call fills the first set. A real change throws away the
  // present script texts.
  if (value == FBaseType && !FScripts.empty()) return;
  FBaseType = value;
  ResetScripts();
}

void TQLUserActionDef::ResetScripts() {
  // Rebuilds the list from the implementation type, base type and script language, so these have
  // to be set first, and edited texts are lost. The two script types get the standard scripts with
  // their default code; other types end up with CommonScript alone.
  FScripts.clear();
  TQLScriptEngineClassPtr cls = EngineClassOf(FScriptLanguage);
  // Without an engine class for the language, the hint in CommonScript starts with "#".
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
      // The list and this variable share the script object, so parameters added after the push
      // still reach the stored script. The script's name has to be set by now, since it selects
      // the row.
      AddStandardParams(FBaseType, script);
    }
  }
  // CommonScript goes last. As a standalone script it is checked without header and footer, and
  // GetCommonScriptText finds it by that type. Its first text is just a comment line.
  IQLUserScriptDefPtr common = TCoreIoC::Resolve<IQLUserScriptDef>();
  common->SetName(u"CommonScript");
  common->SetScriptType(TQLScriptType::stStandalone);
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
IQLUserActionPropertyDefPtr TQLUserActionDef::FindProperty(const String& name) const {
  return FindBy(FProperties, name, [](const auto& p) { return p->GetName(); });
}
IQLUserActionPropertyDefPtr TQLUserActionDef::AddProperty(const String& name, TQLUserActionPropertyType type,
                                                          bool required) {
  return AddPropertyTo(FProperties, name, type, required);
}
int TQLUserActionDef::AddPropertyDef(const IQLUserActionPropertyDefPtr& property) {
  FProperties.push_back(property);
  return PropertyCount() - 1;
}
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
IQLUserActionEventDefPtr TQLUserActionDef::AddEvent(const String& name) {
  IQLUserActionEventDefPtr event = TCoreIoC::Resolve<IQLUserActionEventDef>();
  // The name is chosen before the event joins the list, so the search does not find the new event
  // itself. With "OnDone" present, a second "OnDone" becomes "OnDone1".
  event->SetName(UniqueName(name, [this](const String& n) { return FindEvent(n) != nullptr; }));
  FEvents.push_back(event);
  return event;
}
int TQLUserActionDef::AddEventDef(const IQLUserActionEventDefPtr& event) {
  FEvents.push_back(event);
  return EventCount() - 1;
}
IQLUserActionEventDefPtr TQLUserActionDef::InsertEvent(const IQLUserActionEventDefPtr& before, const String& name) {
  // Unlike AddEvent, which numbers the name, this refuses one that is taken. The test comes first,
  // so the list is unchanged after the exception.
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
IQLUserActionPropertyPageDefPtr TQLUserActionDef::AddPropertyPage(const String& name) {
  IQLUserActionPropertyPageDefPtr page = TCoreIoC::Resolve<IQLUserActionPropertyPageDef>();
  page->SetName(UniqueName(name, [this](const String& n) { return FindPropertyPage(n) != nullptr; }));
  FPropertyPages.push_back(page);
  return page;
}
IQLUserPropPageWithScriptDefPtr TQLUserActionDef::AddSharedPageProxy(const String& name) {
  // The proxy is resolved under its own interface and cast across to the page interface that is
  // returned. The registered class has to implement both, or the next line would meet a null
  // pointer.
  auto proxy =
      std::dynamic_pointer_cast<IQLUserPropPageWithScriptDef>(TCoreIoC::Resolve<IQLUserActionPropertyPageProxyDef>());
  // The name is the only link to the shared page: ResolveSharedPages looks the page up by it.
  proxy->SetName(UniqueName(name, [this](const String& n) { return FindPropertyPage(n) != nullptr; }));
  FPropertyPages.push_back(proxy);
  return proxy;
}
void TQLUserActionDef::ResolveSharedPages(const IQLUserActionPackageDef& package) {
  // The loop variable is a reference to the slot, so assigning to it replaces the proxy in the
  // list. The slot then holds the package's own page object and not a copy, so a change to that
  // page shows in each action that refers to it.
  for (IQLUserActionPropertyPageDefPtr& page : FPropertyPages) {
    if (!page || !page->IsSharedProxy()) continue;
    // A reference to a page the package lacks stays a reference, never an empty slot.
    if (IQLUserPropPageWithScriptDefPtr shared = package.FindSharedPage(page->GetName())) page = shared;
  }
}
// Accepts a page of whatever name; Validate reports a name that appears twice.
int TQLUserActionDef::AddPropertyPageDef(const IQLUserActionPropertyPageDefPtr& page) {
  FPropertyPages.push_back(page);
  return PropertyPageCount() - 1;
}

IQLUserScriptDefPtr TQLUserActionDef::GetScript(int index) const { return At(FScripts, index); }
IQLUserScriptDefPtr TQLUserActionDef::FindScript(const String& name, bool copy) const {
  IQLUserScriptDefPtr script = FindBy(FScripts, name, [](const auto& s) { return s->GetName(); });
  // With copy set, the caller gets a clone that can be changed freely; without it, edits reach the
  // action's own script. A miss gives null in both cases.
  return script && copy ? script->Clone() : script;
}
String TQLUserActionDef::GetCommonScriptText() const {
  String text;
  // Scripts are chosen by their type and not by the name CommonScript, so another standalone
  // script read from a document is included, in list order.
  for (const IQLUserScriptDefPtr& s : FScripts)
    if (s->GetScriptType() == TQLScriptType::stStandalone) text += s->GetScript();
  return text;
}

String TQLUserActionDef::GetUIScriptLanguage() const {
  // For atScript the UI uses the script language. COM and .NET actions fall back on it only while
  // no UI language is set. Other types return FUIScriptLanguage even when it is empty.
  if (FActionImplType == atScript) return FScriptLanguage;
  if ((FActionImplType == atComObject || FActionImplType == atDotNet) && FUIScriptLanguage.empty())
    return FScriptLanguage;
  return FUIScriptLanguage;
}
void TQLUserActionDef::SetUIScriptLanguage(const String& value) {
  // The value goes to the field that GetUIScriptLanguage reads. For atScript that is the script
  // language, so the language of the action's event scripts changes with it.
  if (FActionImplType == atScript)
    FScriptLanguage = value;
  else
    FUIScriptLanguage = value;
}
void TQLUserActionDef::NewActionID() { FActionID = NewGUIDString(); }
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

String TQLUserActionDef::GetFormattedDescription() const {
  using T = TQLUserActionPropertyType;
  if (FDescriptionFormat.empty()) return FActionName;
  // The action name is filled in first and without regard to case. This happens before the
  // properties, so a property of the same name finds no token left.
  String text = ReplaceText(FDescriptionFormat, u"{Action Name}", FActionName);
  // For example, "Copy {Source} x{Count}" with the default "a.txt" for Source and an integer Count
  // without a default gives "Copy a.txt x0".
  for (const IQLUserActionPropertyDefPtr& p : FProperties) {
    // Once no brace is left, the remaining properties cannot match, so the loop ends. The search
    // works on the text built so far, so a default value that itself contains "{Count}" is filled
    // in too when Count comes later in the list.
    const size_t brace = text.find(u'{');
    if (brace == String::npos) break;
    const String token = u"{" + p->GetName() + u"}";
    if (UpperCase(text).find(UpperCase(token), brace) == String::npos) continue;
    String value = p->GetDefaultValue();
    // A property without a default is shown with a zero value for its type: 0, False, the zero
    // date or 0.0. Other types have none, and their token is replaced by nothing.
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
  // CR LF pairs, whether from the format or from a default value, become single spaces to keep the
  // description on one line.
  return ReplaceText(text, String(kCrLf), u" ");
}

void TQLUserActionDef::Validate(TStringList& messages) {
  if (Trim(FActionName).empty()) messages.Add(u"Action name is blank");
  if (FActionID.empty()) messages.Add(u"Action ID is blank");
  auto nameOf = [](const auto& item) { return item->GetName(); };
  // Properties and events are checked through the same name getter: first each later item of an
  // equal name, then the item's own rules.
  CheckDuplicates(FProperties, u"Duplicate property name: ", nameOf,
                  Validator(messages, [&messages](const IQLUserActionPropertyDefPtr& p) { p->Validate(messages); }));
  CheckDuplicates(FEvents, u"Duplicate event name: ", nameOf,
                  Validator(messages, [&messages](const IQLUserActionEventDefPtr& e) { e->Validate(messages); }));
  if (FActionImplType == atDotNet && !FPropertyPageFactory.empty() && !FPropertyPages.empty())
    messages.Add(u"Property pages cannot be loaded from both a Property Page Factory Class and also from Rigwright.");
  // The description format: every {name} must be the action name or a property.
  size_t pos = 0;
  while (pos < FDescriptionFormat.size()) {
    const size_t open = FDescriptionFormat.find(u'{', pos);
    if (open == String::npos) break;
    // A brace followed by a question mark does not start a property name. The scan steps over that
    // brace, and the text up to the next opening brace is not checked.
    if (open + 1 < FDescriptionFormat.size() && FDescriptionFormat[open + 1] == u'?') {
      pos = open + 1;
      continue;
    }
    const size_t close = FDescriptionFormat.find(u'}', open + 1);
    // "Copy {Source" has its brace at 5 and no closing one, so the message ends in "Source". The
    // scan stops there, because no complete name can follow.
    if (close == String::npos) {
      messages.Add(u"Unterminated property name in Format string : " + FDescriptionFormat.substr(open + 1));
      break;
    }
    // In "Copy {Source}" the braces are at 5 and 12, so the name is the 12 - 5 - 1 = 6 characters
    // from 6 on, "Source". The scan then goes on at 13.
    const String name = FDescriptionFormat.substr(open + 1, close - open - 1);
    // The lookup ignores case, as the replacement in GetFormattedDescription does, so a name that
    // passes here is also filled in there.
    if (!SameText(name, u"Action Name") && !FindProperty(name))
      messages.Add(u"Property not found from format string : " + name);
    pos = close + 1;
  }
  // Pages are checked in the UI script language, the action's own scripts in FScriptLanguage. For
  // atScript the two are the same.
  const String uiLanguage = GetUIScriptLanguage();
  CheckDuplicates(
      FPropertyPages, u"Duplicate property page name: ", nameOf,
      Validator(messages, [&](const IQLUserActionPropertyPageDefPtr& p) { p->Validate(messages, uiLanguage); }));
  for (const IQLUserScriptDefPtr& s : FScripts) s->Validate(messages, FScriptLanguage);
}

void TQLUserActionDef::SaveToXML(TXMLDocument& document, TXMLNode parent) {
  TXMLNode e = document.CreateElement(u"action");
  e.SetAttribute(u"name", Escaped(FActionName));
  e.SetAttribute(u"category", Escaped(FCategory));
  e.SetAttribute(u"id", FActionID);
  e.SetAttribute(u"serialize-as", FSerializeAs);
  e.SetAttribute(u"progid", FProgID);
  e.SetAttribute(u"typeenabled", FEnabled ? u"-1" : u"0");
  e.SetAttribute(u"searchkeywords", Escaped(FSearchKeyWords));
  // The code page is written only when it differs from 1, the value that LoadFromXML assumes for a
  // missing attribute.
  if (FCodePage != 1) e.SetAttribute(u"codepage", UIntToStr(FCodePage));
  if (!FPropertyPageFactory.empty()) e.SetAttribute(u"propertypagefactory", FPropertyPageFactory);
  if (!FAssembly.empty()) e.SetAttribute(u"assembly", FAssembly);
  // The format goes out as it is and is read back with AttributeOr, which does not unescape
  // either; the two have to stay a pair.
  e.SetAttribute(u"descriptionformat", FDescriptionFormat);
  WriteTextChild(document, e, u"description", FActionDescription);
  WriteTextChild(document, e, u"bitmap", FIconString, false);
  e.SetAttribute(u"type", QLUserActionTypeToString(FActionImplType));
  e.SetAttribute(u"base", QLUserActionBaseTypeToString(FBaseType));
  e.SetAttribute(u"version", IntToStr(FActionVersion));
  e.SetAttribute(u"author", Escaped(FAuthor));
  e.SetAttribute(u"copyright", Escaped(FCopyright));
  e.SetAttribute(u"autoincver", FAutoIncVer ? u"True" : u"False");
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
  // The same call serves both kinds of page: a page of the action writes its full content, a proxy
  // just its reference.
  for (const IQLUserActionPropertyPageDefPtr& p : FPropertyPages) p->SaveToXML(document, pages);
  if (!FScripts.empty()) {
    TXMLNode scripts = document.CreateElement(u"scripts");
    e.AppendChild(scripts);
    for (const IQLUserScriptDefPtr& s : FScripts) s->SaveToXML(document, scripts);
  }
  Attach(document, parent, e);
}

void TQLUserActionDef::LoadFromXML(TXMLNode e) {
  // Some fields keep their present value when the attribute is missing; others fall back on a
  // fixed one: "Custom" as category, enabled, "{Action Name}" as description format,
  // StandardAction as base type and 0 as version.
  FActionName = UnescapedAttributeOr(e, u"name", FActionName);
  FCategory = e.HasAttribute(u"category") ? UnEscapeForXML(e.GetAttribute(u"category")) : String(u"Custom");
  FActionID = AttributeOr(e, u"id", FActionID);
  FSerializeAs = AttributeOr(e, u"serialize-as", FSerializeAs);
  FProgID = AttributeOr(e, u"progid", FProgID);
  FEnabled = ReadFlag(e, u"typeenabled", true);
  FSearchKeyWords = UnescapedAttributeOr(e, u"searchkeywords", FSearchKeyWords);
  // Read with 64 bits and then narrowed, as the field is unsigned. A text that is not a number
  // gives 1, the same as a missing attribute.
  FCodePage = e.HasAttribute(u"codepage") ? static_cast<uint32_t>(StrToInt64Def(e.GetAttribute(u"codepage"), 1)) : 1;
  FPropertyPageFactory = AttributeOr(e, u"propertypagefactory", FPropertyPageFactory);
  FAssembly = AttributeOr(e, u"assembly", FAssembly);
  FDescriptionFormat = AttributeOr(e, u"descriptionformat", u"{Action Name}");
  ReadTextChild(e, u"description", FActionDescription);
  ReadTextChild(e, u"bitmap", FIconString, false);
  if (e.HasAttribute(u"type")) FActionImplType = QLUserActionStringToType(e.GetAttribute(u"type"));
  // Assigned directly and not through SetBaseType, which would rebuild the scripts before the
  // script language has been read. The one ResetScripts call below does it when everything it
  // needs is in place.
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
    // The presence of the sharedpageproxy attribute picks the proxy class, whatever its value.
    // Proxies stay in the list as references until ResolveSharedPages is called.
    IQLUserActionPropertyPageDefPtr page = node.HasAttribute(u"sharedpageproxy")
                                               ? std::dynamic_pointer_cast<IQLUserActionPropertyPageDef>(
                                                     TCoreIoC::Resolve<IQLUserActionPropertyPageProxyDef>())
                                               : TCoreIoC::Resolve<IQLUserActionPropertyPageDef>();
    page->LoadFromXML(node);
    FPropertyPages.push_back(page);
  }
  // First comes the standard set for the loaded type, base type and language, then the document's
  // texts go on top. So a standard script that the document lacks has its default code, and one
  // that it holds without code becomes empty.
  ResetScripts();
  for (TXMLNode node : GrandChildren(e, u"scripts", u"script")) {
    IQLUserScriptDefPtr read = TCoreIoC::Resolve<IQLUserScriptDef>();
    read->LoadFromXML(node);
    // Names are compared exactly here, case included. A match takes over just the code; type and
    // parameters stay as ResetScripts made them.
    auto same = std::find_if(FScripts.begin(), FScripts.end(),
                             [&](const IQLUserScriptDefPtr& s) { return s->GetName() == read->GetName(); });
    if (same != FScripts.end()) {
      (*same)->SetScript(read->GetScript());
    } else {
      FScripts.push_back(read);
      // A script outside the set keeps the type read from the document and gets parameters if the
      // table for the base type names it. For COM and .NET actions ResetScripts adds only
      // CommonScript, so other scripts in the document arrive this way.
      AddStandardParams(FBaseType, read);
    }
  }
}

String TQLUserActionDef::GetXML() {
  return DocumentXML([this](TXMLDocument& d) { SaveToXML(d, TXMLNode()); });
}

// ---- TQLUserActionPackageDef ----

TQLUserActionPackageDef::TQLUserActionPackageDef() : FOptions(TCoreIoC::Resolve<IQLUserOptionsDef>()) {}

// A bad index throws, so the result can be used without a test for a missing slot. Shared pages
// differ: GetSharedPage answers null.
IQLUserActionDefPtr TQLUserActionPackageDef::GetAction(int index) const {
  CheckRange(FActions, index);
  return FActions[static_cast<size_t>(index)];
}
IQLUserActionDefPtr TQLUserActionPackageDef::FindAction(const String& name) const {
  return FindBy(FActions, name, [](const auto& a) { return a->GetActionName(); });
}
// IDs are compared like names, without regard to case, so a GUID is found in upper or lower case.
IQLUserActionDefPtr TQLUserActionPackageDef::FindActionByID(const String& id) const {
  return FindBy(FActions, id, [](const auto& a) { return a->GetActionID(); });
}
IQLUserActionDefPtr TQLUserActionPackageDef::AddAction(const String& name) {
  auto action = std::make_shared<TQLUserActionDef>(FFileName);
  action->SetActionName(UniqueName(name, [this](const String& n) { return FindAction(n) != nullptr; }));
  action->NewActionID();
  action->SetAuthor(FAuthor);
  action->SetCopyright(FCopyright);
  FActions.push_back(action);
  return action;
}
void TQLUserActionPackageDef::RemoveAction(const IQLUserActionDefPtr& action) {
  // An action from elsewhere gives -1 here, and CheckRange turns that into the range error, so the
  // erase below runs only with a real position.
  const int index = IndexIn(FActions, action);
  CheckRange(FActions, index);
  FActions.erase(FActions.begin() + index);
}
void TQLUserActionPackageDef::DeleteAction(int index) {
  CheckRange(FActions, index);
  FActions.erase(FActions.begin() + index);
}
IQLUserPropertySetDefPtr TQLUserActionPackageDef::GetPropertySet(int index) const {
  CheckRange(FPropertySets, index);
  return FPropertySets[static_cast<size_t>(index)];
}
IQLUserPropertySetDefPtr TQLUserActionPackageDef::FindPropertySet(const String& typeName) const {
  return FindBy(FPropertySets, typeName, [](const auto& p) { return p->GetTypeName(); });
}
IQLUserPropertySetDefPtr TQLUserActionPackageDef::FindPropertySetByID(const String& id) const {
  return FindBy(FPropertySets, id, [](const auto& p) { return p->GetGUID(); });
}
IQLUserPropertySetDefPtr TQLUserActionPackageDef::AddPropertySet(const String& typeName) {
  auto set = std::make_shared<TQLUserPropertySetDef>(FFileName);
  // Naming comes before the push, so that the set does not clash with itself. If "Server" exists,
  // asking for "server" gives "server1".
  set->SetTypeName(UniqueName(typeName, [this](const String& n) { return FindPropertySet(n) != nullptr; }));
  FPropertySets.push_back(set);
  return set;
}
bool TQLUserActionPackageDef::RemovePropertySet(const IQLUserPropertySetDefPtr& set) {
  return RemoveFrom(FPropertySets, set);
}
void TQLUserActionPackageDef::DeletePropertySet(int index) {
  CheckRange(FPropertySets, index);
  FPropertySets.erase(FPropertySets.begin() + index);
}
void TQLUserActionPackageDef::RemoveSharedPage(const IQLUserPropPageWithScriptDefPtr& page) {
  // Here a failed removal is raised as an exception, while RemovePropertySet returns false and
  // DeleteSharedPage does nothing for an index outside the list.
  if (!RemoveFrom(FPropertyPages, page)) throw Exception(u"Unable to delete shared property page");
}
void TQLUserActionPackageDef::DeleteSharedPage(int index) { DeleteAt(FPropertyPages, index); }
IQLUserPropPageWithScriptDefPtr TQLUserActionPackageDef::GetSharedPage(int index) const {
  return At(FPropertyPages, index);
}
IQLUserPropPageWithScriptDefPtr TQLUserActionPackageDef::FindSharedPage(const String& name) const {
  return FindBy(FPropertyPages, name, [](const auto& p) { return p->GetName(); });
}
IQLUserPropPageWithScriptDefPtr TQLUserActionPackageDef::AddSharedPage(const String& name) {
  IQLUserPropPageWithScriptDefPtr page = TCoreIoC::Resolve<IQLUserPropPageWithScriptDef>();
  page->SetName(UniqueName(name, [this](const String& n) { return FindSharedPage(n) != nullptr; }));
  FPropertyPages.push_back(page);
  return page;
}
// Stores the page under the name it has; AddSharedPage would number a taken one. Actions find
// shared pages by name, and the first of two equal names wins.
int TQLUserActionPackageDef::AddSharedPageDef(const IQLUserPropPageWithScriptDefPtr& page) {
  FPropertyPages.push_back(page);
  return SharedPageCount() - 1;
}
void TQLUserActionPackageDef::SwapActions(const IQLUserActionDefPtr& a, const IQLUserActionDefPtr& b) {
  Swap(FActions, a, b);
}
String TQLUserActionPackageDef::GetCommonScript(const String& language) const {
  // The key is lowered here just as in SetCommonScript; a lookup without that would miss
  // "VBScript", which is stored as "vbscript".
  auto it = FCommonScripts.find(LowerCase(language));
  return it == FCommonScripts.end() ? String() : it->second;
}
void TQLUserActionPackageDef::SetCommonScript(const String& language, const String& text) {
  // An empty text means removal, so the map holds only languages that have a script, and
  // WriteDocument can leave out the CommonScript element when the map is empty.
  if (text.empty())
    FCommonScripts.erase(LowerCase(language));
  else
    FCommonScripts[LowerCase(language)] = text;
}
bool TQLUserActionPackageDef::GetIsEncrypted() const {
  // No file name counts as encrypted, which covers a new package and one loaded from an unnamed
  // stream. Otherwise the extension decides, in upper or lower case.
  return FFileName.empty() || LowerExtension(FFileName) == u".qlapx";
}

void TQLUserActionPackageDef::Validate(TStringList& messages) {
  if (FName.empty()) messages.Add(u"Package name is blank");
  FOptions->Validate(messages);
  // The overload with one argument is called, so a scripted page is checked in the language it
  // carries itself.
  CheckDuplicates(
      FPropertyPages, u"Duplicate shared property page name: ", [](const auto& p) { return p->GetName(); },
      Validator(messages, [&messages](const IQLUserPropPageWithScriptDefPtr& p) { p->Validate(messages); }));
  // Holds the serialize-as texts met so far, in lower case. The first action with a text is
  // recorded; a later one with the same text, such as "copy" after "Copy", gets the message.
  std::map<String, bool> seen;
  TStringList scratch;
  for (const IQLUserActionDefPtr& action : FActions) {
    const String name = action->GetActionName();
    const String serializeAs = action->GetSerializeAs();
    if (serializeAs.empty())
      messages.Add(name + u": Serialize A cannot be empty");
    else if (seen.count(LowerCase(serializeAs)))
      messages.Add(name + u": Serialize as is not unique : " + serializeAs);
    else
      seen[LowerCase(serializeAs)] = true;
    // The action writes into the scratch list and not straight into messages, because the action's
    // name has to go in front of each line. Clearing it afterwards keeps one action's lines from
    // being repeated for the next.
    action->Validate(scratch);
    for (int i = 0; i < scratch.Count(); ++i) messages.Add(name + u": " + scratch[i]);
    scratch.Clear();
  }
}

// Goes through the whole validation, so scripts not yet marked valid are sent to the syntax check.
// The answer is true only when the list stays empty.
bool TQLUserActionPackageDef::IsValid() {
  TStringList messages;
  Validate(messages);
  return messages.Count() == 0;
}

bool TQLUserActionPackageDef::ReadDocument(TXMLDocument& document, String& errorText, bool includeDisabled,
                                           bool checkVersion) {
  TXMLNode root = document.DocumentElement();
  // A root without a name attribute is refused before anything is stored, so the package keeps its
  // former values in that case.
  if (!root || !root.HasAttribute(u"name")) {
    errorText = u"Missing action package name attribute";
    return false;
  }
  FName = UnEscapeForXML(root.GetAttribute(u"name"));
  // Without the attribute the version counts as 3; text that is not a number counts as 0. A
  // document is refused only if checkVersion is set and its version is above FPackageVersion.
  const int32_t version = root.HasAttribute(u"qlversion") ? StrToIntDef(root.GetAttribute(u"qlversion"), 0) : 3;
  if (checkVersion && version > FPackageVersion) {
    errorText = u"Invalid Action Package Version: " + IntToStr(version);
    return false;
  }
  ReadTextChild(root, u"description", FDescription);
  String common;
  // These two elements fill the entries "vbscript" and "javascript". The CommonScript element is
  // read after them, so its text for the same language is the one that stays.
  if (ReadTextChild(root, u"CommonVBScript", common)) SetCommonScript(u"VBScript", common);
  if (ReadTextChild(root, u"CommonJScript", common)) SetCommonScript(u"JavaScript", common);
  if (TXMLNode scripts = FirstChildElement(root, u"CommonScript")) {
    for (TXMLNode child = scripts.FirstChild(); child && child.NodeType() == TXMLNodeType::Element;
         child = child.NextSibling()) {
      TXMLNode first = child.FirstChild();
      if (child.HasAttribute(u"Language") && first && first.NodeType() == TXMLNodeType::CDATASection)
        SetCommonScript(child.GetAttribute(u"Language"), UnEscapeForXML(first.Text()));
    }
  }
  ReadTextChild(root, u"AssociatedBPL", FAssociatedBPL);
  FAuthor = UnescapedAttributeOr(root, u"author", FAuthor);
  FCopyright = UnescapedAttributeOr(root, u"copyright", FCopyright);
  for (TXMLNode node : GrandChildren(root, u"propertypages", u"propertypage")) {
    // The type asked for here differs from the one AddSharedPage creates: pages read from a
    // document are TQLUserSharedPropertyPage objects, whose scripts also take an Action parameter.
    // The cast brings them to the interface of the list.
    IQLUserPropPageWithScriptDefPtr page =
        std::dynamic_pointer_cast<IQLUserPropPageWithScriptDef>(TCoreIoC::Resolve<IQLUserSharedPropertyPage>());
    page->LoadFromXML(node);
    FPropertyPages.push_back(page);
  }
  for (TXMLNode node : Children(root, u"action")) {
    auto action = std::make_shared<TQLUserActionDef>(FFileName);
    action->LoadFromXML(node);
    // The enabled flag is known only after loading, so a disabled action is read in full and then
    // dropped when includeDisabled is false.
    if (includeDisabled || action->GetEnabled()) FActions.push_back(action);
  }
  for (TXMLNode node : Children(root, u"propertyset")) {
    auto set = std::make_shared<TQLUserPropertySetDef>(FFileName);
    set->LoadFromXML(node);
    FPropertySets.push_back(set);
  }
  // FirstChildElement gives an empty node when there are no options, and the options then leave
  // their values as they are. The call therefore needs no test here.
  FOptions->LoadFromXML(FirstChildElement(root, u"options"));
  FLastLoaded = Now();
  return true;
}

// Not a pure output step: auto-increment raises the version stored in the action, from 7 to 8 for
// example, and newIds replaces the stored IDs. Writing the same package twice therefore gives two
// different version numbers for such an action.
bool TQLUserActionPackageDef::WriteDocument(TXMLDocument& document, bool newIds) {
  document.SetDeclaration(true);
  TXMLNode root = document.CreateElement(u"qlactionpackage");
  root.SetAttribute(u"name", Escaped(FName));
  root.SetAttribute(u"author", Escaped(FAuthor));
  root.SetAttribute(u"copyright", Escaped(FCopyright));
  root.SetAttribute(u"qlversion", IntToStr(FPackageVersion));
  WriteTextChild(document, root, u"description", FDescription);
  if (!FCommonScripts.empty()) {
    TXMLNode scripts = document.CreateElement(u"CommonScript");
    root.AppendChild(scripts);
    for (const auto& [language, text] : FCommonScripts) {
      if (text.empty()) continue;
      TXMLNode script = document.CreateElement(u"Script");
      script.SetAttribute(u"Language", language);
      script.AppendChild(document.CreateCDATASection(Escaped(text)));
      scripts.AppendChild(script);
    }
  }
  WriteTextChild(document, root, u"AssociatedBPL", FAssociatedBPL);
  document.AsNode().AppendChild(root);
  TXMLNode pages = document.CreateElement(u"propertypages");
  root.AppendChild(pages);
  for (const IQLUserPropPageWithScriptDefPtr& p : FPropertyPages) p->SaveToXML(document, pages);
  for (const IQLUserActionDefPtr& action : FActions) {
    // Version and ID are changed before the action writes itself, so that the object and the
    // document agree afterwards.
    if (action->GetAutoIncVer()) action->SetActionVersion(action->GetActionVersion() + 1);
    if (newIds) action->NewActionID();
    action->SaveToXML(document, root);
  }
  for (const IQLUserPropertySetDefPtr& set : FPropertySets) set->SaveToXML(document, root);
  FOptions->SaveToXML(document, root);
  int indent = 0;
  // The formatting works on the finished tree, so it has to come after the last child has been
  // added.
  PrettyFormatXML(root, 2, indent);
  return true;
}

bool TQLUserActionPackageDef::LoadFromXMLFile(const String& fileName, String& errorText, bool includeDisabled,
                                              bool checkVersion) {
  errorText.clear();
  TFileStatus status;
  // A missing file is no error: the method returns true, reads nothing and leaves FFileName alone.
  // A caller that has to know must test for the file itself.
  if (!CurrentFileSystem().Stat(ToUtf8(fileName), status)) return true;
  TXMLDocument document;
  if (!document.Load(fileName)) {
    errorText = document.ParseError().Reason;
    return false;
  }
  if (!ReadDocument(document, errorText, includeDisabled, checkVersion)) return false;
  // The name changes only after a good read, so a failed load leaves the package tied to its
  // former file.
  FFileName = fileName;
  return true;
}

// With newIds the actions get new IDs in the document and in memory alike, so a copy saved under
// another name does not share them with the first file. The package belongs to the new file name
// from then on.
bool TQLUserActionPackageDef::SaveToFile(const String& fileName, bool newIds) {
  TXMLDocument document;
  WriteDocument(document, newIds);
  document.Save(fileName);
  FFileName = fileName;
  return true;
}

bool TQLUserActionPackageDef::SaveToXMLStream(TStream& stream, const String& password) {
  TXMLDocument document;
  if (!WriteDocument(document, false)) return false;
  // The root exists only after WriteDocument, so the attribute is added here at the end. Without a
  // password the attribute is left out, and the document opens whatever password is given.
  if (!password.empty()) document.DocumentElement().SetAttribute(u"Password", password);
  XMLSaveToStream(document, stream);
  return true;
}

namespace {

// The document's password against the given one: a document without one passes.
bool PasswordMatches(TXMLDocument& document, const String& password) {
  TXMLNode root = document.DocumentElement();
  return !root || !root.HasAttribute(u"Password") || SameSecret(root.GetAttribute(u"Password"), password);
}

}  // namespace

bool TQLUserActionPackageDef::LoadFromFile(const String& fileName, String& errorText) {
  errorText.clear();
  // Everything except ".qlapx" is read as plain XML, again without disabled actions and with the
  // version check on. The encrypted form takes the longer way below.
  if (LowerExtension(fileName) != u".qlapx") return LoadFromXMLFile(fileName, errorText, false, true);
  const std::string bytes = CurrentFileSystem().ReadFile(ToUtf8(fileName));
  // The file is read whole and decrypted from one memory stream into another, so this method
  // writes no plain copy to disk.
  TBytesStream cipher(TBytes(bytes.begin(), bytes.end()));
  TMemoryStream plain;
  TCryptoUtils::DecryptStream(cipher, plain, ActionPackagePassPhrase1());
  // After decryption the stream stands behind the last byte written; the parser has to start at
  // the first one.
  plain.SetPosition(0);
  TXMLDocument document;
  if (!XMLLoadFromStream(document, plain)) {
    errorText = document.ParseError().Reason;
    return false;
  }
  bool ok = ReadDocument(document, errorText, false, true);
  // A file is held to its password like a stream: no password given, none may be set.
  if (!PasswordMatches(document, String())) {
    errorText = u"Incorrect password";
    ok = false;
  }
  if (ok) FFileName = fileName;
  return ok;
}

bool TQLUserActionPackageDef::LoadFromStream(TStream& stream, const String& password, String& errorText) {
  // The empty name ends up in FFileName on success, so the package then counts as having no file.
  return LoadFromNamedStream(String(), stream, password, errorText);
}

bool TQLUserActionPackageDef::LoadFromNamedStream(const String& fileName, TStream& stream, const String& password,
                                                  String& errorText) {
  errorText.clear();
  // Reading starts at the beginning wherever the caller left the position, so the stream has to
  // allow seeking.
  stream.SetPosition(0);
  TXMLDocument document;
  if (!XMLLoadFromStream(document, stream)) {
    errorText = document.ParseError().Reason;
    return false;
  }
  bool ok = ReadDocument(document, errorText, false, true);
  if (!PasswordMatches(document, password)) {
    errorText = u"Incorrect password";
    ok = false;
  }
  if (ok) FFileName = fileName;
  return ok;
}

namespace CustomActionTypes {

// Fills the container that the constructors in this code resolve from: TQLUserScriptDef needs its
// parameter list, an action its scripts, a package its options. So it has to run before the first
// of them is created. The once flag lets several callers ask for it, and the registrations run a
// single time.
void RegisterTypes() {
  static TIoCOnceFlag once;
  once.Run([] {
    TCoreIoCRegister::RegisterType<IQLUserActionPropertyPageDef, TQLUserActionPropertyPageDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserPropPageWithScriptDef, TQLUserActionPropertyPageWithScriptDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserActionPropertyPageProxyDef, TQLUserActionPropertyPageProxyDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserSharedPropertyPage, TQLUserSharedPropertyPage>(false);
    TCoreIoCRegister::RegisterType<IQLUserActionControlEventDef, TQLUserActionControlEventDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserActionPropertyDef, TQLUserActionPropertyDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserActionEventDef, TQLUserActionEventDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserActionScriptParamDef, TQLUserActionScriptParamDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserActionScriptParamsDef, TQLUserActionScriptParamsDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserScriptDef, TQLUserScriptDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserActionDef, TQLUserActionDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserOptionsDef, TQLUserOptionsDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserPropertySetDef, TQLUserPropertySetDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserActionPackageDef, TQLUserActionPackageDef>(false);
  });
}

}  // namespace CustomActionTypes

}  // namespace ql
