// File digests of the file package: the MD5 digest classes the MD5 and compare actions use, the
// five digests of the file hash action and the CRC-32 of the CRC action. nettle computes the
// digests and zlib the CRC; this module only feeds them a file's bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Text.h"

struct md5_ctx;

namespace ql::filepack {

// The digest component. A digest value is a fixed buffer of 64 bytes of which the first
// DigestSize() / 8 are used. One object serves one thread at a time.
class THashAlg {
 public:
  using TDigest = std::array<uint8_t, 64>;

  virtual ~THashAlg() = default;
  // The digest of a text taken as 8-bit characters.
  virtual void HashString(const String& text, TDigest& digest) = 0;
  // The digest of a file's bytes; false when the file cannot be opened or read.
  virtual bool HashFile(const String& fileName, TDigest& digest) = 0;

  String Title() const { return fDigestTitle; }
  int DigestSize() const { return fDigestSize; }
  // Two upper-case hexadecimal digits per used byte, in buffer order.
  String HashToDisplay(const TDigest& digest) const;
  // One character per used byte, of that byte's value.
  String HashToDataString(const TDigest& digest) const;
  static void ClearHash(TDigest& digest) { digest.fill(0); }

 protected:
  String fDigestTitle = u"<<UNDEFINED>>";
  int fDigestSize = 0;
};

// The MD5 context over nettle's: init, update and final as the reference code names them.
class THashAlgMD5Engine {
 public:
  THashAlgMD5Engine();
  ~THashAlgMD5Engine();
  void MD5Init();
  void MD5Update(const uint8_t* input, size_t length);
  // Writes the 16 bytes of the digest and starts a new message.
  void MD5Final(uint8_t* digest);

 private:
  std::unique_ptr<md5_ctx> FContext;
};

class THashAlgMD5 final : public THashAlg {
 public:
  THashAlgMD5();
  // Only the low byte of each UTF-16 code unit counts.
  void HashString(const String& text, TDigest& digest) override;
  bool HashFile(const String& fileName, TDigest& digest) override;

 private:
  THashAlgMD5Engine FEngine;
};

// The file hash action's algorithms, in their stored order.
enum class TFileDigest { MD5, SHA1, SHA256, SHA384, SHA512 };

// The digest of the file at the UTF-8 path as lower-case hexadecimal text; false with errno in
// `error` when it cannot be opened or read.
bool FileDigestHex(const std::string& path, TFileDigest algorithm, std::string& hex, int& error);
// The CRC-32 (zlib's polynomial) of the file; false with errno in `error` on failure.
bool FileCRC32(const std::string& path, uint32_t& crc, int& error);
// The CRC text as the CRC action shows it: "$" and eight upper-case hexadecimal digits, or the
// decimal number.
String CRCText(uint32_t crc, bool useDecimal);

}  // namespace ql::filepack
