// A page-buffered stream over an operating-system file handle.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Text.h"
#include "platform/rtl/Classes.h"

namespace ql {

// Reads and writes a file through one page (1 KiB multiples, at most 32 KiB) aligned to the page
// size. Failed seeks, reads and writes raise EOSError. The destructor commits quietly; call
// Commit to see a failure. The handle is not owned. Not thread-safe.
class TpsBufferedHandleStream : public TStream {
 public:
  TpsBufferedHandleStream(int aHandle, int32_t aBufSize);
  ~TpsBufferedHandleStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return bhsSize; }
  void SetSize(int64_t NewSize) override;
  // Writes a dirty page and flushes the system's buffers for the file.
  void Commit();

  int Handle() const { return bhsHandle; }
  bool MustFlush() const { return bhsMustFlush; }
  void SetMustFlush(bool Value) { bhsMustFlush = Value; }

 protected:
  int bhsHandle;

 private:
  void LoadPage();
  void WritePage();
  void MoveToPage(int64_t pageStart);

  std::unique_ptr<uint8_t[]> bhsPage;
  int32_t bhsPageSize;
  int64_t bhsPageStart = 0;
  int32_t bhsPosInPage = 0;
  int32_t bhsByteCount = 0;
  int64_t bhsSize = 0;
  bool bhsDirty = false;
  bool bhsMustFlush = false;
};

// The page-buffered stream over a file it opens (fmCreate creates it) and closes.
class TpsBufferedFileStream : public TpsBufferedHandleStream {
 public:
  TpsBufferedFileStream(const String& aFileName, uint16_t aOpenMode, int32_t aBufSize);
  ~TpsBufferedFileStream() override;
  // The full name of the file.
  const String& FileName() const { return bfsFileName; }

 private:
  String bfsFileName;
};

}  // namespace ql
