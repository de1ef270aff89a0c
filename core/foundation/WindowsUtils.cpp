// Account and session facts from the process credentials; tick arithmetic.
#include "core/foundation/WindowsUtils.h"
#include "platform/rtl/Environment.h"

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Exception.h"

namespace ql {

// Answers account questions from the effective ids, the group list, the capabilities and the user
// database, and measures time with a 32-bit millisecond counter. The public class functions are
// thin: the administrator and elevation tests rest on two file-local helpers, both of which accept
// effective uid 0 at once. Lookups of names return an empty text on failure, while an unreadable
// group list raises an error.
uint32_t GetTickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

namespace {

// The name of a group id; empty when it has none.
std::string GroupName(gid_t gid) {
  std::vector<char> buf(16384);
  group grp{};
  group* result = nullptr;
  if (getgrgid_r(gid, &grp, buf.data(), buf.size(), &result) != 0 || result == nullptr) return {};
  return grp.gr_name;
}

bool InAdministratorsGroup() {
  if (geteuid() == 0) return true;
  const int count = getgroups(0, nullptr);
  if (count < 0) RaiseLastOSError();
  // The extra element reserves room for the effective group added below, which getgroups need not
  // include in its list.
  std::vector<gid_t> groups(static_cast<size_t>(count) + 1);
  const int read = getgroups(count, groups.data());
  // Also reached when the group list grew after it was counted, since the buffer length passed is
  // then too small.
  if (read < 0) RaiseLastOSError();
  groups.resize(static_cast<size_t>(read));
  groups.push_back(getegid());
  for (gid_t gid : groups) {
    if (gid == 0) return true;
    const std::string name = GroupName(gid);
    if (name == "sudo" || name == "wheel" || name == "admin") return true;
  }
  return false;
}

bool ReadElevation() {
  if (geteuid() == 0) return true;
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  // Pid 0 means the calling thread.
  header.pid = 0;
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  // The capability bits are spread over 32-bit words: CAP_SYS_ADMIN is 21, so this tests bit 21 of
  // word 0.
  return (data[CAP_SYS_ADMIN / 32].effective & (1u << (CAP_SYS_ADMIN % 32))) != 0;
}

}  // namespace

bool TWindowsUtils::IsVista() { return true; }

bool TWindowsUtils::IsRemoteSession() { return !TEnvironment::GetValue(u"SSH_CONNECTION").empty(); }

String TWindowsUtils::MachineName() {
  // The last byte is kept out of the call, so the text stays terminated even if the name is cut.
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return FromUtf8(buf);
}

String TWindowsUtils::WindowsUserID() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || result == nullptr) return {};
  String name = FromUtf8(pw.pw_name);
  if (name.size() > 255) name.resize(255);
  return name;
}

bool TWindowsUtils::IsAdministrator() { return InAdministratorsGroup(); }

bool TWindowsUtils::IsPowerUser() { return false; }

bool TWindowsUtils::IsAdminOrPowerUser() { return IsAdministrator() || IsPowerUser(); }

bool TWindowsUtils::IsElevated() {
  // Evaluated at the first call; a later change of credentials does not alter the answer.
  static const bool elevated = ReadElevation();
  return elevated;
}

bool TWindowsUtils::IsWin64() { return false; }

uint32_t TWindowsUtils::GetElapsedTime(uint32_t lastTick) { return GetElapsedTime(lastTick, GetTickCount()); }

uint32_t TWindowsUtils::GetElapsedTime(uint32_t lastTick, uint32_t nowTick) {
  if (nowTick >= lastTick) return nowTick - lastTick;
  return nowTick + (0xFFFFFFFFu - lastTick);
}

}  // namespace ql
