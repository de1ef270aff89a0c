// The set-file-attributes action: sets or clears read-only, archive, system and hidden, each on its
// own, for the files of a file pattern (optionally in every subfolder) or of a file set.
#pragma once

#include <string>

#include "core/actions/Base.h"

namespace ql::filepack {

// Declares an action that gives each of four file attributes its own three-way setting: leave, set
// or clear. The custom base class holds the properties, the checks and the whole run, and the
// final class adds only the registration as an action. Execute picks one of two sources, and both
// feed the public ProcessFile, which needs the current attributes of the file because it changes
// them bit by bit.
QL_ENUM(TAttributeSetting, asNone, asSet, asClear)

QL_DECLARE_EXCEPTION(EFileAttributeException, Exception);

// FUseFileSet decides which name counts: FFileSetName when it is on, FFileSpec when it is off. The
// other one is ignored by the run and by Validate.
class TCustomSetFileAttributesAction : public TQLAction {
  QL_CLASS(TCustomSetFileAttributesAction)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 556; }
  String GetQuickHelpFilename() const override { return u"Plugins\\SetFileAttributes.html"; }

  // Expects an expanded path without quotes; RunFileSpec prepares it. Lets EFileAttributeException
  // through to the caller.
  void DoRecursiveAction(const std::string& spec, bool recurse);
  // The attributes passed in must be the current ones of the file, since bits set to asNone are
  // written back from them. Throws EFileAttributeException when the write fails.
  void ProcessFile(const std::string& path, uint32_t attributes);

  String GetFileSpec() const { return FFileSpec; }
  void SetFileSpec(const String& value) { FFileSpec = value; }
  String GetFileSetName() const { return FFileSetName; }
  void SetFileSetName(const String& value) { FFileSetName = value; }
  bool GetRecurse() const { return FRecurse; }
  void SetRecurse(bool value) { FRecurse = value; }
  bool GetLogAllFiles() const { return FLogAllFiles; }
  void SetLogAllFiles(bool value) { FLogAllFiles = value; }
  bool GetFailIfFileNotFound() const { return FFailIfFileNotFound; }
  void SetFailIfFileNotFound(bool value) { FFailIfFileNotFound = value; }
  bool GetUseFileSet() const { return FUseFileSet; }
  void SetUseFileSet(bool value) { FUseFileSet = value; }
  TAttributeSetting GetArchive() const { return FArchive; }
  void SetArchive(TAttributeSetting value) { FArchive = value; }
  TAttributeSetting GetHidden() const { return FHidden; }
  void SetHidden(TAttributeSetting value) { FHidden = value; }
  TAttributeSetting GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(TAttributeSetting value) { FReadOnly = value; }
  TAttributeSetting GetSystemFile() const { return FSystemFile; }
  void SetSystemFile(TAttributeSetting value) { FSystemFile = value; }

 protected:
  bool Execute() override;

 private:
  bool RunFileSet();
  bool RunFileSpec();

  String FFileSpec, FFileSetName;
  bool FRecurse = false;
  bool FLogAllFiles = false;
  bool FFailIfFileNotFound = true;
  bool FUseFileSet = false;
  // asNone is the starting value of all four, and Execute fails until at least one of them is
  // changed.
  TAttributeSetting FArchive = asNone, FHidden = asNone, FReadOnly = asNone, FSystemFile = asNone;
  // State of a single run, not a property: RunFileSpec clears it, ProcessFile sets it.
  bool FProcessed = false;
};

class TSetFileAttributesAction final : public TCustomSetFileAttributesAction {
  QL_ACTION_CLASS(TSetFileAttributesAction)
};

// The designer's value list of a setting, and a typed value back ("SET", "CLEAR" without case,
// anything else none).
String AttributeSettingText(TAttributeSetting value);
TAttributeSetting AttributeSettingOf(const String& text);

}  // namespace ql::filepack
