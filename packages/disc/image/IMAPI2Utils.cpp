// The image builder: file selections or a file set into a file-system image of the disc layer.
#include "packages/disc/image/IMAPI2Utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "forms/FileSelection.h"
#include "packages/disc/DiscCommon.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::discpack {

// Without an action the text is dropped silently. The builder can thus report freely, but a
// failure then shows in the return value alone.
void TCreateFileSystemParams::SendMessage(const String& text, TStatusTag status) const {
  if (Action) Action->SendMessage(text, status);
}

void TCreateFileSystemParams::SendProgress(const String& text, int percent) const {
  if (Action) Action->SendProgress(text, percent);
}

// Lets the action expand the value. Without an action the value is taken as it stands and the call
// succeeds, even for a blank value with failIfBlank set.
bool TCreateFileSystemParams::TryExpandExpression(const String& caption, const String& value, String& newValue,
                                                  bool failIfBlank) const {
  if (!Action) {
    newValue = value;
    return true;
  }
  return Action->TryExpandExpression(caption, value, newValue, failIfBlank);
}

// Lets go of the action, both recorder references and the finished image stream. A caller that
// still needs DataStream must move it out first. The file list, the options and the block counts
// stay, and messages sent afterwards go nowhere because Action is null.
void TCreateFileSystemParams::Cleanup() {
  Action = nullptr;
  recorder.reset();
  MultiSessionInterfaces.reset();
  DataStream.reset();
}

namespace {

constexpr const Char* kAborting = u"Aborting.";

// An image path as the layer takes it: '\' between folders, no leading or trailing separator.
std::string ImagePath(const String& folder) {
  // Built one character at a time so that a separator is kept only after a folder name:
  // "/docs//sub/" first becomes "docs\sub\" and then loses its last separator. Working on bytes is
  // sound here, since in UTF-8 neither separator can be part of a longer character.
  std::string path;
  for (char c : ToUtf8(folder)) {
    if (c == '/') c = '\\';
    if (c == '\\' && (path.empty() || path.back() == '\\')) continue;
    path += c;
  }
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// An empty folder is the root of the image. Joining it plainly would give a leading separator,
// which image paths do not have.
std::string JoinImage(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "\\" + name;
}

// One build: the folders made so far and the last destination made sure of.
class TBuilder {
 public:
  // Keeps references to both arguments, so they must outlive the builder. The clock is read once
  // here, which gives the files of one build the same default time.
  TBuilder(TCreateFileSystemParams& params, media::IFileSystemImage& image)
      : P(params), FImage(image), FBuilt(std::time(nullptr)) {}

  bool AttachBootImage(const String& bootFile);
  bool AddFileSet();
  bool AddSelections();

 private:
  // Reports the abort as well as testing for it. Callers must return false at once when it gives
  // true, all the way up; going on would put the message into the log again.
  bool Aborted() {
    if (!*P.Aborting) return false;
    P.SendMessage(kAborting, TStatusTag::Error);
    return true;
  }
  bool ForceImageDirectories(const String& folder);
  bool AddFileToImage(const String& file, const String& destination);
  bool AddFolderToImage(const String& imageFolder, const std::string& sourceFolder, const std::string& pattern,
                        bool recurse);
  // Decides what a missing input means. False tells the caller to stop the build, true to skip the
  // input and go on. The prefix is used for the error alone; the warning has a fixed one.
  bool Missing(const String& what, const Char* errorPrefix) {
    if (P.FailIfFilesMissing) {
      P.SendMessage(errorPrefix + what + u" does not exist", TStatusTag::Error);
      return false;
    }
    P.SendMessage(u"Warning: " + what + u" does not exist", TStatusTag::Warning);
    return true;
  }

  TCreateFileSystemParams& P;
  media::IFileSystemImage& FImage;
  // Keyed by the full image path of each folder, such as "docs\sub". Look-ups ask whether the key
  // is there and do not read the bool.
  std::map<String, bool> FFolders;
  String FLastDestination;
  std::time_t FBuilt;
};

bool TBuilder::AttachBootImage(const String& bootFile) {
  P.SendMessage(u"Opening boot image", TStatusTag::Information);
  // The file is opened and closed again just to find out early that it is a regular file that can
  // be read. Other exceptions, including those of the assignment below, go on to the caller.
  try {
    ::close(OpenRegularFile(ToUtf8(bootFile)));
  } catch (const EFileOpenError& e) {
    P.SendMessage(e.Message(), TStatusTag::Error);
    return false;
  }
  P.SendMessage(u"Assigning boot image", TStatusTag::Information);
  FImage.AssignBootImage(ToUtf8(bootFile));
  return true;
}

// Makes the folder and each of its parents, from the top down: for "docs\sub" it adds "docs" and
// then "docs\sub". The root and folders already noted succeed without touching the image. Failures
// are logged here, so callers need just the result.
bool TBuilder::ForceImageDirectories(const String& folder) {
  const std::string path = ImagePath(folder);
  if (path.empty() || FFolders.count(FromUtf8(path))) return true;
  std::string accumulated, part;
  size_t at = 0;
  try {
    while (at <= path.size()) {
      // The last part has no separator after it, so find gives npos and min turns that into the
      // length. For "docs\sub" the ends are 4 and 8; the next start is then 9, past the length,
      // and the loop stops.
      const size_t end = std::min(path.find('\\', at), path.size());
      part = path.substr(at, end - at);
      at = end + 1;
      if (part.empty()) continue;
      accumulated = JoinImage(accumulated, part);
      const String key = FromUtf8(accumulated);
      if (FFolders.count(key)) continue;
      FFolders[key] = true;
      try {
        FImage.AddDirectory(accumulated);
      } catch (const EOleSysError& e) {
        // The folder may be there from an imported session, which is as good as having made it.
        // Other codes of the layer stop the walk.
        if (e.ErrorCode() != media::kDiscItemExists) {
          P.SendMessage(u"Error : " + e.Message(), TStatusTag::Error);
          return false;
        }
      }
    }
  } catch (const std::exception& e) {
    // By now the start position is behind the part that failed, so the middle entry shows what was
    // still to come. The test before substr is needed: after the last part the position is one
    // past the length, and substr would throw.
    P.SendMessage(u"Error in Force Directories  : " + MessageOf(e) + u"\r\nsDir = [" + FromUtf8(part) +
                      u"]\r\nsFullPath = [" + FromUtf8(at < path.size() ? path.substr(at) : std::string()) +
                      u"]\r\nsRoot = [" + FromUtf8(accumulated) + u"]",
                  TStatusTag::Error);
    return false;
  }
  return true;
}

// Adds one file under its own name to the destination folder. True means that the build may go on,
// which includes a file left out because it is not a regular one; false means that it could not be
// opened or added. Standard exceptions end here as a log line.
bool TBuilder::AddFileToImage(const String& file, const String& destination) {
  const std::string source = ToPath(file);
  try {
    // Never waits on a FIFO that a pattern matched: the image takes regular files only. What
    // is not one is left out with a warning, and the files after it still go in.
    int fd = -1;
    try {
      fd = OpenRegularFile(source);
    } catch (const EFileOpenError& e) {
      // EINVAL is how the open call reports something that is not a regular file. Any other code,
      // such as a missing permission, counts as a failure.
      if (e.ErrorCode() == EINVAL) {
        P.SendMessage(e.Message(), TStatusTag::Warning);
        return true;
      }
      if (P.ReportFilesAdded)
        P.SendMessage(u"Failed to Add: " + file + u" to : " + destination, TStatusTag::Information);
      return false;
    }
    // The times are read through the open descriptor, so they belong to the very file that was
    // just checked, even if the path is replaced meanwhile.
    struct stat st {};
    const bool stated = ::fstat(fd, &st) == 0;
    ::close(fd);
    // The destination is cleaned first, so "\docs" and "/x/a.txt" give "docs\a.txt", and the root
    // "\" gives plain "a.txt".
    const std::string imagePath = JoinImage(ImagePath(destination), winfiles::ExtractName(source));
    FImage.AddFile(imagePath, source);
    media::TFileTimes times{FBuilt, FBuilt, FBuilt};
    // If the times could not be read, the file keeps the build time and is still added. The third
    // value, st_ctime, is the last change of the inode, as Linux has no creation time in this
    // field.
    if (P.PreserveFileDateTime && stated) times = {st.st_atime, st.st_mtime, st.st_ctime};
    FImage.SetTimes(imagePath, times);
    if (P.ReportFilesAdded) P.SendMessage(u"Added: " + file + u" to : " + destination, TStatusTag::Information);
    return true;
  } catch (const std::exception& e) {
    P.SendMessage(u"Error adding file : " + file + u" to : " + destination + u"\r\n" + MessageOf(e),
                  TStatusTag::Information);
    return false;
  }
}

// Works depth first: the subfolders with all they hold, then the files of this folder. The source
// folder must end in '/', because names are appended to it directly. The image folder is made
// before anything is searched, so it exists even when no file matches.
bool TBuilder::AddFolderToImage(const String& imageFolder, const std::string& sourceFolder, const std::string& pattern,
                                bool recurse) {
  if (!ForceImageDirectories(imageFolder)) return false;
  const uint32_t hidden = P.IncludeHiddenFiles ? (winfiles::faHidden | winfiles::faSysFile) : 0;
  std::vector<winfiles::TFindEntry> entries;
  int error = 0;
  if (recurse) {
    winfiles::TFindOptions folders;
    folders.Filter = winfiles::faDirectory | hidden;
    folders.DirectoriesOnly = true;
    // Searches with "*" and not with the pattern, so that "*.txt" still leads into a folder named
    // "sub".
    winfiles::FindFiles(sourceFolder + "*", folders, entries, error);
    for (const winfiles::TFindEntry& entry : entries) {
      if (entry.Attributes & winfiles::faDirectory) {
        // Below the root the child is just its name; joining it to "\" would double the separator.
        const String child = imageFolder.empty() || imageFolder == u"\\" ? FromUtf8(entry.Name)
                                                                         : imageFolder + u"\\" + FromUtf8(entry.Name);
        if (!AddFolderToImage(child, sourceFolder + entry.Name + "/", pattern, recurse)) return false;
      }
      if (Aborted()) return false;
    }
  }
  if (Aborted()) return false;
  winfiles::TFindOptions files;
  files.Filter = winfiles::faReadOnly | winfiles::faArchive | winfiles::faNormal | hidden;
  // The list is shared by both searches. Clearing it keeps the subfolders found above out of the
  // file loop.
  entries.clear();
  winfiles::FindFiles(sourceFolder + pattern, files, entries, error);
  for (const winfiles::TFindEntry& entry : entries) {
    if (!(entry.Attributes & winfiles::faDirectory) &&
        !AddFileToImage(FromUtf8(sourceFolder + entry.Name), imageFolder))
      break;
    if (Aborted()) return false;
  }
  return true;
}

// Adds a plain list of files, each to the folder worked out from its own path and the base folder.
// The first file that cannot be added ends the build, as does a missing one unless missing files
// are allowed.
bool TBuilder::AddFileSet() {
  for (const String& file : P.FileList) {
    if (Aborted()) return false;
    const String destination = TIMAPI2Utils::FileSetDestination(file, P.FileSetBaseDir);
    if (winfiles::FileExists(ToPath(file))) {
      // An empty destination is the root, which needs no folder. Files of one folder usually
      // follow each other, so the comparison saves a call for each of them.
      if (!destination.empty() && destination != FLastDestination) {
        if (ForceImageDirectories(destination))
          FLastDestination = destination;
        else if (P.ReportFilesAdded)
          P.SendMessage(u"Failed to create Directory : " + destination, TStatusTag::Information);
      }
      if (!AddFileToImage(file, destination)) return false;
    } else if (!Missing(file, u"Error : ")) {
      return false;
    }
  }
  return true;
}

// Reads the file list as selections and handles three kinds: a folder searched by regular
// expression, a folder with a file pattern, and a single file. Values are expanded just before
// use, and one that cannot be expanded ends the build.
bool TBuilder::AddSelections() {
  std::unique_ptr<forms::TFileSelectionList> list;
  try {
    list = std::make_unique<forms::TFileSelectionList>(P.FileList);
  } catch (const std::exception& e) {
    P.SendMessage(MessageOf(e), TStatusTag::Error);
    return false;
  }
  auto expand = [this](const Char* caption, const String& value, String& out) {
    return P.TryExpandExpression(caption, value, out, false);
  };
  for (int i = 0; i < list->GetSelectionCount(); ++i) {
    if (Aborted()) return false;
    const forms::TFileSelection& selection = *list->GetSelectionAtIndex(i);
    String destination, path, pattern;
    if (selection.IsFolder && selection.IsRegExpr) {
      if (!expand(u"Path", selection.Path, path) ||
          !expand(u"Regular Expression", selection.GetRegExprPattern(), pattern))
        return false;
      TStringList files;
      try {
        // Collects the matching names before any is added, so an error during the search ends the
        // build before this selection has put a file into the image.
        forms::TFileSelection::ProcessFolder(&files, path, pattern, selection.Recurse, true, P.IncludeHiddenFiles);
      } catch (const std::exception& e) {
        P.SendMessage(u"Error processing folder: " + MessageOf(e), TStatusTag::Error);
        return false;
      }
      for (const String& listed : files) {
        if (Aborted()) return false;
        String file, ignored;
        // Expanded anew for each file, so the destination may differ from one file to the next.
        if (!expand(u"Destination", selection.Destination, destination) || !expand(u"file", listed, file) ||
            !expand(u"path", selection.Path, ignored))
          return false;
        if (winfiles::FileExists(ToPath(file))) {
          if (destination != u"\\" && destination != FLastDestination) {
            if (!ForceImageDirectories(destination) && P.ReportFilesAdded)
              P.SendMessage(u"Failed to create Directory : " + destination, TStatusTag::Information);
            FLastDestination = destination;
          }
          AddFileToImage(file, destination);
        } else if (!Missing(file, u"Error: ")) {
          return false;
        }
      }
    } else if (selection.IsFolder) {
      if (!expand(u"Destination", selection.Destination, destination) ||
          !expand(u"RegExpr", selection.GetRegExprPattern(), pattern) || !expand(u"Path", selection.Path, path))
        return false;
      // A blank pattern stands for the whole folder.
      if (pattern.empty()) pattern = u"*.*";
      std::string folder = ToPath(path);
      if (!winfiles::DirectoryExists(folder)) {
        if (!Missing(path, u"Error: ")) return false;
        continue;
      }
      // AddFolderToImage appends names without a separator of its own and relies on this one.
      if (folder.back() != '/') folder += '/';
      if (path != u"\\" && path != FLastDestination) {
        if (!ForceImageDirectories(destination) && P.ReportFilesAdded)
          P.SendMessage(u"Failed to create Directory : " + destination, TStatusTag::Information);
        FLastDestination = path;
      }
      const String imageFolder = destination == u"\\" ? String() : destination;
      if (!AddFolderToImage(imageFolder, folder, ToUtf8(pattern), selection.Recurse)) return false;
      if (P.ReportFilesAdded) P.SendMessage(u"Added FileSpec : " + FromUtf8(folder) + pattern, TStatusTag::Information);
    } else {
      if (!expand(u"Destination", selection.Destination, destination) || !expand(u"Path", selection.Path, path))
        return false;
      if (!winfiles::FileExists(ToPath(path))) {
        if (!Missing(path, u"Error: ")) return false;
        continue;
      }
      if (destination != u"\\" && !ForceImageDirectories(destination) && P.ReportFilesAdded)
        P.SendMessage(u"Error : Failed to create Directory : " + destination, TStatusTag::Information);
      if (AddFileToImage(path, destination)) {
        if (P.ReportFilesAdded)
          P.SendMessage(u"Added File: " + path + u" to : " + destination, TStatusTag::Information);
      } else {
        // A single file that cannot be added is a warning, and the build goes on with the next
        // selection; it can succeed without this file.
        P.SendMessage(u"Failed to add File: " + path + u" to : " + destination, TStatusTag::Warning);
      }
    }
  }
  return true;
}

}  // namespace

// With base "C:\src\" the file "C:\src\doc\a.txt" gives "doc", and "D:\other\b.txt", which is not
// below the base, gives "other".
String TIMAPI2Utils::FileSetDestination(const String& file, const String& baseDir) {
  String folder = FromUtf8(winfiles::ExtractDir(ToUtf8(file)));
  if (!baseDir.empty()) {
    // Both sides are upper-cased to ignore case, and the position found is then used in the
    // original text. This relies on UpperCase keeping the length.
    const String upperFolder = UpperCase(folder), upperBase = UpperCase(baseDir);
    const size_t at = upperFolder.find(upperBase);
    if (at != String::npos) folder.erase(at, baseDir.size());
  }
  // Comes after the base is removed, because the base may end in a separator and would not match a
  // folder that had already lost its own.
  for (Char& c : folder)
    if (c == u'/') c = u'\\';
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  // Takes off "D:\" as three characters; for a bare "D:" min limits this to two. The double
  // separator of a network path is tested before the single one, which would otherwise match first
  // and leave one behind.
  if (folder.size() >= 2 && folder[1] == u':')
    folder.erase(0, std::min<size_t>(3, folder.size()));
  else if (folder.rfind(u"\\\\", 0) == 0)
    folder.erase(0, 2);
  else if (!folder.empty() && folder[0] == u'\\')
    folder.erase(0, 1);  // a Linux path outside the base folder
  return folder;
}

// Exactly 1048576 bytes still gives "1024KB", and one byte more gives "1MB". Both divisions cut
// off the rest, so 4095 bytes show as "3KB".
String TIMAPI2Utils::SizeText(int64_t bytes) {
  if (bytes <= 1048576) return IntToStr(bytes / 1024) + u"KB";
  return IntToStr(bytes / 1048576) + u"MB";
}

// Runs in a fixed order: settings, boot image, earlier sessions, files, layout, size check. The
// result fields are filled at the very end, so a build that fails leaves them as they were.
bool TIMAPI2Utils::CreateMediaFileSystem(TCreateFileSystemParams& params) {
  if (params.FileList.Count() == 0) {
    params.SendMessage(u"No files selected to burn!", TStatusTag::Error);
    return false;
  }
  std::unique_ptr<media::IFileSystemImage> image = media::DiscMedia().NewFileSystemImage();
  image->SetMaxMediaBlocksFromDevice(params.recorder.get());
  image->SetVolumeName(ToUtf8(params.VolumeName));
  image->SetFileSystemsToCreate(params.FileSystems);
  TBuilder builder(params, *image);
  if (!params.BootImageFile.empty() && !builder.AttachBootImage(params.BootImageFile)) return false;
  if (params.MultiSessionInterfaces) {
    params.SendMessage(u"Importing previous sessions...", TStatusTag::Information);
    // Has to come before the files are added, so that folders of the earlier session are known and
    // answer as existing when the builder asks for them.
    image->ImportFileSystem(*params.MultiSessionInterfaces);
    params.SendMessage(u"Importing previous sessions...done", TStatusTag::Information);
  }
  if (!(params.UseFileSet ? builder.AddFileSet() : builder.AddSelections())) return false;
  if (*params.Aborting) {
    params.SendMessage(kAborting, TStatusTag::Error);
    return false;
  }
  std::atomic<bool>* aborting = params.Aborting;
  // The check holds a copy of the pointer to the flag, so the flag must live for as long as the
  // image may call it. It lets an abort from another thread reach into the layout.
  image->SetAbortCheck([aborting] { return aborting->load(); });
  std::unique_ptr<media::IImageStream> result;
  try {
    result = image->CreateResultImage();
  } catch (const EOleSysError&) {
    // A layout stopped part way by the abort is the abort, not a fault of the image.
    if (!*params.Aborting) throw;
    params.SendMessage(kAborting, TStatusTag::Error);
    return false;
  }
  // Widened before multiplying: with blocks of 2048 bytes, a 32-bit product would overflow from
  // 1048576 blocks, which is 2 GiB.
  const int64_t size = static_cast<int64_t>(result->TotalBlocks()) * result->BlockSize();
  // The limit is in units of 1048576 bytes and may be reached but not passed. The message rounds
  // down, so 513 blocks of 2048 bytes against a limit of 1 are reported as 1MB.
  if (params.FailIfImageTooBig && size > params.MaxImageSize * 1024 * 1024) {
    params.SendMessage(u"Image Size is too big : " + IntToStr(size / 1048576) + u"MB - Max set at " +
                           IntToStr(params.MaxImageSize) + u"MB",
                       TStatusTag::Error);
    return false;
  }
  // The abort may have been set while the layout ran to its end; the finished image is then
  // dropped.
  if (*params.Aborting) {
    params.SendMessage(kAborting, TStatusTag::Error);
    return false;
  }
  params.SendMessage(u"Image Size is : " + SizeText(size), TStatusTag::Information);
  params.BlockSize = result->BlockSize();
  params.TotalBlocks = result->TotalBlocks();
  // Must stay last, since the move leaves result empty and the lines above still read from it.
  params.DataStream = std::move(result);
  return true;
}

}  // namespace ql::discpack
