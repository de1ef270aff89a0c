// The directory actions.
#include "packages/files/files/DirectoryActions.h"

#include <cerrno>
#include <vector>

#include "base/Format.h"
#include "packages/files/FileCommon.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

// Creates and deletes directories, with the path and the Force switch shared through a common
// base. Both actions expand the path first, treat a state that is already as wanted as a case of
// its own, and turn a caught std::exception into logged errors and a false result. Deleting can
// first empty the folder through DelTree, which goes depth first, and then removes the folder
// itself with one retry after a pause.
QL_DEFINE_CLASS(TFileOrDirectoryAction, TQLAction) {
  using T = TFileOrDirectoryAction;
  b.String(u"FileOrDirectory", &T::GetFileOrDirectory, &T::SetFileOrDirectory);
  b.Bool(u"Force", &T::GetForce, &T::SetForce).Default(false);
}

QL_DEFINE_CLASS(TCreateDirectoryAction, TFileOrDirectoryAction) { b.SerializeAs(u"action.directory.create"); }

QL_DEFINE_CLASS(TDeleteDirectoryAction, TFileOrDirectoryAction) {
  using T = TDeleteDirectoryAction;
  b.SerializeAs(u"action.directory.delete");
  b.Bool(u"DeleteTree", &T::GetDeleteTree, &T::SetDeleteTree).Default(false);
  b.Bool(u"DeleteReadOnly", &T::GetDeleteReadOnly, &T::SetDeleteReadOnly).Default(false);
  b.Bool(u"DeleteHidden", &T::GetDeleteHidden, &T::SetDeleteHidden).Default(false);
  b.Bool(u"LogDeletedFiles", &T::GetLogDeletedFiles, &T::SetLogDeletedFiles).Default(false);
  b.Bool(u"EnableDelay", &T::GetEnableDelay, &T::SetEnableDelay).Default(false);
  b.Bool(u"FailIfNoDirectory", &T::GetFailIfNoDirectory, &T::SetFailIfNoDirectory).Default(false);
}

const TQLActionTypeInfo& TCreateDirectoryAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Create Directory", u"Folder", false};
  return info;
}

const TQLActionTypeInfo& TDeleteDirectoryAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Delete Directory", u"Folder", false};
  return info;
}

namespace {

// ENOENT means that a name is missing, ENOTDIR that a part of the path leading to it is not a
// folder.
bool IsNotFound(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

// ---- the base ----

String TFileOrDirectoryAction::GetFormattedDescription() const {
  return GetActionName() + Format(u" [ %s ]", FFileOrDirectory);
}

void TFileOrDirectoryAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  desc.Add(u"Force=Use Force Directories to create a directory and all parent directories that do not already exist.");
}

// ---- create ----

String TCreateDirectoryAction::GetFormattedDescription() const {
  return u"Create Directory [ " + FFileOrDirectory + u" ]";
}

void TCreateDirectoryAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  alias.Add(u"[Create Directory]");
  alias.SetValue(u"FileOrDirectory", u"Directory");
  alias.Add(u"Force=Force Directories");
}

void TCreateDirectoryAction::GetPropertyHelp(TStringList& desc) {
  TFileOrDirectoryAction::GetPropertyHelp(desc);
  desc.Add(u"FileOrDirectory=The name of the new directory to create.");
  desc.Add(u"Force=Force directories will create the directory and all parent directories that do not already exist.");
}

bool TCreateDirectoryAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!FFileOrDirectory.empty()) return true;
  error->AddError(u"Directory", u"The name of the directory to create has not been set", nullptr);
  return false;
}

bool TCreateDirectoryAction::Execute() {
  String directory;
  try {
    // Converted to a path and back, so that the messages show the path in the form that is used.
    directory = FromUtf8(ToPath(ExpandExpression(FFileOrDirectory, true)));
    // An expression that expands to nothing counts as done: true is returned with no message and
    // nothing is made. Validate has tested just the unexpanded text.
    if (Trim(directory).empty()) return true;
    const std::string path = ToPath(directory);
    if (winfiles::DirectoryExists(path)) {
      LogSuccess(u"Directory already exists: " + directory);
      return true;
    }
    int error = 0;
    // Force picks the call that also makes missing parents: for "a/b/c" with only a present, it
    // makes b and then c.
    const bool made = FForce ? winfiles::ForceDirectories(path, error) : winfiles::CreateDirectory(path, error);
    if (made) {
      LogSuccess(u"Created directory: " + directory);
      return true;
    }
    LogError(u"Unable to create directory: " + directory);
    const String reason = Trim(winfiles::ErrorText(error));
    if (!reason.empty()) LogError(reason);
    return false;
  } catch (const std::exception& e) {
    // The name is empty here if the expansion itself threw, since directory is assigned after it.
    LogError(u"Error creating directory: " + directory);
    LogError(MessageOf(e));
    return false;
  }
}

// ---- delete ----

String TDeleteDirectoryAction::GetFormattedDescription() const {
  return (FDeleteTree ? u"Delete Tree [ " : u"Delete Directory [ ") + FFileOrDirectory + u" ]";
}

void TDeleteDirectoryAction::GetHiddenProperties(TStringList& props) {
  TQLAction::GetHiddenProperties(props);
  // Force comes with the base type but plays no part in deleting, so it is kept out of sight.
  props.Add(u"Force");
}

void TDeleteDirectoryAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  alias.Add(u"[Delete Directory]");
  alias.Add(u"FileOrDirectory=Directory");
  alias.Add(u"DeleteTree=Delete Tree");
  alias.Add(u"DeleteReadOnly=Delete read only directories");
  alias.Add(u"DeleteHidden=Delete hidden directories");
  alias.Add(u"LogDeletedFiles=Log Deleted Files");
}

void TDeleteDirectoryAction::GetPropertyHelp(TStringList& desc) {
  TFileOrDirectoryAction::GetPropertyHelp(desc);
  desc.Add(u"FileOrDirectory=The name of the directory to delete");
  desc.Add(u"DeleteTree=Set this if the directory is not empty and all files and subdirectories will also be deleted");
  desc.Add(u"DeleteReadOnly=Delete Read Only Files, only has any affect when Delete Tree is True");
  desc.Add(
      u"DeleteHidden=Hidden directories will usually cause the action to fail, setting this will force hidden "
      u"directories to be deleted");
  desc.Add(u"LogDeletedFiles=Records the name of each file and subdirectory deleted");
}

bool TDeleteDirectoryAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!FFileOrDirectory.empty()) return true;
  error->AddError(u"Directory", u"The directory to delete has not been set", nullptr);
  return false;
}

// Deletes what the spec matches, going into each real subfolder before removing it, because a
// folder has to be empty to be removed. The folder named in the spec stays and is left to the
// caller. A file that cannot be deleted throws, which leaves all levels of the recursion at once.
void TDeleteDirectoryAction::DelTree(const std::string& spec) {
  const std::string dir = winfiles::ExtractDir(spec);
  std::vector<winfiles::TFindEntry> entries;
  int error = 0;
  // A folder that cannot be listed is passed over in silence; the caller's attempt to remove it
  // then shows whether anything was left.
  if (!winfiles::FindFiles(spec, winfiles::TFindOptions{}, entries, error) || entries.empty()) return;
  for (const winfiles::TFindEntry& entry : entries) {
    const std::string path = dir + entry.Name;
    // A link to a folder counts as a file, so the link is deleted and the contents it leads to are
    // not walked.
    const bool isFolder = (entry.Attributes & winfiles::faDirectory) && !(entry.Attributes & winfiles::faSymLink);
    if (!isFolder) {
      // Attributes are reset on plain files but not on links, where the change could reach the
      // file behind the link.
      if (FDeleteReadOnly && !(entry.Attributes & winfiles::faSymLink))
        winfiles::FileSetAttr(path, winfiles::faNormal, error);
      if (FLogDeletedFiles) LogInfo(u"Deleting " + Shown(path) + u"...");
      error = 0;
      // ENOENT is accepted: a file that vanished since the listing is as good as deleted.
      if (!winfiles::DeleteFile(path, error) && error != ENOENT)
        throw EFailAction(Format(u"Error deleting file : [%s] \r\n%s", Shown(path), winfiles::ErrorText(error)));
      continue;
    }
    const std::string sub = path + "/*.*";
    if (FLogDeletedFiles) LogInfo(u"Recursing directory " + Shown(sub) + u"...");
    DelTree(sub);
    if (FLogDeletedFiles) LogInfo(u"Removing directory " + Shown(path));
    if (FEnableDelay) Sleep(100);
    if (winfiles::RemoveDirectory(path, error)) continue;
    LogWarning(winfiles::ErrorText(error) + u" : Retrying..");
    // The first failure is just a warning; a second passes before the next try, in case something
    // still holds the folder for a moment.
    Sleep(1000);
    if (winfiles::RemoveDirectory(path, error)) continue;
    Sleep(100);
    if (winfiles::DirectoryExists(path) && IsNotFound(error))
      throw EFailAction(Format(u"Error deleting directory : [%s] \r\n%s", Shown(path), winfiles::ErrorText(error)));
  }
}

bool TDeleteDirectoryAction::Execute() {
  String directory;
  try {
    directory = ExpandExpression(FFileOrDirectory, true);
    const std::string path = ToPath(directory);
    if (!winfiles::DirectoryExists(path)) {
      LogSuccess(u"Delete directory not necessary because directory does not exist: " + directory);
      // Nothing to delete is a success unless FailIfNoDirectory is set.
      return !FFailIfNoDirectory;
    }
    // A link to a folder is removed as the link: nothing reaches the folder it leads to.
    const bool isLink = (winfiles::FileGetAttr(WithoutTrailingSeparator(path)) & winfiles::faSymLink) != 0;
    int error = 0;
    // Changes the folder itself, not what is in it; DelTree resets the files it meets on its own.
    // Bits that were not chosen are kept, so DeleteHidden alone leaves read-only set.
    if (!isLink && (FDeleteReadOnly || FDeleteHidden)) {
      uint32_t attributes = winfiles::FileGetAttr(path);
      if (FDeleteReadOnly) attributes &= ~winfiles::faReadOnly;
      if (FDeleteHidden) attributes &= ~winfiles::faHidden;
      winfiles::FileSetAttr(path, attributes, error);
    }
    if (FDeleteTree && !isLink) DelTree(WithoutTrailingSeparator(path) + "/*.*");
    if (FEnableDelay) Sleep(100);
    if (winfiles::RemoveDirectory(path, error)) {
      LogSuccess(u"Directory deleted: " + directory);
      return true;
    }
    // A first failure is logged as a warning, and the removal is tried once more after 1.5
    // seconds.
    LogWarning(winfiles::ErrorText(error) + u" : Retrying..");
    Sleep(1500);
    // Only a directory that is gone counts as deleted, whatever the second try answered.
    if (!winfiles::RemoveDirectory(path, error) && winfiles::DirectoryExists(path))
      throw EFailAction(Format(u"Error deleting directory : [%s] ", winfiles::ErrorText(error)));
    LogSuccess(u"Directory deleted: " + directory);
    return true;
  } catch (const std::exception& e) {
    // The reason is logged first and the folder after it; the folder's name is empty if the
    // expansion was what threw.
    LogError(MessageOf(e));
    LogError(u"Failed to delete directory : " + directory);
    return false;
  }
}

}  // namespace ql::filepack
