// Digests (MD5, SHA-1, SHA-256, SHA-384, SHA-512) of byte buffers, streams and files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Text.h"

namespace ql {

class TStream;

enum class THashAlgorithm : int { MD5 = 0, SHA1 = 1, SHA256 = 2, SHA384 = 3, SHA512 = 4 };

// Class-static digest operations. They keep no state between calls and may run on any thread
// at once (each stream or file on one thread at a time). An algorithm value outside the five
// raises EArgumentException "Unsupported hash algorithm".
class THash {
 public:
  THash() = delete;

  // Digest of the stream's bytes from its current position to its end.
  static std::vector<uint8_t> GetHashBytes(TStream& stream, THashAlgorithm algorithm);
  static String GetHashString(TStream& stream, THashAlgorithm algorithm);
  // Digest of a whole file; a file that cannot be opened raises EFOpenError.
  static std::vector<uint8_t> GetHashBytesFromFile(const String& fileName, THashAlgorithm algorithm);
  static String GetHashStringFromFile(const String& fileName, THashAlgorithm algorithm);
  // Digest of bytes already in memory (a text in the encoding the caller chose).
  static std::vector<uint8_t> GetHashBytes(const void* data, size_t size, THashAlgorithm algorithm);
  static String GetHashString(const void* data, size_t size, THashAlgorithm algorithm);

  // Two lower-case hexadecimal digits per byte, in byte order, no separators.
  static String DigestAsString(const std::vector<uint8_t>& digest);
};

}  // namespace ql
