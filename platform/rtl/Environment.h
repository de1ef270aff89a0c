// The process environment. setenv, getenv and environ are not safe against each other across
// threads, so every read and change of the environment in the system goes through here.
#pragma once

#include <string>
#include <vector>

#include "base/Text.h"

namespace ql {

// Class-static access to the process environment, serialised by one process-wide mutex.
// Thread-safety: every operation may be called from any thread.
class TEnvironment {
 public:
  TEnvironment() = delete;

  // False (and value empty) when the variable is not defined.
  static bool Get(StringView name, String& value);
  // Empty text when the variable is not defined.
  static String GetValue(StringView name);
  // Raises EOSError with errno when the name is refused (empty, or holding "=").
  static void Set(StringView name, StringView value);
  // Removing a variable that is not defined succeeds.
  static void Delete(StringView name);
  // Every entry as "name=value", in the order of the environment block.
  static std::vector<String> Snapshot();
  // The same, byte for byte: what a child is given when it inherits the environment.
  static std::vector<std::string> SnapshotBytes();
};

// Whether the process was started on its plain paths: QL_PLAIN_PATHS=1, or `finerSwitch` (a
// variable that turns off one fast path alone) set to 1. Read from the environment as it was at
// start, before any thread may change it.
bool PlainPathChosen(const char* finerSwitch = nullptr);

}  // namespace ql
