// The if-file-or-folder-exists action: tests a file, a folder, a file pattern or a file set,
// may store the answer in a variable and fails by its mode.
#pragma once

#include "core/actions/Base.h"

namespace ql::filepack {

QL_ENUM(TFileExistsMode, feFailIfExists, feFailIfMissing, feIgnore)

class TFileExistsAction final : public TQLAction {
  QL_ACTION_CLASS(TFileExistsAction)

 public:
  String GetFormattedDescription() const override;
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 551; }
  String GetQuickHelpFilename() const override { return u"Plugins\\CheckFileExists.html"; }

  // The severity of a result message: Information under feIgnore, else Error for the failing outcome.
  TStatusTag GetStatusTag(bool found) const;

  String GetFileOrDirectory() const { return FFileOrDirectory; }
  void SetFileOrDirectory(const String& value) { FFileOrDirectory = value; }
  String GetFileSet() const { return FFileSet; }
  void SetFileSet(const String& value) { FFileSet = value; }
  // Written by projects of old: true is feFailIfExists, false feFailIfMissing.
  bool GetFailIfExists() const { return FExistsMode == feFailIfExists; }
  void SetFailIfExists(bool value) { FExistsMode = value ? feFailIfExists : feFailIfMissing; }
  TFileExistsMode GetExistsMode() const { return FExistsMode; }
  void SetExistsMode(TFileExistsMode value) { FExistsMode = value; }
  TVariableName GetVariable() const { return FVariable; }
  void SetVariable(const TVariableName& value) { FVariable = value; }
  bool GetUseFileSpec() const { return FUseFileSpec; }
  void SetUseFileSpec(bool value) { FUseFileSpec = value; }

 protected:
  bool Execute() override;

 private:
  bool FileSpecTest();
  bool FileSetTest();

  String FFileOrDirectory, FFileSet;
  TFileExistsMode FExistsMode = feFailIfMissing;
  TVariableName FVariable;
  bool FUseFileSpec = true;
};

}  // namespace ql::filepack
