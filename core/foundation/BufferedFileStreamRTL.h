// A file stream with one read/write buffer window.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Text.h"
#include "platform/rtl/Classes.h"

namespace ql {

// A file stream that keeps one window of the file in memory: small reads and writes inside the
// window touch no system call; counts of a window or more go straight to the file. Errors of the
// file raise EOSError. The destructor writes pending bytes but swallows a failure: call
// FlushBuffer or Close to see it. Not thread-safe.
class TBufferedFileStream : public TFileStream {
 public:
  // Rights 0 means the usual 0666 (less the umask) for a created file.
  TBufferedFileStream(const String& AFileName, uint16_t Mode, int32_t BufferSize = 32768);
  TBufferedFileStream(const String& AFileName, uint16_t Mode, unsigned Rights, int32_t BufferSize);
  ~TBufferedFileStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Read(TBytes& Buffer, int64_t Offset, int64_t Count);
  int64_t Write(const TBytes& Buffer, int64_t Offset, int64_t Count);
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override;
  void SetSize(int64_t NewSize) override;

  // Writes pending bytes; the position stays.
  void FlushBuffer();
  // Writes pending bytes and closes the file, raising on either failure. Idempotent.
  void Close();
  bool IsClosed() const { return fd_ < 0; }

 private:
  void SyncBuffer(bool ReRead);
  void CheckOpen() const;

  int64_t FFilePos = 0;
  int64_t FBufStartPos = 0;
  int64_t FBufEndPos = 0;
  std::unique_ptr<uint8_t[]> FBuffer;
  int32_t FBufferSize;
  bool FModified = false;
  bool FBuffered = true;
  bool FWriteOnly;  // the window starts empty: nothing can be read to fill it
};

}  // namespace ql
