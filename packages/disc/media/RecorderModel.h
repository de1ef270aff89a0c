// A model of the disc layer held in memory: recorders with the media states no pseudo-drive can
// show (no medium, unsupported recorders and media, failing ejects), a master over them, and an
// image that records what is added to it. The tests of the actions and the image builder run on
// it through SetDiscMediaFactory. Thread-safety: as the layer's (DiscMedia.h).
#pragma once

#include <atomic>
#include <map>
#include <set>

#include "packages/disc/media/DiscMedia.h"

namespace ql::discpack::media {

class TModelRecorder final : public IDiscRecorder {
 public:
  TModelRecorder(std::vector<std::string> volumes, std::string product)
      : Volumes(std::move(volumes)), Product(std::move(product)) {}

  std::vector<std::string> VolumePathNames() const override { return Volumes; }
  std::string ProductId() const override { return Product; }
  bool IsRecorderSupported() override { return RecorderSupported; }
  bool IsCurrentMediaSupported() override;
  int CurrentPhysicalMediaType() override { return MediaPresent ? MediaType : 0; }
  int CurrentMediaStatus() override { return MediaPresent ? (Written.empty() ? 2 : 4) : 0; }
  bool MediaHeuristicallyBlank() override { return Written.empty(); }
  int64_t FreeMediaBlocks() override { return FreeBlocks; }
  void EjectMedia() override;
  void CloseTray() override;
  void AcquireExclusiveAccess(bool, const std::string&) override { Exclusive = true; }
  void ReleaseExclusiveAccess() override { Exclusive = false; }
  // Reads the stream in steps of 64 KiB, one update each.
  void Write(IImageStream& stream, const TWriteOptions& options,
             const std::function<void(const TWriteUpdate&)>& update) override;
  void CancelWrite() override { Cancelled = true; }
  void EraseMedia(bool fullErase, const std::function<void(int, int)>& update) override;

  std::vector<std::string> Volumes;
  std::string Product;
  bool RecorderSupported = true;
  bool MediaPresent = true;
  int MediaType = 3;  // CD-RW
  // The medium turns up after this many looks (a disc put in while the action waits).
  int ReadyAfterLooks = 0;
  int64_t FreeBlocks = 360000;
  HRESULT EjectError = 0;
  HRESULT EraseError = 0;
  std::string Written;
  TWriteOptions LastOptions;
  int Looks = 0;
  int Erases = 0;
  bool LastEraseFull = false;
  bool Exclusive = false;
  std::atomic<bool> Cancelled{false};
  // Called after the first update of a write (a terminate request from the user).
  std::function<void()> DuringWrite;
};

class TModelImage final : public IFileSystemImage {
 public:
  void SetMaxMediaBlocksFromDevice(IDiscRecorder* recorder) override { SizedFromDevice = recorder != nullptr; }
  void SetVolumeName(const std::string& name) override { VolumeName = name; }
  void SetFileSystemsToCreate(int fileSystems) override { FileSystems = fileSystems; }
  void AssignBootImage(const std::string& file) override { BootImage = file; }
  void ImportFileSystem(IDiscRecorder&) override { Imported = true; }
  void AddDirectory(const std::string& imagePath) override;
  void AddFile(const std::string& imagePath, const std::string& sourceFile) override;
  void SetTimes(const std::string& imagePath, const TFileTimes& times) override { Times[imagePath] = times; }
  // ResultBlocks blocks when set, else the files' blocks plus 20 for the descriptors.
  std::unique_ptr<IImageStream> CreateResultImage() override;

  bool SizedFromDevice = false;
  std::string VolumeName, BootImage;
  int FileSystems = 0;
  bool Imported = false;
  std::vector<std::string> Folders;
  std::map<std::string, std::string> Files;  // image path -> source
  std::map<std::string, TFileTimes> Times;
  int64_t ResultBlocks = 0;
  // The stream fails once this many blocks were read (a source file gone), when not negative.
  int64_t FailReadAfter = -1;
};

// A stream of zero bytes of a given size.
class TModelStream final : public IImageStream {
 public:
  TModelStream(int64_t blocks, int64_t failAfter) : FBlocks(blocks), FFailAfter(failAfter) {}
  int64_t Size() const override { return FBlocks * 2048; }
  int32_t BlockSize() const override { return 2048; }
  int32_t TotalBlocks() const override { return static_cast<int32_t>(FBlocks); }
  size_t Read(void* buffer, size_t count) override;

 private:
  int64_t FBlocks, FFailAfter;
  int64_t FPosition = 0;
};

class TModelFactory final : public IDiscMediaFactory {
 public:
  // The recorders every master lists, whatever the address.
  std::vector<std::shared_ptr<TModelRecorder>> Recorders;
  std::vector<std::string> Addresses;  // asked for, in order
  // What the last image held when it was released.
  TModelImage Built;
  // Sets up each new image (its size, a failing read).
  std::function<void(TModelImage&)> OnNewImage;

  std::unique_ptr<IDiscMaster> NewDiscMaster(const std::string& driveAddress) override;
  std::unique_ptr<IFileSystemImage> NewFileSystemImage() override;
  std::unique_ptr<IImageStream> OpenFileStream(const std::string& path) override;
};

}  // namespace ql::discpack::media
