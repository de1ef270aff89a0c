// The script definitions of action-definition packages, their parameter definitions and list.
#pragma once

#include <memory>
#include <vector>

#include "core/customactions/Interfaces.h"

namespace ql {

class TQLUserActionScriptParamDef final : public IQLUserActionScriptParamDef {
 public:
  TQLUserActionScriptParamDef() = default;
  TQLUserActionScriptParamDef(const String& name, TQLEventParamType direction) : FName(name), FParamType(direction) {}

  IQLUserActionScriptParamDefPtr Clone() const override;
  String GetName() const override { return FName; }
  void SetName(const String& value) override { FName = value; }
  Variant GetValue() const override { return FValue; }
  void SetValue(const Variant& value) override { FValue = value; }
  TQLEventParamType GetParamType() const override { return FParamType; }
  void SetParamType(TQLEventParamType value) override { FParamType = value; }
  void SaveToXML(TXMLDocument& document, TXMLNode parent) const override;

 private:
  String FName;
  TQLEventParamType FParamType = ptIn;
  Variant FValue;
};

class TQLUserActionScriptParamsDef final : public IQLUserActionScriptParamsDef {
 public:
  IQLUserActionScriptParamsDefPtr Clone() const override;
  int Count() const override { return static_cast<int>(FParams.size()); }
  IQLUserActionScriptParamDefPtr GetParam(int index) const override;
  IQLUserActionScriptParamDefPtr FindParam(const String& name) const override;
  IQLUserActionScriptParamDefPtr AddParam(const String& name, TQLEventParamType direction) override;
  bool RemoveParam(const IQLUserActionScriptParamDefPtr& param) override;
  void RemoveParamByName(const String& name) override;

 private:
  std::vector<IQLUserActionScriptParamDefPtr> FParams;
};

// Its parameter list comes from the IoC container when it is made.
class TQLUserScriptDef final : public IQLUserScriptDef {
 public:
  TQLUserScriptDef();
  explicit TQLUserScriptDef(const String& name);
  // The copy: name, code, a copy of the parameter list, type and validity.
  TQLUserScriptDef(const String& name, const String& script, IQLUserActionScriptParamsDefPtr params,
                   TQLScriptType scriptType, bool scriptIsValid);

  IQLUserScriptDefPtr Clone() const override;
  String GetName() const override { return FName; }
  void SetName(const String& value) override { FName = value; }
  String GetScript() const override { return FScript; }
  void SetScript(const String& value) override;
  void SaveToXML(TXMLDocument& document, TXMLNode parent) const override;
  void LoadFromXML(TXMLNode element) override;
  IQLUserActionScriptParamsDefPtr GetParams() const override { return FParams; }
  TQLScriptType GetScriptType() const override { return FScriptType; }
  void SetScriptType(TQLScriptType value) override { FScriptType = value; }
  bool GetScriptIsValid() const override { return FScriptIsValid; }
  void SetScriptIsValid(bool value) override { FScriptIsValid = value; }

 private:
  String FScript;
  String FName;
  IQLUserActionScriptParamsDefPtr FParams;
  TQLScriptType FScriptType = TQLScriptType::stFunction;
  bool FScriptIsValid = false;
};

namespace CustomActionTypes {
// Registers the parameter definition, the parameter list and the script definition with the IoC
// container (each not a singleton); a second call does nothing.
void RegisterTypes();
}  // namespace CustomActionTypes

}  // namespace ql
