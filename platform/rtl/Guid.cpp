// GUID creation and text form.
#include "platform/rtl/Guid.h"

#include <sys/random.h>

#include <cstdio>
#include <random>

namespace ql {

TGUID CreateGUID() {
  uint8_t b[16];
  size_t got = 0;
  while (got < sizeof b) {
    const ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < sizeof b) {  // no kernel source: fall back to the library's generator
    static thread_local std::random_device rd;
    for (auto& x : b) x = static_cast<uint8_t>(rd());
  }
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  TGUID g;
  g.D1 = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  g.D2 = static_cast<uint16_t>((b[4] << 8) | b[5]);
  g.D3 = static_cast<uint16_t>((b[6] << 8) | b[7]);
  for (int i = 0; i < 8; ++i) g.D4[i] = b[8 + i];
  return g;
}

String GUIDToString(const TGUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2,
                g.D3, g.D4[0], g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
  return FromAscii(buf);
}

bool TryStringToGUID(StringView t, TGUID& g) {
  if (t.size() != 38 || t[0] != u'{' || t[37] != u'}' || t[9] != u'-' || t[14] != u'-' ||
      t[19] != u'-' || t[24] != u'-')
    return false;
  auto hex = [&](size_t pos, size_t len, uint64_t& out) {
    out = 0;
    for (size_t i = pos; i < pos + len; ++i) {
      const Char c = t[i];
      unsigned d;
      if (c >= u'0' && c <= u'9') d = c - u'0';
      else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
      else return false;
      out = out * 16 + d;
    }
    return true;
  };
  uint64_t v;
  TGUID r;
  if (!hex(1, 8, v)) return false;
  r.D1 = static_cast<uint32_t>(v);
  if (!hex(10, 4, v)) return false;
  r.D2 = static_cast<uint16_t>(v);
  if (!hex(15, 4, v)) return false;
  r.D3 = static_cast<uint16_t>(v);
  const size_t pos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!hex(pos[i], 2, v)) return false;
    r.D4[i] = static_cast<uint8_t>(v);
  }
  g = r;
  return true;
}

String NewGUIDText() { return GUIDToString(CreateGUID()); }

}  // namespace ql
