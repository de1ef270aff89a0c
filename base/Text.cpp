// UTF-8 and UTF-16LE conversion, ASCII case mapping and the case-folded hash.
#include "base/Text.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ql {

namespace {

// No sequence can have this length, so a cut sequence stays distinct from a malformed one, which
// is 0.
constexpr size_t kCut = SIZE_MAX;

// The length of the well-formed sequence that starts with the non-ASCII byte s[0], of which
// `avail` bytes are there: 2 to 4; 0 when it is malformed; kCut when the bytes there are well-formed
// but fewer than the sequence needs.
inline size_t SequenceLength(const uint8_t* s, size_t avail) {
  const uint8_t b = s[0];
  // Below 0xC2 lie the continuation bytes and the lead bytes of overlong two-byte forms; above
  // 0xF4 every sequence would exceed U+10FFFF.
  if (b < 0xC2 || b > 0xF4) return 0;
  const size_t len = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b == 0xE0)
    lo = 0xA0;  // no overlong forms
  else if (b == 0xED)
    hi = 0x9F;  // no surrogates
  else if (b == 0xF0)
    lo = 0x90;
  else if (b == 0xF4)
    hi = 0x8F;  // nothing above U+10FFFF
  // The bytes present are checked before the length, so a cut sequence is reported only if more
  // bytes could complete it: E2 82 gives kCut, but E0 80 gives 0.
  if (avail >= 2 && (s[1] < lo || s[1] > hi)) return 0;
  for (size_t k = 2; k < len && k < avail; ++k)
    if ((s[k] & 0xC0) != 0x80) return 0;
  return avail < len ? kCut : len;
}

}  // namespace

// Decodes up to the first malformed or cut sequence and reports how far it got; consumed is then
// the offset of that sequence's first byte. d must have room for bytes.size() units, because whole
// blocks are stored before they are examined.
Utf8Decoded DecodeUtf8Strict(std::string_view bytes, Char* d) noexcept {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  Utf8Decoded r;
  size_t i = 0, o = 0;
  while (i < n) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // No sequence produces more units than it has bytes, so o never passes i and a block of 16
    // units written at d + o stays within n units.
    while (i + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + o), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + o + 8), _mm_unpackhi_epi8(v, zero));
      const int mask = _mm_movemask_epi8(v);
      if (mask != 0) {  // the units stored past the first non-ASCII byte are overwritten below
        // Bit k of the mask belongs to byte k, so the count of trailing zeros is the number of
        // ASCII bytes at the front of the block.
        const int k = __builtin_ctz(static_cast<unsigned>(mask));
        i += k;
        o += k;
        break;
      }
      i += 16;
      o += 16;
    }
    if (i >= n) break;
#endif
    const uint8_t b = s[i];
    if (b < 0x80) {
      d[o++] = b;
      ++i;
      continue;
    }
    r.nonAscii = true;
    const size_t len = SequenceLength(s + i, n - i);
    if (len == 0) {
      r.malformed = true;
      break;
    }
    // malformed stays false here, so a caller sees a cut by consumed being less than the input
    // size and can tell it from bad bytes.
    if (len == kCut) break;
    if (len == 2) {
      d[o++] = static_cast<Char>(((b & 0x1F) << 6) | (s[i + 1] & 0x3F));
    } else if (len == 3) {
      d[o++] = static_cast<Char>(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
    } else {
      const char32_t cp = ((char32_t(b) & 0x07) << 18) | ((char32_t(s[i + 1]) & 0x3F) << 12) |
                          ((char32_t(s[i + 2]) & 0x3F) << 6) | (char32_t(s[i + 3]) & 0x3F);
      // Code points above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
      // upper bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
      d[o++] = static_cast<Char>(0xD800 + ((cp - 0x10000) >> 10));
      d[o++] = static_cast<Char>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
    i += len;
  }
  r.consumed = i;
  r.produced = o;
  return r;
}

// Returns the number of bytes written and cannot fail, as lone surrogates become U+FFFD. out needs
// three bytes per unit: that is the worst case for a single unit, a pair takes four bytes for two,
// and the 16-byte block stores fit in the same bound.
size_t EncodeUtf8(StringView text, char* out) noexcept {
  const Char* s = text.data();
  const size_t n = text.size();
  auto* d = reinterpret_cast<uint8_t*>(out);
  size_t i = 0, o = 0;
  while (i < n) {
#if defined(__SSE2__)
    // A unit is ASCII exactly when none of these upper nine bits is set.
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= n) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
      // The block is stored before it is tested. Bytes packed from non-ASCII units are wrong, but
      // o stops before the first of them, so they are overwritten or lie past the returned length.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + o), _mm_packus_epi16(a, b));
      const unsigned ascii = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(a, high), zero))) |
                             static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(b, high), zero)))
                                 << 16;
      if (ascii != 0xFFFFFFFFu) {  // keep the ASCII units before the first other one
        // Each unit owns two bits of the mask, hence the halving: if the third unit is the first
        // non-ASCII one, the lowest clear bit is 4 and k is 2.
        const int k = __builtin_ctz(~ascii) / 2;
        i += k;
        o += k;
        break;
      }
      i += 16;
      o += 16;
    }
    if (i >= n) break;
#endif
    char32_t c = s[i++];
    if (c < 0x80) {
      d[o++] = static_cast<uint8_t>(c);
      continue;
    }
    if (c < 0x800) {
      d[o++] = static_cast<uint8_t>(0xC0 | (c >> 6));
      d[o++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      continue;
    }
    // i already points past c, so this looks at the following unit and consumes it only when it
    // completes the pair.
    if (IsHighSurrogate(static_cast<Char>(c)) && i < n && IsLowSurrogate(s[i])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(s[i++]) - 0xDC00);
      d[o++] = static_cast<uint8_t>(0xF0 | (c >> 18));
      d[o++] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
      d[o++] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
      d[o++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    d[o++] = static_cast<uint8_t>(0xE0 | (c >> 12));
    d[o++] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    d[o++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  }
  return o;
}

std::string ToUtf8(StringView text) {
  // Encoded a piece at a time through a small buffer: no zero-filled worst-case allocation.
  constexpr size_t kUnits = 1024;
  char buffer[kUnits * 3];
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t n = std::min(kUnits, text.size() - i);
    // n cannot drop to 0 here: it is 1 only for the last unit of the text, where the first
    // condition fails. Each pass therefore moves forward.
    if (i + n < text.size() && IsHighSurrogate(text[i + n - 1])) --n;  // keep a pair together
    out.append(buffer, EncodeUtf8(text.substr(i, n), buffer));
    i += n;
  }
  return out;
}

String FromUtf8(std::string_view text) {
  // Sized for the worst case (one unit per byte) and trimmed at the end: one allocation.
  String out(text.size(), u'\0');
  Char* dst = out.data();
  size_t i = 0;
  while (i < text.size()) {
    const Utf8Decoded r = DecodeUtf8Strict(text.substr(i), dst);
    dst += r.produced;
    i += r.consumed;
    // One bad byte is replaced and decoding resumes right after it, so a cut E2 82 gives two
    // U+FFFD. Each replacement uses up one byte, which keeps the output within the
    // one-unit-per-byte size.
    if (i < text.size()) {  // malformed, or cut by the end of the text
      *dst++ = 0xFFFD;
      ++i;
    }
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    while (i + 8 <= n) {  // ASCII eight bytes at a time
      uint64_t word;
      std::memcpy(&word, s + i, 8);
      // A set top bit marks a non-ASCII byte somewhere in the word; the byte loop below then finds
      // it. The memcpy allows reading from an unaligned address.
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    while (i < n && s[i] < 0x80) ++i;
    if (i >= n) break;
    const size_t len = SequenceLength(s + i, n - i);
    // The whole text is expected here, so a sequence cut by its end is invalid too.
    if (len == 0 || len == kCut) return false;
    i += len;
  }
  return true;
}

String FromAscii(std::string_view ascii) {
  String out(ascii.size(), u'\0');
  // The cast prevents sign extension: a byte 0xE9 becomes U+00E9 and not U+FFE9.
  for (size_t i = 0; i < ascii.size(); ++i) out[i] = static_cast<unsigned char>(ascii[i]);
  return out;
}

// ---- UTF-16 bytes ----

namespace {

constexpr Char kBom = 0xFEFF;

// Where a unit's high byte sits in its pair.
inline size_t HighByte(bool bigEndian) { return bigEndian ? 0 : 1; }

String FromUtf16Bytes(const void* bytes, size_t size, bool skipBom, bool bigEndian) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  const size_t hi = HighByte(bigEndian), lo = 1 - hi;
  // Only a mark in the expected byte order is dropped; one in the other order is kept and reads as
  // U+FFFE.
  if (skipBom && size >= 2 && b[hi] == (kBom >> 8) && b[lo] == (kBom & 0xFF)) {
    b += 2;
    size -= 2;
  }
  // The division drops an odd last byte.
  String out(size / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<Char>((b[2 * i + hi] << 8) | b[2 * i + lo]);
  return out;
}

// Units are written as they are, without checking surrogates, so reading them back in the same
// byte order gives the same text.
std::vector<uint8_t> ToUtf16Bytes(StringView text, bool withBom, bool bigEndian) {
  const size_t hi = HighByte(bigEndian), lo = 1 - hi;
  const size_t at = withBom ? 2 : 0;
  std::vector<uint8_t> out(at + text.size() * 2);
  // i is a byte offset in out, not a unit index; the text starts at offset 2 when a mark comes
  // first.
  auto put = [&](size_t i, Char c) {
    out[i + hi] = static_cast<uint8_t>(c >> 8);
    out[i + lo] = static_cast<uint8_t>(c);
  };
  if (withBom) put(0, kBom);
  for (size_t i = 0; i < text.size(); ++i) put(at + 2 * i, text[i]);
  return out;
}

}  // namespace

String FromUtf16LE(const void* bytes, size_t size, bool skipBom) { return FromUtf16Bytes(bytes, size, skipBom, false); }

String FromUtf16BE(const void* bytes, size_t size, bool skipBom) { return FromUtf16Bytes(bytes, size, skipBom, true); }

std::vector<uint8_t> ToUtf16LE(StringView text, bool withBom) { return ToUtf16Bytes(text, withBom, false); }

std::vector<uint8_t> ToUtf16BE(StringView text, bool withBom) { return ToUtf16Bytes(text, withBom, true); }

// ---- ASCII case ----

String AsciiLower(StringView text) {
  String out(text);
  for (Char& c : out) c = AsciiLower(c);
  return out;
}

String AsciiUpper(StringView text) {
  String out(text);
  for (Char& c : out) c = AsciiUpper(c);
  return out;
}

// Mixes in whole 16-bit units after lowering them, so texts that differ only in ASCII case hash
// alike, and any equality used with this hash must ignore at least that difference. The
// multiplication wraps modulo 2^64.
uint64_t FoldedHash(StringView text) noexcept {
  uint64_t h = 14695981039346656037ull;
  for (Char c : text) {
    h ^= AsciiLower(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace ql
