// The INI file actions: read one value into a variable, write or delete one value, erase a
// section. Files go through the private-profile INI class; booleans are stored as 1 and 0.
#pragma once

#include "core/actions/Base.h"

namespace ql {
class TCustomIniFile;
}

namespace ql::filepack {

QL_ENUM(TIniValueType, vtString, vtBool, vtInteger)

class TCustomIniFileAction : public TQLAction {
  QL_CLASS(TCustomIniFileAction)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

  virtual void SetValueType(TIniValueType value) { FValueType = value; }
  TIniValueType GetValueType() const { return FValueType; }
  String GetIniFile() const { return FIniFile; }
  void SetIniFile(const String& value) { FIniFile = value; }
  String GetSection() const { return FSection; }
  void SetSection(const String& value) { FSection = value; }
  String GetValueName() const { return FValueName; }
  void SetValueName(const String& value) { FValueName = value; }

 protected:
  // The expanded file name, or false after logging `failText` + the stored name and the error
  // (or "No path to the Ini File specified!" for a name without a folder).
  bool ExpandIniFile(const String& failText, String& fileName);
  // The expanded, trimmed section; an empty one is an error.
  String ExpandSection();
  // Logs the two lines of a failed step.
  void LogFailure(const String& text, const std::exception& e);
  // `expand()` into `value`, or false after logging `failText` and the error it raised.
  template <class TExpand>
  bool Expanded(TExpand expand, const String& failText, String& value) {
    try {
      value = expand();
    } catch (const std::exception& e) {
      LogFailure(failText, e);
      return false;
    }
    return true;
  }
  virtual bool NeedsValueName() const { return true; }

  String FIniFile, FSection, FValueName;
  TIniValueType FValueType = vtString;
};

class TReadIniFileAction final : public TCustomIniFileAction {
  QL_ACTION_CLASS(TReadIniFileAction)

 public:
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 930; }
  String GetQuickHelpFilename() const override { return u"Plugins\\ReadIniFile.html"; }

  void SetValueType(TIniValueType value) override;
  TVariableName GetVariableName() const { return FVariableName; }
  void SetVariableName(const TVariableName& value) { FVariableName = value; }
  String GetDefaultValue() const { return FDefaultValue; }
  void SetDefaultValue(const String& value) { FDefaultValue = value; }
  bool GetExpandVariablesInValue() const { return FExpandVariablesInValue; }
  void SetExpandVariablesInValue(bool value) { FExpandVariablesInValue = value; }

 protected:
  bool Execute() override;

 private:
  TVariableName FVariableName;
  String FDefaultValue;
  bool FExpandVariablesInValue = false;
};

class TWriteIniFileAction final : public TCustomIniFileAction {
  QL_ACTION_CLASS(TWriteIniFileAction)

 public:
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  int GetHelpTopicID() const override { return 940; }
  String GetQuickHelpFilename() const override { return u"Plugins\\WriteIniFile.html"; }

  String GetNewValue() const { return FNewValue; }
  void SetNewValue(const String& value) { FNewValue = value; }
  bool GetAllowCreate() const { return FAllowCreate; }
  void SetAllowCreate(bool value) { FAllowCreate = value; }
  bool GetDeleteIfBlank() const { return FDeleteIfBlank; }
  void SetDeleteIfBlank(bool value) { FDeleteIfBlank = value; }

 protected:
  bool Execute() override;

 private:
  String FNewValue;
  bool FAllowCreate = false;
  bool FDeleteIfBlank = false;
};

class TEraseIniFileSectionAction final : public TCustomIniFileAction {
  QL_ACTION_CLASS(TEraseIniFileSectionAction)

 protected:
  bool Execute() override;
  bool NeedsValueName() const override { return false; }
};

}  // namespace ql::filepack
