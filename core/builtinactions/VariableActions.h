// The variable actions: Set Variable (a new value, changed by a modifier and forced to a type),
// Append To Variable, Reset Variable to Default, If Variable Defined (runs its children only when
// a variable is, or is not, defined) and the deprecated Define Variable.
#pragma once

#include "core/actions/Base.h"
#include "core/appservices/Types.h"

namespace ql {

QL_ENUM(TQLSetVariableModifier, smNone, smTrim, smTrimLeft, smTrimRight, smIncludeTrailingBackSlash,
        smExcludeTrailingBackSlash, smExtractFileName, smExtractFilePath, smExtractFileDrive, smExtractFileExt,
        smShortFileName, smAddQuotes, smAddDoubleQuotes, smStripQuotes, smIncrement, smDeincrement, smLowerCase,
        smUpperCase, smEncrypt, smDecrypt, smRemoveFileExt)
QL_ENUM(TQLSetVariableForceType, ftDefault, ftString, ftInteger, ftFloat, ftBoolean, ftDateTime, ftPassword)
QL_ENUM(TAppendSeparator, sepNone, sepCRLF, sepTab)

// The display text of a modifier (empty for smNone) and of a force type.
String SetVariableModifierStrings(TQLSetVariableModifier modifier);
String SetVariableForceType(TQLSetVariableForceType forceType);

// The most specific typed value of a text: a 32-bit integer, else a double, else a Boolean for
// "true"/"false" in any case, else the text itself.
Variant CreateValueType(const String& text);

// The key of the Encrypt and Decrypt modifiers: one key for every project, so a value encrypted in
// one project decrypts in another. The default is the key existing projects were written with;
// change it only during start-up. Safe from any thread.
String GetSetVariableModifierKey();
void SetSetVariableModifierKey(const String& value);

class TSetVariableAction : public TQLAction {
  QL_ACTION_CLASS(TSetVariableAction)

 public:
  int GetHelpTopicID() const override { return 510; }
  String GetQuickHelpFilename() const override { return u"Plugins\\SetVariable.html"; }
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>&) override { return true; }

  // The configured modifier applied to the value, with its message.
  Variant ApplyModifier(const Variant& value);

  String GetNewValue() const { return FNewValue; }
  void SetNewValue(const String& value) {
    FNewValue = value;
    Edited();
  }
  // The stored form of a password: NewValue under the project's string encryption.
  String GetToken() const;
  void SetToken(const String& value);
  TVariableName GetVariableName() const { return FVariableName; }
  void SetVariableName(const TVariableName& value) {
    FVariableName = value;
    Edited();
  }
  TQLSetVariableModifier GetModifier() const { return FModifier; }
  void SetModifier(TQLSetVariableModifier value) {
    FModifier = value;
    Edited();
  }
  bool GetApplyToExisting() const { return FApplyToExisting; }
  void SetApplyToExisting(bool value) {
    FApplyToExisting = value;
    Edited();
  }
  TQLSetVariableForceType GetForceType() const { return FForceType; }
  void SetForceType(TQLSetVariableForceType value) {
    FForceType = value;
    Edited();
  }
  bool GetDoExpandExpression() const { return FDoExpandExpression; }
  void SetDoExpandExpression(bool value) { FDoExpandExpression = value; }
  bool IsNewValueStored() const { return FForceType != ftPassword; }
  bool IsTokenStored() const { return FForceType == ftPassword; }

 protected:
  bool Execute() override;

 private:
  // The run's work; raises on every failure.
  void Assign();
  void MakeDescription(bool secret, String& description) const;
  // Whether the new value is a secret: forced to a password, or set into a password variable.
  bool SetsSecret() const;
  // A stamp no other edit of any action has: the description made last is kept under it.
  static uint64_t NextEdit();
  void Edited() { FEdit = NextEdit(); }

  String FNewValue;
  TVariableName FVariableName;
  TQLSetVariableModifier FModifier = smNone;
  bool FApplyToExisting = false;
  TQLSetVariableForceType FForceType = ftDefault;
  bool FDoExpandExpression = true;
  uint64_t FEdit = NextEdit();
};

class TAppendToVariableAction : public TQLAction {
  QL_ACTION_CLASS(TAppendToVariableAction)

 public:
  String GetQuickHelpFilename() const override { return u"Plugins\\AppendVariable.html"; }
  String GetFormattedDescription() const override;
  void GetHiddenProperties(TStringList& props) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  // Older files said the separator with two flags.
  void Loaded() override;

  TVariableName GetVariableName() const { return FVariableName; }
  void SetVariableName(const TVariableName& value) { FVariableName = value; }
  String GetNewValue() const { return FNewValue; }
  void SetNewValue(const String& value) { FNewValue = value; }
  bool GetExpandVariables() const { return FExpandVariables; }
  void SetExpandVariables(bool value) { FExpandVariables = value; }
  TAppendSeparator GetSeparator() const { return FSeparator; }
  void SetSeparator(TAppendSeparator value) { FSeparator = value; }
  bool GetSeparateWithCRLF() const { return FSeparateWithCRLF; }
  void SetSeparateWithCRLF(bool value) { FSeparateWithCRLF = value; }
  bool GetSeparateWithTAB() const { return FSeparateWithTAB; }
  void SetSeparateWithTAB(bool value) { FSeparateWithTAB = value; }

 protected:
  bool Execute() override;

 private:
  TVariableName FVariableName;
  String FNewValue;
  bool FExpandVariables = true;
  TAppendSeparator FSeparator = sepNone;
  bool FSeparateWithCRLF = false;
  bool FSeparateWithTAB = false;
};

class TQLResetVariableAction : public TQLAction {
  QL_ACTION_CLASS(TQLResetVariableAction)

 public:
  int GetHelpTopicID() const override { return 5250; }
  String GetQuickHelpFilename() const override { return u"ResetVariable.html"; }
  String GetFormattedDescription() const override;

  TVariableName GetQLVariable() const { return FQLVariable; }
  void SetQLVariable(const TVariableName& value) { FQLVariable = value; }

 protected:
  bool Execute() override;

 private:
  TVariableName FQLVariable;
};

// A decision like If .. Then: when it goes against the children, the action is marked skipped and
// the walk passes over them.
class TQLIfVariableDefined : public TQLAction, public IDecisionAction {
  QL_ACTION_CLASS(TQLIfVariableDefined)

 public:
  TQLActionType GetActionType() const override { return atIfThenAction; }
  int GetHelpTopicID() const override { return 5190; }
  String GetQuickHelpFilename() const override { return u"IfVariableDefined.html"; }
  String GetFormattedDescription() const override;
  void GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) override;
  bool TestResult() const override { return FInvert ? !FDefined : FDefined; }

  bool GetFailIfNotDefined() const { return FFailIfNotDefined; }
  void SetFailIfNotDefined(bool value) { FFailIfNotDefined = value; }
  TVariableName GetQLVariable() const { return FQLVariable; }
  void SetQLVariable(const TVariableName& value) { FQLVariable = value; }
  bool GetInvert() const { return FInvert; }
  void SetInvert(bool value) { FInvert = value; }

 protected:
  bool Execute() override;

 private:
  bool FFailIfNotDefined = false;
  TVariableName FQLVariable;
  bool FInvert = false;
  bool FDefined = false;
};

class TQLDefineVariableAction : public TQLAction {
  QL_ACTION_CLASS(TQLDefineVariableAction)

 public:
  int GetHelpTopicID() const override { return 5240; }
  String GetQuickHelpFilename() const override { return u"DefineVariable.html"; }
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;

  String GetQLVariable() const { return FQLVariable; }
  void SetQLVariable(const String& value) { FQLVariable = value; }
  String GetDefaultValue() const { return FDefaultValue; }
  void SetDefaultValue(const String& value) { FDefaultValue = value; }
  bool GetEnvironmentVariable() const { return FEnvironmentVariable; }
  void SetEnvironmentVariable(bool value) { FEnvironmentVariable = value; }
  bool GetMacro() const { return FMacro; }
  void SetMacro(bool value) { FMacro = value; }
  bool GetPersistent() const { return FPersistent; }
  void SetPersistent(bool value) { FPersistent = value; }
  bool GetFailIfAlreadyDefined() const { return FFailIfAlreadyDefined; }
  void SetFailIfAlreadyDefined(bool value) { FFailIfAlreadyDefined = value; }
  bool GetSetDefaultIfUndefined() const { return FSetDefaultIfUndefined; }
  void SetSetDefaultIfUndefined(bool value) { FSetDefaultIfUndefined = value; }
  bool GetSetOptionsIfDefined() const { return FSetOptionsIfDefined; }
  void SetSetOptionsIfDefined(bool value) { FSetOptionsIfDefined = value; }
  bool GetExpandExpressionBeforeSetting() const { return FExpandExpressionBeforeSetting; }
  void SetExpandExpressionBeforeSetting(bool value) { FExpandExpressionBeforeSetting = value; }
  TVariableType GetBasicType() const { return FBasicType; }
  void SetBasicType(TVariableType value) { FBasicType = value; }
  String GetFormatString() const { return FFormatString; }
  void SetFormatString(const String& value) { FFormatString = value; }

 protected:
  bool Execute() override;

 private:
  // The work on a variable that exists already.
  void UpdateDefined(const IVariableNameSpacePtr& nameSpace, const String& name, const String& defaultValue);

  String FQLVariable;
  String FDefaultValue;
  bool FEnvironmentVariable = false;
  bool FMacro = false;
  bool FPersistent = false;
  bool FFailIfAlreadyDefined = false;
  bool FSetDefaultIfUndefined = true;
  bool FSetOptionsIfDefined = false;
  bool FExpandExpressionBeforeSetting = false;
  TVariableType FBasicType = btVariant;
  String FFormatString;
};

// Each type with the action type registry, in the category "Variables". Once per process.
namespace SetVariableAction {
void RegisterAction();
}
namespace AppendToVariableAction {
void RegisterAction();
}
namespace ResetVariableAction {
void RegisterAction();
}
namespace IFVariableDefined {
void RegisterAction();
}
namespace DefineVariableAction {
void RegisterAction();
}

}  // namespace ql
