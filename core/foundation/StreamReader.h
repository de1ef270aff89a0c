// A buffered text reader over a stream: byte-order-mark detection, lines, whole text.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Text.h"

namespace ql {

class TEncoding;
class TStream;

// Reads characters from a stream in blocks, never cutting a character between two blocks.
// Defaults: UTF-8, byte-order-mark detection on, 4096-character buffer. Not thread-safe.
class TStreamReader {
 public:
  explicit TStreamReader(TStream* Stream);
  TStreamReader(TStream* Stream, bool DetectBOM);
  TStreamReader(TStream* Stream, const TEncoding* Encoding, bool DetectBOM = false, int32_t BufferSize = 4096);
  // The file is opened for reading and owned by the reader.
  explicit TStreamReader(const String& Filename);
  TStreamReader(const String& Filename, bool DetectBOM);
  TStreamReader(const String& Filename, const TEncoding* Encoding, bool DetectBOM = false, int32_t BufferSize = 4096);
  ~TStreamReader();
  TStreamReader(const TStreamReader&) = delete;
  TStreamReader& operator=(const TStreamReader&) = delete;

  void Close();
  void DiscardBufferedData();
  // The reader frees the stream when it closes.
  void OwnStream();
  // The next character without consuming it, or -1 at the end.
  int Peek();
  int Read();
  // Up to Count characters into Buffer[Index...]; the number copied, -1 at the end.
  int Read(Char* Buffer, int Index, int Count);
  int ReadBlock(Char* Buffer, int Index, int Count) { return Read(Buffer, Index, Count); }
  // The next line without its CR, LF or CR LF; the empty text at the end.
  String ReadLine();
  String ReadToEnd();
  void Rewind();

  TStream* BaseStream() const { return FStream; }
  const TEncoding* CurrentEncoding() const { return FEncoding; }
  bool EndOfStream();

 private:
  void Init(TStream* stream, const TEncoding* encoding, bool detectBOM, int32_t bufferSize);
  // Reads and decodes one block; false when the stream had nothing more.
  bool FillBuffer();
  size_t Buffered() const { return FBuffer.size() - FStart; }
  void Consume(size_t count);

  int32_t FBufferSize = 4096;
  bool FDetectBOM = true;
  const TEncoding* FEncoding = nullptr;
  bool FOwnsStream = false;
  bool FSkipPreamble = false;
  TStream* FStream = nullptr;
  String FBuffer;
  size_t FStart = 0;
  bool FNoDataInStream = false;
};

}  // namespace ql
