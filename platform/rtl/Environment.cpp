// The process environment behind one mutex.
#include "platform/rtl/Environment.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "base/Exception.h"

// Reads, changes and lists the process's environment variables. TEnvironment's methods turn names
// into UTF-8 and check them first, then hold one shared mutex across the C library call and the
// copying of its result, so no pointer into the environment outlives the lock. PlainPathChosen
// stands apart: it calls getenv without that mutex.
extern "C" char** environ;  // as <unistd.h> declares it, which a batch build may include first

namespace ql {

bool PlainPathChosen(const char* finerSwitch) {
  auto on = [](const char* name) {
    const char* value = std::getenv(name);
    // Just the text "1" counts: "10", "true" and an empty value leave the switch off.
    return value && value[0] == '1' && value[1] == 0;
  };
  return on("QL_PLAIN_PATHS") || (finerSwitch && on(finerSwitch));
}

namespace {

std::mutex& EnvironmentMutex() {
  // Built on the first call, so static initialisers elsewhere can already use it.
  static std::mutex m;
  return m;
}

// setenv cannot take these; errno as the C library would set it.
bool ValidName(const std::string& name) {
  return !name.empty() && name.find('=') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

bool TEnvironment::Get(StringView name, String& value) {
  const std::string key = ToUtf8(name);
  // Cleared before the checks, so each false return leaves it empty, which GetValue relies on.
  value.clear();
  if (!ValidName(key)) return false;
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  const char* v = ::getenv(key.c_str());
  if (!v) return false;
  value = FromUtf8(v);
  return true;
}

String TEnvironment::GetValue(StringView name) {
  String value;
  Get(name, value);
  return value;
}

void TEnvironment::Set(StringView name, StringView value) {
  const std::string key = ToUtf8(name);
  std::string text = ToUtf8(value);
  // The C environment ends a value at its first NUL.
  if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  if (!ValidName(key)) RaiseLastOSError(EINVAL);
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  if (::setenv(key.c_str(), text.c_str(), 1) != 0) RaiseLastOSError(errno);
}

void TEnvironment::Delete(StringView name) {
  const std::string key = ToUtf8(name);
  // No variable can have such a name, so there is nothing to remove; Set raises for it instead.
  if (!ValidName(key)) return;
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  ::unsetenv(key.c_str());
}

std::vector<String> TEnvironment::Snapshot() {
  std::vector<String> result;
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  for (char** e = environ; e && *e; ++e) result.push_back(FromUtf8(*e));
  return result;
}

std::vector<std::string> TEnvironment::SnapshotBytes() {
  std::vector<std::string> result;
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  size_t count = 0;
  for (char** e = environ; e && *e; ++e) ++count;
  // The count stays exact because the lock is held across both loops.
  result.reserve(count);
  for (char** e = environ; e && *e; ++e) result.emplace_back(*e);
  return result;
}

}  // namespace ql
