// The loop actions over lists built before their first pass: the folders below a folder, the
// lines of a text file, the sections or entries of an INI file, the items of a given list, and
// the files of a file specification or a file set. The loop itself is the iterator base's; these
// classes build the list and answer the value of each pass.
#pragma once

#include <vector>

#include "core/builtinactions/BaseIterator.h"
#include "core/variables/filesets/Objects.h"
#include "platform/rtl/Classes.h"

namespace ql::filepack {

// Declares the choices and classes of the loop actions, which share one pattern. The properties
// hold the user's settings, often as expressions that are expanded only when a run starts, while a
// private list holds the entries of the current run. BeforeFirstIteration must fill that list
// before GetCurrentValue is asked for an entry, and the count and index getters report on the same
// run. Settings that restrict one another are kept consistent by setters defined outside the class
// body, so assigning such fields directly would bypass the rule.
QL_ENUM(TIniIteratorMode, iiSections, iiValues)
QL_ENUM(TQLListSeparator, lsCRLF, lsTab, lsCharacter)

class TFolderIterator final : public TQLBaseIterator {
  QL_ACTION_CLASS(TFolderIterator)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 3210; }
  String GetQuickHelpFilename() const override { return u"Plugins\\FolderIterator.html"; }
  // Passes the signal to the base and also sets FStopped, which the folder search checks for each
  // folder it finds.
  void StopSignalled() override;

  bool BeforeFirstIteration() override;
  void AfterLastIteration() override;
  Variant GetCurrentValue() override;

  String GetStartingFolder() const { return FStartingFolder; }
  void SetStartingFolder(const String& value) { FStartingFolder = value; }
  bool GetRecurse() const { return FRecurse; }
  // Switching this on also switches IncludeFolderPath on.
  void SetRecurse(bool value);
  bool GetIncludeFolderPath() const { return FIncludeFolderPath; }
  // Switching this off also switches Recurse off.
  void SetIncludeFolderPath(bool value);
  bool GetIncludeHiddenSystem() const { return FIncludeHiddenSystem; }
  void SetIncludeHiddenSystem(bool value) { FIncludeHiddenSystem = value; }

 private:
  // Appends the subfolders of `folder` to FList, calling itself for each one when recursing. It
  // throws when a folder cannot be read or a stop is signalled, so FList may then be half filled.
  void Collect(const std::string& folder);

  // Kept as entered; each run expands it anew, so the same action can search another folder next
  // time.
  String FStartingFolder;
  bool FRecurse = false;
  bool FIncludeFolderPath = true;
  bool FIncludeHiddenSystem = false;
  // Cleared before each search and after the loop, so that one run's stop does not carry over to
  // the next.
  bool FStopped = false;
  // Full paths or bare names, depending on FIncludeFolderPath at the time of the search; changing
  // that setting later does not convert them.
  std::vector<String> FList;
};

// Gives out a text file line by line. Blank lines get a pass of their own, as nothing here filters
// them.
class TReadTextFileIterator final : public TQLBaseIterator {
  QL_ACTION_CLASS(TReadTextFileIterator)

 public:
  void GetHiddenProperties(TStringList& props) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 3270; }
  String GetQuickHelpFilename() const override { return u"Plugins\\ReadFileIterator.html"; }

  bool BeforeFirstIteration() override;
  Variant GetCurrentValue() override;

  String GetTextFileName() const { return FTextFileName; }
  void SetTextFileName(const String& value) { FTextFileName = value; }
  // The number of passes equals the number of lines, because BeforeFirstIteration sets the
  // iteration count from FLines.
  int GetLineCount() const { return GetIterationCount(); }
  int GetLineIndex() const { return GetCurrentIteration(); }

 private:
  String FTextFileName;
  // Not released after the loop by this class; the lines stay until the next run clears them.
  TStringList FLines;
};

// Walks either the section names of an INI file or the entries of one section, as FIteratorMode
// says. Results go to up to two variables of its own instead of the loop variable.
class TIniFileIterator final : public TQLBaseIterator {
  QL_ACTION_CLASS(TIniFileIterator)

 public:
  // Lifts the base's demand for a loop variable, which this class does not fill.
  TIniFileIterator();
  String GetFormattedDescription() const override;
  void GetHiddenProperties(TStringList& props) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 3330; }
  String GetQuickHelpFilename() const override { return u"Plugins\\IniFileIterator.html"; }

  bool BeforeFirstIteration() override;
  // Sets the variables for the current pass, so calling it is not a mere read. The returned
  // Variant is empty.
  Variant GetCurrentValue() override;

  String GetIniFilename() const { return FIniFilename; }
  void SetIniFilename(const String& value) { FIniFilename = value; }
  TIniIteratorMode GetIteratorMode() const { return FIteratorMode; }
  void SetIteratorMode(TIniIteratorMode value) { FIteratorMode = value; }
  TVariableName GetSectionsVar() const { return FSectionsVar; }
  void SetSectionsVar(const TVariableName& value) { FSectionsVar = value; }
  String GetSectionName() const { return FSectionName; }
  void SetSectionName(const String& value) { FSectionName = value; }
  TVariableName GetNameVariable() const { return FNameVariable; }
  void SetNameVariable(const TVariableName& value) { FNameVariable = value; }
  TVariableName GetValueVariable() const { return FValueVariable; }
  void SetValueVariable(const TVariableName& value) { FValueVariable = value; }
  int GetItemCount() const { return GetIterationCount(); }
  int GetItemIndex() const { return GetCurrentIteration(); }

 private:
  // FSectionName is used in iiValues mode only; listing the sections does not look at it.
  String FIniFilename, FSectionName;
  TIniIteratorMode FIteratorMode = iiSections;
  // FSectionsVar belongs to iiSections mode, the other two to iiValues mode, where at least one of
  // them must be set.
  TVariableName FSectionsVar, FNameVariable, FValueVariable;
  // Section names, or whole "name=value" entries that GetCurrentValue splits on each pass.
  TStringList FItems;
};

// Iterates over a list typed into the action, cut at line breaks, at tabs or at a separator of the
// user's choice.
class TQLListIterator final : public TQLBaseIterator {
  QL_ACTION_CLASS(TQLListIterator)

 public:
  String GetFormattedDescription() const override;
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  int GetHelpTopicID() const override { return 3140; }
  String GetQuickHelpFilename() const override { return u"Plugins\\ListIterator.html"; }

  bool BeforeFirstIteration() override;
  Variant GetCurrentValue() override;

  // Returns the list itself, not a copy; there is no setter, so callers edit the items through
  // this reference.
  TStringList& GetListOfItems() { return FListOfItems; }
  // Counts the built items, not the lines entered: the single line "a,b" split at commas gives 2.
  // Before the first run it is 0.
  int GetItemCount() const { return FItems.Count(); }
  int GetItemIndex() const { return GetCurrentIteration(); }
  bool GetSkipBlankLines() const { return FSkipBlankLines; }
  void SetSkipBlankLines(bool value) { FSkipBlankLines = value; }
  TQLListSeparator GetListSeparator() const { return FListSeparator; }
  void SetListSeparator(TQLListSeparator value) { FListSeparator = value; }
  String GetSeparatorChar() const { return FSeparatorChar; }
  void SetSeparatorChar(const String& value) { FSeparatorChar = value; }

 private:
  // Rebuilds FItems from FListOfItems and throws when an expansion fails. Some blank items may
  // remain, which the caller removes.
  void BuildList();

  // The setting as entered. BuildList only reads it, so every run starts from the same lines.
  TStringList FListOfItems;
  // The expanded and separated items of the current run.
  TStringList FItems;
  bool FSkipBlankLines = true;
  TQLListSeparator FListSeparator = lsCRLF;
  // Takes effect only when FListSeparator is lsCharacter.
  String FSeparatorChar = u",";
};

// The file iterator: the files (and folders) of a file specification, optionally recursive, or
// of a project file set that it may refresh before the loop and after every pass.
class TCustomFileIterator : public TQLBaseIterator {
  QL_CLASS(TCustomFileIterator)

 public:
  String GetFormattedDescription() const override;
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 950; }
  String GetQuickHelpFilename() const override { return u"Plugins\\FileIterator.html"; }

  Variant GetCurrentValue() override;
  bool BeforeFirstIteration() override;
  void AfterLastIteration() override;
  void AfterEachIteration() override;
  void StopSignalled() override;
  void ResetBuildStatus() override;

  String GetFileSpec() const { return FFileSpec; }
  void SetFileSpec(const String& value) { FFileSpec = value; }
  bool GetRecurse() const { return FRecurse; }
  void SetRecurse(bool value);
  bool GetIncludeFilePath() const { return FIncludeFilePath; }
  void SetIncludeFilePath(bool value);
  int GetFileCount() const { return FFileList.Count(); }
  // Counts from 0, unlike the index getters of the other iterators here: the first pass gives 0,
  // where GetItemIndex would give 1.
  int GetFileIndex() const { return GetCurrentIteration() - 1; }
  bool GetFindAnyFile() const { return FFindAnyFile; }
  void SetFindAnyFile(bool value) { FFindAnyFile = value; }
  bool GetUseFileSet() const { return FUseFileSet; }
  void SetUseFileSet(bool value) { FUseFileSet = value; }
  String GetFileSetName() const { return FFileSetName; }
  void SetFileSetName(const String& value) { FFileSetName = value; }
  bool GetFileSetRefreshBefore() const { return FFileSetRefreshBefore; }
  void SetFileSetRefreshBefore(bool value) { FFileSetRefreshBefore = value; }
  bool GetFileSetRefreshAfterEach() const { return FFileSetRefreshAfterEach; }
  void SetFileSetRefreshAfterEach(bool value) { FFileSetRefreshAfterEach = value; }
  bool GetStrictExtensionMatch() const { return FStrictExtensionMatch; }
  void SetStrictExtensionMatch(bool value) { FStrictExtensionMatch = value; }
  bool GetIncludeRelativePath() const { return FIncludeRelativePath; }
  void SetIncludeRelativePath(bool value);
  TIncludedAttributes GetIncludedAttributes() const { return FIncludedAttributes; }
  void SetIncludedAttributes(TIncludedAttributes value) { FIncludedAttributes = value; }
  // A yes/no view of FIncludedAttributes, with no field of its own. It reads false for files only
  // as well as for files and directories, and setting it to false selects FilesOnly.
  bool GetDirectoriesOnly() const { return FIncludedAttributes == DirectoriesOnly; }
  void SetDirectoriesOnly(bool value) { FIncludedAttributes = value ? DirectoriesOnly : FilesOnly; }

 private:
  void PopulateFileList_FileSpec(const std::string& spec);
  void PopulateFileList_FileSet(bool refresh);
  void LogList();

  String FFileSpec, FFileSetName;
  bool FRecurse = false;
  bool FIncludeFilePath = true;
  bool FFindAnyFile = false;
  bool FUseFileSet = false;
  // On by default, while the refresh after each pass has to be switched on.
  bool FFileSetRefreshBefore = true;
  bool FFileSetRefreshAfterEach = false;
  bool FStrictExtensionMatch = false;
  bool FIncludeRelativePath = false;
  TIncludedAttributes FIncludedAttributes = FilesAndDirectories;
  bool FStopped = false;
  // Backs GetFileCount, so that count follows the list itself and not the base's iteration count.
  TStringList FFileList;
};

// The concrete action: it adds only its action registration, and all behaviour comes from
// TCustomFileIterator.
class TFileIterator final : public TCustomFileIterator {
  QL_ACTION_CLASS(TFileIterator)
};

}  // namespace ql::filepack
