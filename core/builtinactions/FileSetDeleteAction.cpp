// The file-set delete action.
#include "core/builtinactions/FileSetDeleteAction.h"

#include <fnmatch.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "core/actions/Service.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Deletes the files of a set one by one and, with PurgeFolders, empties and removes the folders it
// lists. The base class hands the set to DoFileSetOperation, which sends each item either through
// the tree walk or to a single delete. The helpers return false and leave the reason in errno,
// from which the failure message is made, so a call that may change errno must not come between.
// The first failure ends the run unless failures are ignored.
QL_DEFINE_CLASS(TQLFileSetDeleteAction, TFileSetBaseAction) {
  using T = TQLFileSetDeleteAction;
  b.SerializeAs(u"action.fileset.deletefiles");
  b.Bool(u"IgnoreDeleteFailures", &T::GetIgnoreDeleteFailures, &T::SetIgnoreDeleteFailures).Default(false);
  b.Bool(u"LogEachFileDelete", &T::GetLogEachFileDelete, &T::SetLogEachFileDelete).Default(false);
  b.Bool(u"PurgeFolders", &T::GetPurgeFolders, &T::SetPurgeFolders).Default(false);
}

const TQLActionTypeInfo& TQLFileSetDeleteAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"FileSet Delete Files", String(), false};
  return info;
}

void TQLFileSetDeleteAction::GetPropertyAlias(TStringList& alias) {
  TFileSetBaseAction::GetPropertyAlias(alias);
  alias.Add(u"IgnoreDeleteFailures=Ignore delete failures");
  alias.Add(u"LogEachFileDelete=Log each file deleted");
  alias.Add(u"FileSetName=FileSet name");
}

void TQLFileSetDeleteAction::GetPropertyHelp(TStringList& desc) {
  TFileSetBaseAction::GetPropertyHelp(desc);
  desc.Add(u"IgnoreDeleteFailures=Do not fail the action or stop deleting files if a file fails to be deleted");
  desc.Add(u"LogEachFileDelete=Write the filename to the log for each file as it's being deleted");
  desc.Add(u"FileSetName=The name of the FileSet to use");
}

namespace {

// Deletes a file or a symbolic link (never what a link leads to). A file without any write
// permission is read-only and is refused unless clearAttributes, as deleting it would be where
// the attribute exists. False with errno set on failure.
bool DeleteEntry(const std::string& path, bool clearAttributes) {
  IFileSystem& fs = CurrentFileSystem();
  TFileStatus st;
  // The link itself is looked at, not its target, so a dangling link can still be deleted.
  if (!fs.Stat(path, st, false)) {
    errno = ENOENT;
    return false;
  }
  // Tests the write bits of owner, group and others: mode 0444 is refused, 0644 and 0200 pass.
  // Links are exempt.
  if (!clearAttributes && st.Kind != TFileKind::Link && st.Kind != TFileKind::Directory && (st.Mode & 0222) == 0) {
    errno = EACCES;
    return false;
  }
  try {
    if (fs.RemoveFile(path)) return true;
    errno = ENOENT;
  } catch (const EFileSystemError& e) {
    errno = e.ErrorCode();
  }
  return false;
}

}  // namespace

// rmdir removes only an empty folder. When both tries fail, errno comes from the second.
bool TQLFileSetDeleteAction::RemoveFolder(const std::string& path) {
  if (::rmdir(path.c_str()) == 0) return true;
  LogWarning(SysErrorMessage(errno) + u" : Retrying...");
  Sleep(1000);
  return ::rmdir(path.c_str()) == 0;
}

bool TQLFileSetDeleteAction::DelTree(const String& fileMask, bool logEach, int& count, bool pause,
                                     bool clearAttributes) {
  const std::string mask = ToUtf8(fileMask);
  const size_t cut = mask.find_last_of("/\\");
  const std::string folder = cut == std::string::npos ? std::string(".") : mask.substr(0, cut);
  std::string pattern = cut == std::string::npos ? mask : mask.substr(cut + 1);
  if (pattern == "*.*") pattern = "*";

  TDirectoryListing listing;
  // Links are listed as links, so that a folder a link leads to is never entered.
  if (!CurrentFileSystem().ListDirectory(folder, listing, false)) return true;
  for (const TDirectoryListing::TEntry& e : listing.Entries) {
    // Without flags, * also matches a leading dot, so hidden entries go too; rmdir would otherwise
    // find the folder not empty.
    if (fnmatch(pattern.c_str(), listing.CName(e), 0) != 0) continue;
    const std::string path = folder + "/" + std::string(listing.Name(e));
    if (e.Kind == TFileKind::Directory && !e.IsLink) {
      if (logEach) LogInfo(u"Recursing directory [" + FromUtf8(path) + u"]");
      // The folder can be removed only once its contents are gone, so the walk goes down first.
      // Folders do not add to count.
      if (!DelTree(FromUtf8(path + "/*.*"), logEach, count, pause, clearAttributes)) return false;
      if (logEach) LogInfo(u"Removing directory [" + FromUtf8(path) + u"]");
      if (pause) Sleep(100);
      if (!RemoveFolder(path)) return false;
      continue;
    }
    if (!DeleteEntry(path, clearAttributes)) return false;
    if (logEach) LogInfo(u"Deleted: " + FromUtf8(path));
    ++count;
  }
  return true;
}

bool TQLFileSetDeleteAction::DoFileSetOperation(const IQLFileSetPtr& fileSet) {
  StartMessageGroup(u"Files deleted", gtMessages, TStatusTag::Information);
  struct TEndGroup {
    TQLFileSetDeleteAction& self;
    ~TEndGroup() { self.EndMessageGroup(); }
  } endGroup{*this};
  int count = 0;
  for (const TFileSetItem& item : fileSet->GetFileList()) {
    const std::string path = ToUtf8(item.FileName);
    TFileStatus st;
    // Without PurgeFolders no item is taken for a folder. A link to a folder is not one either and
    // is deleted as a link.
    const bool isFolder = FPurgeFolders && CurrentFileSystem().Stat(path, st, false) && st.IsDirectory();
    bool deleted;
    if (isFolder) {
      // Clears an earlier error, so that the failure message does not quote one left over from
      // another item.
      errno = 0;
      // Read-only files inside a purged folder are deleted, while a listed one below is refused.
      // The folder is removed only after the walk succeeds; one with 3 files adds 3 to the count.
      deleted = DelTree(item.FileName + u"/*", FLogEachFileDelete, count, false, true) && RemoveFolder(path);
    } else {
      deleted = DeleteEntry(path, false);
      if (deleted) {
        ++count;
        if (FLogEachFileDelete) LogInfo(u"Deleted: " + item.FileName);
      }
    }
    if (deleted) continue;
    const String text = u"Delete failed (" + SysErrorMessage(errno) + u") : " + item.FileName;
    if (!FIgnoreDeleteFailures) {
      LogError(text);
      return false;
    }
    LogInfo(text);
  }
  LogSuccess(u"Deleted " + IntToStr(count) + u" files.");
  return true;
}

namespace FileSetDeleteAction {

void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"File Sets", ActionClassOf<TQLFileSetDeleteAction>(), u"FILESETDELETE");
  });
}

}  // namespace FileSetDeleteAction

}  // namespace ql
