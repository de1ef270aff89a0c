// File digests: nettle and zlib fed from one read loop.
#include "packages/files/HashAlg.h"

#include <fcntl.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <functional>
#include <vector>

#include "base/Format.h"
#include "packages/files/FileCommon.h"

namespace ql::filepack {

namespace {

// Reads the whole file in large blocks: the digests cost far more than the calls, and large
// reads keep the disk streaming.
bool ForEachBlock(const std::string& path, const std::function<void(const uint8_t*, size_t)>& consume, int& error) {
  // O_CLOEXEC keeps the descriptor from being inherited by a program that another thread starts
  // while the file is being read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  static constexpr size_t kBlock = 1 << 20;
  std::vector<uint8_t> buffer(kBlock);
  bool ok = true;
  for (;;) {
    // A read may return less than the buffer holds without being at the end, so the loop passes on
    // the count it really got and asks again.
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      // A signal came before any byte was read. Nothing has reached the consumer yet, so trying
      // again neither skips nor repeats data.
      if (errno == EINTR) continue;
      // Saved at once, because the close below may overwrite errno.
      error = errno;
      ok = false;
      break;
    }
    // Zero is the end of the file. An empty file gets here on the first pass, so the consumer is
    // never called and the caller ends up with the digest of no bytes.
    if (got == 0) break;
    consume(buffer.data(), static_cast<size_t>(got));
  }
  ::close(fd);
  return ok;
}

// The high half of a byte comes first: 0x1A gives 1 and 10, so "1a".
std::string Hex(const uint8_t* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 15]);
  }
  return text;
}

// Runs one nettle algorithm over a file. The three functions must belong to the same context type,
// and Size is the number of digest bytes to take. On a read failure it returns before hex is
// assigned, so the caller's text keeps its old value.
template <class Ctx, size_t Size>
bool Digest(const std::string& path, void (*init)(Ctx*), void (*update)(Ctx*, size_t, const uint8_t*),
            void (*digest)(Ctx*, size_t, uint8_t*), std::string& hex, int& error) {
  Ctx ctx;
  init(&ctx);
  if (!ForEachBlock(path, [&](const uint8_t* data, size_t size) { update(&ctx, size, data); }, error)) return false;
  uint8_t out[Size];
  digest(&ctx, Size, out);
  hex = Hex(out, Size);
  return true;
}

}  // namespace

// fDigestSize counts bits, so MD5's 128 gives 16 bytes and 32 digits; the rest of the 64-byte
// buffer is left out.
String THashAlg::HashToDisplay(const TDigest& digest) const {
  static const Char kDigits[] = u"0123456789ABCDEF";
  String text;
  for (int i = 0; i < fDigestSize / 8; ++i) {
    text.push_back(kDigits[digest[i] >> 4]);
    text.push_back(kDigits[digest[i] & 15]);
  }
  return text;
}

String THashAlg::HashToDataString(const TDigest& digest) const {
  String text;
  for (int i = 0; i < fDigestSize / 8; ++i) text.push_back(static_cast<Char>(digest[i]));
  return text;
}

THashAlgMD5Engine::THashAlgMD5Engine() : FContext(std::make_unique<md5_ctx>()) { MD5Init(); }
// Defined here and not in the header, where md5_ctx is only declared: unique_ptr needs the
// complete type to delete it.
THashAlgMD5Engine::~THashAlgMD5Engine() = default;
void THashAlgMD5Engine::MD5Init() { md5_init(FContext.get()); }
void THashAlgMD5Engine::MD5Update(const uint8_t* input, size_t length) { md5_update(FContext.get(), length, input); }
void THashAlgMD5Engine::MD5Final(uint8_t* digest) { md5_digest(FContext.get(), MD5_DIGEST_SIZE, digest); }

THashAlgMD5::THashAlgMD5() {
  fDigestTitle = u"MD5";
  fDigestSize = 128;
}

// Clearing first leaves the 48 bytes behind the MD5 digest at zero, so two digests can be compared
// as whole arrays.
void THashAlgMD5::HashString(const String& text, TDigest& digest) {
  std::vector<uint8_t> bytes(text.size());
  for (size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<uint8_t>(text[i] & 0xFF);
  ClearHash(digest);
  FEngine.MD5Init();
  FEngine.MD5Update(bytes.data(), bytes.size());
  FEngine.MD5Final(digest.data());
}

bool THashAlgMD5::HashFile(const String& fileName, TDigest& digest) {
  ClearHash(digest);
  // Needed on each call: a read that failed part way returned without MD5Final, and its bytes
  // would otherwise still be in the shared engine.
  FEngine.MD5Init();
  int error = 0;
  if (!ForEachBlock(ToPath(fileName), [&](const uint8_t* data, size_t size) { FEngine.MD5Update(data, size); },
                    error))
    return false;
  FEngine.MD5Final(digest.data());
  return true;
}

bool FileDigestHex(const std::string& path, TFileDigest algorithm, std::string& hex, int& error) {
  switch (algorithm) {
    case TFileDigest::MD5: return Digest<md5_ctx, MD5_DIGEST_SIZE>(path, md5_init, md5_update, md5_digest, hex, error);
    case TFileDigest::SHA1:
      return Digest<sha1_ctx, SHA1_DIGEST_SIZE>(path, sha1_init, sha1_update, sha1_digest, hex, error);
    case TFileDigest::SHA256:
      return Digest<sha256_ctx, SHA256_DIGEST_SIZE>(path, sha256_init, sha256_update, sha256_digest, hex, error);
    case TFileDigest::SHA384:
      // SHA-384 runs on the SHA-512 context and update function. It differs in its starting values
      // and in giving 48 bytes instead of 64.
      return Digest<sha512_ctx, SHA384_DIGEST_SIZE>(path, sha384_init, sha512_update, sha384_digest, hex, error);
    case TFileDigest::SHA512:
      return Digest<sha512_ctx, SHA512_DIGEST_SIZE>(path, sha512_init, sha512_update, sha512_digest, hex, error);
  }
  // Reached only by a value outside the enumeration, for instance one cast from a number.
  error = EINVAL;
  return false;
}

bool FileCRC32(const std::string& path, uint32_t& crc, int& error) {
  // With a null buffer zlib returns the starting value of the checksum. Each block then continues
  // from the value before it, so the block size has no influence on the result.
  uLong value = crc32(0L, Z_NULL, 0);
  if (!ForEachBlock(
          path, [&](const uint8_t* data, size_t size) { value = crc32_z(value, data, size); }, error))
    return false;
  crc = static_cast<uint32_t>(value);
  return true;
}

String CRCText(uint32_t crc, bool useDecimal) {
  if (useDecimal) return Format(u"%u", crc);
  return Format(u"$%.8X", crc);
}

}  // namespace ql::filepack
