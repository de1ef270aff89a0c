// The page-buffered handle and file streams.
#include "core/foundation/BufferedFileStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Exception.h"
#include "platform/rtl/FileSystem.h"

namespace ql {

namespace {

// Rounds up to whole kilobytes within 1024 to 32768: 0 gives 1024, 1500 gives 2048. The 64-bit sum
// keeps large requests from overflowing.
int32_t PageSize(int32_t requested) {
  int64_t size = (std::max<int64_t>(requested, 1) + 1023) / 1024 * 1024;
  return static_cast<int32_t>(std::min<int64_t>(size, 32768));
}

int OpenFile(const String& name, uint16_t mode) {
  int flags = 0;
  // Creation needs all bits of fmCreate and empties an existing file. Otherwise the low two bits
  // choose the access, with read-only as the default.
  if ((mode & fmCreate) == fmCreate) {
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else {
    switch (mode & 3) {
      case fmOpenWrite: flags |= O_WRONLY; break;
      case fmOpenReadWrite: flags |= O_RDWR; break;
      default: flags |= O_RDONLY; break;
    }
  }
  const int fd = ::open(ToUtf8(name).c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) RaiseLastOSError();
  return fd;
}

}  // namespace

// The handle must be seekable, because its end gives the size. Later transfers pass explicit
// offsets and do not depend on the handle's own position.
TpsBufferedHandleStream::TpsBufferedHandleStream(int aHandle, int32_t aBufSize)
    : bhsHandle(aHandle), bhsPageSize(PageSize(aBufSize)) {
  bhsPage.reset(new uint8_t[static_cast<size_t>(bhsPageSize)]);
  const off_t end = ::lseek(bhsHandle, 0, SEEK_END);
  if (end < 0) RaiseLastOSError();
  bhsSize = end;
}

TpsBufferedHandleStream::~TpsBufferedHandleStream() {
  try {
    if (bhsDirty) WritePage();
  } catch (...) {  // Commit reports this; a destructor must not
  }
}

void TpsBufferedHandleStream::LoadPage() {
  int64_t done = 0;
  // Never asks for bytes beyond bhsSize, so the last page may be partly filled. A bhsByteCount of
  // 0 marks a page as not loaded.
  const int64_t want = std::min<int64_t>(bhsPageSize, bhsSize - bhsPageStart);
  while (done < want) {
    const ssize_t n = ::pread(bhsHandle, bhsPage.get() + done, static_cast<size_t>(want - done), bhsPageStart + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseLastOSError();
    if (n == 0) break;
    done += n;
  }
  bhsByteCount = static_cast<int32_t>(done);
}

// Writes the page's valid bytes from its start, continuing after short writes. bhsDirty is cleared
// last, so a failed write leaves the page pending.
void TpsBufferedHandleStream::WritePage() {
  int64_t done = 0;
  while (done < bhsByteCount) {
    const ssize_t n =
        ::pwrite(bhsHandle, bhsPage.get() + done, static_cast<size_t>(bhsByteCount - done), bhsPageStart + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) RaiseLastOSError(n < 0 ? errno : EIO);
    done += n;
  }
  if (bhsMustFlush && ::fdatasync(bhsHandle) != 0) RaiseLastOSError();
  bhsDirty = false;
}

// The old page is written before bhsPageStart changes, since WritePage takes its offset from
// there. Callers must set bhsPosInPage themselves.
void TpsBufferedHandleStream::MoveToPage(int64_t pageStart) {
  if (pageStart == bhsPageStart) return;
  if (bhsDirty) WritePage();
  bhsPageStart = pageStart;
  bhsByteCount = 0;
}

int64_t TpsBufferedHandleStream::Read(void* Buffer, int64_t Count) {
  const int64_t pos = bhsPageStart + bhsPosInPage;
  Count = std::min(Count, bhsSize - pos);
  auto* out = static_cast<uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    if (bhsByteCount == 0) LoadPage();
    const int64_t n = std::min<int64_t>(Count - done, bhsByteCount - bhsPosInPage);
    // Stops when the file holds less than bhsSize promised; the caller then gets a short count.
    if (n <= 0) break;
    std::memcpy(out + done, bhsPage.get() + bhsPosInPage, static_cast<size_t>(n));
    done += n;
    bhsPosInPage += static_cast<int32_t>(n);
    // Stepping to the next page here keeps bhsPosInPage below the page size between calls.
    if (bhsPosInPage == bhsPageSize) {
      MoveToPage(bhsPageStart + bhsPageSize);
      bhsPosInPage = 0;
    }
  }
  return done;
}

int64_t TpsBufferedHandleStream::Write(const void* Buffer, int64_t Count) {
  const auto* in = static_cast<const uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    // WritePage starts at the page's beginning, so existing content must be loaded before part of
    // it is overwritten. Otherwise the bytes around the new data would be written back as garbage.
    if (bhsByteCount == 0 && bhsPageStart < bhsSize) LoadPage();
    const int64_t n = std::min<int64_t>(Count - done, bhsPageSize - bhsPosInPage);
    std::memcpy(bhsPage.get() + bhsPosInPage, in + done, static_cast<size_t>(n));
    done += n;
    bhsPosInPage += static_cast<int32_t>(n);
    bhsByteCount = std::max(bhsByteCount, bhsPosInPage);
    bhsDirty = true;
    bhsSize = std::max(bhsSize, bhsPageStart + bhsPosInPage);
    if (bhsPosInPage == bhsPageSize) {  // a full page goes to the file at once
      WritePage();
      MoveToPage(bhsPageStart + bhsPageSize);
      bhsPosInPage = 0;
    }
  }
  return done;
}

// Positions past the end raise EINVAL, so seeking cannot leave a gap. With 1024-byte pages, target
// 2500 gives page start 2048 and offset 452.
int64_t TpsBufferedHandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? bhsPageStart + bhsPosInPage : bhsSize;
  const int64_t target = base + Offset;
  if (target < 0 || target > bhsSize) RaiseLastOSError(EINVAL);
  MoveToPage(target - target % bhsPageSize);
  bhsPosInPage = static_cast<int32_t>(target - bhsPageStart);
  return target;
}

void TpsBufferedHandleStream::SetSize(int64_t NewSize) {
  // Pending bytes go out first, because dropping the page below would lose them.
  if (bhsDirty) WritePage();
  if (::ftruncate(bhsHandle, NewSize) != 0) RaiseLastOSError();
  bhsSize = NewSize;
  bhsByteCount = 0;  // the page may have changed under us
  // A position beyond a shortened file moves back to its new end.
  if (bhsPageStart + bhsPosInPage > NewSize) Seek(NewSize, soBeginning);
}

// Writing the page only hands it to the system; fsync then asks for it to reach the device.
void TpsBufferedHandleStream::Commit() {
  if (bhsDirty) WritePage();
  if (::fsync(bhsHandle) != 0) RaiseLastOSError();
}

TpsBufferedFileStream::TpsBufferedFileStream(const String& aFileName, uint16_t aOpenMode, int32_t aBufSize)
    : TpsBufferedHandleStream(OpenFile(aFileName, aOpenMode), aBufSize),
      bfsFileName(FromUtf8(AbsolutePath(ToUtf8(aFileName)))) {}

TpsBufferedFileStream::~TpsBufferedFileStream() {
  try {
    // The page has to be written here, as the base destructor runs after the handle is closed.
    if (bhsHandle >= 0) Commit();
  } catch (...) {  // Commit reports this; a destructor must not
  }
  ::close(bhsHandle);
}

}  // namespace ql
