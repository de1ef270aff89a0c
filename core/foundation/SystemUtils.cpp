// System helpers over /dev/urandom, the FPU control words, the scheduler and the resolver.
#include "core/foundation/SystemUtils.h"

#include <fenv.h>
#include <netdb.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sched.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace ql {

// A set of independent process-wide helpers: random GUID text, floating-point masking, colour
// translation and lookups of the host and its processors. A failed affinity, host name or address
// lookup comes back as a fallback value, not an exception. The raw-reference functions are the
// ones that work together, through a mutex-guarded table keyed by raw pointer: AddRawReference
// stores a share of the object, FindRawReference copies one out and ReleaseIUnknown removes one,
// so each add needs its own release.
String TSystemUtils::NewGUIDString() {
  uint8_t b[16];
  size_t got = 0;
  while (got < sizeof b) {
    // getrandom may deliver fewer bytes than asked, so each round requests the remainder from
    // where the last one stopped.
    const ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // variant 1
  static const char16_t kHex[] = u"0123456789ABCDEF";
  String text = u"{";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += u'-';
    text += kHex[b[i] >> 4];
    text += kHex[b[i] & 0x0F];
  }
  text += u'}';
  return text;
}

void TSystemUtils::TurnOffFloatingPointExceptions() {
#if defined(__x86_64__) || defined(__i386__)
  // The low six bits (0x3F) mask the six x87 exceptions; 0x0300 selects extended precision, and
  // the clear rounding bits mean round to nearest.
  const uint16_t cw = 0x133F;
  __asm__ volatile("fldcw %0" : : "m"(cw));
#endif
  fedisableexcept(FE_ALL_EXCEPT);
}

namespace {

std::mutex& RawLock() {
  static std::mutex m;
  return m;
}

// A multimap, because one object may be referenced several times: two references make two entries
// under the same key and need two releases.
std::unordered_multimap<const void*, std::shared_ptr<const void>>& RawTable() {
  static std::unordered_multimap<const void*, std::shared_ptr<const void>> table;
  return table;
}

}  // namespace

void TSystemUtils::AddRawReference(std::shared_ptr<const void> held) {
  if (!held) return;
  std::lock_guard<std::mutex> lock(RawLock());
  // std::move is only a cast here; the pointer moves inside emplace, after held.get() has been
  // read, so the argument order does not matter.
  RawTable().emplace(held.get(), std::move(held));
}

void TSystemUtils::ReleaseIUnknown(const void* intf) {
  std::shared_ptr<const void> dropped;  // released outside the lock: its destructor may re-enter
  {
    std::lock_guard<std::mutex> lock(RawLock());
    auto it = RawTable().find(intf);
    if (it == RawTable().end()) return;
    // Moved out first, so erase destroys an empty pointer and the share itself goes when the
    // function returns.
    dropped = std::move(it->second);
    RawTable().erase(it);
  }
}

// The copy is made under the lock, so the caller's share survives a release on another thread.
std::shared_ptr<const void> TSystemUtils::FindRawReference(const void* intf) {
  std::lock_guard<std::mutex> lock(RawLock());
  auto it = RawTable().find(intf);
  return it == RawTable().end() ? nullptr : it->second;
}

uint32_t TSystemUtils::GetRGBColor(int32_t color) {
  const uint32_t value = static_cast<uint32_t>(color);
  if (value == 0x1FFFFFFFu) return 0xFFFFFFFFu;
  if (value == 0x20000000u) return 0xFF000000u;
  if ((value & 0xFF000000u) == 0x80000000u) {
    // A fixed light scheme as 0xRRGGBB; there is no desktop theme to ask.
    static const uint32_t kSystemRGB[] = {
        0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
        0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x696969,
        0xE3E3E3, 0x000000, 0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};
    const uint32_t index = value & 0xFFu;
    if (index >= sizeof kSystemRGB / sizeof kSystemRGB[0]) return 0;
    const uint32_t rgb = kSystemRGB[index];
    // Swaps red and blue to the 0x00BBGGRR order: 0x3399FF becomes 0x00FF9933.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  }
  return value;
}

uint64_t TSystemUtils::GetSystemProcessorAffinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  uint64_t mask = 0;
  for (int cpu = 0; cpu < 64; ++cpu) {
    // The 64-bit one is needed because shifting a plain int fails past bit 31. CPUs 0 and 2 give
    // mask 0x5.
    if (CPU_ISSET(cpu, &set)) mask |= uint64_t{1} << cpu;
  }
  return mask;
}

String TSystemUtils::GetComputerName() {
  char buf[256] = {};
  // One byte is held back so that the zeroed buffer stays terminated even if the name is cut.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  std::string name(buf);
  // Without a dot, find gives npos and substr keeps the whole name.
  name = name.substr(0, name.find('.'));
  if (name.size() > 15) name.resize(15);
  return FromUtf8(name);
}

String TSystemUtils::GetIPAddress() {
  const String failed = u"Unable to detect.";
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return failed;
  addrinfo hints{};
  // Restricting the lookup to IPv4 is what makes the sockaddr_in cast below valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr) return failed;
  String result = failed;
  char text[INET_ADDRSTRLEN] = {};
  const auto* addr = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
  if (inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text) != nullptr) result = FromAscii(text);
  freeaddrinfo(list);
  return result;
}

}  // namespace ql
