// What the disc actions share: the image builder that turns an action's file selections or file
// set into a file-system image (CreateMediaFileSystem), and the English texts of the recorder
// codes, media types and states and write steps for the log. The builder reports every step
// through the action that owns the run. Thread-safety: one build runs on the action's thread;
// Aborting may be set from another.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "core/actions/Base.h"
#include "packages/disc/media/DiscMedia.h"

namespace ql::discpack {

QL_ENUM(TIMAPI2BurnVerificationLevel, None, Quick, Full)

// What an action fills before it builds an image, and what the build gives back.
struct TCreateFileSystemParams {
  TQLAction* Action = nullptr;
  media::IDiscRecorderPtr recorder;
  // The medium whose last session is imported; none for a new one.
  media::IDiscRecorderPtr MultiSessionInterfaces;
  bool ReportFilesAdded = false;
  String VolumeName;
  TStringList FileList;
  std::unique_ptr<media::IImageStream> DataStream;
  int FileSystems = media::kFsISO9660;
  bool UseFileSet = false;
  String FileSetBaseDir;
  bool FailIfFilesMissing = true;
  bool IncludeHiddenFiles = true;
  bool FailIfImageTooBig = false;
  int64_t MaxImageSize = 0;
  // Set by the action when the user terminates it; the action's own flag, or this record's.
  std::atomic<bool> OwnAbort{false};
  std::atomic<bool>* Aborting = &OwnAbort;
  int32_t BlockSize = 0;
  int32_t TotalBlocks = 0;
  String BootImageFile;
  bool PreserveFileDateTime = false;

  void SendMessage(const String& text, TStatusTag status) const;
  void SendProgress(const String& text, int percent) const;
  bool TryExpandExpression(const String& caption, const String& value, String& newValue, bool failIfBlank) const;
  void Cleanup();
};

class TIMAPI2Utils {
 public:
  // Builds the image; on success DataStream, BlockSize and TotalBlocks hold the result. Errors
  // of the disc layer (EOleSysError) are the caller's to report.
  static bool CreateMediaFileSystem(TCreateFileSystemParams& params);

  static String GetMediaTypeString(int mediaType);
  static String MediaStateToString(int state);
  static String FormatDataWriteActionToString(int action);
  static String GetIMAPIErrorString(HRESULT code);
  static int GetBurnVerificationLevel(TIMAPI2BurnVerificationLevel level) { return static_cast<int>(level); }

  // The image folder of a file-set file: its folder less the first occurrence of the base
  // folder (case ignored), without a drive or a leading separator, folders joined by '\'.
  static String FileSetDestination(const String& file, const String& baseDir);
  // The size as the log shows it: "<n>KB" up to 1 MiB, else "<n>MB".
  static String SizeText(int64_t bytes);
};

}  // namespace ql::discpack
