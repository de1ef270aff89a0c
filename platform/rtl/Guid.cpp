// GUID creation and text form.
#include "platform/rtl/Guid.h"

#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>

namespace ql {

namespace {

// Random bytes are drawn from the kernel a block at a time: loading a project makes one GUID per
// object. A forked child must not hand out its parent's remaining bytes, so a fork empties the
// pools (each pool compares the fork count it was filled under).
std::atomic<unsigned> GForks{0};

struct TRandomPool {
  uint8_t Bytes[512];
  size_t Used = sizeof Bytes;
  unsigned Forks = 0;

  void Take(uint8_t* out, size_t count) {
    static const bool registered = [] {
      pthread_atfork(nullptr, nullptr, [] { GForks.fetch_add(1, std::memory_order_relaxed); });
      return true;
    }();
    (void)registered;
    const unsigned forks = GForks.load(std::memory_order_relaxed);
    if (forks != Forks || Used + count > sizeof Bytes) {
      Fill();
      Forks = forks;
    }
    std::memcpy(out, Bytes + Used, count);
    std::memset(Bytes + Used, 0, count);  // spent bytes do not linger
    Used += count;
  }

  void Fill() {
    size_t got = 0;
    while (got < sizeof Bytes) {
      const ssize_t n = getrandom(Bytes + got, sizeof Bytes - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got < sizeof Bytes) {  // no kernel source: fall back to the library's generator
      static thread_local std::random_device rd;
      for (size_t i = got; i < sizeof Bytes; ++i) Bytes[i] = static_cast<uint8_t>(rd());
    }
    Used = 0;
  }
};

}  // namespace

TGUID CreateGUID() {
  static thread_local TRandomPool pool;
  uint8_t b[16];
  pool.Take(b, sizeof b);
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
  // Every loaded object gets one: two digits a byte, written straight into the text.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const uint8_t bytes[16] = {static_cast<uint8_t>(g.D1 >> 24),
                             static_cast<uint8_t>(g.D1 >> 16),
                             static_cast<uint8_t>(g.D1 >> 8),
                             static_cast<uint8_t>(g.D1),
                             static_cast<uint8_t>(g.D2 >> 8),
                             static_cast<uint8_t>(g.D2),
                             static_cast<uint8_t>(g.D3 >> 8),
                             static_cast<uint8_t>(g.D3),
                             g.D4[0],
                             g.D4[1],
                             g.D4[2],
                             g.D4[3],
                             g.D4[4],
                             g.D4[5],
                             g.D4[6],
                             g.D4[7]};
  // The text position of each byte's first digit.
  static constexpr uint8_t kAt[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
  Char text[38];
  text[0] = u'{';
  text[9] = text[14] = text[19] = text[24] = u'-';
  text[37] = u'}';
  for (int i = 0; i < 16; ++i) {
    text[kAt[i]] = static_cast<Char>(kDigits[bytes[i] >> 4]);
    text[kAt[i] + 1] = static_cast<Char>(kDigits[bytes[i] & 0xF]);
  }
  return String(text, 38);
}

bool TryStringToGUID(StringView t, TGUID& g) {
  if (t.size() != 38 || t[0] != u'{' || t[37] != u'}' || t[9] != u'-' || t[14] != u'-' || t[19] != u'-' ||
      t[24] != u'-')
    return false;
  auto hex = [&](size_t pos, size_t len, uint64_t& out) {
    out = 0;
    for (size_t i = pos; i < pos + len; ++i) {
      const Char c = t[i];
      unsigned d;
      if (c >= u'0' && c <= u'9')
        d = c - u'0';
      else if (c >= u'a' && c <= u'f')
        d = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F')
        d = c - u'A' + 10;
      else
        return false;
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
