// Digests over nettle's hash functions.
#include "core/foundation/Hash.h"

#include <nettle/nettle-meta.h>

#include <memory>

#include "base/Exception.h"
#include "platform/rtl/Classes.h"

namespace ql {
namespace {

// Computes digests by passing bytes through one nettle context piece by piece. The stream form
// reads blocks of up to 1 MiB into a Digest, the memory form hands over its bytes at once, and the
// file form opens the file and continues as the stream form. The string forms run the matching
// byte form and turn its result into hex. Each digest gets its own context, so calls share no
// state.
constexpr int64_t kHashChunk = 1048576;

const nettle_hash& HashFor(THashAlgorithm algorithm) {
  switch (algorithm) {
    case THashAlgorithm::MD5: return nettle_md5;
    case THashAlgorithm::SHA1: return nettle_sha1;
    case THashAlgorithm::SHA256: return nettle_sha256;
    case THashAlgorithm::SHA384: return nettle_sha384;
    case THashAlgorithm::SHA512: return nettle_sha512;
  }
  // Reached when the enum holds a value cast from an integer outside its names, such as 5.
  throw EArgumentException(u"Unsupported hash algorithm");
}

// One running digest; the context lives on the heap because its size is known only at run time.
class Digest {
 public:
  // hash_ is declared before ctx_ and so is bound first; the allocation reads context_size through
  // it.
  explicit Digest(THashAlgorithm algorithm)
      : hash_(HashFor(algorithm)), ctx_(std::make_unique<uint8_t[]>(hash_.context_size)) {
    hash_.init(ctx_.get());
  }
  void Update(const void* data, size_t size) {
    // An empty piece is skipped, so a null pointer with size 0 never reaches nettle.
    if (size > 0) hash_.update(ctx_.get(), size, static_cast<const uint8_t*>(data));
  }
  std::vector<uint8_t> Finish() {
    std::vector<uint8_t> out(hash_.digest_size);
    hash_.digest(ctx_.get(), out.size(), out.data());
    return out;
  }

 private:
  const nettle_hash& hash_;
  std::unique_ptr<uint8_t[]> ctx_;
};

}  // namespace

std::vector<uint8_t> THash::GetHashBytes(TStream& stream, THashAlgorithm algorithm) {
  Digest digest(algorithm);
  std::vector<uint8_t> buffer(kHashChunk);
  for (;;) {
    const int64_t n = stream.Read(buffer.data(), kHashChunk);
    // A short read does not end the loop; only a count of zero or less does.
    if (n <= 0) break;
    digest.Update(buffer.data(), static_cast<size_t>(n));
  }
  return digest.Finish();
}

String THash::GetHashString(TStream& stream, THashAlgorithm algorithm) {
  return DigestAsString(GetHashBytes(stream, algorithm));
}

std::vector<uint8_t> THash::GetHashBytesFromFile(const String& fileName, THashAlgorithm algorithm) {
  HashFor(algorithm);  // refuse a bad algorithm before touching the file
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  return GetHashBytes(file, algorithm);
}

String THash::GetHashStringFromFile(const String& fileName, THashAlgorithm algorithm) {
  return DigestAsString(GetHashBytesFromFile(fileName, algorithm));
}

std::vector<uint8_t> THash::GetHashBytes(const void* data, size_t size, THashAlgorithm algorithm) {
  Digest digest(algorithm);
  digest.Update(data, size);
  return digest.Finish();
}

String THash::GetHashString(const void* data, size_t size, THashAlgorithm algorithm) {
  return DigestAsString(GetHashBytes(data, size, algorithm));
}

String THash::DigestAsString(const std::vector<uint8_t>& digest) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  String out;
  out.reserve(digest.size() * 2);
  for (uint8_t b : digest) {
    // The high half goes first: 0xa0 gives 'a', then '0'.
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

}  // namespace ql
