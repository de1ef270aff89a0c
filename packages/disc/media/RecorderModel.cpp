// The in-memory model of the disc layer.
#include "packages/disc/media/RecorderModel.h"

#include <sys/stat.h>

#include <cstring>

#include "base/Text.h"

namespace ql::discpack::media {

namespace {

// Stands in for real disc hardware with plain state: a recorder, an image, a zero-filled stream
// and the factory that hands them out. A test sets the public fields, runs the code under test,
// then reads back what was recorded. Data flows from an image's file list through
// CreateResultImage into a stream, which Write drains into the recorder's Written. Failures leave
// through Raise as EOleSysError with an HRESULT, so callers meet the exception type and codes they
// must handle.
[[noreturn]] void Raise(const std::string& text, HRESULT code) { throw EOleSysError(FromUtf8(text), code); }

}  // namespace

bool TModelRecorder::IsCurrentMediaSupported() {
  ++Looks;
  // With MediaPresent false and ReadyAfterLooks 3, two looks return false and the third true. Zero
  // turns the countdown off.
  if (ReadyAfterLooks > 0 && Looks >= ReadyAfterLooks) MediaPresent = true;
  return MediaPresent;
}

void TModelRecorder::EjectMedia() {
  // Raised before the state changes, so a failed eject leaves the medium in.
  if (EjectError) Raise("The tray did not open", EjectError);
  MediaPresent = false;
}

void TModelRecorder::CloseTray() { MediaPresent = true; }

void TModelRecorder::Write(IImageStream& stream, const TWriteOptions& options,
                           const std::function<void(const TWriteUpdate&)>& update) {
  if (!MediaPresent) Raise("There is no medium in the recorder", kDiscNoMedia);
  // An image of exactly FreeBlocks blocks still fits; the default 360000 blocks allow 737,280,000
  // bytes.
  if (stream.Size() > FreeBlocks * 2048) Raise("The image does not fit on the medium", kDiscStreamTooLarge);
  // Cleared here so that a cancel from an earlier write cannot stop this one. CancelWrite may set
  // it from update or DuringWrite, and it is polled after each chunk.
  Cancelled = false;
  LastOptions = options;
  std::string data;
  std::vector<char> chunk(1 << 16);
  bool first = true;
  for (;;) {
    const size_t got = stream.Read(chunk.data(), chunk.size());
    if (got == 0) break;
    data.append(chunk.data(), got);
    if (update) update({4, static_cast<int64_t>(data.size()), stream.Size()});
    if (first && DuringWrite) DuringWrite();
    first = false;
    if (Cancelled) Raise("The write was cancelled", kDiscRequestCanceled);
  }
  if (update) update({5, stream.Size(), stream.Size()});
  if (Cancelled) Raise("The write was cancelled", kDiscRequestCanceled);
  // Stored only after the last cancel check, so a cancelled or failed write keeps the old
  // contents, and with them the status derived from Written.
  Written = data;
  if (update) update({6, stream.Size(), stream.Size()});
}

void TModelRecorder::EraseMedia(bool fullErase, const std::function<void(int, int)>& update) {
  // Both checks precede the counters, so Erases counts only erases that went through.
  if (!Exclusive) Raise("The recorder is not held", kDiscLayerError);
  if (EraseError) Raise("The erase failed", EraseError);
  ++Erases;
  LastEraseFull = fullErase;
  if (update) {
    update(1, 3);
    update(3, 3);
  }
  Written.clear();
}

void TModelImage::AddDirectory(const std::string& imagePath) {
  // Only an exact match with an earlier folder is refused; Files is not consulted.
  for (const std::string& folder : Folders)
    if (folder == imagePath) Raise("The image holds " + imagePath + " already", kDiscItemExists);
  Folders.push_back(imagePath);
}

void TModelImage::AddFile(const std::string& imagePath, const std::string& sourceFile) {
  struct stat st {};
  if (::stat(sourceFile.c_str(), &st) != 0) Raise(sourceFile + ": " + std::strerror(errno), kDiscLayerError);
  // Adding the same image path again replaces its source.
  Files[imagePath] = sourceFile;
}

std::unique_ptr<IImageStream> TModelImage::CreateResultImage() {
  int64_t blocks = ResultBlocks;
  if (blocks == 0) {
    blocks = 20;
    for (const auto& [path, source] : Files) {
      struct stat st {};
      // Sizes round up to whole blocks: files of 1 and 2049 bytes give 20 + 1 + 2 = 23. A source
      // that has vanished since AddFile adds nothing.
      if (::stat(source.c_str(), &st) == 0) blocks += (st.st_size + 2047) / 2048;
    }
  }
  return std::make_unique<TModelStream>(blocks, FailReadAfter);
}

size_t TModelStream::Read(void* buffer, size_t count) {
  const int64_t size = Size();
  // Tested before the end of the stream and only between reads. With a limit of 10 blocks, a first
  // 64 KiB read of a large image succeeds and the second raises.
  if (FFailAfter >= 0 && FPosition >= FFailAfter * 2048) Raise("A source file is gone", kDiscLayerError);
  if (FPosition >= size) return 0;
  const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), size - FPosition));
  std::memset(buffer, 0, n);
  FPosition += static_cast<int64_t>(n);
  return n;
}

namespace {

class TModelMaster final : public IDiscMaster {
 public:
  explicit TModelMaster(std::vector<std::shared_ptr<TModelRecorder>> recorders) : FRecorders(std::move(recorders)) {}
  int Count() const override { return static_cast<int>(FRecorders.size()); }
  // An index out of range, negative ones included, makes at() throw.
  IDiscRecorderPtr Item(int index) override { return FRecorders.at(static_cast<size_t>(index)); }

 private:
  std::vector<std::shared_ptr<TModelRecorder>> FRecorders;
};

// The image the factory hands out, telling the factory when it goes.
class TTrackedImage final : public IFileSystemImage {
 public:
  explicit TTrackedImage(TModelFactory& factory) : FFactory(factory) {
    // FImage is fully built by now, so the hook can set its fields.
    if (FFactory.OnNewImage) FFactory.OnNewImage(FImage);
  }
  // Copies the image out before its members are destroyed; the factory must outlive every image it
  // made.
  ~TTrackedImage() override { FFactory.Built = FImage; }
  void SetMaxMediaBlocksFromDevice(IDiscRecorder* recorder) override { FImage.SetMaxMediaBlocksFromDevice(recorder); }
  void SetVolumeName(const std::string& name) override { FImage.SetVolumeName(name); }
  void SetFileSystemsToCreate(int fileSystems) override { FImage.SetFileSystemsToCreate(fileSystems); }
  void AssignBootImage(const std::string& file) override { FImage.AssignBootImage(file); }
  void ImportFileSystem(IDiscRecorder& recorder) override { FImage.ImportFileSystem(recorder); }
  void AddDirectory(const std::string& imagePath) override { FImage.AddDirectory(imagePath); }
  void AddFile(const std::string& imagePath, const std::string& sourceFile) override {
    FImage.AddFile(imagePath, sourceFile);
  }
  void SetTimes(const std::string& imagePath, const TFileTimes& times) override { FImage.SetTimes(imagePath, times); }
  std::unique_ptr<IImageStream> CreateResultImage() override { return FImage.CreateResultImage(); }

 private:
  TModelFactory& FFactory;
  TModelImage FImage;
};

}  // namespace

std::unique_ptr<IDiscMaster> TModelFactory::NewDiscMaster(const std::string& driveAddress) {
  // The address is only logged and does not filter the recorders.
  Addresses.push_back(driveAddress);
  return std::make_unique<TModelMaster>(Recorders);
}

std::unique_ptr<IFileSystemImage> TModelFactory::NewFileSystemImage() { return std::make_unique<TTrackedImage>(*this); }

std::unique_ptr<IImageStream> TModelFactory::OpenFileStream(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) Raise(std::strerror(errno), kDiscLayerError);
  // The stream has the file's size rounded up to blocks, but reads as zeros; -1 means it never
  // fails.
  return std::make_unique<TModelStream>((st.st_size + 2047) / 2048, -1);
}

}  // namespace ql::discpack::media
