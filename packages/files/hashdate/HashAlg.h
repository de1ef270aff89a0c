// The MD5 digest classes the MD5 and compare actions use (nettle computes the digest; this module
// feeds it a file's bytes) and the CRC text of the CRC action. The file hash action's digests and
// the CRC-32 itself are the core's (core/foundation/Hash.h, Files.h).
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

// The CRC text as the CRC action shows it: "$" and eight upper-case hexadecimal digits, or the
// decimal number.
String CRCText(uint32_t crc, bool useDecimal);

}  // namespace ql::filepack
