// The file-set define action: owns one file set of the project, stores it as its child in the
// project file, registers it with the project's objects under its name, and scans it when it
// runs, listing what it found.
#pragma once

#include "core/actions/Base.h"
#include "core/interfaces/DeferredBlock.h"
#include "core/variables/filesets/Objects.h"

namespace ql {

class TQLFileSetDefineAction : public TQLAction, public IMadeAtLoad {
  QL_ACTION_CLASS(TQLFileSetDefineAction)

 public:
  TQLFileSetDefineAction();
  ~TQLFileSetDefineAction() override;

  int GetHelpTopicID() const override { return 6230; }
  String GetQuickHelpFilename() const override { return u"FileSets.html"; }
  String GetFormattedDescription() const override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>&) override { return true; }
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool ShowInCodeCompleteEx(const String& typeName, const String& propertyName) const override;
  void AddChildObject(const ISerializablePtr& child) override;
  void GetChildren(const TSerializeChildProc& proc) override;
  void BeforeDeletion() override;
  // Also signals stop, so that a scan in progress ends.
  void TerminateAction() override;

  String GetFileSetName() const { return FFileSetName; }
  // A name another file set has already becomes "Copy_of_" + the name (as often as needed).
  void SetFileSetName(const String& value);
  IQLFileSetPtr GetFileSetObject() const { return FFileSetObject; }
  std::shared_ptr<TObject> GetFileSetObjectAsObject() const;
  bool GetFailIfNoFiles() const { return FFailIfNoFiles; }
  void SetFailIfNoFiles(bool value) { FFailIfNoFiles = value; }
  String GetBaseDirectory() const;
  void SetBaseDirectory(const String& value);
  bool GetIncludeDateSizeInLog() const { return FIncludeDateSizeInLog; }
  void SetIncludeDateSizeInLog(bool value) { FIncludeDateSizeInLog = value; }
  // The set as a script object; empty without one.
  Variant GetFileSet() const;

 protected:
  bool Execute() override;

 private:
  void DropFileSetObject();
  // The found files as Information messages of at most 250001 lines each.
  void ListFiles(const std::vector<TFileSetItem>& files);
  String RenameWarning() const;

  String FFileSetName;
  String FRenamedFrom;  // the name asked for when another set had it
  IQLFileSetPtr FFileSetObject;
  bool FFailIfNoFiles = false;
  bool FIncludeDateSizeInLog = true;
};

// A line of the define action's listing: the path, or "%s, Size:%s, Date:%s" with the size in
// bytes and the file's date and time.
String FileSetListingLine(const TFileSetItem& item, bool includeDateSize);

namespace FileSetDefineAction {
// The define action with the action type registry. Once per process.
void RegisterAction();
}  // namespace FileSetDefineAction

}  // namespace ql
