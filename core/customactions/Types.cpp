// The action-definition model with its package document, standard scripts and validation.
#include "core/customactions/Types.h"
#include "core/customactions/Types.Internal.h"

namespace ql {

// ---- TQLUserActionScriptParamDef ----

IQLUserActionScriptParamDefPtr TQLUserActionScriptParamDef::Clone() const {
  auto copy = std::make_shared<TQLUserActionScriptParamDef>(FName, FParamType);
  copy->FValue = FValue;
  return copy;
}

void TQLUserActionScriptParamDef::SaveToXML(TXMLDocument& document, TXMLNode parent) const {
  if (!parent) throw EArgumentNilException(u"A script parameter is written into a parent element");
  TXMLNode element = document.CreateElement(u"parameter");
  element.SetAttribute(u"name", EscapeForXML(FName, true, false));
  element.SetAttribute(u"type", QLUserEventTypeToString(FParamType));
  parent.AppendChild(element);
}

// ---- TQLUserActionScriptParamsDef ----

IQLUserActionScriptParamsDefPtr TQLUserActionScriptParamsDef::Clone() const {
  auto copy = std::make_shared<TQLUserActionScriptParamsDef>();
  for (const IQLUserActionScriptParamDefPtr& p : FParams) copy->FParams.push_back(p->Clone());
  return copy;
}

IQLUserActionScriptParamDefPtr TQLUserActionScriptParamsDef::GetParam(int index) const {
  return index >= 0 && index < Count() ? FParams[static_cast<size_t>(index)] : nullptr;
}

IQLUserActionScriptParamDefPtr TQLUserActionScriptParamsDef::FindParam(const String& name) const {
  for (const IQLUserActionScriptParamDefPtr& p : FParams)
    if (SameText(p->GetName(), name)) return p;
  return nullptr;
}

IQLUserActionScriptParamDefPtr TQLUserActionScriptParamsDef::AddParam(const String& name, TQLEventParamType direction) {
  if (IQLUserActionScriptParamDefPtr existing = FindParam(name)) {
    existing->SetParamType(direction);
    return existing;
  }
  FParams.push_back(std::make_shared<TQLUserActionScriptParamDef>(name, direction));
  return FParams.back();
}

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

TQLUserScriptDef::TQLUserScriptDef(const String& name, const String& script, IQLUserActionScriptParamsDefPtr params,
                                   TQLScriptType scriptType, bool scriptIsValid)
    : FScript(script),
      FName(name),
      FParams(std::move(params)),
      FScriptType(scriptType),
      FScriptIsValid(scriptIsValid) {}

IQLUserScriptDefPtr TQLUserScriptDef::Clone() const {
  return std::make_shared<TQLUserScriptDef>(FName, FScript, FParams->Clone(), FScriptType, FScriptIsValid);
}

void TQLUserScriptDef::SetScript(const String& value) {
  if (value == FScript) return;
  FScript = value;
  FScriptIsValid = false;
}

void TQLUserScriptDef::SaveToXML(TXMLDocument& document, TXMLNode parent) const {
  TXMLNode element = document.CreateElement(u"script");
  element.SetAttribute(u"name", FName);
  element.SetAttribute(u"scripttype", IntToStr(static_cast<int>(FScriptType)));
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
    const int ordinal = StrToInt(element.GetAttribute(u"scripttype"));
    if (ordinal < 0 || ordinal > static_cast<int>(TQLScriptType::stStandalone))
      throw EConvertError(u"'" + IntToStr(ordinal) + u"' is not a valid script type");
    FScriptType = static_cast<TQLScriptType>(ordinal);
  }
  for (TXMLNode child = element.FirstChild(); child; child = child.NextSibling()) {
    if (child.NodeType() != TXMLNodeType::Element || child.NodeName() != u"scriptcode") continue;
    TXMLNode first = child.FirstChild();
    if (first && first.NodeType() == TXMLNodeType::CDATASection) FScript = UnEscapeForXML(first.Text());
    break;
  }
  FScriptIsValid = false;
}

// ---- syntax checks ----

bool CheckDefinitionScriptSyntax(const String& name, const String& text, const String& language,
                                 TStringList& messages) {
  if (text.empty()) return true;
  IQLScriptEngineProviderPtr provider;
  IQLActionScriptEnginePtr engine;
  try {
    provider = TCoreScripting::Provider();
    engine = provider->GetScriptEngine(language, false);
  } catch (const std::exception& e) {
    messages.Add(ExceptionText(e));
    return true;
  }
  if (!engine) return true;
  bool passed = true;
  try {
    engine->SetDisableDebugger(true);
    if (auto checker = std::dynamic_pointer_cast<TQLScriptEngine>(engine)) {
      int32_t line = 0, column = 0;
      String error;
      passed = checker->CheckScriptSyntax(text, line, column, error, false);
      if (!passed)
        messages.Add(name + u" script error at line " + IntToStr(line) + u", char " + IntToStr(column) + u": " + error);
    }
  } catch (...) {
    provider->ReleaseScriptEngine(engine, true);
    throw;
  }
  provider->ReleaseScriptEngine(engine, true);
  return passed;
}

void TQLUserScriptDef::Validate(TStringList& messages, const String& language) {
  if (FScriptIsValid) return;
  const String text =
      GetScriptHeader(language, String()) + String(kCrLf) + FScript + String(kCrLf) + GetScriptFooter(language);
  FScriptIsValid = CheckDefinitionScriptSyntax(FName, text, language, messages);
}

String TQLUserScriptDef::GetScriptHeader(const String& language, const String& methodPrefix) const {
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
  return FScriptType == TQLScriptType::stProcedure ? cls->GetScriptFooter() : cls->GetScriptFunctionFooter();
}

// ---- TQLUserActionPropertyDef ----

void TQLUserActionPropertyDef::SaveToXML(TXMLDocument& document, TXMLNode parent) const {
  using T = TQLUserActionPropertyType;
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
  FPropertyType =
      element.HasAttribute(u"type") ? QLUserPropertyStringToType(element.GetAttribute(u"type")) : T::ptString;
  FRequired = ReadFlag(element, u"required", false);
  FEncrypted = ReadFlag(element, u"encrypted", false);
  if (FPropertyType == T::ptString) {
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
  return InsertParameter(nullptr, name, direction);
}

IQLUserActionScriptParamDefPtr TQLUserActionEventDef::InsertParameter(const IQLUserActionScriptParamDefPtr& before,
                                                                      const String& name, TQLEventParamType direction) {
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
  if (value == FScript) return;
  FScript = value;
  FScriptIsValid = false;
}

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
  element.SetAttribute(u"parameters", FParameters.CommaText());
  WriteTextChild(document, element, u"scriptcode", FScript);
  Attach(document, parent, element);
}

void TQLUserActionControlEventDef::LoadFromXML(TXMLNode element) {
  FName = AttributeOr(element, u"name", FName);
  FControlName = AttributeOr(element, u"controlname", FControlName);
  if (element.HasAttribute(u"parameters")) FParameters.SetCommaText(element.GetAttribute(u"parameters"));
  ReadTextChild(element, u"scriptcode", FScript);
  FScriptIsValid = false;
}

void TQLUserActionControlEventDef::Validate(TStringList& messages, const String& language) {
  if (FScriptIsValid) return;
  if (SameText(language, u"PowerShell")) {
    FScriptIsValid = true;
    return;
  }
  const String text =
      GetScriptHeader(language, FControlName) + String(kCrLf) + FScript + String(kCrLf) + GetScriptFooter(language);
  FScriptIsValid = CheckDefinitionScriptSyntax(FControlName + FName, text, language, messages);
}

// ---- property pages ----

TQLUserActionPropertyPageDef::TQLUserActionPropertyPageDef() : FControlsXMLSource(u"<controls/>") {
  MakeScripts({u"Action", u"Page", u"Properties"});
}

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
  for (const IQLUserScriptDefPtr& s : {FReadDataScript, FWriteDataScript, FValidateScript})
    s->GetParams()->AddParam(param, ptIn);
}

void TQLUserActionPropertyPageDef::WriteAttributes(TXMLNode) const {}

void TQLUserActionPropertyPageDef::SaveToXML(TXMLDocument& document, TXMLNode parent) const {
  TXMLNode element = document.CreateElement(u"propertypage");
  element.SetAttribute(u"name", Escaped(FName));
  WriteAttributes(element);
  // The controls are markup of their own: a deep copy of its root element. Markup that does not
  // parse writes an empty "controls" element rather than losing the page.
  TXMLDocument controls;
  if (controls.LoadXML(FControlsXMLSource) && controls.DocumentElement()) {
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
  if (!events.empty()) {
    FControlEvents.clear();
    for (TXMLNode node : events) {
      IQLUserActionControlEventDefPtr e = TCoreIoC::Resolve<IQLUserActionControlEventDef>();
      e->LoadFromXML(node);
      FControlEvents.push_back(e);
    }
  }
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

void TQLUserActionPropertyPageDef::Validate(TStringList& messages, const String& language) {
  if (Trim(FName).empty()) messages.Add(u"Property Page name is blank");
  for (const IQLUserScriptDefPtr& s : {FReadDataScript, FWriteDataScript, FValidateScript})
    s->Validate(messages, language);
  for (const IQLUserActionControlEventDefPtr& e : FControlEvents) e->Validate(messages, language);
}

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
  CheckRange(FControlEvents, index);
  FControlEvents.erase(FControlEvents.begin() + index);
}

IQLUserActionControlEventDefPtr TQLUserActionPropertyPageDef::GetControlEvent(int index) const {
  return At(FControlEvents, index);
}

IQLUserActionControlEventDefPtr TQLUserActionPropertyPageDef::FindControlEvent(const String& name) const {
  return FindBy(FControlEvents, name, [](const auto& e) { return e->GetName(); });
}

void TQLUserActionPropertyPageDef::RenameControls(const TStringList& renames) {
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
  MakeScripts({u"Page", u"Properties"});
  FControlsXMLSource = u"<controls/>";
}

void TQLUserActionPropertyPageWithScriptDef::WriteAttributes(TXMLNode element) const {
  element.SetAttribute(u"language", FScriptLanguage);
}

void TQLUserActionPropertyPageWithScriptDef::LoadFromXML(TXMLNode element) {
  TQLUserActionPropertyPageDef::LoadFromXML(element);
  FScriptLanguage = AttributeOr(element, u"language", FScriptLanguage);
}

void TQLUserActionPropertyPageWithScriptDef::Validate(TStringList& messages, const String&) {
  TQLUserActionPropertyPageDef::Validate(messages, FScriptLanguage);
}

void TQLUserActionPropertyPageWithScriptDef::Validate(TStringList& messages) {
  TQLUserActionPropertyPageDef::Validate(messages, FScriptLanguage);
}

TQLUserSharedPropertyPage::TQLUserSharedPropertyPage() { AppendScriptParam(u"Action"); }

void TQLUserActionPropertyPageProxyDef::SaveToXML(TXMLDocument& document, TXMLNode parent) const {
  if (!parent) throw EArgumentNilException(u"A shared page reference is written into a parent element");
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
int TQLUserOptionsDef::AddPropertyDef(const IQLUserActionPropertyDefPtr& property) {
  FProperties.push_back(property);
  return PropertyCount() - 1;
}
IQLUserActionPropertyDefPtr TQLUserOptionsDef::InsertProperty(const IQLUserActionPropertyDefPtr& before,
                                                              const String& name, TQLUserActionPropertyType type,
                                                              bool required) {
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
  if (!element) return;
  ReadTextChild(element, u"bitmap", FIconString, false);
  FOptionTitle = AttributeOr(element, u"title", FOptionTitle);
  FOptionGUID = AttributeOr(element, u"guid", FOptionGUID);
  FCategory = AttributeOr(element, u"category", FCategory);
  FOptionsKeyName = AttributeOr(element, u"optionkeyname", FOptionsKeyName);
  if (element.HasAttribute(u"framehelptopic"))
    FOptionsFrameHelpTopic = static_cast<uint32_t>(StrToInt64(element.GetAttribute(u"framehelptopic")));
  FOptionsLocation = element.GetAttribute(u"optionslocation") == u"USER" ? olUser : olMachine;
  FSearchKeyWords = UnescapedAttributeOr(element, u"searchkeywords", FSearchKeyWords);
  ReadProperties(element, u"properties", FProperties);
  for (TXMLNode node : GrandChildren(element, u"optionpages", u"propertypage")) {
    auto page = std::make_shared<TQLUserActionPropertyPageWithScriptDef>();
    page->LoadFromXML(node);
    FOptionPages.push_back(page);
  }
}

void TQLUserOptionsDef::Validate(TStringList& messages) const {
  auto pageName = [](const auto& p) { return p->GetName(); };
  CheckDuplicates(
      FOptionPages, u"Duplicate option page name: ", pageName,
      Validator(messages, [&messages](const IQLUserPropPageWithScriptDefPtr& p) { p->Validate(messages); }));
  CheckDuplicates(FProperties, u"Duplicate option property name: ", pageName,
                  Validator(messages, [&messages](const IQLUserActionPropertyDefPtr& p) { p->Validate(messages); }));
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

}  // namespace ql
