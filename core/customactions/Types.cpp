// Script definitions and their parameters.
#include "core/customactions/Types.h"

#include <algorithm>

#include "core/appservices/ioc/IoC.h"
#include "core/customactions/Utils.h"
#include "core/foundation/XML.h"
#include "platform/rtl/SysUtils.h"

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

namespace CustomActionTypes {

void RegisterTypes() {
  static TIoCOnceFlag once;
  once.Run([] {
    TCoreIoCRegister::RegisterType<IQLUserActionScriptParamDef, TQLUserActionScriptParamDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserActionScriptParamsDef, TQLUserActionScriptParamsDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserScriptDef, TQLUserScriptDef>(false);
  });
}

}  // namespace CustomActionTypes

}  // namespace ql
