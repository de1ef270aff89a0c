// The property-set actions: the define action that owns a property set and registers it as a
// project object, and the actions that work on a set found by its name: save and load its values
// to and from an INI file, the registry and the project information file, increment a value, log
// the values, assign values, and join chosen values into a variable.
#pragma once

#include "core/actions/Base.h"
#include "core/interfaces/DeferredBlock.h"
#include "core/variables/propertysets/Interfaces.h"

namespace ql {

class TQLPropertySetDefineAction : public TQLAction, public IMadeAtLoad {
  QL_ACTION_CLASS(TQLPropertySetDefineAction)

 public:
  ~TQLPropertySetDefineAction() override;

  int GetHelpTopicID() const override { return 4690; }
  String GetQuickHelpFilename() const override { return u"PropertySets.html"; }
  String GetFormattedDescription() const override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>&) override { return true; }
  // A property set read as a child becomes this action's set and a project object.
  void AddChildObject(const ISerializablePtr& child) override;
  void GetChildren(const TSerializeChildProc& proc) override;
  void Loaded() override;

  String GetPropertySetName() const { return FPropertySetName; }
  // A name another property set has already becomes "Copy_of_" + the name.
  void SetPropertySetName(const String& value);
  TStringList& GetExcludedProperties() { return FExcludedProperties; }
  void SetExcludedProperties(const TStringList& value) { FExcludedProperties = value; }
  IPropertySetPtr GetPropertySet() const { return FPropertySet; }

 protected:
  bool Execute() override;

 private:
  String FPropertySetName;
  TStringList FExcludedProperties;
  IPropertySetPtr FPropertySet;
};

// An action on one property set: acquires the set under the project object's lock, runs its
// operation and releases the set in every case, so parallel branches never share a set.
class TPropertySetBaseAction : public TQLAction {
  QL_ACTION_CLASS(TPropertySetBaseAction)

 public:
  String GetQuickHelpFilename() const override { return u"PropertySets.html"; }
  String GetFormattedDescription() const override;

  String GetPropertySetName() const { return FPropertySetName; }
  void SetPropertySetName(const String& value) { FPropertySetName = value; }

 protected:
  bool Execute() override;
  // The work on the acquired set; false fails the action.
  virtual bool DoPropertySetOperation(const IPropertySetPtr&) { return true; }
  // PropertySetName as expanded for this run.
  const String& ExpandedSetName() const { return FExpandedSetName; }
  // The property names of the set, less "ObjectID" and "Name".
  static std::vector<String> ValueNames(const IPropertySet& set);
  // Assigns the values of the lines of valuesToSet marked true, each expanded; false after a
  // failure, which has been reported.
  bool AssignValues(IPropertySet& set, const TStringList& valuesToSet, const TStringList& setValuesTo);

 private:
  String FPropertySetName;
  String FExpandedSetName;
};

class TQLPropertySetSaveAction : public TPropertySetBaseAction {
  QL_ACTION_CLASS(TQLPropertySetSaveAction)
};

class TQLPropertySetSaveToINIBaseAction : public TQLPropertySetSaveAction {
  QL_ACTION_CLASS(TQLPropertySetSaveToINIBaseAction)
};

class TQLPropertySetSaveToINIAction : public TQLPropertySetSaveToINIBaseAction {
  QL_ACTION_CLASS(TQLPropertySetSaveToINIAction)

 public:
  int GetHelpTopicID() const override { return 4700; }
  String GetFormattedDescription() const override;
  String GetINIFilename() const { return FINIFilename; }
  void SetINIFilename(const String& value) { FINIFilename = value; }
  String GetSection() const { return FSection; }
  void SetSection(const String& value) { FSection = value; }

 protected:
  bool DoPropertySetOperation(const IPropertySetPtr& set) override;

 private:
  String FINIFilename;
  String FSection;
};

class TQLPropertySetSaveToRegAction : public TQLPropertySetSaveAction {
  QL_ACTION_CLASS(TQLPropertySetSaveToRegAction)

 public:
  int GetHelpTopicID() const override { return 4710; }
  String GetFormattedDescription() const override;
  uint32_t GetRegRoot() const { return FRegRoot; }
  void SetRegRoot(uint32_t value) { FRegRoot = value; }
  String GetRegKey() const { return FRegKey; }
  void SetRegKey(const String& value) { FRegKey = value; }

 protected:
  bool DoPropertySetOperation(const IPropertySetPtr& set) override;

 private:
  uint32_t FRegRoot = 0x80000001u;  // HKEY_CURRENT_USER
  String FRegKey;
};

class TQLPropertySetSaveToQLDAction : public TQLPropertySetSaveAction {
  QL_ACTION_CLASS(TQLPropertySetSaveToQLDAction)

 public:
  int GetHelpTopicID() const override { return 4720; }
  String GetFormattedDescription() const override;

 protected:
  bool DoPropertySetOperation(const IPropertySetPtr& set) override;
};

// The loads: where the stored values are missing, the lines of ValuesToSet marked true give
// their properties the default on the same line of SetValuesTo.
class TQLPropertySetLoadAction : public TPropertySetBaseAction {
  QL_ACTION_CLASS(TQLPropertySetLoadAction)

 public:
  TStringList& GetValuesToSet() { return FValuesToSet; }
  TStringList& GetSetValuesTo() { return FSetValuesTo; }
  bool SetDefaultValues(const IPropertySetPtr& set) { return AssignValues(*set, FValuesToSet, FSetValuesTo); }

 protected:
  // The result of the defaults, after "Loading default values".
  bool LoadDefaults(const IPropertySetPtr& set);

 private:
  TStringList FValuesToSet;
  TStringList FSetValuesTo;
};

class TQLPropertySetLoadFromINIBaseAction : public TQLPropertySetLoadAction {
  QL_ACTION_CLASS(TQLPropertySetLoadFromINIBaseAction)

 public:
  bool GetFailIfFileMissing() const { return FFailIfFileMissing; }
  void SetFailIfFileMissing(bool value) { FFailIfFileMissing = value; }

 private:
  bool FFailIfFileMissing = true;
};

class TQLPropertySetLoadFromINIAction : public TQLPropertySetLoadFromINIBaseAction {
  QL_ACTION_CLASS(TQLPropertySetLoadFromINIAction)

 public:
  int GetHelpTopicID() const override { return 4730; }
  String GetFormattedDescription() const override;
  String GetINIFilename() const { return FINIFilename; }
  void SetINIFilename(const String& value) { FINIFilename = value; }
  String GetSection() const { return FSection; }
  void SetSection(const String& value) { FSection = value; }

 protected:
  bool DoPropertySetOperation(const IPropertySetPtr& set) override;

 private:
  String FINIFilename;
  String FSection;
};

class TQLPropertySetLoadFromRegAction : public TQLPropertySetLoadAction {
  QL_ACTION_CLASS(TQLPropertySetLoadFromRegAction)

 public:
  int GetHelpTopicID() const override { return 4740; }
  String GetFormattedDescription() const override;
  uint32_t GetRegRoot() const { return FRegRoot; }
  void SetRegRoot(uint32_t value) { FRegRoot = value; }
  String GetRegKey() const { return FRegKey; }
  void SetRegKey(const String& value) { FRegKey = value; }
  bool GetFailIfRegKeyMissing() const { return FFailIfRegKeyMissing; }
  void SetFailIfRegKeyMissing(bool value) { FFailIfRegKeyMissing = value; }

 protected:
  bool DoPropertySetOperation(const IPropertySetPtr& set) override;

 private:
  uint32_t FRegRoot = 0x80000001u;  // HKEY_CURRENT_USER
  String FRegKey;
  bool FFailIfRegKeyMissing = true;
};

class TQLPropertySetLoadFromQLDAction : public TQLPropertySetLoadAction {
  QL_ACTION_CLASS(TQLPropertySetLoadFromQLDAction)

 public:
  int GetHelpTopicID() const override { return 4750; }
  String GetFormattedDescription() const override;
  bool GetFailIfFileMissing() const { return FFailIfFileMissing; }
  void SetFailIfFileMissing(bool value) { FFailIfFileMissing = value; }

 protected:
  bool DoPropertySetOperation(const IPropertySetPtr& set) override;

 private:
  bool FFailIfFileMissing = false;
};

class TQLPropertySetIncAction : public TPropertySetBaseAction {
  QL_ACTION_CLASS(TQLPropertySetIncAction)

 public:
  int GetHelpTopicID() const override { return 4760; }
  String GetFormattedDescription() const override;
  String GetTheProperty() const { return FTheProperty; }
  void SetTheProperty(const String& value) { FTheProperty = value; }
  int GetIncrementBy() const { return FIncrementBy; }
  void SetIncrementBy(int value) { FIncrementBy = value; }

 protected:
  bool DoPropertySetOperation(const IPropertySetPtr& set) override;

 private:
  String FTheProperty;
  int FIncrementBy = 1;
};

class TQLPropertySetLogAction : public TPropertySetBaseAction {
  QL_ACTION_CLASS(TQLPropertySetLogAction)

 public:
  int GetHelpTopicID() const override { return 4770; }

 protected:
  bool DoPropertySetOperation(const IPropertySetPtr& set) override;
};

class TQLPropertySetSetValuesAction : public TPropertySetBaseAction {
  QL_ACTION_CLASS(TQLPropertySetSetValuesAction)

 public:
  int GetHelpTopicID() const override { return 4780; }
  TStringList& GetValuesToSet() { return FValuesToSet; }
  TStringList& GetSetValuesTo() { return FSetValuesTo; }

 protected:
  bool DoPropertySetOperation(const IPropertySetPtr& set) override;

 private:
  TStringList FValuesToSet;
  TStringList FSetValuesTo;
};

class TQLPropertySetToVariableAction : public TPropertySetBaseAction {
  QL_ACTION_CLASS(TQLPropertySetToVariableAction)

 public:
  int GetHelpTopicID() const override { return 4790; }
  String GetFormattedDescription() const override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

  TStringList& GetChosenProperties() { return FChosenProperties; }
  TVariableName GetQLVariable() const { return FQLVariable; }
  void SetQLVariable(const TVariableName& value) { FQLVariable = value; }
  String GetPrefix() const { return FPrefix; }
  void SetPrefix(const String& value) { FPrefix = value; }
  String GetSuffix() const { return FSuffix; }
  void SetSuffix(const String& value) { FSuffix = value; }
  String GetSeparator() const { return FSeparator; }
  void SetSeparator(const String& value) { FSeparator = value; }
  String GetPadLength() const { return FPadLength; }
  void SetPadLength(const String& value) { FPadLength = value; }
  String GetPadCharacter() const { return FPadCharacter; }
  void SetPadCharacter(const String& value) { FPadCharacter = value; }

 protected:
  bool DoPropertySetOperation(const IPropertySetPtr& set) override;

 private:
  TStringList FChosenProperties;
  TVariableName FQLVariable;
  String FPrefix;
  String FSuffix;
  String FSeparator;
  String FPadLength;
  String FPadCharacter;
};

// The property-set action types with the action type registry, in the category "Property Sets".
namespace PropertySetActions {
void RegisterActions();
}

}  // namespace ql
