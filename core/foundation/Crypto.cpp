// Text forms of the encryption (Blowfish CFB-8 and AES-256 ECB, both in Base64) and the
// Blowfish-CBC core of the stream form, over nettle.
#include "core/foundation/Crypto.h"

#include <nettle/aes.h>
#include <nettle/base64.h>
#include <nettle/blowfish.h>
#include <nettle/cfb.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>
#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/Format.h"

namespace ql {
namespace {

// Built-in pass phrases, one per algorithm. They only obfuscate: anyone with this source can
// read values encrypted with them. They cannot change, or stored projects and options written
// with them become unreadable.
constexpr StringView kBlowfishPassPhrase = u"Qm7&hxTwepZ!k";
constexpr StringView kAesPassPhrase = u"Wp4#rLqoY8!bNz2@HcuVx6%tMa3^GkeJ";

// Status codes named in the decryption error text for damaged cipher text (kept in the numbering
// that existing messages and logs show): a length that is not whole blocks, and bad padding.
constexpr int32_t kStatusInvalidBufferSize = static_cast<int32_t>(0xC0000206);
constexpr int32_t kStatusInvalidParameter = static_cast<int32_t>(0xC000000D);

constexpr size_t kBlowfishBlock = BLOWFISH_BLOCK_SIZE;
constexpr size_t kAesBlock = AES_BLOCK_SIZE;
constexpr size_t kStreamChunk = 8192;

// Bytes that may hold secrets; zeroed before the memory goes back.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(size_t n) : bytes_(n) {}
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
  ~SecretBytes() { Wipe(); }

  void Wipe() {
    if (!bytes_.empty()) explicit_bzero(bytes_.data(), bytes_.size());
  }
  void Resize(size_t n) {
    // Growing may move the data; keep the old copy from lingering.
    if (n > bytes_.capacity()) {
      std::vector<uint8_t> bigger(n);
      std::copy(bytes_.begin(), bytes_.end(), bigger.begin());
      Wipe();
      bytes_.swap(bigger);
    } else {
      if (n < bytes_.size()) explicit_bzero(bytes_.data() + n, bytes_.size() - n);
      bytes_.resize(n);
    }
  }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  uint8_t& operator[](size_t i) { return bytes_[i]; }

 private:
  std::vector<uint8_t> bytes_;
};

// A nettle context that is wiped when it goes out of scope, also on an exception.
template <class Ctx>
struct WipedContext {
  Ctx ctx;
  WipedContext() { explicit_bzero(&ctx, sizeof ctx); }
  ~WipedContext() { explicit_bzero(&ctx, sizeof ctx); }
  WipedContext(const WipedContext&) = delete;
  WipedContext& operator=(const WipedContext&) = delete;
};

// --- Code page -----------------------------------------------------------------------------

// The pass phrase in the system's ANSI code page (Windows-1252); characters it lacks become '?'.
SecretBytes ToAnsi(StringView text) {
  static constexpr char16_t k80to9F[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  SecretBytes out(text.size());
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    uint8_t b = '?';
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      b = static_cast<uint8_t>(c);
    } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;  // one character, one '?'
    } else {
      for (int k = 0; k < 32; ++k) {
        if (k80to9F[k] == c) b = static_cast<uint8_t>(0x80 + k);
      }
    }
    out[n++] = b;
  }
  out.Resize(n);
  return out;
}

SecretBytes Utf8Bytes(StringView text) {
  std::string utf8 = ToUtf8(text);
  SecretBytes out(utf8.size());
  std::copy(utf8.begin(), utf8.end(), out.data());
  if (!utf8.empty()) explicit_bzero(utf8.data(), utf8.size());
  return out;
}

String FromUtf8Bytes(const SecretBytes& bytes) {
  return FromUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// --- Base64 (standard alphabet, '=' padding, no line breaks) ------------------------------------

String Base64Encode(const uint8_t* data, size_t size) {
  std::string ascii(BASE64_ENCODE_RAW_LENGTH(size), '\0');
  if (size > 0) base64_encode_raw(reinterpret_cast<char*>(ascii.data()), size, data);
  return FromAscii(ascii);
}

int Base64Value(Char c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

// Lenient on purpose: characters outside the alphabet are skipped, decoding stops at the first
// '=', and a trailing group too short to hold a byte is dropped. Never fails.
SecretBytes Base64Decode(StringView text) {
  SecretBytes out(text.size() / 4 * 3 + 3);
  size_t n = 0;
  uint32_t acc = 0;
  int bits = 0;
  for (Char c : text) {
    if (c == u'=') break;
    const int v = Base64Value(c);
    if (v < 0) continue;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[n++] = static_cast<uint8_t>(acc >> bits);
      acc &= (1u << bits) - 1;
    }
  }
  out.Resize(n);
  return out;
}

// --- Blowfish ------------------------------------------------------------------------------------

void BlowfishBlock(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
  blowfish_encrypt(static_cast<const blowfish_ctx*>(ctx), length, dst, src);
}

// Key from the SHA-1 of the pass phrase's ANSI bytes; start vector from the encryption of a zero
// block. nettle's answer about weak keys is ignored: the schedule is usable and stored values may
// have been made with such a key.
void BlowfishInit(StringView passPhrase, WipedContext<blowfish_ctx>& bf, uint8_t (&startVector)[kBlowfishBlock]) {
  SecretBytes ansi = ToAnsi(passPhrase);
  WipedContext<sha1_ctx> sha;
  sha1_init(&sha.ctx);
  sha1_update(&sha.ctx, ansi.size(), ansi.data());
  SecretBytes key(SHA1_DIGEST_SIZE);
  sha1_digest(&sha.ctx, key.size(), key.data());
  (void)blowfish_set_key(&bf.ctx, key.size(), key.data());
  const uint8_t zero[kBlowfishBlock] = {};
  blowfish_encrypt(&bf.ctx, kBlowfishBlock, startVector, zero);
}

String BlowfishEncryptText(StringView value, StringView passPhrase) {
  WipedContext<blowfish_ctx> bf;
  uint8_t iv[kBlowfishBlock];
  BlowfishInit(passPhrase, bf, iv);
  SecretBytes clear = Utf8Bytes(value);
  std::vector<uint8_t> cipher(clear.size());
  cfb8_encrypt(&bf.ctx, BlowfishBlock, kBlowfishBlock, iv, clear.size(), cipher.data(), clear.data());
  explicit_bzero(iv, sizeof iv);
  return Base64Encode(cipher.data(), cipher.size());
}

String BlowfishDecryptText(StringView cipherText, StringView passPhrase) {
  WipedContext<blowfish_ctx> bf;
  uint8_t iv[kBlowfishBlock];
  BlowfishInit(passPhrase, bf, iv);
  SecretBytes bytes = Base64Decode(cipherText);
  SecretBytes clear(bytes.size());
  cfb8_decrypt(&bf.ctx, BlowfishBlock, kBlowfishBlock, iv, bytes.size(), clear.data(), bytes.data());
  explicit_bzero(iv, sizeof iv);
  return FromUtf8Bytes(clear);
}

// --- AES-256 ECB with PKCS #7 padding --------------------------------------------------------

void AesKey(StringView passPhrase, SecretBytes& key) {
  SecretBytes utf8 = Utf8Bytes(passPhrase);
  WipedContext<sha256_ctx> sha;
  sha256_init(&sha.ctx);
  sha256_update(&sha.ctx, utf8.size(), utf8.data());
  key.Resize(SHA256_DIGEST_SIZE);
  sha256_digest(&sha.ctx, key.size(), key.data());
}

[[noreturn]] void RaiseDecryptError(int32_t status) { throw Exception(Format(u"BCryptDecrypt error: %d", status)); }

String AesEncryptText(StringView value, StringView passPhrase) {
  SecretBytes key;
  AesKey(passPhrase, key);
  WipedContext<aes256_ctx> aes;
  aes256_set_encrypt_key(&aes.ctx, key.data());

  const size_t clearSize = value.size() * 2;
  const size_t pad = kAesBlock - clearSize % kAesBlock;
  SecretBytes block(clearSize + pad);
  for (size_t i = 0; i < value.size(); ++i) {  // UTF-16LE straight into the wiped buffer
    block[2 * i] = static_cast<uint8_t>(value[i] & 0xFF);
    block[2 * i + 1] = static_cast<uint8_t>(value[i] >> 8);
  }
  std::fill(block.data() + clearSize, block.data() + block.size(), static_cast<uint8_t>(pad));
  std::vector<uint8_t> cipher(block.size());
  aes256_encrypt(&aes.ctx, block.size(), cipher.data(), block.data());
  return Base64Encode(cipher.data(), cipher.size());
}

String AesDecryptText(StringView cipherText, StringView passPhrase) {
  SecretBytes bytes = Base64Decode(cipherText);
  if (bytes.size() == 0 || bytes.size() % kAesBlock != 0) RaiseDecryptError(kStatusInvalidBufferSize);

  SecretBytes key;
  AesKey(passPhrase, key);
  WipedContext<aes256_ctx> aes;
  aes256_set_decrypt_key(&aes.ctx, key.data());
  SecretBytes clear(bytes.size());
  aes256_decrypt(&aes.ctx, bytes.size(), clear.data(), bytes.data());

  const size_t pad = clear[clear.size() - 1];
  bool padOk = pad >= 1 && pad <= kAesBlock;
  for (size_t i = 0; padOk && i < pad; ++i) padOk = clear[clear.size() - 1 - i] == pad;
  if (!padOk) RaiseDecryptError(kStatusInvalidParameter);

  // UTF-16 little-endian; an odd last byte cannot form a code unit and is dropped.
  return FromUtf16LE(clear.data(), clear.size() - pad);
}

bool IsKnownAlgorithm(TCryptoAlgorithm a) { return a == TCryptoAlgorithm::Blowfish || a == TCryptoAlgorithm::AES256; }

String EncryptWith(TCryptoAlgorithm algorithm, StringView value, StringView passPhrase) {
  switch (algorithm) {
    case TCryptoAlgorithm::Blowfish: return BlowfishEncryptText(value, passPhrase);
    case TCryptoAlgorithm::AES256: return AesEncryptText(value, passPhrase);
  }
  return String();
}

// Failures of decryption reach the caller as ECryptoError with the original message.
String DecryptWith(TCryptoAlgorithm algorithm, StringView cipherText, StringView passPhrase) {
  try {
    switch (algorithm) {
      case TCryptoAlgorithm::Blowfish: return BlowfishDecryptText(cipherText, passPhrase);
      case TCryptoAlgorithm::AES256: return AesDecryptText(cipherText, passPhrase);
    }
  } catch (const Exception& e) {
    throw ECryptoError(e.Message());
  }
  return String();
}

StringView BuiltInPassPhrase(TCryptoAlgorithm algorithm) {
  return algorithm == TCryptoAlgorithm::AES256 ? kAesPassPhrase : kBlowfishPassPhrase;
}

// --- Blowfish CBC over a byte stream -------------------------------------------------------

// Reads until count bytes are in or the input ends, so that only the last chunk can be short
// and the unpadded tail is handled once, at the true end.
size_t ReadFull(TCryptoByteIO& io, uint8_t* buffer, size_t count) {
  size_t got = 0;
  while (got < count) {
    const size_t n = io.Read(buffer + got, count - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

void BlowfishCbc(TCryptoByteIO& io, StringView key, bool encrypt) {
  WipedContext<blowfish_ctx> bf;
  uint8_t chain[kBlowfishBlock];
  BlowfishInit(key, bf, chain);
  SecretBytes in(kStreamChunk);
  SecretBytes out(kStreamChunk);
  uint8_t block[kBlowfishBlock];
  for (;;) {
    const size_t n = ReadFull(io, in.data(), kStreamChunk);
    if (n == 0) break;
    const size_t whole = n - n % kBlowfishBlock;
    for (size_t off = 0; off < whole; off += kBlowfishBlock) {
      if (encrypt) {
        for (size_t i = 0; i < kBlowfishBlock; ++i) block[i] = in[off + i] ^ chain[i];
        blowfish_encrypt(&bf.ctx, kBlowfishBlock, out.data() + off, block);
        std::copy(out.data() + off, out.data() + off + kBlowfishBlock, chain);
      } else {
        blowfish_decrypt(&bf.ctx, kBlowfishBlock, block, in.data() + off);
        for (size_t i = 0; i < kBlowfishBlock; ++i) out[off + i] = block[i] ^ chain[i];
        std::copy(in.data() + off, in.data() + off + kBlowfishBlock, chain);
      }
    }
    // An unpadded tail, in both directions: XOR with the encryption of the chaining value.
    if (whole < n) {
      blowfish_encrypt(&bf.ctx, kBlowfishBlock, chain, chain);
      for (size_t i = whole; i < n; ++i) out[i] = in[i] ^ chain[i - whole];
    }
    io.Write(out.data(), n);
    if (n < kStreamChunk) break;
  }
  explicit_bzero(chain, sizeof chain);
  explicit_bzero(block, sizeof block);
}

}  // namespace

String TCryptoUtils::EncryptString(TCryptoAlgorithm algorithm, StringView value) {
  if (value.empty() || !IsKnownAlgorithm(algorithm)) return String();
  return EncryptWith(algorithm, value, BuiltInPassPhrase(algorithm));
}

String TCryptoUtils::DecryptString(TCryptoAlgorithm algorithm, StringView cipherText) {
  if (cipherText.empty() || !IsKnownAlgorithm(algorithm)) return String();
  return DecryptWith(algorithm, cipherText, BuiltInPassPhrase(algorithm));
}

String TCryptoUtils::EncryptStringWithKey(TCryptoAlgorithm algorithm, StringView value, StringView key) {
  if (value.empty()) return String();
  if (key.empty()) throw EArgumentException(u"Empty password provided to EncryptStringWithKey ");
  return EncryptWith(algorithm, value, key);
}

String TCryptoUtils::DecryptStringWithKey(TCryptoAlgorithm algorithm, StringView cipherText, StringView key) {
  if (cipherText.empty()) return String();
  if (key.empty()) throw EArgumentException(u"Empty password provided to DecryptStringWithKey ");
  return DecryptWith(algorithm, cipherText, key);
}

void TCryptoUtils::EncryptBytes(TCryptoByteIO& io, StringView key) { BlowfishCbc(io, key, true); }

void TCryptoUtils::DecryptBytes(TCryptoByteIO& io, StringView key) { BlowfishCbc(io, key, false); }

}  // namespace ql
