// The buffered text-file builder.
#include "core/foundation/BufferedTextFileBuilder.h"

#include <unistd.h>

#include "core/foundation/BufferedFileStreamRTL.h"
#include "base/Exception.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"

namespace ql {

namespace {

// Encodes each piece of text and passes the bytes to a TBufferedFileStream. A null FFileStream is
// the closed state: Stream() then raises, while Flush and Close return quietly and GetSize answers
// from FFileSize.
class TBufferedTextFileBuilder final : public IBufferedTextFileBuilder {
 public:
  TBufferedTextFileBuilder(const String& fileName, uint16_t mode, int32_t bufferSize, bool deleteOnClose,
                           const TEncoding* encoding)
      : FFileStream(std::make_unique<TBufferedFileStream>(fileName, mode, bufferSize)),
        FDeleteOnClose(deleteOnClose),
        FFileName(fileName),
        FEncoding(encoding ? encoding : TEncoding::ANSI()),
        FPreambleLength(static_cast<int64_t>(FEncoding->GetPreamble().size())) {
    // The mark is written at construction, ahead of any text, and FPreambleLength remembers its
    // size for IsEmpty.
    if (FPreambleLength > 0) FFileStream->WriteBytes(FEncoding->GetPreamble());
  }

  ~TBufferedTextFileBuilder() override {
    if (FFileStream) {
      try {
        FFileStream->Close();
      } catch (...) {  // Close() reports this; a destructor must not
      }
      FFileStream.reset();
    }
    // A release cannot raise, so a file that will not go away stays behind.
    if (FDeleteOnClose) {
      // The stream is already closed and released here, so removal comes after the last write to
      // the file.
      try {
        RealFileSystem().RemoveFile(ToUtf8(FFileName));
      } catch (const Exception&) {
      }
    }
  }

  void Write(StringView Value) override { Stream().WriteBytes(FEncoding->GetBytes(Value)); }
  void WriteLine(StringView Value) override {
    String line(Value);
    line += u"\r\n";
    Write(line);
  }
  void WriteChar(Char Value) override { Write(StringView(&Value, 1)); }
  // With a 3-byte mark the position is 3 right after construction and 5 after an empty WriteLine.
  // Raises once closed, through GetPosition.
  bool IsEmpty() override { return GetPosition() == FPreambleLength; }
  String GetFileName() const override { return FFileName; }
  int64_t GetSize() override { return FFileStream ? FFileStream->Size() : FFileSize; }
  int64_t GetPosition() override { return Stream().Position(); }
  void SetPosition(int64_t Value) override { Stream().SetPosition(Value); }

  void Flush() override {
    if (!FFileStream) return;
    FFileStream->FlushBuffer();
    // Kept so that GetSize still has an answer if a later Close fails before it records the size.
    FFileSize = FFileStream->Size();
  }

  void Close() override {
    if (!FFileStream) return;
    // Taking the stream out first makes the builder closed even if the flush raises; the local
    // pointer then destroys the stream, whose destructor stays quiet.
    std::unique_ptr<TBufferedFileStream> stream = std::move(FFileStream);
    stream->FlushBuffer();
    // Must come before the stream's Close, because Size raises on a closed stream.
    FFileSize = stream->Size();
    stream->Close();
  }

 private:
  TBufferedFileStream& Stream() {
    if (!FFileStream) throw Exception(u"File is Closed!");
    return *FFileStream;
  }

  std::unique_ptr<TBufferedFileStream> FFileStream;
  bool FDeleteOnClose;
  String FFileName;
  int64_t FFileSize = 0;
  // Not owned: the encoding must outlive the builder.
  const TEncoding* FEncoding;
  int64_t FPreambleLength;
};

}  // namespace

IBufferedTextFileBuilderPtr CreateBufferedTextFileBuilder(const String& AFileName, uint16_t AOpenMode,
                                                          int32_t ABufferSize, bool ADeleteOnClose,
                                                          const TEncoding* Encoding) {
  return std::make_shared<TBufferedTextFileBuilder>(AFileName, AOpenMode, ABufferSize, ADeleteOnClose, Encoding);
}

}  // namespace ql
