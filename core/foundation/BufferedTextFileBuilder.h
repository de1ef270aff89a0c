// Writes a large text file piece by piece in a chosen encoding.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Text.h"

namespace ql {

class TEncoding;

// A text file written in pieces through a buffered stream. Flush and Close raise when pending
// bytes cannot be written; release closes quietly (and deletes the file when asked to), so call
// Close to learn of a failure. Not thread-safe.
class IBufferedTextFileBuilder {
 public:
  virtual ~IBufferedTextFileBuilder() = default;

  virtual void Write(StringView Value) = 0;
  // The value and CR LF.
  virtual void WriteLine(StringView Value) = 0;
  virtual void WriteChar(Char Value) = 0;
  // Nothing written after the byte-order mark.
  virtual bool IsEmpty() = 0;
  virtual String GetFileName() const = 0;
  // The current size while open; the size at closing afterwards.
  virtual int64_t GetSize() = 0;
  // Both raise Exception "File is Closed!" after Close.
  virtual int64_t GetPosition() = 0;
  virtual void SetPosition(int64_t Value) = 0;
  virtual void Flush() = 0;
  // Flushes and closes; a second Close does nothing.
  virtual void Close() = 0;
};

using IBufferedTextFileBuilderPtr = std::shared_ptr<IBufferedTextFileBuilder>;

// Opens (or with fmCreate creates) the file and writes the encoding's byte-order mark, if it has
// one. A null encoding means ANSI (Windows-1252).
IBufferedTextFileBuilderPtr CreateBufferedTextFileBuilder(const String& AFileName, uint16_t AOpenMode,
                                                          int32_t ABufferSize, bool ADeleteOnClose,
                                                          const TEncoding* Encoding);

}  // namespace ql
