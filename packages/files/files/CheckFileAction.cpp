// The if-file-or-folder-exists action.
#include "packages/files/files/CheckFileAction.h"

#include <vector>

#include "base/Format.h"
#include "core/variables/ProjectObjects.h"
#include "core/variables/filesets/Objects.h"
#include "packages/files/FileCommon.h"
#include "platform/com/Variant.h"

namespace ql::filepack {

QL_DEFINE_CLASS(TFileExistsAction, TQLAction) {
  using T = TFileExistsAction;
  b.SerializeAs(u"action.file.exists");
  b.String(u"FileOrDirectory", &T::GetFileOrDirectory, &T::SetFileOrDirectory);
  b.String(u"FileSet", &T::GetFileSet, &T::SetFileSet);
  // FailIfExists and ExistsMode write the same field. Leaving this one out of storage means a
  // saved project holds the mode just once.
  b.Bool(u"FailIfExists", &T::GetFailIfExists, &T::SetFailIfExists).Stored(false);
  // The defaults given here and for UseFileSpec must agree with the field initialisers in the
  // header, or a value left out on saving would load as something else.
  b.Enum<TFileExistsMode>(u"ExistsMode", &T::GetExistsMode, &T::SetExistsMode).Default(feFailIfMissing);
  b.String(u"Variable", &T::GetVariable, &T::SetVariable).TypeName(u"TVariableName");
  b.Bool(u"UseFileSpec", &T::GetUseFileSpec, &T::SetUseFileSpec).Default(true);
}

const TQLActionTypeInfo& TFileExistsAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"If File/Folder Exists", u"Directory FileSet Check", false};
  return info;
}

String TFileExistsAction::GetFormattedDescription() const {
  // Just one of the two sources is shown. With the default mode and "a.txt" the text is "Check If
  // [ a.txt ] Exists"; feIgnore reads the same.
  const String subject = FUseFileSpec ? u"[ " + FFileOrDirectory : u"Any File in [ " + FFileSet;
  return (FExistsMode == feFailIfExists ? u"Fail If " : u"Check If ") + subject + u" ] Exists";
}

void TFileExistsAction::GetHiddenProperties(TStringList& props) {
  TQLAction::GetHiddenProperties(props);
  // Hidden because ExistsMode covers it and has a third choice that a boolean cannot show.
  props.Add(u"FailIfExists");
}

void TFileExistsAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line :
       {u"[Check if File/Dir Exists]", u"FileOrDirectory=File or Directory", u"FileSet=FileSet",
        u"ExistsMode=Behaviour if exists/missing.", u"Variable=Variable", u"UseFileSpec=Use FileSpec"})
    alias.Add(line);
}

void TFileExistsAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line :
       {u"FileOrDirectory=The File or Directory to check for", u"FileSet=The name of your FileSet to check",
        u"ExistsMode=The action can be set to fail if the file/dir exists, the file/dir is missing, or never fail",
        u"Variable=Store the boolean result in a variable",
        u"UseFileSpec=If Use FileSpec is false, then the action uses the FileSet"})
    desc.Add(line);
}

// Tests only the source that UseFileSpec selects; the other one may be empty.
bool TFileExistsAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (FUseFileSpec && FFileOrDirectory.empty()) {
    error->AddError(u"File Spec", u"A File Spec must be provided", nullptr);
    return false;
  }
  if (!FUseFileSpec && FFileSet.empty()) {
    error->AddError(u"File Set", u"A File Set must be provided", nullptr);
    return false;
  }
  return true;
}

TStatusTag TFileExistsAction::GetStatusTag(bool found) const {
  if (FExistsMode == feIgnore) return TStatusTag::Information;
  // What counts as failing depends on the mode: under feFailIfExists a hit is an Error, under
  // feFailIfMissing the same hit is a Success. This must stay in step with the switch in Execute.
  const bool failing = FExistsMode == feFailIfExists ? found : !found;
  return failing ? TStatusTag::Error : TStatusTag::Success;
}

// Tries the expanded text as a folder, then as a file, then as a search pattern. The first hit
// sends its message and ends the test, so a plain name never reaches the search if it exists.
bool TFileExistsAction::FileSpecTest() {
  String text;
  if (!TryExpandExpression(u"FileMask", FFileOrDirectory, text, false)) {
    LogError(u"Error expanding file mask: " + FFileOrDirectory);
    return false;
  }
  const std::string path = ToPath(text);
  // An empty path is kept from both direct tests but still goes to the search below.
  if (!path.empty() && winfiles::DirectoryExists(path)) {
    LogInfo(Format(u"Treating [%s] as a directory.", text));
    SendMessage(u"Found directory \"" + text + u"\"", GetStatusTag(true));
    return true;
  }
  LogInfo(Format(u"Treating [%s] as a file.", text));
  if (!path.empty() && winfiles::FileExists(path)) {
    SendMessage(u"Found file \"" + text + u"\"", GetStatusTag(true));
    return true;
  }
  std::vector<winfiles::TFindEntry> entries;
  int error = 0;
  winfiles::FindFiles(WithoutTrailingSeparator(path), winfiles::TFindOptions{}, entries, error);
  if (!entries.empty()) {
    // Several entries may match; the message names the last one in the list.
    SendMessage(u"Found a match (" + Shown(entries.back().Name) + u") for the File Spec (" + text + u")",
                GetStatusTag(true));
    return true;
  }
  SendMessage(u"No match found for File Spec (" + text + u")", GetStatusTag(false));
  return false;
}

bool TFileExistsAction::FileSetTest() {
  if (FFileSet.empty()) {
    LogError(u"FileSet not specified.");
    return false;
  }
  const std::optional<std::vector<String>> files = AcquiredFileSetNames(GetProjectObjectService(), FFileSet);
  if (!files) {
    // No value means the set is unknown, which is logged as an error. A known set without names
    // passes on and is reported as an ordinary missing match.
    LogError(u"Could not find FileSet: " + FFileSet);
    return false;
  }
  bool found = false;
  // One existing file is enough, so the loop stops there and later names are not looked at. Names
  // that are no longer on disk do not count.
  for (const String& file : *files)
    if (winfiles::FileExists(ToPath(file))) {
      LogInfo(u"File Exists : " + file);
      found = true;
      break;
    }
  if (found)
    SendMessage(u"Found files from FileSet (" + FFileSet + u")", GetStatusTag(true));
  else
    SendMessage(u"No match found for files from the FileSet (" + FFileSet + u")", GetStatusTag(false));
  return found;
}

bool TFileExistsAction::Execute() {
  bool found;
  try {
    found = FUseFileSpec ? FileSpecTest() : FileSetTest();
    // The answer is stored before the mode is applied, so the variable is also set when the action
    // then fails. The qualified name is needed because this class's own one-argument SetVariable
    // hides the inherited one.
    if (!FVariable.empty()) TQLAction::SetVariable(FVariable, Variant(found));
  } catch (const std::exception&) {
    // An exception from the test or from storing the variable fails the action in every mode,
    // feIgnore included.
    return false;
  }
  switch (FExistsMode) {
    case feFailIfExists: return !found;
    case feFailIfMissing: return found;
    // feIgnore succeeds with either answer, leaving the variable and the messages to carry it.
    default: return true;
  }
}

}  // namespace ql::filepack
