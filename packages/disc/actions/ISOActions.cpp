// The ISO image actions.
#include "packages/disc/actions/ISOActions.h"

#include <cmath>
#include <vector>

#include "packages/disc/DiscCommon.h"
#include "packages/disc/actions/BurnCDAction.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/WinFiles.h"

namespace ql::discpack {

namespace {

constexpr const Char* kNoIsoFile = u"A ISO file has not been selected";
constexpr const Char* kIsoFileHelp = u"ISOFile=The filename of the ISO image to burn";

// The image is handed to the file in pieces of about this size: few system calls.
constexpr size_t kIsoBuffer = 1 << 20;

// The system's reason of a file error, else the exception's message.
String ReasonOf(const std::exception& e) {
  // The cast looks for the error information beside the exception's own type, so file exceptions
  // of different classes yield the system's text, such as "File too large".
  if (const auto* file = dynamic_cast<const TFileErrorInfo*>(&e)) return SysErrorMessage(file->ErrorCode());
  return MessageOf(e);
}

}  // namespace

// ---- create ISO ---------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLCDCreateISOAction, TQLCDImageAction) {
  using T = TQLCDCreateISOAction;
  // The quoted names are separate from the C++ names. The alias and help lists below use the same
  // keys, such as ISOFile, so a rename has to be made in each place.
  b.SerializeAs(u"action.iso.create");
  b.Strings(u"FileListStr", &T::GetFileListStr);
  b.Bool(u"JolietFS", &T::GetJolietFS, &T::SetJolietFS).Default(true);
  b.Bool(u"UDFFS", &T::GetUDFFS, &T::SetUDFFS).Default(false);
  b.String(u"VolumeLabel", &T::GetVolumeLabel, &T::SetVolumeLabel);
  b.String(u"ISOFile", &T::GetISOFile, &T::SetISOFile);
  b.Bool(u"FailIfFilesMissing", &T::GetFailIfFilesMissing, &T::SetFailIfFilesMissing).Default(true);
  b.Bool(u"ReportFilesAdded", &T::GetReportFilesAdded, &T::SetReportFilesAdded).Default(false);
  b.Bool(u"FailIfBigImage", &T::GetFailIfBigImage, &T::SetFailIfBigImage).Default(false);
  // There is no fixed default here, since a new action takes its limit from the disc options.
  b.Integer(u"MaxImageSize", &T::GetMaxImageSize, &T::SetMaxImageSize);
  b.Bool(u"UseFileSet", &T::GetUseFileSet, &T::SetUseFileSet).Default(false);
  b.String(u"FileSetName", &T::GetFileSetName, &T::SetFileSetName);
  b.Bool(u"IncludeHiddenFiles", &T::GetIncludeHiddenFiles, &T::SetIncludeHiddenFiles).Default(true);
  b.String(u"BootImage", &T::GetBootImage, &T::SetBootImage);
  b.Bool(u"PreserveFileDateTime", &T::GetPreserveFileDateTime, &T::SetPreserveFileDateTime).Default(false);
}

const TQLActionTypeInfo& TQLCDCreateISOAction::StaticActionTypeInfo() {
  // Built on the first call and then kept, so the returned reference stays valid.
  static const TQLActionTypeInfo info{u"Create ISO Image", String(), false};
  return info;
}

String TQLCDCreateISOAction::GetFormattedDescription() const { return GetActionName() + u" [ " + FISOFile + u" ]"; }

void TQLCDCreateISOAction::GetPropertyAlias(TStringList& alias) {
  // The inherited lines come first; the action's own follow under a heading in brackets, as
  // Property=Text.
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
  // The call stands on the left of && on purpose. With `valid` first, a missing ISO name would
  // skip the check of the sources and its error would not be reported.
  return ValidateFileSource(error) && valid;
}

int TQLCDCreateISOAction::BlockPercent(int64_t index, int64_t totalBlocks) {
  // Covers one block, where the divisor below would be 0, and fewer.
  if (totalBlocks <= 1) return 100;
  // Dividing by the last index makes the final block come out at 100. Halves go to the even number
  // in the default rounding mode: block 1 of 9 is 12.5 and gives 12.
  return static_cast<int>(std::nearbyint(static_cast<double>(index) * 100 / static_cast<double>(totalBlocks - 1)));
}

// Expands the texts, builds the image in memory structures held by `params`, checks its size and
// then copies its stream to the file. Each stage returns false on failure, and nothing touches the
// target before WriteIsoFile.
bool TQLCDCreateISOAction::DoAction() {
  // The action object can run again, so a stop request from an earlier run must not carry over.
  FAbort = false;
  String volumeLabel, isoFile, bootImage;
  if (!TryExpandExpression(u"ISOFile", FISOFile, isoFile, false) || !ExpandImageTexts(volumeLabel, bootImage))
    return false;
  TCreateFileSystemParams params;
  // Cleans up on each way out of the method. It is declared after `params` and so is destroyed
  // before it, and only once WriteIsoFile has finished with the stream.
  struct TClean {
    TCreateFileSystemParams& params;
    ~TClean() { params.Cleanup(); }
  } clean{params};
  if (!FillImageParams(params, volumeLabel, bootImage)) return false;
  // UDF replaces ISO 9660 and does not add to it. By default the result is Joliet with ISO 9660;
  // with UDF on and Joliet off it is UDF alone.
  params.FileSystems = (FJolietFS ? media::kFsJoliet : 0) | (FUDFFS ? media::kFsUDF : media::kFsISO9660);
  LogInfo(u"Creating ISO File System");
  if (!BuildImage(params)) return false;
  LogInfo(u"ISO File System OK.");
  // A stop request during the build is noticed here, before a file is opened.
  if (FAbort) return false;
  // The cast comes before the multiplication, because 1048576 blocks of 2048 bytes already exceed
  // a 32-bit integer.
  if (params.DataStream->Size() != static_cast<int64_t>(params.TotalBlocks) * params.BlockSize) {
    LogError(u"Block size * totalblocks <> totalsize!");
    return false;
  }
  return WriteIsoFile(*params.DataStream, isoFile, params.BlockSize, params.TotalBlocks);
}

bool TQLCDCreateISOAction::WriteIsoFile(media::IImageStream& stream, const String& isoFile, int32_t blockSize,
                                        int32_t totalBlocks) {
  // The file is replaced when the image is whole: a write that fails or is aborted leaves the old
  // file as it was and no partial one (a device is written in place).
  const size_t block = static_cast<size_t>(blockSize);
  // Set as soon as the producer is called. The handler below uses it to tell a file that could not
  // be created from a failure during the copy.
  bool started = false;
  try {
    auto produce = [&](TStream& file) {
      started = true;
      LogInfo(u"Writing to file...");
      std::vector<char> buffer;
      // Before a read the buffer holds less than kIsoBuffer, so this capacity is enough for one
      // more block and the vector does not reallocate in the loop.
      buffer.reserve(kIsoBuffer + block);
      int lastPercent = 0;
      for (int64_t index = 0; index < totalBlocks; ++index) {
        // Each block is read straight into the buffer.
        const size_t used = buffer.size();
        // The buffer grows by a full block before the read and is cut back to the bytes received,
        // so a short read leaves no filler in the file.
        buffer.resize(used + block);
        const size_t got = stream.Read(buffer.data() + used, block);
        buffer.resize(used + got);
        if (got == 0) break;
        // With blocks of 2048 bytes this happens after every 512 blocks.
        if (buffer.size() >= kIsoBuffer) {
          file.WriteBuffer(buffer.data(), static_cast<int64_t>(buffer.size()));
          buffer.clear();
        }
        const int percent = BlockPercent(index, totalBlocks);
        // Progress is sent only when the rounded figure changes, so even an image of many thousand
        // blocks sends no more than 100 updates.
        if (percent != lastPercent) {
          SendProgress(u"Writing...", percent);
          lastPercent = percent;
        }
        // Looked at after each block, so a stop takes effect quickly. The false result makes
        // WriteWholeFile fail, and the method returns without a success message.
        if (FAbort) {
          LogError(u"Aborted");
          return false;
        }
      }
      // Writes what is left below the threshold. A small image, such as one of 21 blocks or 43008
      // bytes, is written entirely here.
      file.WriteBuffer(buffer.data(), static_cast<int64_t>(buffer.size()));
      return true;
    };
    if (!WriteWholeFile(FromUtf8(ToPath(isoFile)), produce)) return false;
  } catch (const std::exception& e) {
    // Both conditions are needed: a creation error raised once the copy has begun is reported as a
    // write error.
    const bool opening = !started && dynamic_cast<const EFCreateError*>(&e);
    LogError((opening ? u"Unabled to create output ISO file : " : u"Error writing ISO file : ") + ReasonOf(e));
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
  // Both checks run regardless of each other's result, so a missing burner and a missing file are
  // reported together.
  bool valid = ValidateBurner(error);
  if (FISOFile.empty()) {
    error->AddError(u"ISO File", kNoIsoFile, nullptr);
    valid = false;
  }
  return valid;
}

// The ISO file is checked and opened before the recorder is prepared, so a wrong file name fails
// without involving the drive.
bool TQLCDBurnISOAction::DoAction() {
  FAbort = false;
  SendProgress(String(), 0);
  String isoFile;
  if (!TryExpandExpression(u"ISOFile", FISOFile, isoFile, false)) return false;
  const std::string path = ToPath(isoFile);
  // Tested separately so that a missing file gets its own message, distinct from one that exists
  // but cannot be opened.
  if (!winfiles::FileExists(path)) {
    LogError(u"ISO file not found: " + isoFile);
    return false;
  }
  // Owned here because BurnStream only receives a reference; the stream has to live until the burn
  // returns.
  std::unique_ptr<media::IImageStream> stream;
  try {
    stream = media::DiscMedia().OpenFileStream(path);
  } catch (const std::exception& e) {
    LogError(u"Unable to open iso file : " + isoFile + u"\r\n" + MessageOf(e));
    return false;
  }
  // The verification level is needed twice, for preparing the writer and for the burn itself.
  if (!PrepareWriter(FBurnVerificationLevel)) return false;
  return BurnStream(*stream, FTestWrite, FCloseDisc, FEjectAfter, FBurnVerificationLevel);
}

}  // namespace ql::discpack
