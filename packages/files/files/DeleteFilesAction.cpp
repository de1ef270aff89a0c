// The delete-files action.
#include "packages/files/files/DeleteFilesAction.h"

#include <vector>

#include "base/Format.h"
#include "packages/files/FileCommon.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

// Deletes the files of one folder that match a pattern and reports how many went. Execute expands
// and trims the spec, insists on a folder part, lists the matches, and for each one clears the
// permitted attributes, deletes it and looks whether it is really gone. The first file that stays
// ends the loop. The base type holds the settings and the work, while the derived type publishes
// the properties; FFilesAffected carries the count out of the run.
QL_DEFINE_CLASS(TCustomDeleteFilesAction, TQLAction) {}

QL_DEFINE_CLASS(TDeleteFilesAction, TCustomDeleteFilesAction) {
  using T = TDeleteFilesAction;
  b.SerializeAs(u"action.files.delete");
  b.String(u"FileSpec", &T::GetFileSpec, &T::SetFileSpec);
  b.Bool(u"DeleteReadOnly", &T::GetDeleteReadOnly, &T::SetDeleteReadOnly).Default(false);
  b.Bool(u"DeleteHidden", &T::GetDeleteHidden, &T::SetDeleteHidden).Default(false);
  b.Bool(u"FailIfNoFile", &T::GetFailIfNoFile, &T::SetFailIfNoFile).Default(true);
}

const TQLActionTypeInfo& TDeleteFilesAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Delete File(s)", String(), false};
  return info;
}

String TCustomDeleteFilesAction::GetFormattedDescription() const {
  return GetActionName() + Format(u" [ %s ]", FFileSpec);
}

void TCustomDeleteFilesAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  alias.Add(u"[Delete Files]");
  alias.Add(u"FileSpec=File specification");
  alias.Add(u"DeleteReadOnly=Delete read only files");
  alias.Add(u"DeleteHidden=Delete hidden files");
  alias.Add(u"FailIfNoFile=Fail if no file");
  alias.Add(u"LogFilesDeleted=Log deleted files");
}

void TCustomDeleteFilesAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  desc.Add(
      u"FileSpec=Either specify the name/path of a file, or use a file specification that includes wild cards (* or "
      u"?)");
  desc.Add(u"DeleteReadOnly=Force deletion of files marked as Read Only");
  desc.Add(u"DeleteHidden=Force deletion of files marked as Hidden");
  desc.Add(u"FailIfNoFile=Force the action to fail if no files are deleted");
  desc.Add(u"LogFilesDeleted=Log each file that is actually deleted");
}

bool TCustomDeleteFilesAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!FFileSpec.empty()) return true;
  error->AddError(u"File Spec", u"The file spec has not been set", nullptr);
  return false;
}

bool TCustomDeleteFilesAction::Execute() {
  FFilesAffected = 0;
  bool result = true;
  String spec;
  try {
    spec = Trim(ExpandExpression(FFileSpec, true));
  } catch (const std::exception& e) {
    LogError(u"Unable to delete file: ");
    LogError(u"Error: " + MessageOf(e));
    return false;
  }
  // The expansion can leave nothing even though Validate saw text. Nothing is logged, and
  // FailIfNoFile alone decides the result.
  if (spec.empty()) return !FFailIfNoFile;
  const std::string path = ToPath(spec);
  const std::string dir = winfiles::ExtractDir(path);
  int count = 0;
  // Stores the count and may also turn result to false, so it has to run before result is
  // returned.
  auto summary = [&] {
    FFilesAffected = count;
    if (count == 0 && FFailIfNoFile) {
      LogError(u"Failing because 0 files deleted.");
      result = false;
    } else if (result) {
      LogSuccess(count == 1 ? String(u"1 file deleted.") : IntToStr(count) + u" files deleted.");
    }
  };
  if (dir.empty() || dir == "/") {
    LogError(u"Unable to delete files: " + spec);
    LogError(u"File spec must include a path");
    result = false;
    summary();
    return result;
  }
  try {
    LogInfo(u"Deleting files matching filespec: " + spec);
    winfiles::TFindOptions files;
    files.Filter = winfiles::faReadOnly | winfiles::faHidden;
    std::vector<winfiles::TFindEntry> entries;
    int error = 0;
    winfiles::FindFiles(path, files, entries, error);
    for (const winfiles::TFindEntry& entry : entries) {
      const std::string file = dir + entry.Name;
      uint32_t attributes = entry.Attributes;
      // Just the permitted bits are taken off: a read-only, hidden file with DeleteReadOnly alone
      // stays hidden.
      if (FDeleteReadOnly) attributes &= ~winfiles::faReadOnly;
      if (FDeleteHidden) attributes &= ~winfiles::faHidden;
      if (FDeleteReadOnly || FDeleteHidden) winfiles::FileSetAttr(file, attributes, error);
      // Drops what FileSetAttr or the search left, so that the reason logged below belongs to the
      // deletion.
      error = 0;
      const bool deleted = winfiles::DeleteFile(file, error);
      const bool gone = winfiles::FileGetAttr(file) == winfiles::kInvalidAttributes;
      if (deleted && gone) {
        ++count;
        if (FLogFilesDeleted) LogInfo(u"Deleted file: " + Shown(file));
        continue;
      }
      // Whatever the system answered, a file that is still there was not deleted.
      if (deleted) {
        LogError(u"Error deleting file: " + Shown(file));
        LogError(u"Error reason: " + (error ? winfiles::ErrorText(error) : String(u"The file is still there")));
      } else {
        LogError(u"Error deleting file : " + Shown(file));
        LogError(u"Error Reason: " + (error ? winfiles::ErrorText(error) : String(u"The file is still there")));
      }
      result = false;
      // Files deleted before this one stay counted, but with result false the summary logs no
      // success line.
      break;
    }
  } catch (...) {
    // Set before the summary so that it cannot log success; the count is still stored before the
    // exception goes on.
    result = false;
    summary();
    throw;
  }
  summary();
  return result;
}

}  // namespace ql::filepack
