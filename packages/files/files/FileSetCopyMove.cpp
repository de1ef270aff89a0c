// The file-set copy/move action.
#include "packages/files/files/FileSetCopyMove.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/variables/ProjectObjects.h"
#include "packages/files/FileCommon.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

namespace {

// The expected failures of a run, reported with their own text.
QL_DECLARE_EXCEPTION(ECopyMoveError, Exception);

// Adds a separator only where none ends the path, so a root "/" stays "/" and does not become
// "//".
std::string WithSeparator(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// The path with "." and ".." taken out by name (no link is followed) and no trailing separator,
// so that a ".." cannot carry a name out of the folder it seems to lie in.
std::string Normalised(const std::string& path) {
  if (path.empty()) return path;
  // Decides what a leading ".." means: "/../a" becomes "/a", while "../a" stays as it is.
  const bool rooted = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  // The end runs to the next separator or to the end of the path, and the start then moves one
  // past it. Doubled and trailing separators give empty parts, which are dropped. The parts are
  // views into path, so they are valid only as long as it is.
  for (size_t at = 0; at <= path.size();) {
    const size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part(path.data() + at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    // A ".." cancels the folder before it, but not another ".." that was kept: "../../a" must
    // remain two levels up.
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (part != ".." || !rooted) {
      parts.push_back(part);  // a ".." above the root is the root; above a relative start it stays
    }
  }
  std::string normal = rooted ? "/" : "";
  for (const std::string_view part : parts) normal.append(part).push_back('/');
  // Removes the separator left by the last part; the size test keeps the root "/" whole.
  if (normal.size() > 1) normal.pop_back();
  // A relative path that cancels out, such as "a/..", becomes "." and not an empty string.
  return normal.empty() ? "." : normal;
}

// Whether the normalised `path` lies below the normalised `folder`, by whole path components.
bool IsBelow(const std::string& path, const std::string& folder) {
  // The path must be longer than the folder, so a folder does not lie below itself. An empty
  // folder contains nothing.
  if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  // The match has to end at a component boundary. For "/b/src2" and "/b/src" the character at
  // index 6 is "2", so the answer is no; a root folder already ends in its separator.
  return folder.back() == '/' || path[folder.size()] == '/';
}

}  // namespace

QL_DEFINE_CLASS(TQLFileSetCopyMoveAction, TQLAction) {
  using T = TQLFileSetCopyMoveAction;
  b.SerializeAs(u"action.fileset.copymove");
  b.String(u"FileSetName", &T::GetFileSetName, &T::SetFileSetName);
  b.String(u"DestinationFolder", &T::GetDestinationFolder, &T::SetDestinationFolder);
  b.Bool(u"RecreateHierarchy", &T::GetRecreateHierarchy, &T::SetRecreateHierarchy).Default(true);
  b.Bool(u"Move", &T::GetMove, &T::SetMove).Default(false);
  b.Bool(u"FailIfFileNotFound", &T::GetFailIfFileNotFound, &T::SetFailIfFileNotFound).Default(false);
  b.Bool(u"RefreshBefore", &T::GetRefreshBefore, &T::SetRefreshBefore).Default(false);
  b.Enum<TCopyOverwriteMode>(u"OverwriteMode", &T::GetOverwriteMode, &T::SetOverwriteMode).Default(owFail);
  b.Bool(u"ClearAttributes", &T::GetClearAttributes, &T::SetClearAttributes).Default(false);
}

const TQLActionTypeInfo& TQLFileSetCopyMoveAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"FileSet Copy/Move", String(), false};
  return info;
}

// A run can be ended early: GetTerminated is polled between files and during a copy.
TQLFileSetCopyMoveAction::TQLFileSetCopyMoveAction() { SetCanTerminate(true); }

String TQLFileSetCopyMoveAction::GetFormattedDescription() const {
  if (FFileSetName.empty()) return GetActionName();
  return (FMove ? u"FileSet Move [ " : u"FileSet Copy [ ") + FFileSetName + u" ]";
}

void TQLFileSetCopyMoveAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line :
       {u"DestinationFolder=Destination Folder", u"RecreateHierarchy=Recreate Hierarchy", u"Move=Move Files",
        u"FailIfFileNotFound=Fail if file not found", u"RefreshBefore=Refresh before copy/move",
        u"OverwriteMode=Overwrite mode", u"ClearAttributes=Clear attributes", u"FileSetName=FileSet name"})
    alias.Add(line);
}

void TQLFileSetCopyMoveAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line :
       {u"DestinationFolder=The new location to move or copy the files to",
        u"RecreateHierarchy=If this option is not set, then all the files in the FileSet (regardless of their path) "
        u"will be placed in the destination directory",
        u"Move=Set this to Move files, otherwise a copy will be performed",
        u"FailIfFileNotFound=The action will fail if any of the files in the FileSet are not found when performing the "
        u"copy or move",
        u"RefreshBefore=If this option is set the FileSet will be refreshed before this action runs.  This means it "
        u"will be recreated by using the patterns/filters from the FileSet Define action.",
        u"OverwriteMode=Select what you would like the action to do if files of the same name are found in the "
        u"destination directory",
        u"ClearAttributes=This option removes the following flags from the newly created files: ReadOnly, System, "
        u"Hidden, Archive",
        u"FileSetName=The name of the FileSet to use"})
    desc.Add(line);
}

// The destination must end in a separator, because the name is appended directly. With base
// "/b/src" and destination "/d/", the source "/b/src/a/x.txt" loses the 7 characters of "/b/src/"
// and gives "/d/a/x.txt"; without the hierarchy it gives "/d/x.txt". A source outside the base
// also falls back to its bare name, and contained lets the caller warn about it.
std::string TQLFileSetCopyMoveAction::TargetFor(const std::string& source, const std::string& baseDir,
                                                const std::string& destination, bool recreateHierarchy,
                                                bool& contained) {
  // Only a name below the base by whole components counts: "/b/src2" is not below "/b/src", and
  // "/b/src/../x" is "/b/x". Below the base, its first occurrence starts the name, so the
  // replacement of base and separator by the destination keeps the rest of the name.
  const std::string name = Normalised(source), base = Normalised(baseDir);
  contained = IsBelow(name, base);
  if (recreateHierarchy && contained) return destination + name.substr(WithSeparator(base).size());
  return destination + winfiles::ExtractName(name);
}

bool TQLFileSetCopyMoveAction::Execute() {
  if (FFileSetName.empty()) {
    LogError(u"File set name is not set");
    return false;
  }
  // Has to stay in scope until DoFileSetOperation returns, as that method works on a reference to
  // the file set.
  const TAcquiredFileSet fileSet(GetProjectObjectService(), FFileSetName);
  if (!fileSet) {
    LogError(u"File set object not found: " + FFileSetName);
    return false;
  }
  LogInfo(u"Using FileSet: " + FFileSetName);
  return DoFileSetOperation(*fileSet);
}

// Runs the whole job: refresh, total size, destination, file list, then ProcessFile for each file
// in turn. Expected failures arrive as ECopyMoveError and are logged with their own text, others
// with a general prefix; either way the first one ends the run and returns false. Files already
// copied or moved are not put back.
bool TQLFileSetCopyMoveAction::DoFileSetOperation(IQLFileSet& fileSet) {
  FStatus.clear();
  // A value that no percentage can equal, so that the first report is sent even when it is 0.
  FLastPercent = -1;
  FFinishedBytes = FCurrentSize = FTotalSize = 0;
  bool groupOpen = false;
  try {
    // The refresh has to come before the total size and the file list are read, or both would
    // describe the old contents.
    if (FRefreshBefore) {
      LogInfo(u"Refreshing file list...");
      fileSet.RefreshFileSet(this);
    }
    FTotalSize = fileSet.GetTotalSize();
    String destinationText;
    if (!TryExpandExpression(u"Destination Folder", FDestinationFolder, destinationText, true)) return false;
    // Brought into the form TargetFor needs: no "." or ".." left in the middle, and a separator at
    // the end.
    const std::string destination = WithSeparator(Normalised(ToPath(destinationText)));
    const std::string baseDir = ToPath(fileSet.GetExpandedBaseDirectory());
    // The names are copied and normalised before the first file is touched, so the loop does not
    // read the file set while files are being moved.
    std::vector<std::string> files;
    for (const TFileSetItem& item : fileSet.GetFileList()) files.push_back(Normalised(ToPath(item.FileName)));
    StartMessageGroup(Verb() + u" " + IntToStr(static_cast<int64_t>(files.size())) + u" files", gtMessages,
                      TStatusTag::Information);
    // Tells the handlers below whether there is a group to close. It is cleared again after the
    // normal end, so that a later exception does not close the group twice.
    groupOpen = true;
    for (const std::string& source : files) {
      if (GetTerminated()) {
        // This return passes no handler, so the group has to be closed here.
        EndMessageGroup(TStatusTag::Information);
        return false;
      }
      if (!winfiles::FileExists(source)) {
        // One missing file ends the run or is only skipped with a warning, depending on
        // FFailIfFileNotFound.
        if (FFailIfFileNotFound) throw ECopyMoveError(u"File not found : " + Shown(source));
        LogWarning(u"Skipping file not found : " + Shown(source));
        continue;
      }
      bool contained = false;
      const std::string target = TargetFor(source, baseDir, destination, FRecreateHierarchy, contained);
      if (FRecreateHierarchy && !contained)
        LogWarning(u"WARNING : File " + Shown(source) +
                   u" not contained within FileSet base directory. Cannot recreate hierarchy. File will be copied to "
                   u"root of target directory.");
      // Refused before anything is written or moved, so that a move keeps its source.
      if (!IsBelow(Normalised(target), Normalised(destination)))
        throw ECopyMoveError(u"Error : Destination file " + Shown(target) + u" lies outside the destination folder " +
                             Shown(destination));
      ProcessFile(source, target);
    }
    EndMessageGroup(TStatusTag::Information);
    groupOpen = false;
    LogSuccess(u"Finished " + Verb() + u" files in FileSet " + FFileSetName);
    return true;
  } catch (const ECopyMoveError& e) {
    if (groupOpen) EndMessageGroup(TStatusTag::Error);
    LogError(e.Message());
  } catch (const std::exception& e) {
    if (groupOpen) EndMessageGroup(TStatusTag::Error);
    LogError(u"An error occurred : " + MessageOf(e));
  }
  return false;
}

// Handles one file in a fixed order: create the folder, settle what happens to an existing target,
// transfer, clear attributes, count the bytes. Failures leave as ECopyMoveError and end the whole
// run; a skipped file returns normally, so the run goes on.
void TQLFileSetCopyMoveAction::ProcessFile(const std::string& source, const std::string& target) {
  FStatus = Verb() + u" " + Shown(source) + u" to " + Shown(target) + u"...";
  LogInfo(FStatus);
  // Shows the new file name at the percentage reached so far; before the first report the stored
  // value is -1 and 0 is sent instead.
  SendProgress(FStatus, FLastPercent < 0 ? 0 : FLastPercent);
  // Progress fills this in during the transfer. Without the reset, a transfer that reports nothing
  // would add the size of the previous file again.
  FCurrentSize = 0;
  int error = 0;
  const std::string folder = SpecDir(target);
  if (!folder.empty() && !winfiles::DirectoryExists(folder) && !winfiles::ForceDirectories(folder, error))
    throw ECopyMoveError(u"Error : Unable to create directory " + Shown(folder) + u" - " + winfiles::ErrorText(error));
  // An invalid value means that nothing was found at the target, and the overwrite rules are
  // passed over.
  const uint32_t existing = winfiles::FileGetAttr(target);
  if (existing != winfiles::kInvalidAttributes) {
    // owFail ends the run and owIgnore leaves only this file out. owOverwrite and owReadOnly go
    // on, and differ just below for a read-only target.
    switch (FOverwriteMode) {
      case owFail: throw ECopyMoveError(u"Error : Destination file " + Shown(target) + u" already exists.");
      case owIgnore: LogWarning(u"(Destination file already exists. Skipping.)"); return;
      default: break;
    }
    LogWarning(u"Overwriting destination file " + Shown(target));
    if (existing & winfiles::faReadOnly) {
      if (FOverwriteMode == owOverwrite)
        throw ECopyMoveError(u"Error : Destination file " + Shown(target) + u" is read only.");
      // Only owReadOnly gets here. The read-only flag has to go before the transfer can replace
      // the file, and the directory bit is masked out because it is not a flag to write.
      if (!winfiles::FileSetAttr(target, existing & ~(winfiles::faReadOnly | winfiles::faDirectory), error))
        throw ECopyMoveError(u"Error : Unable to write to destination file " + Shown(target) + u". " +
                             winfiles::ErrorText(error));
    }
  }
  auto progress = [this](int64_t total, int64_t done) { Progress(total, done); };
  bool done;
  if (FMove) {
    // MOVEFILE_COPY_ALLOWED lets a move to another volume be done as a copy followed by a delete.
    unsigned flags = winfiles::MOVEFILE_COPY_ALLOWED | winfiles::MOVEFILE_WRITE_THROUGH;
    // Without this flag a move onto an existing name fails, so it is given only in the two modes
    // that allow replacing.
    if (FOverwriteMode == owOverwrite || FOverwriteMode == owReadOnly) flags |= winfiles::MOVEFILE_REPLACE_EXISTING;
    // A move under way is not interrupted.
    done = winfiles::MoveFileWithProgress(source, target, progress, nullptr, flags, error);
  } else {
    // In owFail mode the copy itself also refuses an existing target, which covers a file that
    // appears after the check above. The second callback lets a termination request interrupt a
    // copy under way.
    done = winfiles::CopyFileWithProgress(
        source, target, FOverwriteMode == owFail, progress, [this] { return GetTerminated(); }, error);
  }
  if (!done) throw ECopyMoveError(u"Error : Unable to copy file. Received " + winfiles::ErrorText(error));
  // Done last, on the target, for copies and moves alike. Writing faNormal replaces the whole set
  // of flags, so none of them has to be cleared singly.
  if (FClearAttributes && !winfiles::FileSetAttr(target, winfiles::faNormal, error))
    throw ECopyMoveError(u"Error : Could not clear attributes on destination file. Received " +
                         winfiles::ErrorText(error));
  // Reached only after a successful transfer; from now on the file counts as finished in the
  // percentages of the next ones.
  FFinishedBytes += FCurrentSize;
}

// Called during a transfer with the size of the current file and the bytes done so far. With 2000
// bytes in total, 500 finished and 250 done, 750 / 2000 gives 37.5, which rounds to 38. A total of
// 0 gives 0 and avoids the division.
void TQLFileSetCopyMoveAction::Progress(int64_t total, int64_t done) {
  FCurrentSize = static_cast<uint64_t>(total);
  const int percent =
      FTotalSize > 0 ? static_cast<int>(std::lround(static_cast<double>(FFinishedBytes + static_cast<uint64_t>(done)) /
                                                    static_cast<double>(FTotalSize) * 100.0))
                     : 0;
  // The callback may come many times within one percent; only a changed value is sent on.
  if (percent == FLastPercent) return;
  FLastPercent = percent;
  SendProgress(FStatus, percent);
}

// Splits the single mode into a button and a tick: owOverwrite and owReadOnly share the Overwrite
// button and differ only in OverwriteReadOnly. WriteExistingFiles joins them again, so each mode
// survives the round trip.
TExistingFilesChoice ReadExistingFiles(TCopyOverwriteMode mode) {
  TExistingFilesChoice choice;
  switch (mode) {
    case owFail: choice.Button = TExistingFilesChoice::Fail; break;
    case owIgnore: choice.Button = TExistingFilesChoice::Skip; break;
    case owOverwrite: choice.Button = TExistingFilesChoice::Overwrite; break;
    case owReadOnly:
      choice.Button = TExistingFilesChoice::Overwrite;
      choice.OverwriteReadOnly = true;
      break;
  }
  return choice;
}

TCopyOverwriteMode WriteExistingFiles(const TExistingFilesChoice& choice) {
  switch (choice.Button) {
    case TExistingFilesChoice::Fail: return owFail;
    case TExistingFilesChoice::Skip: return owIgnore;
    case TExistingFilesChoice::Overwrite: break;
  }
  // The tick counts only with the Overwrite button; with Fail or Skip the function has already
  // returned and the tick is dropped.
  return choice.OverwriteReadOnly ? owReadOnly : owOverwrite;
}

}  // namespace ql::filepack
