// The MD5 digest classes over nettle, fed from one read loop, and the CRC text.
#include "packages/files/hashdate/HashAlg.h"

#include <fcntl.h>
#include <nettle/md5.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include "base/Format.h"
#include "packages/files/FileCommon.h"
#include "platform/rtl/FileSystem.h"

namespace ql::filepack {

namespace {

// Reads the whole file in large blocks: the digests cost far more than the calls, and large
// reads keep the disk streaming.
bool ForEachBlock(const std::string& path, const std::function<void(const uint8_t*, size_t)>& consume, int& error) {
  int fd = -1;
  try {
    fd = OpenRegularFile(path);
  } catch (const EFileOpenError& e) {
    error = e.ErrorCode();
    return false;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // Page-aligned: a read into a buffer that is not 32-byte aligned makes the kernel's copy several
  // times slower, and the heap only promises 16.
  struct alignas(4096) TBlock {
    uint8_t Bytes[1 << 20];
  };
  const std::unique_ptr<TBlock> block(new TBlock);
  uint8_t* const buffer = block->Bytes;
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof block->Bytes);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      ok = false;
      break;
    }
    if (got == 0) break;
    consume(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return ok;
}

}  // namespace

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
THashAlgMD5Engine::~THashAlgMD5Engine() = default;
void THashAlgMD5Engine::MD5Init() { md5_init(FContext.get()); }
void THashAlgMD5Engine::MD5Update(const uint8_t* input, size_t length) { md5_update(FContext.get(), length, input); }
void THashAlgMD5Engine::MD5Final(uint8_t* digest) { md5_digest(FContext.get(), MD5_DIGEST_SIZE, digest); }

THashAlgMD5::THashAlgMD5() {
  fDigestTitle = u"MD5";
  fDigestSize = 128;
}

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
  FEngine.MD5Init();
  int error = 0;
  if (!ForEachBlock(
          ToPath(fileName), [&](const uint8_t* data, size_t size) { FEngine.MD5Update(data, size); }, error))
    return false;
  FEngine.MD5Final(digest.data());
  return true;
}

String CRCText(uint32_t crc, bool useDecimal) {
  if (useDecimal) return Format(u"%u", crc);
  return Format(u"$%.8X", crc);
}

}  // namespace ql::filepack
