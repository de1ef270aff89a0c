// The file stream with one buffer window.
#include "core/foundation/BufferedFileStreamRTL.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Exception.h"

namespace ql {

namespace {

// pwrite may take fewer bytes than asked, so the loop advances data, count and offset together
// until nothing is left. The explicit offset leaves the descriptor's own position alone; the class
// keeps its position in FFilePos.
void PWriteAll(int fd, const uint8_t* data, int64_t count, int64_t offset) {
  while (count > 0) {
    const ssize_t n = ::pwrite(fd, data, static_cast<size_t>(count), offset);
    if (n < 0 && errno == EINTR) continue;
    // A zero result sets no errno and would loop forever, so it is raised as EIO.
    if (n <= 0) RaiseLastOSError(n < 0 ? errno : EIO);
    data += n;
    count -= n;
    offset += n;
  }
}

// Returns less than count only at the end of the file: 100 bytes asked at offset 30 of a 50-byte
// file give 20, then 0, so the result is 20.
int64_t PReadSome(int fd, uint8_t* data, int64_t count, int64_t offset) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, data + done, static_cast<size_t>(count - done), offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseLastOSError();
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

TBufferedFileStream::TBufferedFileStream(const String& AFileName, uint16_t Mode, int32_t BufferSize)
    : TBufferedFileStream(AFileName, Mode, 0, BufferSize) {}

// A BufferSize below 1 becomes 1, and then every non-empty read or write bypasses the window.
// fmCreate is ruled out before the low two mode bits are compared, so a created file never counts
// as write-only.
TBufferedFileStream::TBufferedFileStream(const String& AFileName, uint16_t Mode, unsigned Rights, int32_t BufferSize)
    : TFileStream(AFileName, Mode, Rights == 0 ? 0666 : Rights),
      FBuffer(new uint8_t[static_cast<size_t>(std::max(BufferSize, 1))]),
      FBufferSize(std::max(BufferSize, 1)),
      FWriteOnly((Mode & fmCreate) != fmCreate && (Mode & 3) == fmOpenWrite) {
  SyncBuffer(true);
}

TBufferedFileStream::~TBufferedFileStream() {
  try {
    // After a failed Close, FModified may still be set while fd_ is -1; the check keeps the
    // destructor from writing to that descriptor.
    if (!IsClosed()) SyncBuffer(false);
  } catch (...) {  // reported by FlushBuffer/Close, never from here
  }
}

void TBufferedFileStream::CheckOpen() const {
  if (IsClosed()) RaiseLastOSError(EBADF);
}

// Writes the window back if modified, then moves it to FFilePos, refilled or empty. The write must
// come first, because it needs the old FBufStartPos and the buffer's old content. FModified is
// cleared only after success, so a failed write leaves the window and its pending bytes in place
// for another try.
void TBufferedFileStream::SyncBuffer(bool ReRead) {
  if (FModified) {
    PWriteAll(fd_, FBuffer.get(), FBufEndPos - FBufStartPos, FBufStartPos);
    FModified = false;
  }
  FBufStartPos = FFilePos;
  FBufEndPos = FFilePos;
  if (ReRead && !FWriteOnly) FBufEndPos += PReadSome(fd_, FBuffer.get(), FBufferSize, FFilePos);
}

int64_t TBufferedFileStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  CheckOpen();
  if (Count >= FBufferSize) {
    // Pending bytes must reach the file first, or the direct read would miss them.
    SyncBuffer(false);
    const int64_t n = PReadSome(fd_, static_cast<uint8_t*>(Buffer), Count, FFilePos);
    FFilePos += n;
    FBufStartPos = FBufEndPos = FFilePos;
    return n;
  }
  // With a window over 0..64 and the position at 60, a read of 10 moves the window to start at 60.
  // As Count is below the window size, a refilled window falls short only at the end of the file.
  if (FFilePos < FBufStartPos || FFilePos + Count > FBufEndPos) SyncBuffer(true);
  const int64_t n = std::min(Count, FBufEndPos - FFilePos);
  if (n <= 0) return 0;
  const uint8_t* src = FBuffer.get() + (FFilePos - FBufStartPos);
  switch (n) {  // whole values for the sizes binary readers ask for most
    case 1: *static_cast<uint8_t*>(Buffer) = *src; break;
    case 2: std::memcpy(Buffer, src, 2); break;
    case 4: std::memcpy(Buffer, src, 4); break;
    case 8: std::memcpy(Buffer, src, 8); break;
    default: std::memcpy(Buffer, src, static_cast<size_t>(n)); break;
  }
  FFilePos += n;
  return n;
}

int64_t TBufferedFileStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  CheckOpen();
  if (Count >= FBufferSize) {
    // Older pending bytes go out first; written later, they could overwrite this newer data.
    SyncBuffer(false);
    PWriteAll(fd_, static_cast<const uint8_t*>(Buffer), Count, FFilePos);
    FFilePos += Count;
    FBufStartPos = FBufEndPos = FFilePos;
    return Count;
  }
  // The window must hold the whole range and have no gap before it.
  if (FFilePos < FBufStartPos || FFilePos > FBufEndPos || FFilePos + Count > FBufStartPos + FBufferSize)
    SyncBuffer(true);
  std::memcpy(FBuffer.get() + (FFilePos - FBufStartPos), Buffer, static_cast<size_t>(Count));
  FModified = true;
  FFilePos += Count;
  // The end only grows, so overwriting the middle of the window keeps the bytes after it.
  FBufEndPos = std::max(FBufEndPos, FFilePos);
  return Count;
}

int64_t TBufferedFileStream::Read(TBytes& Buffer, int64_t Offset, int64_t Count) {
  if (Offset < 0 || Count < 0 || Offset + Count > static_cast<int64_t>(Buffer.size()))
    throw EArgumentOutOfRangeException(u"Argument out of range");
  return Read(Buffer.data() + Offset, Count);
}

int64_t TBufferedFileStream::Write(const TBytes& Buffer, int64_t Offset, int64_t Count) {
  if (Offset < 0 || Count < 0 || Offset + Count > static_cast<int64_t>(Buffer.size()))
    throw EArgumentOutOfRangeException(u"Argument out of range");
  return Write(Buffer.data() + Offset, Count);
}

// A target inside the window, its end included, only changes FFilePos and keeps pending bytes in
// memory. soEnd writes them first, since they may lengthen the file.
int64_t TBufferedFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  CheckOpen();
  if (!FBuffered || Origin == soEnd) {
    if (FBuffered) SyncBuffer(false);
    const int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    // pread and pwrite never move the descriptor's position, so it is set to FFilePos before a
    // relative lseek.
    if (whence == SEEK_CUR && ::lseek(fd_, FFilePos, SEEK_SET) < 0) RaiseLastOSError();
    const off_t pos = ::lseek(fd_, Offset, whence);
    if (pos < 0) RaiseLastOSError();
    FFilePos = FBufStartPos = FBufEndPos = pos;
    return pos;
  }
  const int64_t target = Origin == soBeginning ? Offset : FFilePos + Offset;
  if (target < 0) RaiseLastOSError(EINVAL);
  if (target < FBufStartPos || target > FBufEndPos) {
    SyncBuffer(false);
    // SyncBuffer placed the empty window at the old position; it has to follow the target.
    FBufStartPos = FBufEndPos = target;
  }
  FFilePos = target;
  return target;
}

int64_t TBufferedFileStream::Size() {
  CheckOpen();
  struct stat st;
  if (::fstat(fd_, &st) != 0) RaiseLastOSError();
  // Pending bytes past the end on disk count too.
  return std::max<int64_t>(st.st_size, FBufEndPos);
}

void TBufferedFileStream::SetSize(int64_t NewSize) {
  CheckOpen();
  // Bytes beyond the cut must not stay pending, or a later flush would lengthen the file again.
  // With the position at 80, SetSize(50) first leaves an empty window at 80; the position is then
  // clamped to 50 and the window follows.
  if (NewSize < FBufEndPos) SyncBuffer(false);
  FBuffered = false;
  try {
    if (::ftruncate(fd_, NewSize) != 0) RaiseLastOSError();
  } catch (...) {
    FBuffered = true;
    throw;
  }
  FBuffered = true;
  if (FFilePos > NewSize) FFilePos = NewSize;
  if (FBufEndPos > NewSize || FFilePos < FBufStartPos) SyncBuffer(false);
}

void TBufferedFileStream::FlushBuffer() {
  CheckOpen();
  SyncBuffer(false);
}

void TBufferedFileStream::Close() {
  if (IsClosed()) return;
  try {
    SyncBuffer(false);
  } catch (...) {
    ::close(fd_);
    // The descriptor is given up even when the flush fails, so a second Close returns at once.
    fd_ = -1;
    throw;
  }
  const int r = ::close(fd_);
  fd_ = -1;
  if (r != 0 && errno != EINTR) RaiseLastOSError();
}

}  // namespace ql
