// The variable actions of the file package: variable values saved to and loaded from one section
// of an INI file (string values optionally encrypted with a key), and variable values logged.
// Beside them the headless models of their pages' mapping logic.
#pragma once

#include <memory>
#include <vector>

#include "core/actions/Base.h"

namespace ql::filepack {

class TQLVariablesSaveLoadAction : public TQLAction,
                                   public IActionRenameVariableReferences,
                                   public IQLCustomUnusedVariableSearch {
  QL_CLASS(TQLVariablesSaveLoadAction)

 public:
  TQLVariablesSaveLoadAction();

  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  void GetHiddenProperties(TStringList& props) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  void RenameVariableReference(const String& oldName, const String& newName) override;
  bool IsVariableUsed(const String& variableName) override;
  String GetQuickHelpFilename() const override { return u"Plugins\\VariablesSaveLoad.html"; }

  String GetINIFile() const { return FINIFile; }
  void SetINIFile(const String& value) { FINIFile = value; }
  TStringList& GetVariables() { return FVariables; }
  String GetSectionName() const { return FSectionName; }
  void SetSectionName(const String& value) { FSectionName = value; }
  String GetEncryptionKey() const { return FEncryptionKey; }
  void SetEncryptionKey(const String& value) { FEncryptionKey = value; }

 protected:
  // Expands the file and section; false when either failed (already reported).
  bool ExpandTargets(String& file, String& section);
  // The value of the variable `name` as stored: encrypted when a key is set and `encrypt` says so.
  // A password variable's value is never stored in the clear: that raises, naming the variable.
  String Stored(const String& name, const String& value, bool encrypt);

  String FINIFile, FSectionName, FEncryptionKey;
  TStringList FVariables;
};

class TQLVariablesSaveAction final : public TQLVariablesSaveLoadAction {
  QL_ACTION_CLASS(TQLVariablesSaveAction)

 public:
  TQLVariablesSaveAction();
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  int GetHelpTopicID() const override { return 3170; }
  // Also refuses a password variable to be saved without a key.
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

  bool GetEraseSection() const { return FEraseSection; }
  void SetEraseSection(bool value) { FEraseSection = value; }
  bool GetSaveAll() const { return FSaveAll; }
  void SetSaveAll(bool value) { FSaveAll = value; }

 protected:
  bool Execute() override;

 private:
  bool FEraseSection = true;
  bool FSaveAll = false;
};

class TQLVariablesLoadAction final : public TQLVariablesSaveLoadAction {
  QL_ACTION_CLASS(TQLVariablesLoadAction)

 public:
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  int GetHelpTopicID() const override { return 3180; }

  bool GetFailIfVariableNotDefined() const { return FFailIfVariableNotDefined; }
  void SetFailIfVariableNotDefined(bool value) { FFailIfVariableNotDefined = value; }
  bool GetFailIfVariableNotInIniFile() const { return FFailIfVariableNotInIniFile; }
  void SetFailIfVariableNotInIniFile(bool value) { FFailIfVariableNotInIniFile = value; }
  TStringList& GetVariableTypes() { return FVariableTypes; }
  bool GetCreateVarInINIifNotExists() const { return FCreateVarInINIifNotExists; }
  void SetCreateVarInINIifNotExists(bool value) { FCreateVarInINIifNotExists = value; }
  bool GetIgnoreFileNotFound() const { return FIgnoreFileNotFound; }
  void SetIgnoreFileNotFound(bool value) { FIgnoreFileNotFound = value; }

 protected:
  bool Execute() override;

 private:
  bool FFailIfVariableNotDefined = true;
  bool FFailIfVariableNotInIniFile = true;
  TStringList FVariableTypes;
  bool FCreateVarInINIifNotExists = false;
  bool FIgnoreFileNotFound = false;
};

class TQLLogVariablesAction final : public TQLAction, public IActionRenameVariableReferences {
  QL_ACTION_CLASS(TQLLogVariablesAction)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  void GetHiddenProperties(TStringList& props) override;
  void RenameVariableReference(const String& oldName, const String& newName) override;
  int GetHelpTopicID() const override { return 6170; }
  String GetQuickHelpFilename() const override { return u"Plugins\\LogVariableValues.html"; }

  TStringList& GetVariablesToLog() { return FVariablesToLog; }
  String GetVariableStorageString() const { return FVariablesToLog.Text(); }
  void SetVariableStorageString(const String& value) { FVariablesToLog.SetText(value); }
  bool GetFailIfNotDefined() const { return FFailIfNotDefined; }
  void SetFailIfNotDefined(bool value) { FFailIfNotDefined = value; }
  bool GetLogAllVariables() const { return FLogAllVariables; }
  void SetLogAllVariables(bool value) { FLogAllVariables = value; }

 protected:
  bool Execute() override;

 private:
  TStringList FVariablesToLog;
  bool FFailIfNotDefined = true;
  bool FLogAllVariables = false;
};

// ---- page models ---------------------------------------------------------------------------

// The variables grid of the save/load page: one row per offered variable.
struct TVariableGridRow {
  String Name;
  bool Checked = false;
  String Type = u"String";
};

class TVariablesSaveLoadPageModel {
 public:
  // Fills the grid from the offered names and the action's lists; the label's count is the
  // number of stored entries until the grid is edited.
  void Read(const std::vector<String>& offered, const TStringList& variables, const TStringList* variableTypes);
  // Refills the lists from the checked rows, in grid order; names without a row are dropped.
  void Write(TStringList& variables, TStringList* variableTypes) const;
  void Check(int row, bool checked);
  String SelectedLabel() const;

  std::vector<TVariableGridRow> Rows;

 private:
  int FLabelCount = 0;
};

// The load options page's three radio buttons for a variable missing from the file.
enum class TMissingInIni { Ignore, Fail, Write };
TMissingInIni ReadMissingInIni(bool failIfNotInIni, bool createIfNotExists);
void WriteMissingInIni(TMissingInIni choice, bool& failIfNotInIni, bool& createIfNotExists);

}  // namespace ql::filepack
