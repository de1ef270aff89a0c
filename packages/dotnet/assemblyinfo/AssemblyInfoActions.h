// The actions over AssemblyInfo files: the updater, which sets attribute values in a set of files
// (from its own list and a version property set, with two event scripts taking part), and the
// loader, which reads one file's version numbers and descriptive attributes into a property set.
// Thread-safety: an action runs on one thread at a time.
#pragma once

#include <vector>

#include "core/actions/Base.h"
#include "core/builtinactions/PropertySetActions.h"
#include "packages/dotnet/assemblyinfo/AssemblyInfo.h"

namespace ql::dotnetpack {

class TQLAssemblyInfoUpdaterAction final : public TQLAction,
                                           public IOrvelAssemblyInfoCallBack,
                                           public IActionRenameVariableReferences {
  QL_ACTION_CLASS(TQLAssemblyInfoUpdaterAction)
 public:
  TQLAssemblyInfoUpdaterAction();

  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  String GetFormattedDescription() const override;
  void AddActionScripts() override;
  void InitialiseScriptParams(const IQLActionScriptPtr& script) override;
  String GetQuickHelpFilename() const override { return u"Plugins\\AssemblyInfoUpdater.html"; }
  int GetHelpTopicID() const override { return 2500; }

  void OnProcessFile(const String& fileName, IOrvelAssemblyInfoUpdater& updater) override;
  void AssemblyInfoProcessMessage(const String& text) override { LogInfo(text); }
  void AssemblyInfoProcessEntry(const String& fileName, const String& entryName, String& entryValue) override;
  void RenameVariableReference(const String& oldName, const String& newName) override;

  TStringList& GetSelection() { return FSelection; }
  void SetSelection(const TStringList& value) { FSelection = value; }
  bool GetBackupFiles() const { return FBackupFiles; }
  void SetBackupFiles(bool value) { FBackupFiles = value; }
  bool GetRecurse() const { return FRecurse; }
  void SetRecurse(bool value) { FRecurse = value; }
  TStringList& GetAttributes() { return FAttributes; }
  void SetAttributes(const TStringList& value) { FAttributes = value; }
  bool GetFullyQualifyPropSet() const { return FFullyQualifyPropSet; }
  void SetFullyQualifyPropSet(bool value) { FFullyQualifyPropSet = value; }
  bool GetUpdateOnly() const { return FUpdateOnly; }
  void SetUpdateOnly(bool value) { FUpdateOnly = value; }
  bool GetUpdateAssemblyVersion() const { return FUpdateAssemblyVersion; }
  void SetUpdateAssemblyVersion(bool value) { FUpdateAssemblyVersion = value; }
  bool GetUpdateAssemblyFileVersion() const { return FUpdateAssemblyFileVersion; }
  void SetUpdateAssemblyFileVersion(bool value) { FUpdateAssemblyFileVersion = value; }
  String GetPropertySetForVersion() const { return FPropertySetForVersion; }
  void SetPropertySetForVersion(const String& value) { FPropertySetForVersion = value; }

 protected:
  bool Execute() override;

 private:
  bool BuildFileList();
  void SearchFolder(const String& folder, const String& mask);
  bool QueueEntries(IOrvelAssemblyInfoUpdater& updater);
  IPropertySetPtr VersionSet();
  // The event script of that name when it has parameters and text, with Action and FileName set.
  IQLActionScriptPtr PrepareScript(const String& name, const String& fileName);

  TStringList FSelection;
  bool FBackupFiles = true;
  bool FRecurse = false;
  TStringList FAttributes;
  bool FFullyQualifyPropSet = false;
  bool FUpdateOnly = false;
  bool FUpdateAssemblyVersion = false;
  bool FUpdateAssemblyFileVersion = false;
  String FPropertySetForVersion;
  std::vector<String> FFiles;  // this run's files
  std::shared_ptr<TOrvelAssemblyInfo> FUpdater;
};

class TAssemblyInfoToPropSetAction final : public TPropertySetBaseAction, public IOrvelAssemblyInfoCallBack {
  QL_ACTION_CLASS(TAssemblyInfoToPropSetAction)
 public:
  String GetFormattedDescription() const override {
    return u"Load [ " + FAssemblyInfoPath + u" ] to [ " + GetPropertySetName() + u" ]";
  }
  int GetHelpTopicID() const override { return 4755; }

  void OnProcessFile(const String&, IOrvelAssemblyInfoUpdater&) override {}
  void AssemblyInfoProcessMessage(const String& text) override { LogInfo(text); }
  void AssemblyInfoProcessEntry(const String& fileName, const String& entryName, String& entryValue) override;

  String GetAssemblyInfoPath() const { return FAssemblyInfoPath; }
  void SetAssemblyInfoPath(const String& value) { FAssemblyInfoPath = value; }
  bool GetFailIncompleteVersion() const { return FFailIncompleteVersion; }
  void SetFailIncompleteVersion(bool value) { FFailIncompleteVersion = value; }
  bool GetFailNoProperties() const { return FFailNoProperties; }
  void SetFailNoProperties(bool value) { FFailNoProperties = value; }

 protected:
  bool DoPropertySetOperation(const IPropertySetPtr& set) override;

 private:
  void ReadVersion(const String& label, const String& prefix, const String& value);

  String FAssemblyInfoPath;
  bool FFailIncompleteVersion = true;
  bool FFailNoProperties = true;
  std::vector<std::pair<String, String>> FValues;  // this run's name=value pairs
};

// Makes the updater's AddEntry and RemoveEntry known to scripts.
void RegisterAssemblyInfoScriptMethods();

}  // namespace ql::dotnetpack
