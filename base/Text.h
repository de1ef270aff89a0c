// The system's text type (UTF-16) and the one place that converts to and from UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace ql {

using Char = char16_t;
using String = std::u16string;
using StringView = std::u16string_view;

// UTF-16 -> UTF-8. A lone surrogate becomes U+FFFD; nothing throws.
std::string ToUtf8(StringView text);
// UTF-8 -> UTF-16. Invalid or truncated sequences become U+FFFD; nothing throws.
String FromUtf8(std::string_view text);
// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Plain ASCII text (literals, numbers) to String without a UTF-8 pass.
String FromAscii(std::string_view ascii);

inline bool IsHighSurrogate(Char c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(Char c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace ql
