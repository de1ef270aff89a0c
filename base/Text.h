// The system's text type (UTF-16) and the one place that converts it: UTF-8 and UTF-16LE bytes,
// ASCII case mapping and the case-folded hash. Only the standard library is used here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

using Char = char16_t;
using String = std::u16string;
using StringView = std::u16string_view;

// The line break of the system's own texts: messages, logs, INI values.
inline constexpr const Char* kCrLf = u"\r\n";

inline bool IsHighSurrogate(Char c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(Char c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Equal texts, compared as bytes rather than unit by unit: for texts compared on every action.
inline bool SameUnits(StringView a, StringView b) noexcept {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Char)) == 0);
}
inline bool SameUnits(const String& a, const String& b) noexcept { return SameUnits(StringView(a), StringView(b)); }

// ---- UTF-8 ----
// Well-formed UTF-8 has no overlong forms, no encoded surrogates and nothing above U+10FFFF.

// UTF-16 -> UTF-8. A lone surrogate becomes U+FFFD; nothing throws.
std::string ToUtf8(StringView text);
// UTF-8 -> UTF-16, leniently: each byte that does not start a well-formed sequence (a truncated one
// at the end included) becomes U+FFFD; nothing throws.
String FromUtf8(std::string_view text);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// What DecodeUtf8Strict did with one piece of input.
struct Utf8Decoded {
  size_t consumed = 0;     // bytes decoded
  size_t produced = 0;     // code units written
  bool malformed = false;  // stopped at bytes[consumed], which starts no well-formed sequence
  bool nonAscii = false;   // a byte above 0x7F was met
};

// Strict decoding of a text that may come in pieces: decodes well-formed UTF-8 from bytes into out,
// which has room for bytes.size() units, and stops at the first malformed sequence or before a
// well-formed start that the end of the input cuts (the caller carries those bytes on to the next
// piece; when no piece follows, they are malformed).
Utf8Decoded DecodeUtf8Strict(std::string_view bytes, Char* out) noexcept;

// Encodes text into out, which has room for 3 bytes per unit, and returns the bytes written. A lone
// surrogate becomes U+FFFD; a caller that encodes in pieces keeps surrogate pairs in one piece.
size_t EncodeUtf8(StringView text, char* out) noexcept;

// Plain ASCII text (literals, numbers) to String without a UTF-8 pass.
String FromAscii(std::string_view ascii);

// ---- UTF-16 bytes ----

// UTF-16LE bytes -> text, unit for unit (surrogates are not checked); a dangling last byte is
// dropped. With skipBom, a leading byte-order mark FF FE is not part of the text.
String FromUtf16LE(const void* bytes, size_t size, bool skipBom = false);
// The same for UTF-16BE bytes (byte-order mark FE FF).
String FromUtf16BE(const void* bytes, size_t size, bool skipBom = false);
// Text -> UTF-16LE bytes, after the byte-order mark FF FE when withBom.
std::vector<uint8_t> ToUtf16LE(StringView text, bool withBom = false);
// Text -> UTF-16BE bytes, after the byte-order mark FE FF when withBom.
std::vector<uint8_t> ToUtf16BE(StringView text, bool withBom = false);

// The value of a hexadecimal digit (either case), or -1.
constexpr int HexDigitValue(Char c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// ---- ASCII case ----
// "Ignoring case" means ASCII letters: only A-Z and a-z change, so a text's length never does.

constexpr Char AsciiLower(Char c) noexcept { return c >= u'A' && c <= u'Z' ? Char(c + 32) : c; }
constexpr Char AsciiUpper(Char c) noexcept { return c >= u'a' && c <= u'z' ? Char(c - 32) : c; }
// The same for bytes of UTF-8 text (bytes of multi-byte sequences never change).
constexpr char AsciiLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
constexpr char AsciiUpper(char c) noexcept { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
String AsciiLower(StringView text);
String AsciiUpper(StringView text);

// 64-bit FNV-1a over the code units with ASCII letters lower-cased, so texts equal without case
// hash alike. The value is the same in every process and build.
uint64_t FoldedHash(StringView text) noexcept;

}  // namespace ql
