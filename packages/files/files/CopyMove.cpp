// The copy and move actions.
#include "packages/files/files/CopyMove.h"

#include <cerrno>
#include <cmath>
#include <vector>

#include "base/Format.h"
#include "packages/files/FileCommon.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

namespace {

// The published properties of both types; moving has no Recurse.
template <class T>
void PublishCopyProperties(TClassBuilder<T>& b, bool withRecurse) {
  b.String(u"FileSpec", &T::GetFileSpec, &T::SetFileSpec);
  b.String(u"Target", &T::GetTarget, &T::SetTarget);
  b.Bool(u"Force", &T::GetForce, &T::SetForce).Default(false);
  b.Bool(u"TargetIsDir", &T::GetTargetIsDir, &T::SetTargetIsDir).Default(false);
  b.Bool(u"FailIfExists", &T::GetFailIfExists, &T::SetFailIfExists).Default(false);
  b.Bool(u"Overwrite", &T::GetOverwrite, &T::SetOverwrite).Default(true);
  b.Bool(u"OverwriteReadOnly", &T::GetOverwriteReadOnly, &T::SetOverwriteReadOnly).Default(false);
  if (withRecurse) b.Bool(u"Recurse", &T::GetRecurse, &T::SetRecurse).Default(false);
  b.Bool(u"ClearAttributes", &T::GetClearAttributes, &T::SetClearAttributes).Default(false);
  b.Bool(u"FailIfZeroFiles", &T::GetFailIfZeroFiles, &T::SetFailIfZeroFiles).Default(true);
  b.Integer(u"FilesAffected", &T::GetFilesAffected);
  b.Bool(u"LogFilesAffected", &T::GetLogFilesAffected, &T::SetLogFilesAffected).Default(true);
}

bool HasWildcardText(const String& text) { return text.find_first_of(u"*?") != String::npos; }

}  // namespace

QL_DEFINE_CLASS(TCustomCopyFilesAction, TQLAction) {}

QL_DEFINE_CLASS(TCopyFilesAction, TCustomCopyFilesAction) {
  b.SerializeAs(u"action.files.copy");
  PublishCopyProperties(b, true);
}

QL_DEFINE_CLASS(TMoveFilesAction, TCustomCopyFilesAction) {
  b.SerializeAs(u"action.files.move");
  PublishCopyProperties(b, false);
}

const TQLActionTypeInfo& TCopyFilesAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Copy File(s)", String(), false};
  return info;
}

const TQLActionTypeInfo& TMoveFilesAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Move File(s)", String(), false};
  return info;
}

TCustomCopyFilesAction::TCustomCopyFilesAction() { SetCanTerminate(true); }

// Turns TargetIsDir on when a new spec has wild cards, since several matches would otherwise share
// one target name. Setting the same spec again leaves TargetIsDir alone. The raw text is tested,
// so a wild card that comes out of the expansion in Execute does not count here.
void TCustomCopyFilesAction::SetFileSpec(const String& value) {
  if (value != FFileSpec && HasWildcardText(value)) FTargetIsDir = true;
  FFileSpec = value;
}

// Together with SetRecurse this keeps the rule that Recurse implies TargetIsDir: switching the
// folder target off also ends recursion, because a tree cannot be mirrored into one file name.
void TCustomCopyFilesAction::SetTargetIsDir(bool value) {
  FTargetIsDir = value;
  if (!value) FRecurse = false;
}

void TCustomCopyFilesAction::SetRecurse(bool value) {
  FRecurse = value;
  if (value) FTargetIsDir = true;
}

String TCustomCopyFilesAction::GetFormattedDescription() const {
  return GetActionName() + Format(u" [ %s -> %s ]", FFileSpec, FTarget);
}

void TCustomCopyFilesAction::GetHiddenProperties(TStringList& props) {
  TQLAction::GetHiddenProperties(props);
  props.Add(u"ErrorCount");
  props.Add(u"FilesAffected");
}

void TCustomCopyFilesAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  alias.Add(u"[" + Verb() + u" Files]");
  alias.Add(u"Force=Force Directories");
  alias.Add(u"FileSpec=File Specification");
  alias.Add(u"Target=Destination");
  alias.Add(u"TargetIsDir=Destination is a directory");
  alias.Add(u"FailIfExists=Fail if file exists");
  alias.Add(u"OverwriteReadOnly=Overwrite read only");
  alias.Add(u"Recurse=Recurse subdirectories");
  alias.Add(u"ClearAttributes=Clear attributes");
  alias.Add(u"FailIfZeroFiles=Fail if zero files affected");
  alias.Add(u"[Logging]");
  alias.Add(u"LogFilesAffected=Log each file affected");
}

void TCustomCopyFilesAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  const String verb = LowerCase(Verb());
  desc.Add(u"Force=Use force directories to create a directory and all parent directories that do not already exist.");
  desc.Add(u"FileSpec=The file specification of the files to " + verb + u". Wildcards (*, ?) may be used");
  desc.Add(u"Target=The destination file or directory");
  desc.Add(u"TargetIsDir=Specifies that the destination is a directory");
  desc.Add(u"FailIfExists=Fail if the target file exists");
  desc.Add(u"OverwriteReadOnly=Overwrite read only files");
  desc.Add(u"Recurse=" + verb + u" files in subdirectories also");
  desc.Add(u"ClearAttributes=Clear the files attribute flags after the " + verb);
  desc.Add(u"LogFilesAffected=Logs the full name/path of the file before and after the " + verb);
}

// Tests the text as entered, before expansion, and runs both checks so that both errors are
// reported at once.
bool TCustomCopyFilesAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = true;
  if (FFileSpec.empty()) {
    error->AddError(u"File Spec", u"The file spec has not been set", nullptr);
    ok = false;
  }
  if (FTarget.empty()) {
    error->AddError(u"Target", u"The target file/directory has not been set", nullptr);
    ok = false;
  }
  return ok;
}

// Ends the message group once per opening. FGroupOpen makes further calls do nothing, so error
// paths can close the group before they log and Execute can close it again. With LogFilesAffected
// off no group was opened and nothing is ended.
void TCustomCopyFilesAction::CloseGroup() {
  if (!FGroupOpen) return;
  FGroupOpen = false;
  EndMessageGroup(TStatusTag::Information);
}

// Expands both texts, resets the state of the last run, lets DoRecursiveCopyMove do the work and
// then turns its answer and FFilesAffected into the result and the summary.
bool TCustomCopyFilesAction::Execute() {
  String source, target;
  if (!TryExpandExpression(u"Source File Spec", FFileSpec, source, true)) return false;
  if (!TryExpandExpression(u"Target File Spec", FTarget, target, true)) return false;
  source = Trim(source);
  target = Trim(target);
  LogInfo(VerbTrans() + u" files: " + source + u" -> " + target);
  FFilesAffected = 0;
  FProgress = 0;
  FProgressText.clear();
  const std::string sourcePath = ToPath(source), targetPath = ToPath(target);
  FTopTarget = WithoutTrailingSeparator(targetPath);
  // Folder names from an earlier run must go: the folder may have been removed or filled since,
  // and a stale name would skip ForceDirectories or the look for existing files.
  FForcedDir.clear();
  FFreshDir.clear();
  if (FLogFilesAffected) {
    StartMessageGroup(u"Files " + VerbPast(), gtMessages, TStatusTag::Information);
    FGroupOpen = true;
  }
  bool result = false;
  // Captures by reference, so it reports result and the count as they are when it is called; it
  // has to run after the zero-files check. A failed run that transferred nothing gets no summary
  // line.
  auto summary = [&] {
    const String past = LowerCase(VerbPast());
    if (result)
      LogSuccess(IntToStr(FFilesAffected) + u" files " + past);
    else if (FFilesAffected > 0)
      LogError(IntToStr(FFilesAffected) + u" files " + past + u" before error occurred");
  };
  try {
    result = DoRecursiveCopyMove(sourcePath, targetPath, true);
    CloseGroup();
    // Files skipped because they exist are not counted, so a run that skips all its matches fails
    // here too when FailIfZeroFiles is set.
    if (result && FFailIfZeroFiles && FFilesAffected == 0) {
      LogError(u"Failing because zero files " + LowerCase(VerbPast()));
      result = false;
    }
  } catch (...) {
    CloseGroup();
    result = false;
    summary();
    throw;
  }
  summary();
  return result;
}

bool TCustomCopyFilesAction::DoRecursiveCopyMove(const std::string& path, const std::string& target, bool topLevel) {
  const bool hasWildcards = winfiles::HasWildcards(winfiles::ExtractName(path));
  const bool hadDir = !winfiles::ExtractDir(path).empty();
  const std::string sourceDir = SpecDir(path);
  const std::string pattern = winfiles::ExtractName(path);
  std::vector<winfiles::TFindEntry> entries;
  int error = 0;
  winfiles::TFindOptions any;
  any.ReadAttributes = false;
  // A folder that cannot be read has no entries to offer.
  winfiles::FindFiles(path, any, entries, error);
  // With Recurse on, a top folder without matches proves nothing, as they may lie deeper; that
  // case is left to the count in Execute.
  if (topLevel && FFailIfZeroFiles && entries.empty() && !FRecurse) {
    CloseGroup();
    LogError(u"File not found \"" + Shown(path) + u"\"");
    // True does not mean success here: the count is still zero, so Execute turns the result to
    // false.
    return true;
  }
  const std::string targetBase = WithoutTrailingSeparator(target);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0 && !hasWildcards) break;
    const winfiles::TFindEntry& entry = entries[i];
    if (entry.Attributes & winfiles::faDirectory) continue;
    // With TargetIsDir and the target "out/", x.txt goes to "out/x.txt"; without it the target is
    // taken as the full file name for whatever matched.
    const std::string destination = FTargetIsDir ? targetBase + "/" + entry.Name : target;
    const std::string source = JoinPath(sourceDir, hadDir, entry.Name);
    if (FForce) {
      const std::string dir = SpecDir(destination);
      int dirError = 0;
      // Files of one folder come one after another: its folder is made once.
      if (!dir.empty() && dir != FForcedDir) {
        bool made = false;
        if (!winfiles::ForceDirectories(dir, dirError, made)) {
          CloseGroup();
          LogError(u"Failed to create directory structure for directory \"" + Shown(dir) + u"\". " +
                   winfiles::ErrorText(dirError));
          return false;
        }
        // When the folder was already there, FFreshDir keeps its older value; as long as that
        // differs from FForcedDir, the test below sends the copy the ordinary way.
        if (made) FFreshDir = dir;
      }
      FForcedDir = dir;
    }
    // Nothing is looked for in a folder just made (as cp does not); the copy's link still refuses
    // a file that came meanwhile, and the plain way looks as everywhere.
    FToNewName = FForce && !FFreshDir.empty() && FForcedDir == FFreshDir && CopiesToNewNames() &&
                 winfiles::CopyWay() != winfiles::TCopyWay::Named;
    const bool ok = ProcessFile(source, destination);
    FToNewName = false;
    if (!ok) return false;
  }
  if (!FRecurse) return true;
  winfiles::TFindOptions dirs;
  dirs.Filter = winfiles::faDirectory;
  dirs.DirectoriesOnly = true;
  if (!winfiles::FindFiles(JoinPath(sourceDir, hadDir, "*"), dirs, entries, error)) return true;
  for (const winfiles::TFindEntry& entry : entries) {
    // A link to a folder is not walked: it may lead back into the tree.
    if (!(entry.Attributes & winfiles::faDirectory) || (entry.Attributes & winfiles::faSymLink)) continue;
    const std::string sub = JoinPath(sourceDir, hadDir, entry.Name);
    // The destination inside the source is not copied into itself.
    if (WithoutTrailingSeparator(sub) == FTopTarget) continue;
    if (!DoRecursiveCopyMove(sub + "/" + pattern, targetBase + "/" + entry.Name, false)) return false;
  }
  return true;
}

// Settles what to do about an existing destination, transfers the file and counts it. A skipped
// file returns true without being counted; false means that the errors are already logged.
bool TCustomCopyFilesAction::ProcessFile(const std::string& source, const std::string& destination) {
  const String shownSource = Shown(source), shownDestination = Shown(destination);
  auto failed = [&](const String& reason) {
    CloseGroup();
    LogError(u"Failed to " + LowerCase(Verb()) + u" File : " + shownSource + u" -> " + shownDestination);
    LogError(reason);
    return false;
  };
  const uint32_t existing = FToNewName ? winfiles::kInvalidAttributes : winfiles::FileGetAttr(destination);
  if (existing != winfiles::kInvalidAttributes) {
    if (FFailIfExists) return failed(u"File Already Exists!");
    if (!FOverwrite) {
      LogInfo(u"Skipping existing file " + shownDestination);
      return true;
    }
    // The read-only bit is dropped before the transfer so that it does not block the replacement:
    // read-only plus hidden becomes hidden, or faNormal with ClearAttributes. An error here is not
    // reported; the transfer gives its own answer.
    if (existing & winfiles::faReadOnly) {
      if (!FOverwriteReadOnly) return failed(u"File Already Exists and is marked as Read Only");
      int error = 0;
      winfiles::FileSetAttr(destination, FClearAttributes ? winfiles::faNormal : (existing & ~winfiles::faReadOnly),
                            error);
    }
  }
  FProgress = 0;
  FProgressText = VerbTrans() + u" File : " + shownSource + u" to : " + shownDestination;
  SendProgress(FProgressText, 0);
  // Cleared so that the EEXIST test and the error text speak of this transfer and not of an
  // earlier file.
  FLastError = 0;
  if (!DoCopyMove(source, destination)) {
    if (FToNewName && FLastError == EEXIST) {
      // The folder has a file this run did not put there: from now on each is looked at first.
      FToNewName = false;
      FFreshDir.clear();
      // The second pass cannot come back here, since FToNewName is now false; it applies the
      // FailIfExists, Overwrite and read-only rules that the first pass skipped.
      return ProcessFile(source, destination);
    }
    return failed(u"Win32 Error : " + winfiles::ErrorText(FLastError));
  }
  ++FFilesAffected;
  if (FClearAttributes) {
    int error = 0;
    winfiles::FileSetAttr(destination, winfiles::faNormal, error);
  }
  if (FLogFilesAffected) LogInfo(VerbPast() + u" " + shownSource + u" to " + shownDestination);
  return true;
}

// Sends a message when the rounded percentage changes, not for each block transferred. Dividing as
// doubles keeps the fraction: 1 of 3 gives 33, 2 of 3 gives 67. A total of zero or less gives 0.
void TCustomCopyFilesAction::ProgressCallback(int64_t totalSize, int64_t transferred) {
  const int percent =
      totalSize > 0 ? static_cast<int>(std::nearbyint(static_cast<double>(transferred) / totalSize * 100.0)) : 0;
  if (percent == FProgress) return;
  FProgress = percent;
  SendProgress(FProgressText, percent);
}

bool TCopyFilesAction::DoCopyMove(const std::string& source, const std::string& destination) {
  if (FToNewName)
    return winfiles::CopyFileToNewName(
        source, destination, [this](int64_t total, int64_t done) { ProgressCallback(total, done); },
        [this] { return GetTerminated(); }, FLastError);
  return winfiles::CopyFileWithProgress(
      source, destination, GetFailIfExists(), [this](int64_t total, int64_t done) { ProgressCallback(total, done); },
      [this] { return GetTerminated(); }, FLastError);
}

bool TMoveFilesAction::DoCopyMove(const std::string& source, const std::string& destination) {
  if (source == destination) {
    LogInfo(u"Skipping same file " + Shown(source));
    return true;
  }
  unsigned flags = winfiles::MOVEFILE_COPY_ALLOWED | winfiles::MOVEFILE_WRITE_THROUGH;
  // ProcessFile lets a destination that it found through only with Overwrite on, so the replace
  // flag is set in that case.
  if (GetOverwrite() || GetOverwriteReadOnly()) flags |= winfiles::MOVEFILE_REPLACE_EXISTING;
  return winfiles::MoveFileWithProgress(
      source, destination, [this](int64_t total, int64_t done) { ProgressCallback(total, done); },
      [this] { return GetTerminated(); }, flags, FLastError);
}

}  // namespace ql::filepack
