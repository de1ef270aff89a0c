// Encryption of secret texts (passwords in projects and options) and of whole streams.
//
// The text forms (Crypto.cpp) depend only on Text, Format, Exception and nettle, so that programs
// outside corelib can compile them alone. The platform-stream form lives in CryptoStreams.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Exception.h"
#include "base/Text.h"

namespace ql {

class TStream;

enum class TCryptoAlgorithm : int { Blowfish = 0, AES256 = 1 };

// A cipher text could not be decrypted.
QL_DECLARE_EXCEPTION(ECryptoError, Exception);

// The two byte streams the stream form works between. Read answers the number of bytes read,
// 0 at the end of the input; Write writes all bytes or throws.
class TCryptoByteIO {
 public:
  virtual ~TCryptoByteIO() = default;
  virtual size_t Read(uint8_t* buffer, size_t count) = 0;
  virtual void Write(const uint8_t* buffer, size_t count) = 0;
};

// Class-static encryption operations. Every call builds its own cipher state and wipes it
// afterwards, so all operations may run on any thread at once.
class TCryptoUtils {
 public:
  TCryptoUtils() = delete;

  // Printable cipher text of value under the algorithm's built-in pass phrase, and back.
  static String EncryptString(TCryptoAlgorithm algorithm, StringView value);
  static String DecryptString(TCryptoAlgorithm algorithm, StringView cipherText);
  // The same with a given pass phrase; an empty key with a non-empty value is refused.
  static String EncryptStringWithKey(TCryptoAlgorithm algorithm, StringView value, StringView key);
  static String DecryptStringWithKey(TCryptoAlgorithm algorithm, StringView cipherText, StringView key);

  // Blowfish-CBC of the input from its current position to its end, written at the output's
  // current position; the output is exactly as long as the input. Defined in CryptoStreams.cpp.
  static void EncryptStream(TStream& input, TStream& output, StringView key);
  static void DecryptStream(TStream& input, TStream& output, StringView key);

  // The cipher core of the stream form over plain reader/writer callbacks.
  static void EncryptBytes(TCryptoByteIO& io, StringView key);
  static void DecryptBytes(TCryptoByteIO& io, StringView key);
};

}  // namespace ql
