// Account, session and machine facts, and tick arithmetic, as the system's code asks for them.
// On Linux the account tests read the process credentials (effective uid, capabilities, groups).
#pragma once

#include <cstdint>

#include "base/Text.h"

namespace ql {

// Milliseconds of a monotonic clock, truncated to 32 bits (wraps about every 49.7 days).
uint32_t GetTickCount();

// Class operations only. Thread-safe: every answer is read fresh, except IsElevated, which is
// computed once per process.
class TWindowsUtils {
 public:
  TWindowsUtils() = delete;

  // The system has the account-elevation model (always so here).
  static bool IsVista();
  // The process runs inside a remote (SSH) login.
  static bool IsRemoteSession();
  // The host name (at most 255 characters); empty on failure.
  static String MachineName();
  // The name of the account the process runs as (effective uid); empty on failure.
  static String WindowsUserID();
  // Member of the administrators' group (root, or a supplementary group "sudo", "wheel" or
  // "admin"). Raises EOSError when the group list cannot be read.
  static bool IsAdministrator();
  // Linux has no power-users' group: always false.
  static bool IsPowerUser();
  static bool IsAdminOrPowerUser();
  // Effective uid 0, or the effective capability CAP_SYS_ADMIN. False when unreadable.
  static bool IsElevated();
  // A 32-bit process with the 64-bit file-system redirection switch: never on Linux.
  static bool IsWin64();
  // Milliseconds from lastTick to the current tick count, across one wrap of the counter.
  static uint32_t GetElapsedTime(uint32_t lastTick);
  static uint32_t GetElapsedTime(uint32_t lastTick, uint32_t nowTick);
};

}  // namespace ql
