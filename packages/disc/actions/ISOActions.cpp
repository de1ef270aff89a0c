// The ISO image actions.
#include "packages/disc/actions/ISOActions.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "packages/disc/DiscCommon.h"
#include "packages/disc/actions/BurnCDAction.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/WinFiles.h"

namespace ql::discpack {

namespace {

constexpr const Char* kNoIsoFile = u"A ISO file has not been selected";
constexpr const Char* kIsoFileHelp = u"ISOFile=The filename of the ISO image to burn";

// An ISO file written through a temporary file beside it, renamed over it on Commit; a write
// that does not commit leaves no file behind and the old one as it was.
class TIsoFileWriter {
 public:
  // False with the system's reason when the temporary file cannot be made.
  bool Open(const std::string& path, String& reason) {
    // Written with descriptors of its own: the image goes to the real file system.
    IFileSystem& files = RealFileSystem();
    FTarget = path;
    // A link stays a link: the file it leads to is replaced.
    TFileStatus status;
    if (files.Stat(path, status, false) && status.Kind == TFileKind::Link) FTarget = files.RealPath(path);
    if (FTarget.empty()) FTarget = path;
    const std::string folder = winfiles::ExtractDir(FTarget);
    const std::string stem = "." + winfiles::ExtractName(FTarget) + ".qltmp";
    RemoveAbandoned(folder, stem);
    FTemp = (folder.empty() ? std::string() : folder) + stem + "XXXXXX";
    std::vector<char> name(FTemp.begin(), FTemp.end());
    name.push_back('\0');
    FFd = ::mkostemp(name.data(), O_CLOEXEC);
    if (FFd < 0) {
      reason = FromUtf8(std::strerror(errno));
      return false;
    }
    FTemp = name.data();
    // Held while the image is written: a later run knows by it whether the writer is gone.
    ::flock(FFd, LOCK_EX | LOCK_NB);
    ::fchmod(FFd, 0666 & ~CurrentUmask());
    FBuffer.reserve(kBuffer + (1 << 16));
    return true;
  }
  // The next `count` bytes of the file, to be filled in place and kept with Keep.
  char* Reserve(size_t count) {
    FBuffer.resize(FUsed + count);
    return FBuffer.data() + FUsed;
  }
  bool Keep(size_t count) {
    FUsed += count;
    return FUsed < kBuffer || Flush();
  }
  bool Commit(String& reason) {
    const bool ok = Flush() && ::fsync(FFd) == 0 && ::close(FFd) == 0;
    FFd = -1;
    if (ok && ::rename(FTemp.c_str(), FTarget.c_str()) == 0) {
      FTemp.clear();
      return true;
    }
    reason = FromUtf8(std::strerror(errno));
    return false;
  }
  ~TIsoFileWriter() {
    if (FFd >= 0) ::close(FFd);
    if (!FTemp.empty()) ::unlink(FTemp.c_str());
  }
  int Error() const { return FError; }

 private:
  static constexpr size_t kBuffer = 1 << 20;
  static constexpr off_t kWriteBack = 16 << 20;
  // The partial images of this target that a killed run left (their lock is free); one that a
  // running build still writes keeps its lock and stays.
  static void RemoveAbandoned(const std::string& folder, const std::string& stem) {
    TDirectoryListing listing;
    RealFileSystem().ListDirectory(folder.empty() ? std::string(".") : folder, listing, false);
    for (const TDirectoryListing::TEntry& entry : listing.Entries) {
      const std::string name(listing.Name(entry));
      if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) continue;
      const std::string path = (folder.empty() ? std::string() : folder) + name;
      const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st;
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
          ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(path.c_str());
      ::close(fd);
    }
  }
  static mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
  }
  bool Flush() {
    // The pages written so far go to the disk while the image is made, so that the sync of the
    // commit does not wait for all of them.
    if (FWritten >= FStarted + kWriteBack) {
      ::sync_file_range(FFd, FStarted, FWritten - FStarted, SYNC_FILE_RANGE_WRITE);
      FStarted = FWritten;
    }
    size_t done = 0;
    while (done < FUsed) {
      const ssize_t n = ::write(FFd, FBuffer.data() + done, FUsed - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        FError = errno;
        return false;
      }
      done += static_cast<size_t>(n);
    }
    FWritten += static_cast<off_t>(done);
    FUsed = 0;
    return true;
  }

  std::string FTarget, FTemp;
  int FFd = -1;
  int FError = 0;
  off_t FWritten = 0, FStarted = 0;
  std::vector<char> FBuffer;
  size_t FUsed = 0;
};

}  // namespace

// ---- create ISO ---------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLCDCreateISOAction, TQLCDImageAction) {
  using T = TQLCDCreateISOAction;
  b.SerializeAs(u"action.iso.create");
  b.Strings(u"FileListStr", &T::GetFileListStr);
  b.Bool(u"JolietFS", &T::GetJolietFS, &T::SetJolietFS).Default(true);
  b.Bool(u"UDFFS", &T::GetUDFFS, &T::SetUDFFS).Default(false);
  b.String(u"VolumeLabel", &T::GetVolumeLabel, &T::SetVolumeLabel);
  b.String(u"ISOFile", &T::GetISOFile, &T::SetISOFile);
  b.Bool(u"FailIfFilesMissing", &T::GetFailIfFilesMissing, &T::SetFailIfFilesMissing).Default(true);
  b.Bool(u"ReportFilesAdded", &T::GetReportFilesAdded, &T::SetReportFilesAdded).Default(false);
  b.Bool(u"FailIfBigImage", &T::GetFailIfBigImage, &T::SetFailIfBigImage).Default(false);
  b.Integer(u"MaxImageSize", &T::GetMaxImageSize, &T::SetMaxImageSize);
  b.Bool(u"UseFileSet", &T::GetUseFileSet, &T::SetUseFileSet).Default(false);
  b.String(u"FileSetName", &T::GetFileSetName, &T::SetFileSetName);
  b.Bool(u"IncludeHiddenFiles", &T::GetIncludeHiddenFiles, &T::SetIncludeHiddenFiles).Default(true);
  b.String(u"BootImage", &T::GetBootImage, &T::SetBootImage);
  b.Bool(u"PreserveFileDateTime", &T::GetPreserveFileDateTime, &T::SetPreserveFileDateTime).Default(false);
}

const TQLActionTypeInfo& TQLCDCreateISOAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Create ISO Image", String(), false};
  return info;
}

String TQLCDCreateISOAction::GetFormattedDescription() const { return GetActionName() + u" [ " + FISOFile + u" ]"; }

void TQLCDCreateISOAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line :
       {u"[Create ISO]", u"ISOFile=ISO Filename", u"VolumeLabel=Volume Label", u"JolietFS=Joliet Filesystem",
        u"FailIfFilesMissing=Fail if files missing", u"ReportFilesAdded=Report Files Added",
        u"FailIfBigImage=Fail if Image too Large", u"MaxImageSize=Max Image Size"})
    alias.Add(line);
}

void TQLCDCreateISOAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  desc.Add(kIsoFileHelp);
  for (const Char* line : {kVolumeLabelHelp, kJolietHelp, kFailMissingHelp, kReportHelp, kMaxSizeHelp, kFailBigHelp})
    desc.Add(line);
}

bool TQLCDCreateISOAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool valid = true;
  if (FISOFile.empty()) {
    error->AddError(u"ISO File", kNoIsoFile, nullptr);
    valid = false;
  }
  return ValidateFileSource(error) && valid;
}

int TQLCDCreateISOAction::BlockPercent(int64_t index, int64_t totalBlocks) {
  if (totalBlocks <= 1) return 100;
  return static_cast<int>(std::nearbyint(static_cast<double>(index) * 100 / static_cast<double>(totalBlocks - 1)));
}

bool TQLCDCreateISOAction::DoAction() {
  FAbort = false;
  String volumeLabel, isoFile, bootImage;
  if (!TryExpandExpression(u"ISOFile", FISOFile, isoFile, false) || !ExpandImageTexts(volumeLabel, bootImage))
    return false;
  TCreateFileSystemParams params;
  struct TClean {
    TCreateFileSystemParams& params;
    ~TClean() { params.Cleanup(); }
  } clean{params};
  if (!FillImageParams(params, volumeLabel, bootImage)) return false;
  params.FileSystems = (FJolietFS ? media::kFsJoliet : 0) | (FUDFFS ? media::kFsUDF : media::kFsISO9660);
  LogInfo(u"Creating ISO File System");
  if (!BuildImage(params)) return false;
  LogInfo(u"ISO File System OK.");
  if (FAbort) return false;
  if (params.DataStream->Size() != static_cast<int64_t>(params.TotalBlocks) * params.BlockSize) {
    LogError(u"Block size * totalblocks <> totalsize!");
    return false;
  }
  return WriteIsoFile(*params.DataStream, isoFile, params.BlockSize, params.TotalBlocks);
}

bool TQLCDCreateISOAction::WriteIsoFile(media::IImageStream& stream, const String& isoFile, int32_t blockSize,
                                        int32_t totalBlocks) {
  TIsoFileWriter file;
  String reason;
  if (!file.Open(ToPath(isoFile), reason)) {
    LogError(u"Unabled to create output ISO file : " + reason);
    return false;
  }
  LogInfo(u"Writing to file...");
  const size_t block = static_cast<size_t>(blockSize);
  int lastPercent = 0;
  try {
    for (int64_t index = 0; index < totalBlocks; ++index) {
      // Each block is read straight into the file's buffer.
      const size_t got = stream.Read(file.Reserve(block), block);
      if (got == 0) break;
      if (!file.Keep(got)) {
        LogError(u"Error writing ISO file : " + FromUtf8(std::strerror(file.Error())));
        return false;
      }
      const int percent = BlockPercent(index, totalBlocks);
      if (percent != lastPercent) {
        SendProgress(u"Writing...", percent);
        lastPercent = percent;
      }
      if (FAbort) {
        LogError(u"Aborted");
        return false;
      }
    }
  } catch (const std::exception& e) {
    LogError(u"Error writing ISO file : " + MessageOf(e));
    return false;
  }
  if (!file.Commit(reason)) {
    LogError(u"Error writing ISO file : " + reason);
    return false;
  }
  LogSuccess(u"ISO file writtten.");
  return true;
}

// ---- burn ISO -----------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLCDBurnISOAction, TQLCDBurnerBaseAction) {
  using T = TQLCDBurnISOAction;
  b.SerializeAs(u"action.burner.burniso");
  b.String(u"CDBurner", &T::GetCDBurner, &T::SetCDBurner);
  b.Bool(u"CloseDisc", &T::GetCloseDisc, &T::SetCloseDisc).Default(false);
  b.Bool(u"TestWrite", &T::GetTestWrite, &T::SetTestWrite).Default(false);
  b.Bool(u"EjectAfter", &T::GetEjectAfter, &T::SetEjectAfter).Default(false);
  b.String(u"ISOFile", &T::GetISOFile, &T::SetISOFile);
  b.Enum<TIMAPI2BurnVerificationLevel>(u"BurnVerificationLevel", &T::GetBurnVerificationLevel,
                                       &T::SetBurnVerificationLevel)
      .Default(TIMAPI2BurnVerificationLevel::None);
}

const TQLActionTypeInfo& TQLCDBurnISOAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Burn ISO Image", String(), false};
  return info;
}

String TQLCDBurnISOAction::GetFormattedDescription() const {
  return GetActionName() + u" [ " + FCDBurner + u" - " + FISOFile + u" ]";
}

void TQLCDBurnISOAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line : {u"[Burn ISO]", u"ISOFile=ISO Filename", u"CloseDisc=Close Disc", u"TestWrite=Test Write",
                           u"EjectAfter=Eject After Burn", u"CDBurner=CD/DVD Burner Alias"})
    alias.Add(line);
}

void TQLCDBurnISOAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  desc.Add(kIsoFileHelp);
  for (const Char* line : {kCloseDiscHelp, kTestWriteHelp, kEjectAfterHelp}) desc.Add(line);
  desc.Add(u"CDBurner=The alias of the CD/DVD Burner, see the CD Burner options");
}

bool TQLCDBurnISOAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool valid = ValidateBurner(error);
  if (FISOFile.empty()) {
    error->AddError(u"ISO File", kNoIsoFile, nullptr);
    valid = false;
  }
  return valid;
}

bool TQLCDBurnISOAction::DoAction() {
  FAbort = false;
  SendProgress(String(), 0);
  String isoFile;
  if (!TryExpandExpression(u"ISOFile", FISOFile, isoFile, false)) return false;
  const std::string path = ToPath(isoFile);
  if (!winfiles::FileExists(path)) {
    LogError(u"ISO file not found: " + isoFile);
    return false;
  }
  std::unique_ptr<media::IImageStream> stream;
  try {
    stream = media::DiscMedia().OpenFileStream(path);
  } catch (const std::exception& e) {
    LogError(u"Unable to open iso file : " + isoFile + u"\r\n" + MessageOf(e));
    return false;
  }
  if (!PrepareWriter(FBurnVerificationLevel)) return false;
  return BurnStream(*stream, FTestWrite, FCloseDisc, FEjectAfter, FBurnVerificationLevel);
}

}  // namespace ql::discpack
