// The move-directory, rename and file-size actions.
#include "packages/files/hashdate/DirSizeActions.h"

#include <vector>

#include "base/Format.h"
#include "core/variables/ProjectObjects.h"
#include "core/variables/filesets/Objects.h"
#include "packages/files/FileCommon.h"
#include "packages/files/hashdate/UserLocale.h"
#include "platform/com/Variant.h"

namespace ql::filepack {

// Registers and runs three build actions: moving a directory, renaming a file or directory, and
// adding up file sizes. Each QL_DEFINE_CLASS block ties property names to getter and setter pairs,
// and the alias and help lists use the same names as their keys. Validate looks only at the raw
// property text, while Execute expands that text into locals and then works on the converted
// paths. The move and rename actions both end in MoveFileWithProgress and log its error code as
// text. The size action gathers a byte total and a file count from a FileSet, a folder tree or a
// mask, then logs them and stores the results in variables.
QL_DEFINE_CLASS(TQLMoveDirectoryAction, TQLAction) {
  using T = TQLMoveDirectoryAction;
  b.SerializeAs(u"action.directory.move");
  b.String(u"Directory", &T::GetDirectory, &T::SetDirectory);
  b.String(u"DestinationDirectory", &T::GetDestinationDirectory, &T::SetDestinationDirectory);
}

// Registered without properties. The accessors belong to this class, but the derived
// TRenameDirAction publishes them under its own serialized name.
QL_DEFINE_CLASS(TCustomRenameDirAction, TQLAction) {}

QL_DEFINE_CLASS(TRenameDirAction, TCustomRenameDirAction) {
  using T = TRenameDirAction;
  b.SerializeAs(u"action.directory.rename");
  b.String(u"SourceDirectory", &T::GetSourceDirectory, &T::SetSourceDirectory);
  b.String(u"NewDirName", &T::GetNewDirName, &T::SetNewDirName);
  b.String(u"SourceFile", &T::GetSourceFile, &T::SetSourceFile);
  // The default equals the initialiser of FRenameDir in the class, as the one for
  // OverWriteExisting equals its own; change both places together.
  b.Bool(u"RenameDir", &T::GetRenameDir, &T::SetRenameDir).Default(true);
  b.Bool(u"OverWriteExisting", &T::GetOverWriteExisting, &T::SetOverWriteExisting).Default(false);
}

QL_DEFINE_CLASS(TQLGetFileSizeAction, TQLAction) {
  using T = TQLGetFileSizeAction;
  b.SerializeAs(u"action.file.getsize");
  b.String(u"FileName", &T::GetFileName, &T::SetFileName);
  b.String(u"FileSetName", &T::GetFileSetName, &T::SetFileSetName);
  b.Bool(u"UseFileSet", &T::GetUseFileSet, &T::SetUseFileSet).Default(false);
  // The accessors work with TVariableName, so the type name is given as well to tell this property
  // from plain text.
  b.String(u"FormattedSizeVariable", &T::GetFormattedSizeVariable, &T::SetFormattedSizeVariable)
      .TypeName(u"TVariableName");
  b.String(u"ValueInBytesVariable", &T::GetValueInBytesVariable, &T::SetValueInBytesVariable)
      .TypeName(u"TVariableName");
}

// The function-local static is built on the first call and lives until the program ends, so the
// returned reference stays valid for callers.
const TQLActionTypeInfo& TQLMoveDirectoryAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Move Directory", u"Folder", false};
  return info;
}

const TQLActionTypeInfo& TRenameDirAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Rename File or Directory", u"", false};
  return info;
}

const TQLActionTypeInfo& TQLGetFileSizeAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Get File Size", u"", false};
  return info;
}

// ---- move ----

String TQLMoveDirectoryAction::GetFormattedDescription() const {
  return GetActionName() + u" [" + FDirectory + u" -> " + FDestinationDirectory + u"]";
}

// The base class adds its entries first. The bracketed line is a heading, and the others pair a
// property name with its caption, so the left side must match the name registered above.
void TQLMoveDirectoryAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line :
       {u"[Move Directory]", u"Directory=Source Directory", u"DestinationDirectory=Destination Directory"})
    alias.Add(line);
}

void TQLMoveDirectoryAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  desc.Add(u"Directory=Source directory to move");
  desc.Add(u"DestinationDirectory=New complete path for the directory");
}

// Checks both fields before returning, so a user who left both blank gets two errors at once. The
// text is tested before expansion; an expression that expands to nothing is not noticed here.
bool TQLMoveDirectoryAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = true;
  if (FDirectory.empty()) {
    error->AddError(u"Source directory", u"A source directory has not been specified", nullptr);
    ok = false;
  }
  if (FDestinationDirectory.empty()) {
    error->AddError(u"Destination directory", u"A destination directory has not been specified", nullptr);
    ok = false;
  }
  return ok;
}

// Both expressions are expanded before the disk is touched, so a failed expansion leaves the
// directory where it was. The expanded texts are kept for the log, and only the call itself uses
// the converted paths.
bool TQLMoveDirectoryAction::Execute() {
  String source, destination;
  if (!TryExpandExpression(u"Directory", FDirectory, source, true)) return false;
  if (!TryExpandExpression(u"DestinationDirectory", FDestinationDirectory, destination, true)) return false;
  int error = 0;
  // No flags: a rename on one volume, never a copy, never over an existing entry.
  if (winfiles::MoveFileWithProgress(WithoutTrailingSeparator(ToPath(source)),
                                     WithoutTrailingSeparator(ToPath(destination)), nullptr, nullptr, 0, error)) {
    LogSuccess(u"Directory : " + source + u" moved to : " + destination);
    return true;
  }
  LogError(u"Error moving Directory : " + source + u" to : " + destination);
  // The code is filled in by the failed move, so the second log line gives the system's reason
  // beneath the line that names the two paths.
  LogError(u"Error : " + winfiles::ErrorText(error));
  return false;
}

// ---- rename ----

String TCustomRenameDirAction::GetFormattedDescription() const {
  return u"Rename [ " + (FRenameDir ? FSourceDirectory : FSourceFile) + u" ] to [ " + FNewDirName + u" ]";
}

void TRenameDirAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line : {u"[Rename File or Directory]", u"SourceDirectory=Source Directory", u"NewDirName=New Name",
                           u"SourceFile=Source File", u"RenameDir=Rename Directory"})
    alias.Add(line);
}

void TRenameDirAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line : {u"SourceDirectory=The name of the source directory if renaming a directory",
                           u"NewDirName=The new name of the file or directory",
                           u"SourceFile=The name of the file if renaming a file",
                           u"RenameDir=Choose to rename a file or a directory"})
    desc.Add(line);
}

// Only the source that matches RenameDir has to be set; the other may stay blank or hold an old
// value. The new name is needed in both cases, and the errors are collected rather than stopping
// at the first.
bool TCustomRenameDirAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = true;
  if (FRenameDir && FSourceDirectory.empty()) {
    error->AddError(u"Directory", u"The existing directory has not been set", nullptr);
    ok = false;
  }
  if (!FRenameDir && FSourceFile.empty()) {
    error->AddError(u"File", u"The existing file name has not been set", nullptr);
    ok = false;
  }
  if (FNewDirName.empty()) {
    error->AddError(u"New name", u"The new name of the directory or file has not been set", nullptr);
    ok = false;
  }
  return ok;
}

// Renames in three steps: expand the source and check that it exists as the chosen kind, build the
// target path, then move. A directory given while RenameDir is off is looked up with FileExists,
// and a file given while it is on with DirectoryExists, so the setting has to fit what is on disk.
bool TCustomRenameDirAction::Execute() {
  // The trailing space is part of the text, because the messages below put the opening quote
  // directly after it.
  const String kind = FRenameDir ? u"Directory " : u"File ";
  String source, newName;
  if (FRenameDir) {
    if (!TryExpandExpression(u"Directory Name", FSourceDirectory, source, true)) return false;
    if (!winfiles::DirectoryExists(ToPath(source))) {
      LogError(u"Directory \"" + source + u"\" doesn't exist");
      return false;
    }
  } else {
    if (!TryExpandExpression(u"File Name", FSourceFile, source, true)) return false;
    if (!winfiles::FileExists(ToPath(source))) {
      LogError(u"File \"" + source + u"\" doesn't exist");
      return false;
    }
  }
  if (!TryExpandExpression(u"New Name", FNewDirName, newName, true)) return false;
  // The trailing separator must go before ExtractDir is used: "/work/old/" becomes "/work/old",
  // whose directory part is the parent "/work/". With the separator kept, the new name would land
  // inside the old directory.
  const std::string from = WithoutTrailingSeparator(ToPath(source));
  std::string target;
  if (FRenameDir) {
    // A directory keeps its parent, so its new name must be a single path component. The check
    // runs on the expanded text, which also catches separators or a drive colon that came from a
    // variable.
    if (newName.find(u'\\') != String::npos || newName.find(u':') != String::npos ||
        newName.find(u'/') != String::npos) {
      LogError(u"Error: New name contains illegal characters");
      LogError(u"Make sure new name does not contain path or drive information");
      return false;
    }
    target = winfiles::ExtractDir(from) + ToUtf8(newName);
  } else {
    const std::string name = ToPath(newName);
    // A file's new name may carry a path. With the source "/work/a.txt", "b.txt" becomes
    // "/work/b.txt", while "/out/b.txt" is used as it stands and so moves the file too. A relative
    // path such as "sub/b.txt" also has a directory part and is not joined to the source's folder.
    target = winfiles::ExtractDir(name).empty() ? winfiles::ExtractDir(from) + name : name;
  }
  int error = 0;
  // The condition groups as (!FRenameDir && FOverWriteExisting), so replacing an existing target
  // is possible for files only. For a directory the setting has no effect and the flags stay 0.
  const unsigned flags = !FRenameDir && FOverWriteExisting ? winfiles::MOVEFILE_REPLACE_EXISTING : 0;
  if (winfiles::MoveFileWithProgress(from, target, nullptr, nullptr, flags, error)) {
    LogSuccess(kind + u"\"" + source + u"\" renamed to \"" + newName + u"\"");
    return true;
  }
  LogError(u"Unable to rename " + kind + u"\"" + source + u"\" to \"" + newName + u"\"");
  LogError(winfiles::ErrorText(error));
  return false;
}

// ---- file size ----

String FormatFileSize(int64_t size, const TFormatSettings& settings) {
  // The limits are exclusive: 1023 gives "1023 bytes", while 1024 already goes to the KB line.
  if (size < 1024) return Format(u"%d bytes", size);
  // The divisor is a floating-point number so that the fraction survives: 1536 / 1024.0 is 1.5,
  // shown as "1.5 KB" where the locale uses a point. An integer divisor would drop it.
  if (size < 1048576) return FormatNumberN(size / 1024.0, 1, settings) + u" KB";
  if (size < 1073741824) return FormatNumberN(size / 1048576.0, 1, settings) + u" MB";
  // Gigabytes get a second decimal because one tenth of a GB is already more than 100 MB. For
  // example, 1610612736 bytes are shown as "1.50 GB".
  return FormatNumberN(size / 1073741824.0, 2, settings) + u" GB";
}

String TQLGetFileSizeAction::GetFormattedDescription() const {
  return GetActionName() + u" [" + (FUseFileSet ? u"FileSet: " + FFileSetName : FFileName) + u"]";
}

void TQLGetFileSizeAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line :
       {u"[File Size]", u"FileName=Filename", u"FileSetName=FileSet Name", u"UseFileSet=Use FileSet",
        u"FormattedSizeVariable=Formatted Size Variable", u"ValueInBytesVariable=Value In Bytes Variable"})
    alias.Add(line);
}

// Adjacent literals without a comma between them join into one entry, as in the FileName text. A
// comma at that line break would split the help into two entries, the second without a property
// name.
void TQLGetFileSizeAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line :
       {u"FileName=The name of a file, or a file specification such as C:\\Build\\*.dll, or a directory ending in a "
        u"backslash to total all the files below it",
        u"FileSetName=The name of the FileSet if Use FileSet is selected", u"UseFileSet=Indicates if using a FileSet",
        u"FormattedSizeVariable=The name of the variable to save the human readable formatted size string to.",
        u"ValueInBytesVariable=The name of the variable to save the total size value to"})
    desc.Add(line);
}

// The two tests exclude each other through FUseFileSet, so at most one error can arise and
// returning at once loses nothing.
bool TQLGetFileSizeAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (FUseFileSet && FFileSetName.empty()) {
    error->AddError(u"FileSet", u"FileSet name is blank", nullptr);
    return false;
  }
  if (!FUseFileSet && FFileName.empty()) {
    error->AddError(u"FileName", u"File name is blank", nullptr);
    return false;
  }
  return true;
}

// Every file below the folder; links to folders are not entered, so a loop of links ends.
void TQLGetFileSizeAction::AddTree(const std::string& dir, int64_t& size, int64_t& count) {
  // Each level has its own list, while size and count are references to the caller's totals. The
  // caller must set them to zero before the first call.
  std::vector<winfiles::TFindEntry> entries;
  int error = 0;
  winfiles::FindFiles(dir + "/*", winfiles::TFindOptions{}, entries, error);
  for (const winfiles::TFindEntry& entry : entries) {
    if (entry.Attributes & winfiles::faDirectory) {
      // The names are joined to the folder's path, so dir must come without a trailing separator.
      // Folders add neither size nor count themselves; only the files found in them do.
      if (!(entry.Attributes & winfiles::faSymLink)) AddTree(dir + "/" + entry.Name, size, count);
      continue;
    }
    size += entry.Size;
    ++count;
  }
}

// Finds the total by one of three routes, which share the size and count set to zero here, and
// then reports it in the same way for each. The variables are written only at the end, so an early
// error return leaves them as they were.
bool TQLGetFileSizeAction::Execute() {
  int64_t size = 0, count = 0;
  if (FUseFileSet) {
    // Repeats the test from Validate, so a blank name ends with a clear message even if validation
    // did not run first.
    if (FFileSetName.empty()) {
      LogError(u"Error - FileSet name is blank");
      return false;
    }
    // An absent result means that no FileSet of that name was found and is an error. A FileSet
    // that exists but holds no names passes this test and gives a total of zero.
    const std::optional<std::vector<String>> files = AcquiredFileSetNames(GetProjectObjectService(), FFileSetName);
    if (!files) {
      LogError(u"Could not find FileSet: " + FFileSetName);
      return false;
    }
    for (const String& file : *files) {
      std::vector<winfiles::TFindEntry> entries;
      int error = 0;
      winfiles::FindFiles(ToPath(file), winfiles::TFindOptions{}, entries, error);
      if (!entries.empty()) size += entries.front().Size;
      ++count;
    }
    LogInfo(u"Source : " + FFileSetName);
  } else {
    if (FFileName.empty()) {
      LogError(u"Error - File name is blank");
      return false;
    }
    String text;
    if (!TryExpandExpression(u"Filename", FFileName, text, true)) return false;
    const std::string path = ToPath(text);
    if (!path.empty() && path.back() == '/') {
      AddTree(WithoutTrailingSeparator(path), size, count);
    } else {
      std::vector<winfiles::TFindEntry> entries;
      int error = 0;
      winfiles::FindFiles(path, winfiles::TFindOptions{}, entries, error);
      for (const winfiles::TFindEntry& entry : entries) {
        // A mask can match folders as well; they are skipped, so the count covers files only. If
        // nothing matches, both totals stay zero and the action still succeeds.
        if (entry.Attributes & winfiles::faDirectory) continue;
        size += entry.Size;
        ++count;
      }
    }
    LogInfo(u"Source : " + text);
  }
  const String formatted = FormatFileSize(size, UserFormatSettings());
  LogInfo(Format(u"Total Files : %d", count));
  LogInfo(Format(u"Total Size in Bytes : %d", size));
  LogInfo(u"Total formatted size : " + formatted);
  // A blank variable name means that the result is not wanted. This variable receives the plain
  // number for use in calculations, and the next one the rounded display text.
  if (!FValueInBytesVariable.empty()) SetVariable(FValueInBytesVariable, Variant(static_cast<long long>(size)));
  if (!FFormattedSizeVariable.empty()) SetVariable(FFormattedSizeVariable, Variant(formatted));
  LogSuccess(u"Success");
  return true;
}

}  // namespace ql::filepack
