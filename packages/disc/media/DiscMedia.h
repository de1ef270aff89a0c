// The disc layer the disc actions work through: recorders and their media, file-system images
// built from local files, their result streams, writing, erasing, eject and load. Its calls raise
// EOleSysError with the recorder codes of kDisc* below, so that the actions report them by code.
// The implementation on the disc libraries is a part library beside the package (DiscMediaPart.h),
// opened on the first disc call; tests put a model of their own in its place (SetDiscMediaFactory).
// Thread-safety: a recorder, image or stream belongs to the action thread that made it; only
// CancelWrite may be called from the thread that reports a write's progress.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/ComTypes.h"

namespace ql::discpack::media {

// The result codes the layer raises (the codes the texts of GetIMAPIErrorString know).
inline constexpr HRESULT kDiscRequestCanceled = static_cast<HRESULT>(0xC0AA0002u);
inline constexpr HRESULT kDiscNoMedia = static_cast<HRESULT>(0xC0AA0202u);
inline constexpr HRESULT kDiscMediaIncompatible = static_cast<HRESULT>(0xC0AA0203u);
inline constexpr HRESULT kDiscWriteProtected = static_cast<HRESULT>(0xC0AA0209u);
inline constexpr HRESULT kDiscWriteFailed = static_cast<HRESULT>(0xC0AA0301u);
inline constexpr HRESULT kDiscStreamTooLarge = static_cast<HRESULT>(0xC0AA0404u);
inline constexpr HRESULT kDiscNotErasable = static_cast<HRESULT>(0x80AA0904u);
inline constexpr HRESULT kDiscEraseFailed = static_cast<HRESULT>(0x80AA0905u);
inline constexpr HRESULT kDiscItemExists = static_cast<HRESULT>(0xC0AAB112u);
// Not a recorder code: a failure of the layer itself (a library, a file), its text says what.
inline constexpr HRESULT kDiscLayerError = static_cast<HRESULT>(0x80004005u);

// The file systems of an image, combined.
inline constexpr int kFsISO9660 = 1, kFsJoliet = 2, kFsUDF = 4;
// The media type of a randomly writable disk (an image laid out without a recorder).
inline constexpr int kMediaTypeDisk = 12;

// One progress event of a write: the current step (the data-write actions 0 to 7) and how far
// it is, in any unit as long as both use the same.
struct TWriteUpdate {
  int CurrentAction = 0;
  int64_t ElapsedTime = 0;
  int64_t TotalTime = 0;
};

// The result image of a file-system image, or an ISO file opened for burning.
class IImageStream {
 public:
  virtual ~IImageStream() = default;
  virtual int64_t Size() const = 0;
  virtual int32_t BlockSize() const = 0;
  virtual int32_t TotalBlocks() const = 0;
  // Up to `count` bytes from the current position; 0 at the end. Raises on a read failure (a
  // source file gone, unreadable).
  virtual size_t Read(void* buffer, size_t count) = 0;
};

struct TWriteOptions {
  bool CloseDisc = false;
  int VerificationLevel = 0;  // 0 none, 1 quick, 2 full
};

class IDiscRecorder {
 public:
  virtual ~IDiscRecorder() = default;
  virtual std::vector<std::string> VolumePathNames() const = 0;
  virtual std::string ProductId() const = 0;
  virtual bool IsRecorderSupported() = 0;
  virtual bool IsCurrentMediaSupported() = 0;
  virtual int CurrentPhysicalMediaType() = 0;
  // The media state flags (Randomly Writable 1, Blank 2, Appendable 4, ...).
  virtual int CurrentMediaStatus() = 0;
  virtual bool MediaHeuristicallyBlank() = 0;
  // Blocks of 2048 bytes the medium can still take.
  virtual int64_t FreeMediaBlocks() = 0;
  virtual void EjectMedia() = 0;
  virtual void CloseTray() = 0;
  virtual void AcquireExclusiveAccess(bool force, const std::string& clientName) = 0;
  virtual void ReleaseExclusiveAccess() = 0;
  // Writes the stream to the medium; blocks until done, calling `update` on the calling thread
  // between steps. A cancelled write raises kDiscRequestCanceled; the medium keeps what it had.
  virtual void Write(IImageStream& stream, const TWriteOptions& options,
                     const std::function<void(const TWriteUpdate&)>& update) = 0;
  virtual void CancelWrite() = 0;
  // Blocks until the medium is blank, with the elapsed and the expected total seconds.
  virtual void EraseMedia(bool fullErase, const std::function<void(int elapsed, int total)>& update) = 0;
};
using IDiscRecorderPtr = std::shared_ptr<IDiscRecorder>;

// The recorders a drive address can name ("stdio:/path", "/dev/sr0"): the master's list.
class IDiscMaster {
 public:
  virtual ~IDiscMaster() = default;
  virtual int Count() const = 0;
  virtual IDiscRecorderPtr Item(int index) = 0;
};

struct TFileTimes {
  std::time_t Access = 0, Write = 0, Creation = 0;
};

// A file-system image being built. Image paths use '\' between folders, relative to the root.
class IFileSystemImage {
 public:
  virtual ~IFileSystemImage() = default;
  // Sizes the image for the medium in the recorder, or (none) for a randomly writable disk.
  virtual void SetMaxMediaBlocksFromDevice(IDiscRecorder* recorder) = 0;
  virtual void SetVolumeName(const std::string& name) = 0;
  // Raises when a file system asked for cannot be built.
  virtual void SetFileSystemsToCreate(int fileSystems) = 0;
  virtual void AssignBootImage(const std::string& file) = 0;
  // Takes the file tree of the medium's last session into the image.
  virtual void ImportFileSystem(IDiscRecorder& recorder) = 0;
  // Raises kDiscItemExists when the folder is there already.
  virtual void AddDirectory(const std::string& imagePath) = 0;
  // The file is read when the result image is; it must exist now.
  virtual void AddFile(const std::string& imagePath, const std::string& sourceFile) = 0;
  virtual void SetTimes(const std::string& imagePath, const TFileTimes& times) = 0;
  virtual std::unique_ptr<IImageStream> CreateResultImage() = 0;
  // Asked now and then while CreateResultImage lays the image out by a tool of its own; true
  // stops the tool, and CreateResultImage raises kDiscRequestCanceled.
  virtual void SetAbortCheck(std::function<bool()> aborting) { (void)aborting; }
};

// What makes the layer's objects: the part, or a test's model.
class IDiscMediaFactory {
 public:
  virtual ~IDiscMediaFactory() = default;
  virtual std::unique_ptr<IDiscMaster> NewDiscMaster(const std::string& driveAddress) = 0;
  virtual std::unique_ptr<IFileSystemImage> NewFileSystemImage() = 0;
  virtual std::unique_ptr<IImageStream> OpenFileStream(const std::string& path) = 0;
};

// The part's factory, opened on the first call; raises when the part cannot be loaded.
IDiscMediaFactory& DiscMedia();
// Puts a factory in the part's place (nullptr gives the part back); for tests.
void SetDiscMediaFactory(IDiscMediaFactory* factory);

}  // namespace ql::discpack::media
