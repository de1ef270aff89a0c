// The disc layer on libisofs (ISO 9660 and Joliet images, boot images, import of a medium's last
// session), genisoimage (images that carry UDF beside ISO 9660) and libburn (recorders, writing, blanking, eject and
// load), the part library discpack-media.so. A "stdio:<file>" address is libburn's pseudo-drive on a file; what libburn
// cannot show of it (a tray, blank or written media, blanking) is modelled here from the file.
#include <fcntl.h>
#include <stdint.h>
// libisofs needs the fixed-width integers before its header.
#include <libburn/libburn.h>
#include <libisofs/libisofs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Text.h"
#include "core/process/Spawn.h"
#include "packages/disc/media/DiscMediaPart.h"
#include "platform/rtl/LazyLibrary.h"
#include "platform/rtl/FileSystem.h"
#include "platform/win/ShellFolders.h"

namespace ql::discpack::media {

namespace {

// libburn declares its names in a namespace of their own under C++; libisofs names its image
// stream with the global struct of the same layout.
using namespace ::burn;
using TBurnSource = ::burn::burn_source;

// Sizes change between bytes and blocks with this one number: the stream's block count, the free
// space, the import's offsets and the verification pieces.
constexpr int kBlock = 2048;
constexpr const char* kStdio = "stdio:";

// The text is UTF-8 and is converted for the exception. Since this never returns, callers go on
// after a check without an else branch.
[[noreturn]] void Raise(const std::string& text, HRESULT code) { throw EOleSysError(FromUtf8(text), code); }

// The libraries start once per process; their messages are read from the queues, never printed.
void StartLibraries() {
  // If a start fails, the exception leaves call_once and the flag stays unset, so the next call
  // tries the start again instead of passing over it.
  static std::once_flag once;
  std::call_once(once, [] {
    if (iso_init() < 0) Raise("The disc image library cannot start", kDiscLayerError);
    if (!burn_initialize()) Raise("The disc recorder library cannot start", kDiscLayerError);
    // File and image names are handed over as UTF-8 whatever locale the process runs in.
    iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
    // The first severity decides what is queued, the second what is printed. SORRY is also the
    // threshold at which IsoMessages collects, so the two must stay in step.
    iso_set_msgs_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"), const_cast<char*>(""));
    // A source file that cannot be read ends the image instead of leaving a hole in it.
    iso_set_abort_severity(const_cast<char*>("MISHAP"));
    burn_msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"), const_cast<char*>(""));
  });
}

// The queued messages of the image library, oldest first, joined; empty when none.
std::string IsoMessages() {
  std::string all;
  char text[4096], severity[80];
  int code = 0, imageId = 0;
  // Obtaining a message takes it off the queue. The loop therefore also clears the queue, and some
  // callers use it only for that, dropping the text.
  while (iso_obtain_msgs(const_cast<char*>("SORRY"), &code, &imageId, text, severity) > 0) {
    if (!all.empty()) all += "; ";
    all += text;
  }
  return all;
}

// The same for libburn, which keeps a queue of its own. Calling it after a failure gives the
// reason; calling it and dropping the result keeps old messages out of a later error text.
std::string BurnMessages() {
  std::string all;
  char text[4096], severity[80];
  int code = 0, osErrno = 0;
  while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, text, &osErrno, severity) > 0) {
    if (!all.empty()) all += "; ";
    all += text;
  }
  return all;
}

// Joins the library's text for the result code with the queued messages, as in "Cannot make an
// image: text (first; second)". The code raised is kDiscLayerError whatever the result was, so a
// case that needs its own code must be tested before this is called.
[[noreturn]] void RaiseIso(const std::string& what, int result) {
  std::string text = what + ": " + iso_error_to_msg(result);
  const std::string queued = IsoMessages();
  if (!queued.empty()) text += " (" + queued + ")";
  Raise(text, kDiscLayerError);
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test:
// "stdio:/tmp/a.iso" passes, "/dev/sr0" does not.
bool IsStdio(const std::string& address) { return address.rfind(kStdio, 0) == 0; }
// Cuts the prefix by length without looking at it, so the address must have passed IsStdio.
// "stdio:/tmp/a.iso" gives "/tmp/a.iso".
std::string StdioPath(const std::string& address) { return address.substr(std::strlen(kStdio)); }

// The pseudo-drives' trays, by address: a tray opened by one action stays open for the next.
std::mutex gTrayLock;
// Guarded by gTrayLock. An address with no entry counts as closed, so a pseudo-drive starts out
// with its medium in.
std::map<std::string, bool> gTrayOpen;

bool TrayOpen(const std::string& address) {
  std::lock_guard<std::mutex> lock(gTrayLock);
  auto it = gTrayOpen.find(address);
  return it != gTrayOpen.end() && it->second;
}

void SetTrayOpen(const std::string& address, bool open) {
  std::lock_guard<std::mutex> lock(gTrayLock);
  gTrayOpen[address] = open;
}

// A grabbed drive, released with the object.
struct TGrab {
  // The array libburn allocates for the grab, owned here until Close. Null means that nothing is
  // grabbed, and Drive then gives null too.
  burn_drive_info* Info = nullptr;
  burn_drive* Drive() const { return Info ? Info[0].drive : nullptr; }
  // Expects nothing to be grabbed yet, because Info is overwritten; callers that grab again call
  // Close first. With `load` the drive is asked to draw its medium in. A failure is returned, not
  // raised, so each caller picks its own error.
  bool Open(const std::string& address, bool load) {
    std::string adr = address;
    if (!IsStdio(address)) {
      char persistent[BURN_DRIVE_ADR_LEN];
      // A device path is exchanged for the address libburn itself uses for the drive. If that
      // fails, the path goes on as given and the grab decides.
      if (burn_drive_convert_fs_adr(const_cast<char*>(address.c_str()), persistent) > 0) adr = persistent;
    }
    if (burn_drive_scan_and_grab(&Info, const_cast<char*>(adr.c_str()), load ? 1 : 0) <= 0) {
      Info = nullptr;
      return false;
    }
    return true;
  }
  // Setting Info to null makes a second call do nothing, so a caller may close early and still
  // leave the rest to the destructor.
  void Close(bool eject = false) {
    if (!Info) return;
    burn_drive_release(Info[0].drive, eject ? 1 : 0);
    burn_drive_info_free(Info);
    Info = nullptr;
  }
  ~TGrab() { Close(); }
};

// A stream libburn can write: the image generator's output or an ISO file. Reads go through a
// buffer of its own: the generator's ring hands out large pieces far cheaper than blocks.
class TPartStream final : public IImageStream {
 public:
  // Takes over the caller's reference to the source and gives it back in the destructor. The size
  // is asked once, here, and Size, TotalBlocks and the end of reading in Fill all go by that
  // answer.
  explicit TPartStream(TBurnSource* source) : FSource(source), FSize(source->get_size(source)) {}
  ~TPartStream() override {
    // The generator's thread ends only when its reader says so, read to the end or not.
    if (FSource->version > 0 && FSource->cancel) FSource->cancel(FSource);
    burn_source_free(FSource);
  }
  int64_t Size() const override { return FSize; }
  int32_t BlockSize() const override { return kBlock; }
  // Rounds up, so a last partial block counts as a whole one: 2049 bytes make (2049 + 2047) / 2048
  // = 2 blocks, and 0 bytes make none.
  int32_t TotalBlocks() const override { return static_cast<int32_t>((FSize + kBlock - 1) / kBlock); }
  // The source is asked again only when the buffer is used up, so a call can return less than
  // `count` before the end. With 10 bytes left in the buffer and a count of 2048 it returns 10,
  // and the next call refills. Callers must loop until 0.
  size_t Read(void* buffer, size_t count) override {
    if (FAt == FBuffer.size()) Fill();
    const size_t n = std::min(count, FBuffer.size() - FAt);
    std::memcpy(buffer, FBuffer.data() + FAt, n);
    FAt += n;
    return n;
  }
  // Handed to libburn, which reads it itself; this object keeps its reference.
  TBurnSource* Source() { return FSource; }

 private:
  // Replaces the used-up buffer with the next piece, at most kPiece bytes and not past the size
  // taken at construction. Once that size is reached `want` is 0, the source is left alone and the
  // buffer stays empty, which Read passes on as the end.
  void Fill() {
    FBuffer.resize(kPiece);
    FAt = 0;
    const int64_t left = FSize - FRead;
    const int want = static_cast<int>(std::min<int64_t>(left, kPiece));
    int got = 0;
    if (want > 0) {
      // read_xt is used where the source's version says the field is there; otherwise the older
      // read is called.
      got = FSource->version > 0 && FSource->read_xt ? FSource->read_xt(FSource, FBuffer.data(), want)
                                                     : FSource->read(FSource, FBuffer.data(), want);
    }
    if (got < 0) {
      // An empty buffer with FAt at 0 looks used up, so a Read after the failure asks the source
      // again rather than handing out the unfilled bytes of the resized buffer.
      FBuffer.clear();
      const std::string queued = IsoMessages();
      Raise("The image could not be read" + (queued.empty() ? std::string() : ": " + queued), kDiscLayerError);
    }
    FBuffer.resize(static_cast<size_t>(got));
    FRead += got;
    // An image can come to its end with trouble noted only in the message queue, so the queue is
    // looked at once there. FChecked is set before the raise; a further Read then reports a plain
    // end.
    if (got == 0 && !FChecked) {
      // A source file that changed or went after it was added is reported, not left as a hole.
      FChecked = true;
      const std::string queued = IsoMessages();
      if (!queued.empty()) Raise("The image could not be read: " + queued, kDiscLayerError);
    }
  }

  // 1 MiB, that is 512 blocks for each request to the source.
  static constexpr int kPiece = 1 << 20;
  TBurnSource* FSource;
  int64_t FSize;
  // Bytes fetched by Fill. What libburn reads through Source() is not counted here.
  int64_t FRead = 0;
  std::vector<unsigned char> FBuffer;
  // The next byte to hand out from FBuffer; equal to the buffer's size when a refill is due.
  size_t FAt = 0;
  bool FChecked = false;
};

// Turns libburn's profile number into the media type the actions report. Some profiles share a
// type, such as 0x13 and 0x14, which both give 10. A profile not listed gives 0, the same answer
// CurrentPhysicalMediaType gives when there is no medium.
int MediaTypeOfProfile(int profile) {
  switch (profile) {
    case 0x08: return 1;
    case 0x09: return 2;
    case 0x0a: return 3;
    case 0x10: return 4;
    case 0x12: return 5;
    case 0x1b: return 6;
    case 0x1a: return 7;
    case 0x2b: return 8;
    case 0x11: return 9;
    case 0x13:
    case 0x14: return 10;
    case 0x15:
    case 0x16: return 11;
    case 0x40: return 17;
    case 0x41:
    case 0x42: return 18;
    case 0x43: return 19;
    case 0xffff: return kMediaTypeDisk;  // a file: randomly writable
    default: return 0;
  }
}

// Waits for the drive to fall idle, reporting its progress every tenth of a second.
void WaitIdle(burn_drive* drive, const std::function<void(burn_drive_status, const burn_progress&)>& each) {
  burn_progress progress{};
  for (;;) {
    const burn_drive_status status = burn_drive_get_status(drive, &progress);
    if (status == BURN_DRIVE_IDLE) return;
    if (each) each(status, progress);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// What passes to the recorder, counted and hashed on the way, so that the write can be read back
// and compared. It wraps the stream's own source, which keeps its owner.
struct TCheckedSource {
  // 32 blocks are 65536 bytes, the same as one read of VerifyWritten, so a quick verification
  // needs a single read.
  static constexpr size_t kHead = 32 * kBlock;
  TBurnSource* Inner = nullptr;
  int64_t Seen = 0;
  // The start value of the 64-bit FNV-1a hash. VerifyWritten must begin with the same value, or
  // equal data would compare as different.
  uint64_t Hash = 14695981039346656037ull;
  std::string Head;  // the first blocks, for a quick verification

  // The hash goes on byte by byte from where it stood, so the sizes of the pieces do not matter:
  // libburn may read in small pieces and the verification in large ones, with the same result.
  static void Add(uint64_t& hash, const unsigned char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  }
  // libburn hands over only the source, so the record is found through its data field. An end or
  // an error of the inner source is passed on unchanged and leaves the count and the hash as they
  // were.
  static int Read(TBurnSource* source, unsigned char* buffer, int size) {
    auto* self = static_cast<TCheckedSource*>(source->data);
    TBurnSource* inner = self->Inner;
    const int got =
        inner->version > 0 && inner->read_xt ? inner->read_xt(inner, buffer, size) : inner->read(inner, buffer, size);
    if (got > 0) {
      Add(self->Hash, buffer, static_cast<size_t>(got));
      // Only what still fits is kept: with 60000 bytes in Head, a piece of 32768 adds 5536 and
      // fills it to 65536.
      if (self->Head.size() < kHead)
        self->Head.append(reinterpret_cast<char*>(buffer),
                          std::min(static_cast<size_t>(got), kHead - self->Head.size()));
      self->Seen += got;
    }
    return got;
  }
  static off_t Size(TBurnSource* source) {
    TBurnSource* inner = static_cast<TCheckedSource*>(source->data)->Inner;
    return inner->get_size(inner);
  }
  static int SetSize(TBurnSource* source, off_t size) {
    TBurnSource* inner = static_cast<TCheckedSource*>(source->data)->Inner;
    return inner->set_size ? inner->set_size(inner, size) : 0;
  }
  // Passes the cancel on, so that a generator behind the wrapper learns that its reader has
  // stopped; 0 when the inner source has no such call.
  static int Cancel(TBurnSource* source) {
    TBurnSource* inner = static_cast<TCheckedSource*>(source->data)->Inner;
    return inner->version > 0 && inner->cancel ? inner->cancel(inner) : 0;
  }
  // Deletes the record alone. The inner source belongs to its TPartStream, and the wrapper's own
  // memory is freed by burn_source_free.
  static void Free(TBurnSource* source) { delete static_cast<TCheckedSource*>(source->data); }

  // A source libburn frees with burn_source_free; this record lives as long as it.
  static TBurnSource* Wrap(TBurnSource* inner, TCheckedSource*& record) {
    // Allocated with calloc because burn_source_free gives the memory back with free(). The zeroed
    // fields also leave `read` null, which tells libburn to use read_xt.
    auto* source = static_cast<TBurnSource*>(std::calloc(1, sizeof(TBurnSource)));
    record = new TCheckedSource;
    // No reference is taken on the inner source, so the stream that owns it must outlive the
    // wrapper.
    record->Inner = inner;
    source->refcount = 1;
    source->version = 1;
    source->read_xt = &Read;
    source->get_size = &Size;
    source->set_size = &SetSize;
    source->cancel = &Cancel;
    source->free_data = &Free;
    source->data = record;
    return source;
  }
};

// Reads back what was written and compares it: the first blocks (quick) or all of it (full).
void VerifyWritten(burn_drive* drive, const TCheckedSource& written, int level,
                   const std::function<void(const TWriteUpdate&)>& update) {
  // Full covers the bytes counted on their way to the recorder, quick only the kept head. For an
  // image of 40 blocks that is 81920 bytes against 65536, and a smaller image is covered whole by
  // both.
  const int64_t total = level >= 2 ? written.Seen : static_cast<int64_t>(written.Head.size());
  std::vector<char> buffer(32 * kBlock);
  uint64_t hash = 14695981039346656037ull;
  std::string head;
  for (int64_t at = 0; at < total;) {
    const off_t want = static_cast<off_t>(std::min<int64_t>(total - at, static_cast<int64_t>(buffer.size())));
    off_t count = 0;
    // A short read counts as a failure too, since comparing fewer bytes than were written would
    // prove nothing.
    if (burn_read_data(drive, at, buffer.data(), want, &count, 2) <= 0 || count != want)
      Raise("The written data could not be read back: " + BurnMessages(), static_cast<HRESULT>(0xC0AA0007u));
    TCheckedSource::Add(hash, reinterpret_cast<unsigned char*>(buffer.data()), static_cast<size_t>(count));
    if (head.size() < written.Head.size())
      head.append(buffer.data(), std::min(static_cast<size_t>(count), written.Head.size() - head.size()));
    at += count;
    if (update) update({7, at, total});
  }
  // The full level compares hashes, so the image need not be kept in memory or generated a second
  // time; the quick level compares the kept bytes themselves.
  if (level >= 2 ? hash != written.Hash : head != written.Head)
    Raise("The written data differ from the image", static_cast<HRESULT>(0xC0AA0007u));
}

class TBurnRecorder final : public IDiscRecorder {
 public:
  // The grab must be open, because the product name is read from its Info. FGrab is declared
  // before FProduct and so is already filled when that happens. Trailing spaces of the name are
  // cut off.
  TBurnRecorder(std::string address, std::unique_ptr<TGrab> grab)
      : FAddress(std::move(address)), FGrab(std::move(grab)), FProduct(FGrab->Info[0].product) {
    while (!FProduct.empty() && FProduct.back() == ' ') FProduct.pop_back();
  }

  std::vector<std::string> VolumePathNames() const override { return {FAddress}; }
  std::string ProductId() const override { return FProduct; }
  bool IsRecorderSupported() override {
    const int role = burn_drive_get_drive_role(FGrab->Drive());
    return role == 1 || role == 2 || role == 3 || role == 5;
  }
  bool IsCurrentMediaSupported() override {
    // A pseudo-drive has a medium as long as its tray is closed, even if the file does not exist
    // yet; Write will create it.
    if (IsStdio(FAddress)) return !TrayOpen(FAddress);
    const burn_disc_status status = burn_disc_get_status(FGrab->Drive());
    return status == BURN_DISC_BLANK || status == BURN_DISC_APPENDABLE || status == BURN_DISC_FULL;
  }
  int CurrentPhysicalMediaType() override {
    if (!IsCurrentMediaSupported()) return 0;
    int profile = 0;
    char name[80];
    if (burn_disc_get_profile(FGrab->Drive(), &profile, name) <= 0) return 0;
    return MediaTypeOfProfile(profile);
  }
  int CurrentMediaStatus() override {
    if (!IsCurrentMediaSupported()) return 0;
    // A file is reported as blank or as appendable, not as full, because a write replaces its
    // content and so can take place again.
    if (IsStdio(FAddress)) return MediaHeuristicallyBlank() ? 2 : 4;
    switch (burn_disc_get_status(FGrab->Drive())) {
      case BURN_DISC_BLANK: return 2;
      case BURN_DISC_APPENDABLE: return 4;
      case BURN_DISC_FULL: return 16384;
      default: return 0;
    }
  }
  bool MediaHeuristicallyBlank() override {
    if (IsStdio(FAddress)) {
      struct stat st {};
      // A file that cannot be found counts as a blank medium, as does an empty regular one.
      // Something else at the path, such as a device node, does not.
      return ::stat(StdioPath(FAddress).c_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_size == 0);
    }
    return burn_disc_get_status(FGrab->Drive()) == BURN_DISC_BLANK;
  }
  // libburn answers in bytes; the division rounds down, so a remainder too small for a whole block
  // is not offered.
  int64_t FreeMediaBlocks() override { return burn_disc_available_space(FGrab->Drive(), nullptr) / kBlock; }
  void EjectMedia() override {
    if (IsStdio(FAddress)) return SetTrayOpen(FAddress, true);
    // The drive is ejected as part of its release and then grabbed again, so that this object
    // stays usable. The new grab must not load, or it would draw the tray back in.
    FGrab->Close(true);
    if (!FGrab->Open(FAddress, false)) Raise("The recorder is gone after the eject: " + BurnMessages(), kDiscNoMedia);
  }
  void CloseTray() override {
    if (IsStdio(FAddress)) return SetTrayOpen(FAddress, false);
    // Loading happens while a drive is grabbed, so the drive is released without an eject and
    // grabbed again with `load` set.
    FGrab->Close(false);
    if (!FGrab->Open(FAddress, true)) Raise("The recorder did not load: " + BurnMessages(), kDiscNoMedia);
  }
  // A grabbed libburn drive is this process's alone.
  void AcquireExclusiveAccess(bool, const std::string&) override {}
  void ReleaseExclusiveAccess() override {}

  void Write(IImageStream& stream, const TWriteOptions& options,
             const std::function<void(const TWriteUpdate&)>& update) override;
  // The lock pairs this with WriteOn. Before the burn starts only the flag is set, and WriteOn
  // finds it; during the burn FWriting is set as well and the drive is told to stop. Write clears
  // the flag when it begins, so a cancel counts for the write under way, not for a later one.
  void CancelWrite() override {
    std::lock_guard<std::mutex> lock(FWriteLock);
    FCancelled = true;
    if (FWriting) burn_drive_cancel(FWriting);
  }
  void EraseMedia(bool fullErase, const std::function<void(int, int)>& update) override;

  // One block of the medium, for the import of its last session.
  bool ReadBlock(uint32_t lba, uint8_t* buffer) {
    if (IsStdio(FAddress)) {
      // Opened at the first block and kept for the following ones; the destructor closes it.
      if (FReadFd < 0) FReadFd = ::open(StdioPath(FAddress).c_str(), O_RDONLY | O_CLOEXEC);
      if (FReadFd < 0) return false;
      // The cast comes before the multiplication because block 2097152 already lies at 4 GiB,
      // beyond 32 bits. A block cut short by the end of the file counts as unreadable.
      return ::pread(FReadFd, buffer, kBlock, static_cast<off_t>(lba) * kBlock) == kBlock;
    }
    off_t count = 0;
    return burn_read_data(FGrab->Drive(), static_cast<off_t>(lba) * kBlock, reinterpret_cast<char*>(buffer), kBlock,
                          &count, 2) > 0 &&
           count == kBlock;
  }
  // The first block of the last session.
  uint32_t LastSessionStart() {
    if (IsStdio(FAddress)) return 0;
    int start = 0;
    return burn_disc_get_msc1(FGrab->Drive(), &start) > 0 ? static_cast<uint32_t>(start) : 0;
  }
  ~TBurnRecorder() override {
    if (FReadFd >= 0) ::close(FReadFd);
  }

 private:
  void WriteOn(burn_drive* drive, TPartStream& stream, const TWriteOptions& options,
               const std::function<void(const TWriteUpdate&)>& update);

  std::string FAddress;
  std::unique_ptr<TGrab> FGrab;
  std::string FProduct;
  int FReadFd = -1;
  std::mutex FWriteLock;
  // The drive being burnt, set only while a burn runs and guarded by FWriteLock, as FCancelled is.
  // For a file this is the drive on the temporary file, not the one in FGrab, so a cancel must go
  // through this pointer.
  burn_drive* FWriting = nullptr;
  bool FCancelled = false;
};

void TBurnRecorder::Write(IImageStream& stream, const TWriteOptions& options,
                          const std::function<void(const TWriteUpdate&)>& update) {
  // libburn needs the burn source behind the stream, which only TPartStream has; another
  // implementation of the interface cannot be written.
  auto* source = dynamic_cast<TPartStream*>(&stream);
  if (!source) Raise("The stream to write is not one of the disc layer's", kDiscLayerError);
  {
    std::lock_guard<std::mutex> lock(FWriteLock);
    FCancelled = false;
  }
  if (!IsCurrentMediaSupported()) Raise("There is no medium in the recorder", kDiscNoMedia);
  // Tested before anything is written, so an image that is too large leaves the medium untouched.
  if (source->Size() > FreeMediaBlocks() * kBlock) Raise("The image does not fit on the medium", kDiscStreamTooLarge);
  if (!IsStdio(FAddress)) return WriteOn(FGrab->Drive(), *source, options, update);

  // A file behind the pseudo-drive is written whole beside it and renamed over it, so that a
  // failed or cancelled write leaves it as it was.
  const std::string target = StdioPath(FAddress);
  struct stat st {};
  // A device node or other special file is written directly, because the rename below would put a
  // regular file in its place.
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return WriteOn(FGrab->Drive(), *source, options, update);
  // The seam's errors keep the disc layer's code.
  auto replacing = [&target](const std::function<void()>& step) {
    try {
      step();
    } catch (const EStreamError& e) {
      Raise("Cannot replace " + target + ": " + e.what(), kDiscWriteFailed);
    }
  };
  std::unique_ptr<TFileReplacement> replacement;
  replacing([&] { replacement = std::make_unique<TFileReplacement>(target); });
  // A second grab, on the temporary file. It is declared after the replacement and so is released
  // before it on each way out.
  TGrab side;
  if (!side.Open(kStdio + replacement->TempPath(), false))
    Raise("Cannot write beside " + target + ": " + BurnMessages(), kDiscWriteFailed);
  try {
    WriteOn(side.Drive(), *source, options, update);
  } catch (...) {
    side.Close();
    throw;
  }
  // libburn must have let go of the temporary file before Commit moves it over the target.
  side.Close();
  replacing([&] { replacement->Commit(); });
}

void TBurnRecorder::WriteOn(burn_drive* drive, TPartStream& stream, const TWriteOptions& options,
                            const std::function<void(const TWriteUpdate&)>& update) {
  if (update) update({0, 0, 1});
  burn_write_opts* opts = burn_write_opts_new(drive);
  burn_disc* disc = burn_disc_create();
  burn_session* session = burn_session_create();
  burn_track* track = burn_track_create();
  burn_disc_add_session(disc, session, BURN_POS_END);
  // The 1 asks libburn to fill up the last sector with zeros, which an ISO file whose size is no
  // multiple of 2048 needs.
  burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
  TCheckedSource* checked = nullptr;
  TBurnSource* source = TCheckedSource::Wrap(stream.Source(), checked);
  burn_track_set_source(track, source);  // the track takes a reference of its own
  burn_session_add_track(session, track, BURN_POS_END);
  // A file takes one session, laid out anew each time; an optical medium stays open unless closed.
  burn_write_opts_set_multi(opts, options.CloseDisc || IsStdio(FAddress) ? 0 : 1);
  burn_write_opts_set_underrun_proof(opts, 1);
  burn_write_opts_set_perform_opc(opts, 0);
  char reasons[BURN_REASONS_LEN];
  // The answer is kept and judged only after `release` exists, so that a refusal frees the objects
  // made above as well.
  const bool typed = burn_write_opts_auto_write_type(opts, disc, reasons, 0) != BURN_WRITE_NONE;
  // From here on this frees the five objects on each way out, exceptions included. Its reference
  // to the source also keeps the checked record alive until the verification has used it.
  struct TRelease {
    burn_write_opts* opts;
    burn_disc* disc;
    burn_session* session;
    burn_track* track;
    TBurnSource* source;
    ~TRelease() {
      burn_write_opts_free(opts);
      burn_track_free(track);
      burn_session_free(session);
      burn_disc_free(disc);
      burn_source_free(source);
    }
  } release{opts, disc, session, track, source};
  if (!typed) Raise(std::string("The medium cannot take this write: ") + reasons, kDiscMediaIncompatible);
  {
    std::lock_guard<std::mutex> lock(FWriteLock);
    // The test and the setting of FWriting share one lock, so a cancel cannot slip in between:
    // either it came earlier and is found here, or it comes later and finds the drive.
    if (FCancelled) Raise("The write was cancelled", kDiscRequestCanceled);
    FWriting = drive;
  }
  // Returns as soon as the burn has started in a thread of libburn's own; WaitIdle below does the
  // waiting.
  burn_disc_write(opts, disc);
  int64_t total = 1;
  WaitIdle(drive, [&](burn_drive_status status, const burn_progress& p) {
    if (!update) return;
    int action = 2;  // initialising the hardware
    if (status == BURN_DRIVE_WRITING || status == BURN_DRIVE_WRITING_PREGAP) action = 4;
    if (status == BURN_DRIVE_CLOSING_TRACK || status == BURN_DRIVE_CLOSING_SESSION ||
        status == BURN_DRIVE_WRITING_LEADOUT)
      action = 5;
    // libburn may report no sector count in some phases. The last known total then stays, at first
    // 1, so the total in an event is not 0 and the position, capped by it, cannot run past it.
    if (p.sectors > 0) total = p.sectors;
    update({action, std::min<int64_t>(p.sector, total), total});
  });
  bool cancelled;
  {
    // FWriting is cleared under the lock, so a late CancelWrite no longer reaches a drive that has
    // finished or is about to be released.
    std::lock_guard<std::mutex> lock(FWriteLock);
    FWriting = nullptr;
    cancelled = FCancelled;
  }
  const bool well = burn_drive_wrote_well(drive) > 0;
  // The cancel is judged before the result, because a stopped burn may also count as not well
  // written and would then be reported as a failure.
  if (cancelled) Raise("The write was cancelled", kDiscRequestCanceled);
  if (!well) Raise("The write failed: " + BurnMessages(), kDiscWriteFailed);
  if (options.VerificationLevel > 0) VerifyWritten(drive, *checked, options.VerificationLevel, update);
  if (update) update({6, total, total});
}

// A file is blanked by cutting it to length 0, an optical medium by libburn. Both block until
// done, and both first require a medium in the drive.
void TBurnRecorder::EraseMedia(bool fullErase, const std::function<void(int, int)>& update) {
  if (!IsCurrentMediaSupported()) Raise("There is no medium in the recorder", kDiscNoMedia);
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
  };
  if (IsStdio(FAddress)) {
    const std::string path = StdioPath(FAddress);
    // Opened without O_CREAT, so erasing a pseudo-drive never written to does not leave a new file
    // behind.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) return;  // nothing written yet: blank already
      Raise("Cannot erase " + path + ": " + std::strerror(errno), kDiscEraseFailed);
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && fullErase) {
      // A full erase overwrites every block before the medium is blank.
      const std::vector<char> zeros(1 << 20, 0);
      // A file of 2.5 MiB goes in three pieces, at 0, 1 and 2 MiB, the last of half the size, and
      // is reported as 0, 40 and 80 of 100. The 100 follows once the file has been cut.
      for (off_t at = 0; ok && at < st.st_size; at += static_cast<off_t>(zeros.size())) {
        const size_t count = static_cast<size_t>(std::min<off_t>(st.st_size - at, zeros.size()));
        ok = ::pwrite(fd, zeros.data(), count, at) == static_cast<ssize_t>(count);
        if (update) update(static_cast<int>(at * 100 / std::max<off_t>(st.st_size, 1)), 100);
      }
      // Without the sync, the cut that follows could drop the zeros from the cache before they
      // ever reached the disk.
      ok = ok && ::fsync(fd) == 0;
    }
    ok = ok && ::ftruncate(fd, 0) == 0;
    // Saved at once, because close may change errno before the text is made.
    const int error = errno;
    ::close(fd);
    if (!ok) Raise("Cannot erase " + path + ": " + std::strerror(error), kDiscEraseFailed);
    if (update) update(100, 100);
    return;
  }
  if (!burn_disc_erasable(FGrab->Drive())) Raise("The medium is not erasable", kDiscNotErasable);
  // The second argument asks for the fast kind, so a full erase passes 0.
  burn_disc_erase(FGrab->Drive(), fullErase ? 0 : 1);
  WaitIdle(FGrab->Drive(), [&](burn_drive_status, const burn_progress& p) {
    // Reports wait until the first step is counted, which also keeps the division below from
    // dividing by 0.
    if (!update || p.sector <= 0 || p.sectors <= 0) return;
    // The relative steps give the expected total from the time so far.
    const int spent = std::max(elapsed(), 1);
    // After 30 seconds at step 200 of 1000 the expected total is 30 * 1000 / 200 = 150 seconds.
    // The 64-bit product keeps a large step count from overflowing.
    update(spent, static_cast<int>(static_cast<int64_t>(spent) * p.sectors / p.sector));
  });
  const std::string trouble = BurnMessages();
  // Success is read from the medium itself, which must now be blank; the queued messages only
  // explain a failure.
  if (burn_disc_get_status(FGrab->Drive()) != BURN_DISC_BLANK) Raise("The erase failed: " + trouble, kDiscEraseFailed);
}

class TBurnMaster final : public IDiscMaster {
 public:
  // Grabs the one drive the address names. A drive that cannot be grabbed is not an error here:
  // the list is simply empty and Count gives 0. An empty address is not tried at all.
  explicit TBurnMaster(const std::string& address) {
    auto grab = std::make_unique<TGrab>();
    if (!address.empty() && grab->Open(address, false))
      FRecorder = std::make_shared<TBurnRecorder>(address, std::move(grab));
    // Messages of a grab that failed are dropped, so that they do not turn up in the text of some
    // later error.
    BurnMessages();
  }
  int Count() const override { return FRecorder ? 1 : 0; }
  // The recorder is shared, so it may be kept after the master is gone; the drive is released when
  // its last holder lets go.
  IDiscRecorderPtr Item(int index) override {
    if (index != 0 || !FRecorder) Raise("No recorder at index " + std::to_string(index), kDiscLayerError);
    return FRecorder;
  }

 private:
  IDiscRecorderPtr FRecorder;
};

// The import source: the blocks of a recorder's medium.
struct TMediumSource {
  // Borrowed, so the recorder must live as long as libisofs may read from this source. Its drive
  // is already grabbed, which is why Open and Close have nothing to do.
  TBurnRecorder* Recorder;
  static int Open(IsoDataSource*) { return ISO_SUCCESS; }
  static int Close(IsoDataSource*) { return ISO_SUCCESS; }
  static int ReadBlock(IsoDataSource* src, uint32_t lba, uint8_t* buffer) {
    return static_cast<TMediumSource*>(src->data)->Recorder->ReadBlock(lba, buffer) ? ISO_SUCCESS
                                                                                    : ISO_DATA_SOURCE_FAILURE;
  }
  static void Free(IsoDataSource* src) { delete static_cast<TMediumSource*>(src->data); }
};

std::string ToSlashes(const std::string& imagePath) {
  std::string path = "/";
  for (char c : imagePath) path += c == '\\' ? '/' : c;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// One item of an image that genisoimage lays out: a folder (no source) or a file.
struct TGraft {
  std::string ImagePath;  // '/'-separated, from the root
  std::string Source;
};

// A graft point in genisoimage's path-list syntax, where '=' splits the image path from the
// source and a backslash escapes '=' and itself.
std::string GraftText(const std::string& imagePath, const std::string& source) {
  // An image path /a=b with the source /tmp/c gives /a\=b=/tmp/c, where only the unescaped '='
  // separates the two.
  auto escape = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\\' || c == '=') out += '\\';
      out += c;
    }
    return out;
  };
  return escape(imagePath) + "=" + escape(source);
}

// A private folder under the temp folder, removed with what it holds.
struct TWorkFolder {
  std::string Path;
  TWorkFolder() {
    // mkdtemp replaces the six X in place, so the string must be writable, and its final text is
    // the folder's path. If this fails the destructor does not run, and there is nothing to
    // remove.
    std::string templ = ToUtf8(win::GetTempPath()) + "qludf-XXXXXX";
    if (!::mkdtemp(templ.data()))
      Raise("Cannot make a work folder for the UDF image: " + std::string(std::strerror(errno)), kDiscLayerError);
    Path = templ;
  }
  ~TWorkFolder() { RealFileSystem().RemoveTree(Path); }
};

// The image with UDF beside ISO 9660 (and Joliet when asked), laid out by genisoimage into a file
// of the work folder; the stream reads that file, which is gone from the folder as soon as it is
// open. The tool is stopped when `aborting` says so.
std::unique_ptr<IImageStream> LayOutWithGenisoimage(const std::vector<TGraft>& grafts, const std::string& volume,
                                                    bool joliet, const std::string& bootFile,
                                                    const std::function<bool()>& aborting);

// Builds the tree in libisofs in either case, so that missing folders and double names are found
// as each item is added. With UDF the items are also noted in FGrafts, and only those noted reach
// the result. SetFileSystemsToCreate must therefore come before the first AddDirectory or AddFile.
class TIsoImage final : public IFileSystemImage {
 public:
  TIsoImage() {
    StartLibraries();
    const int result = iso_image_new("", &FImage);
    if (result < 0) RaiseIso("Cannot make an image", result);
    // A symbolic link is taken in as the file it points to, and hidden files are not left out.
    iso_tree_set_follow_symlinks(FImage, 1);
    iso_tree_set_ignore_hidden(FImage, 0);
  }
  ~TIsoImage() override {
    iso_image_unref(FImage);
    // Empties the queue, so that messages about this image do not appear in an error of the next
    // one.
    IsoMessages();
  }
  void SetMaxMediaBlocksFromDevice(IDiscRecorder*) override {}
  void SetVolumeName(const std::string& name) override {
    iso_image_set_volume_id(FImage, name.c_str());
    FVolume = name;
  }
  void SetFileSystemsToCreate(int fileSystems) override {
    // ISO 9660 is part of each image and its flag is not looked at: 3 gives Joliet beside it, 7
    // gives Joliet and UDF.
    FJoliet = (fileSystems & kFsJoliet) != 0;
    FUdf = (fileSystems & kFsUDF) != 0;
  }
  void SetAbortCheck(std::function<bool()> aborting) override { FAborting = std::move(aborting); }
  void AssignBootImage(const std::string& file) override {
    IsoNode* node = nullptr;
    int result = iso_tree_add_new_node(FImage, iso_image_get_root(FImage), "boot.img", file.c_str(), &node);
    if (result < 0) RaiseIso("Cannot add the boot image " + file, result);
    // Written for the firmware, shown in no directory.
    iso_node_set_hidden(node, LIBISO_HIDE_ON_RR | LIBISO_HIDE_ON_JOLIET | LIBISO_HIDE_ON_1999 | LIBISO_HIDE_BUT_WRITE);
    ElToritoBootImage* boot = nullptr;
    result = iso_image_set_boot_image(FImage, "/boot.img", ELTORITO_NO_EMUL, "/boot.cat", &boot);
    if (result < 0) RaiseIso("Cannot make the image bootable", result);
    // Counted in sectors of 512 bytes, so the firmware loads 2048 bytes; the genisoimage route
    // passes the same 4.
    el_torito_set_load_size(boot, 4);
    uint8_t id[28] = {};
    std::memcpy(id, "Quillon", 7);
    el_torito_set_id_string(boot, id);
    iso_image_set_boot_catalog_hidden(FImage, LIBISO_HIDE_ON_RR | LIBISO_HIDE_ON_JOLIET | LIBISO_HIDE_ON_1999);
    // Kept for the UDF route, which names the boot file to genisoimage again.
    FBootFile = file;
  }
  void ImportFileSystem(IDiscRecorder& recorder) override {
    // genisoimage gets only the items noted in FGrafts, so the files of an imported session would
    // be missing from the result.
    if (FUdf)
      Raise(
          "A UDF image cannot take in the medium's last session: burn it without UDF or without importing the session",
          kDiscLayerError);
    // The import needs ReadBlock and LastSessionStart, which the interface does not offer.
    auto* own = dynamic_cast<TBurnRecorder*>(&recorder);
    if (!own) Raise("The recorder is not one of the disc layer's", kDiscLayerError);
    // libisofs frees the source itself, with free(), once its last reference goes.
    auto* src = static_cast<IsoDataSource*>(std::calloc(1, sizeof(IsoDataSource)));
    if (!src) Raise("Out of memory", kDiscLayerError);
    src->version = 0;
    src->refcount = 1;
    src->open = &TMediumSource::Open;
    src->close = &TMediumSource::Close;
    src->read_block = &TMediumSource::ReadBlock;
    src->free_data = &TMediumSource::Free;
    src->data = new TMediumSource{own};
    IsoReadOpts* opts = nullptr;
    iso_read_opts_new(&opts, 0);
    iso_read_opts_set_start_block(opts, own->LastSessionStart());
    iso_read_opts_set_preferjoliet(opts, 1);
    IsoReadImageFeatures* features = nullptr;
    const int result = iso_image_import(FImage, src, opts, &features);
    // Options, source reference and features are given back before the result is judged, so a
    // failed import leaks none of them.
    iso_read_opts_free(opts);
    iso_data_source_unref(src);
    if (features) iso_read_image_features_destroy(features);
    if (result < 0) RaiseIso("Cannot import the last session", result);
  }
  void AddDirectory(const std::string& imagePath) override {
    std::string name;
    // The parent must already be in the image, so folders have to be added from the outside in.
    IsoDir* dir = ParentOf(imagePath, name);
    const int result = iso_tree_add_new_dir(dir, name.c_str(), nullptr);
    if (result == static_cast<int>(ISO_NODE_NAME_NOT_UNIQUE))
      Raise("The image holds " + imagePath + " already", kDiscItemExists);
    if (result < 0) RaiseIso("Cannot add the folder " + imagePath, result);
    if (FUdf) FGrafts.push_back({ToSlashes(imagePath), std::string()});
  }
  void AddFile(const std::string& imagePath, const std::string& sourceFile) override {
    struct stat st {};
    // stat follows links, so a link to a regular file passes and a folder or a device does not.
    if (::stat(sourceFile.c_str(), &st) != 0) Raise(sourceFile + ": " + std::strerror(errno), kDiscLayerError);
    if (!S_ISREG(st.st_mode)) Raise(sourceFile + " is not a file", kDiscLayerError);
    std::string name;
    IsoDir* dir = ParentOf(imagePath, name);
    IsoNode* old = nullptr;
    // A file of an imported session is replaced by the new one of the same name.
    if (iso_dir_get_node(dir, name.c_str(), &old) == 1 && iso_node_get_type(old) == LIBISO_FILE) iso_node_remove(old);
    const int result = iso_tree_add_new_node(FImage, dir, name.c_str(), sourceFile.c_str(), nullptr);
    if (result == static_cast<int>(ISO_NODE_NAME_NOT_UNIQUE))
      Raise("The image holds " + imagePath + " already", kDiscItemExists);
    if (result < 0) RaiseIso("Cannot add the file " + sourceFile, result);
    // Made absolute because genisoimage runs with the work folder as its current folder, where a
    // relative path would lead elsewhere.
    if (FUdf) FGrafts.push_back({ToSlashes(imagePath), AbsolutePath(sourceFile)});
  }
  void SetTimes(const std::string& imagePath, const TFileTimes& times) override {
    IsoNode* node = nullptr;
    if (iso_tree_path_to_node(FImage, ToSlashes(imagePath).c_str(), &node) != 1)
      Raise("The image holds no " + imagePath, kDiscLayerError);
    iso_node_set_atime(node, times.Access);
    iso_node_set_mtime(node, times.Write);
    iso_node_set_ctime(node, times.Creation);
  }
  // There are two routes to the same kind of stream: genisoimage writes a whole file first when
  // UDF is asked for, while libisofs generates the image as it is read. On the second route a
  // source file must therefore stay in place until the stream has been read.
  std::unique_ptr<IImageStream> CreateResultImage() override {
    if (FUdf) return LayOutWithGenisoimage(FGrafts, FVolume, FJoliet, FBootFile, FAborting);
    IsoWriteOpts* opts = nullptr;
    int result = iso_write_opts_new(&opts, 0);
    if (result < 0) RaiseIso("Cannot lay out the image", result);
    iso_write_opts_set_iso_level(opts, 3);  // files of 4 GiB and more
    iso_write_opts_set_joliet(opts, FJoliet ? 1 : 0);
    iso_write_opts_set_rockridge(opts, 0);
    // Room for the generator to run ahead while the reader writes.
    iso_write_opts_set_fifo_size(opts, 4096);
    ::burn_source* generated = nullptr;
    result = iso_image_create_burn_source(FImage, opts, &generated);
    auto* source = reinterpret_cast<TBurnSource*>(generated);
    iso_write_opts_free(opts);
    if (result < 0) RaiseIso("Cannot create the result image", result);
    return std::make_unique<TPartStream>(source);
  }

 private:
  // For docs\a.txt the path is /docs/a.txt with its last slash at 5, so `name` becomes a.txt and
  // /docs is looked up. An item directly in the root has its slash at 0 and needs no lookup. A
  // parent that is missing or is a file raises.
  IsoDir* ParentOf(const std::string& imagePath, std::string& name) {
    const std::string path = ToSlashes(imagePath);
    const size_t slash = path.rfind('/');
    name = path.substr(slash + 1);
    if (name.empty()) Raise("An image path names no item: " + imagePath, kDiscLayerError);
    if (slash == 0) return iso_image_get_root(FImage);
    IsoNode* node = nullptr;
    if (iso_tree_path_to_node(FImage, path.substr(0, slash).c_str(), &node) != 1 ||
        iso_node_get_type(node) != LIBISO_DIR)
      Raise("The image holds no folder " + path.substr(0, slash), kDiscLayerError);
    return reinterpret_cast<IsoDir*>(node);
  }

  IsoImage* FImage = nullptr;
  bool FJoliet = false;
  // With UDF the tree above checks each item as it comes, and genisoimage lays out these.
  bool FUdf = false;
  std::vector<TGraft> FGrafts;
  std::string FVolume, FBootFile;
  std::function<bool()> FAborting;
};

// What genisoimage said on its error output, at most its last 4 KiB, on one line.
std::string ToolText(int fd) {
  std::string text;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  // With 10000 bytes of output the reading starts at 5904. The end is kept because a tool usually
  // states its fatal error last.
  const off_t from = size > 4096 ? size - 4096 : 0;
  text.resize(static_cast<size_t>(size - from));
  const ssize_t got = size > 0 ? ::pread(fd, text.data(), text.size(), from) : 0;
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::unique_ptr<IImageStream> LayOutWithGenisoimage(const std::vector<TGraft>& grafts, const std::string& volume,
                                                    bool joliet, const std::string& bootFile,
                                                    const std::function<bool()>& aborting) {
  const String program = FindProgramOnPath(u"genisoimage");
  if (program.empty())
    Raise("UDF images are made by genisoimage, which is not installed (Debian package genisoimage)", kDiscLayerError);
  // Removed with its content on each way out of this function, whether the image was made or not.
  TWorkFolder work;
  // A folder item has no source of its own, so each one is grafted from this empty folder.
  const std::string empty = work.Path + "/empty";
  if (::mkdir(empty.c_str(), 0700) != 0) Raise("Cannot make " + empty + ": " + std::strerror(errno), kDiscLayerError);
  std::string list;
  auto add = [&list](const std::string& imagePath, const std::string& source) {
    // The list holds one graft a line: a name with a line break cannot be in it.
    if (imagePath.find_first_of("\r\n") != std::string::npos || source.find_first_of("\r\n") != std::string::npos)
      Raise("A UDF image cannot hold " + (source.empty() ? imagePath : source) + ": its name holds a line break",
            kDiscLayerError);
    list += GraftText(imagePath, source) + "\n";
  };
  if (!bootFile.empty()) add("/boot.img", AbsolutePath(bootFile));
  // The closing slashes mark a folder: /docs becomes "/docs/=", followed by the empty folder's
  // path and a slash. A file gets neither.
  for (const TGraft& graft : grafts)
    add(graft.Source.empty() ? graft.ImagePath + "/" : graft.ImagePath,
        graft.Source.empty() ? empty + "/" : graft.Source);
  const std::string listFile = work.Path + "/grafts", image = work.Path + "/image.iso";
  RealFileSystem().ReplaceFile(listFile, list);

  // The settings follow the libisofs route, so both kinds of image treat large files, links and
  // UTF-8 names alike.
  std::vector<std::string> args = {"-quiet", "-udf", "-iso-level", "3", "-follow-links", "-input-charset", "utf-8"};
  if (joliet) args.push_back("-J");
  if (!volume.empty()) args.insert(args.end(), {"-V", volume});
  // Repeats what AssignBootImage sets up in libisofs: no emulation, the same load size, and image
  // and catalog hidden from the listings.
  if (!bootFile.empty())
    args.insert(args.end(), {"-b", "boot.img", "-c", "boot.cat", "-no-emul-boot", "-boot-load-size", "4", "-hide",
                             "boot.img", "-hide-joliet", "boot.img", "-hide", "boot.cat", "-hide-joliet", "boot.cat"});
  // The items go in through the list file, so the command line does not grow with their number.
  args.insert(args.end(), {"-o", image, "-graft-points", "-path-list", listFile});

  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // A file without a name that is gone with its last descriptor. It takes in the tool's output
  // without limit, whereas a pipe nobody reads would fill up and stall the tool.
  const int out = ::open(work.Path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (in < 0 || out < 0) {
    const int error = errno;
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    Raise("Cannot start genisoimage: " + std::string(std::strerror(error)), kDiscLayerError);
  }
  TSpawnRequest request;
  request.Program = ToUtf8(program);
  request.Arguments = args;
  request.WorkingDir = work.Path;
  request.StdIn = in;
  request.StdOut = out;
  request.StdErr = out;
  request.EndWithParent = true;
  TChildProcess child;
  const int startError = child.Start(request);
  ::close(in);
  if (startError != 0) {
    ::close(out);
    Raise("Cannot start " + request.Program + ": " + std::strerror(startError), kDiscLayerError);
  }
  // Each wait that times out gives `aborting` its turn, so a cancel takes effect while the tool
  // still runs. The tool is stopped before the raise, ahead of the removal of the work folder it
  // writes to.
  while (child.Wait(-1, -1, 100) == TChildProcess::wrTimeout)
    if (aborting && aborting()) {
      child.KillGroup(2000);
      ::close(out);
      Raise("The image was cancelled", kDiscRequestCanceled);
    }
  // Read only after the tool has ended, when its output is complete.
  const std::string said = ToolText(out);
  ::close(out);
  if (child.ExitCode() != 0)
    Raise("genisoimage could not make the UDF image (exit code " + std::to_string(child.ExitCode()) + ")" +
              (said.empty() ? std::string() : ": " + said),
          kDiscLayerError);
  int fd = -1;
  try {
    // Opened while the work folder still exists. The open descriptor keeps the data readable after
    // the folder is removed on return.
    fd = OpenRegularFile(image);
  } catch (const EFileOpenError& e) {
    Raise(ToUtf8(e.Message()), kDiscLayerError);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    Raise("Cannot read " + image, kDiscLayerError);
  }
  // The -1 means that there is no separate subchannel data. Once the source exists it owns the
  // descriptor, so only the failure branches close it by hand.
  TBurnSource* source = burn_fd_source_new(fd, -1, st.st_size);
  if (!source) {
    ::close(fd);
    Raise("Cannot read " + image, kDiscLayerError);
  }
  return std::make_unique<TPartStream>(source);
}

// Holds no state: each call makes an object that its caller owns. The libraries must be running
// before such an object touches them; for images, the constructor of TIsoImage sees to that.
class TBurnFactory final : public IDiscMediaFactory {
 public:
  std::unique_ptr<IDiscMaster> NewDiscMaster(const std::string& driveAddress) override {
    StartLibraries();
    return std::make_unique<TBurnMaster>(driveAddress);
  }
  std::unique_ptr<IFileSystemImage> NewFileSystemImage() override { return std::make_unique<TIsoImage>(); }
  std::unique_ptr<IImageStream> OpenFileStream(const std::string& path) override {
    StartLibraries();
    int fd = -1;
    try {
      fd = OpenRegularFile(path);
    } catch (const EFileOpenError& e) {
      Raise(ToUtf8(e.Message()), kDiscLayerError);
    }
    struct stat st {};
    // The size measured here becomes the stream's size, so a file that grows later is still read
    // only up to this length.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      Raise(path + " is not a file", kDiscLayerError);
    }
    // The source owns the descriptor and closes it when freed.
    TBurnSource* source = burn_fd_source_new(fd, -1, st.st_size);
    if (!source) {
      ::close(fd);
      Raise("Cannot read " + path, kDiscLayerError);
    }
    return std::make_unique<TPartStream>(source);
  }
};

}  // namespace

}  // namespace ql::discpack::media

// The name must stay the same as the text in kDiscMediaPartEntry, by which DiscMedia.cpp finds it
// in the opened library. The factory is made on the first call, remains the library's and must not
// be deleted by the caller.
QL_MODULE_ENTRY ql::discpack::media::IDiscMediaFactory* QLDiscMediaPart() {
  static ql::discpack::media::TBurnFactory factory;
  return &factory;
}
