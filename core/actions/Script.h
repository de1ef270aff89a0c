// The event scripts of actions ("action.script") with their parameter lists, and the message
// object the "OnStatusMessage" script sees.
#pragma once

#include <memory>
#include <vector>

#include "core/actions/Interfaces.h"
#include "platform/rtl/Classes.h"

namespace ql {

QL_ENUM_INFO(TStatusTag, Information, Success, Warning, Error, Debug)

// One declared parameter. Parameters are declared by the action, never stored.
class TScriptParam final : public IQLActionScriptParameter {
 public:
  void SetName(const String& value) override { FName = value; }
  String GetName() const override { return FName; }
  void SetParamType(TScriptParamType value) override { FParamType = value; }
  TScriptParamType GetParamType() const override { return FParamType; }
  Variant GetValue() const override { return FValue; }
  void SetValue(const Variant& value) override { FValue = value; }
  String GetParamTypeInfo() const override { return FParamTypeInfo; }
  void SetParamTypeInfo(const String& value) override { FParamTypeInfo = value; }
  String GetParamTypeName() const override { return FParamTypeName; }
  void SetParamTypeName(const String& value) override { FParamTypeName = value; }

 private:
  String FName, FParamTypeInfo, FParamTypeName;
  TScriptParamType FParamType = ptConst;
  Variant FValue;
};

class TScriptParams final : public IQLActionScriptParams {
 public:
  int GetCount() const override { return static_cast<int>(FItems.size()); }
  IQLActionScriptParameterPtr GetItem(int index) const override;
  IQLActionScriptParameterPtr GetItemByName(const String& name) const override;
  TScriptType GetScriptType() const override { return FScriptType; }
  void SetScriptType(TScriptType value) override { FScriptType = value; }
  IQLActionScriptParameterPtr Add() override;
  IQLActionScriptParameterPtr Add(const String& name, TScriptParamType paramType) override;
  void Delete(int index) override;
  void Clear() override { FItems.clear(); }
  // The value of a parameter by name; empty when there is none.
  Variant GetValue(const String& name) const;
  void SetValue(const String& name, const Variant& value);

 private:
  std::vector<IQLActionScriptParameterPtr> FItems;
  TScriptType FScriptType = stProcedure;
};

// "action.script".
class TBuildScript : public TSerializableObject, public IQLActionScript, public IPropertyPlaces {
  QL_CLASS(TBuildScript)

 public:
  TBuildScript();
  String GetName() const override { return FName; }
  void SetName(const String& value) override { FName = value; }
  String GetScript() const override { return FScript; }
  void SetScript(const String& value) override;
  String GetScriptLanguage() const override { return FScriptLanguage; }
  void SetScriptLanguage(const String& value) override { FScriptLanguage = value; }
  void AddBreakPoint(int line) override;
  void RemoveBreakPoint(int line) override;
  int GetBreakPointCount() const override { return static_cast<int>(FBreakPoints.size()); }
  // EListError outside the list.
  int GetBreakPoint(int index) const override;
  IQLActionScriptParamsPtr Params() const override { return FParams; }
  // The lines as "3,17,42".
  String GetBreakPointsStore() const override;
  // Clears the lines, then takes each comma-separated piece that reads as a number, duplicates
  // included; other pieces are skipped.
  void SetBreakPointsStore(const String& value) override;
  void ClearBreakPoints() override { FBreakPoints.clear(); }
  TSourcePlace GetScriptPlace() const override { return FScriptPlace; }
  void PropertyPlaceRead(const TPropInfo& prop, TSourcePlace place) override;

 private:
  TSourcePlace FScriptPlace;
  String FName;
  String FScript;
  String FScriptLanguage = u"JavaScript";
  std::vector<int> FBreakPoints;
  std::shared_ptr<TScriptParams> FParams;
};

// A new script object.
IQLActionScriptPtr CreateScriptObject();

// A message as the "OnStatusMessage" script sees it; the script may rewrite text and severity.
class TActionStatusMessageScriptImpl : public TObject {
  QL_CLASS(TActionStatusMessageScriptImpl)

 public:
  TActionStatusMessageScriptImpl(const String& text, TStatusTag tag, const String& title);
  TActionStatusMessageScriptImpl() : TActionStatusMessageScriptImpl(String(), TStatusTag::Information, String()) {}
  TStringList& Lines() { return FLines; }
  // The lines joined with CR LF, without a final line break.
  String GetMessageText() const;
  void SetMessageText(const String& value) { FLines.SetText(value); }
  String GetMessageTitle() const { return FTitle; }
  void SetMessageTitle(const String& value) { FTitle = value; }
  TStatusTag GetStatusTag() const { return FTag; }
  void SetStatusTag(TStatusTag value) { FTag = value; }

 private:
  TStringList FLines;
  String FTitle;
  TStatusTag FTag;
};

// The script class with the serialization registry. Once per process.
void RegisterActionScriptTypes();

}  // namespace ql
