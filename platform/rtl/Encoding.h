// TEncoding: the text encodings the system reads and writes (the run-time library's encoding model).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Text.h"

namespace ql {

using TBytes = std::vector<uint8_t>;

// An encoding between bytes and UTF-16 text. The standard ones are process-wide singletons that
// are never freed; all methods are const and safe from any thread.
class TEncoding {
 public:
  virtual ~TEncoding();

  // Byte-order mark written before text in this encoding (empty when it has none).
  virtual TBytes GetPreamble() const = 0;
  virtual TBytes GetBytes(StringView text) const = 0;
  virtual String GetString(const uint8_t* data, size_t size) const = 0;
  String GetString(const TBytes& bytes) const { return GetString(bytes.data(), bytes.size()); }
  virtual int CodePage() const = 0;
  virtual String EncodingName() const = 0;

  // Windows-1252, the ANSI code page.
  static const TEncoding* ANSI();
  // 7-bit ASCII; other characters become '?'.
  static const TEncoding* ASCII();
  // The platform default on Linux: UTF-8 without byte-order mark.
  static const TEncoding* Default();
  // UTF-8 with byte-order mark EF BB BF.
  static const TEncoding* UTF8();
  // UTF-16 little endian with byte-order mark FF FE.
  static const TEncoding* Unicode();
  // UTF-16 big endian with byte-order mark FE FF.
  static const TEncoding* BigEndianUnicode();
  // Any code page iconv knows (1252, 65001, 1200, 437, 28591, ...); EEncodingError when unknown.
  static const TEncoding* GetEncoding(int codePage);

  // Finds the encoding whose byte-order mark starts the buffer and returns the mark's length.
  // When none does, sets `encoding` to `defaultEncoding` and returns 0. When `encoding` is already
  // set, only checks for its own mark.
  static size_t GetBufferEncoding(const uint8_t* data, size_t size, const TEncoding*& encoding,
                                  const TEncoding* defaultEncoding = Default());
  static bool IsStandardEncoding(const TEncoding* encoding);
};

}  // namespace ql
