// Move a directory, rename a file or directory in place, and add up file sizes into variables.
#pragma once

#include <cstdint>
#include <string>

#include "core/actions/Base.h"
#include "platform/rtl/DateUtils.h"

namespace ql::filepack {

// Declares the actions that move a directory, rename a file or directory, and total file sizes.
// Each holds its settings as plain fields behind getter and setter pairs, which the class
// registration uses to reach them. Validate tests these fields, and Execute turns them into paths
// and results without changing them. The rename action is split in two: a base class with the data
// and behaviour, and a final class that adds the texts and identity of the action.
class TQLMoveDirectoryAction final : public TQLAction {
  QL_ACTION_CLASS(TQLMoveDirectoryAction)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 3110; }
  String GetQuickHelpFilename() const override { return u"Plugins\\MoveDirectory.html"; }

  String GetDirectory() const { return FDirectory; }
  void SetDirectory(const String& value) { FDirectory = value; }
  String GetDestinationDirectory() const { return FDestinationDirectory; }
  void SetDestinationDirectory(const String& value) { FDestinationDirectory = value; }

 protected:
  bool Execute() override;

 private:
  // Both hold the text as entered, possibly with variable expressions. Execute expands it into
  // locals, so each run starts again from the original text.
  String FDirectory, FDestinationDirectory;
};

// Holds the settings of a rename together with its checks and execution. It leaves the alias and
// help lists to the derived class, which also publishes the properties.
class TCustomRenameDirAction : public TQLAction {
  QL_CLASS(TCustomRenameDirAction)

 public:
  String GetFormattedDescription() const override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

  String GetSourceDirectory() const { return FSourceDirectory; }
  void SetSourceDirectory(const String& value) { FSourceDirectory = value; }
  String GetNewDirName() const { return FNewDirName; }
  void SetNewDirName(const String& value) { FNewDirName = value; }
  String GetSourceFile() const { return FSourceFile; }
  void SetSourceFile(const String& value) { FSourceFile = value; }
  bool GetRenameDir() const { return FRenameDir; }
  void SetRenameDir(bool value) { FRenameDir = value; }
  bool GetOverWriteExisting() const { return FOverWriteExisting; }
  void SetOverWriteExisting(bool value) { FOverWriteExisting = value; }

 protected:
  bool Execute() override;

  // FNewDirName is the new name for files too, in spite of its name. Of the two source fields only
  // the one selected by FRenameDir is read.
  String FSourceDirectory, FNewDirName, FSourceFile;
  bool FRenameDir = true;
  // Read only when a file is renamed; a directory rename runs without it.
  bool FOverWriteExisting = false;
};

// Adds no state, and inherits Validate, Execute and the description unchanged. A change to how
// renaming works therefore belongs in the base class.
class TRenameDirAction final : public TCustomRenameDirAction {
  QL_ACTION_CLASS(TRenameDirAction)

 public:
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  int GetHelpTopicID() const override { return 2460; }
  String GetQuickHelpFilename() const override { return u"Plugins\\RenameDirectory.html"; }
};

// The formatted size: bytes below 1 KB, else KB, MB or GB with one, one and two decimals in the
// locale's "n" number form; the unit is chosen from the whole 64-bit size.
String FormatFileSize(int64_t size, const TFormatSettings& settings);

// Adds up sizes from either a FileSet or a file name, mask or folder, as FUseFileSet decides.
// Execute keeps the totals in locals, so nothing carries over from one run to the next.
class TQLGetFileSizeAction final : public TQLAction {
  QL_ACTION_CLASS(TQLGetFileSizeAction)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 8230; }
  String GetQuickHelpFilename() const override { return u"Plugins\\GetFileSize.html"; }

  String GetFileName() const { return FFileName; }
  void SetFileName(const String& value) { FFileName = value; }
  String GetFileSetName() const { return FFileSetName; }
  void SetFileSetName(const String& value) { FFileSetName = value; }
  bool GetUseFileSet() const { return FUseFileSet; }
  void SetUseFileSet(bool value) { FUseFileSet = value; }
  TVariableName GetFormattedSizeVariable() const { return FFormattedSizeVariable; }
  void SetFormattedSizeVariable(const TVariableName& value) { FFormattedSizeVariable = value; }
  TVariableName GetValueInBytesVariable() const { return FValueInBytesVariable; }
  void SetValueInBytesVariable(const TVariableName& value) { FValueInBytesVariable = value; }

 protected:
  bool Execute() override;

 private:
  // Adds to the totals passed in and does not reset them, which lets it call itself for each
  // subfolder.
  void AddTree(const std::string& dir, int64_t& size, int64_t& count);

  String FFileName, FFileSetName;
  bool FUseFileSet = false;
  // Names of variables, not their values. Either may be blank, and then that form of the result is
  // only logged.
  TVariableName FFormattedSizeVariable, FValueInBytesVariable;
};

}  // namespace ql::filepack
