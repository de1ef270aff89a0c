// Fuzz target: the registry hive reader over arbitrary bytes (UTF-8 or UTF-16LE with its mark, any
// damage). A crash, hang, sanitizer report or an exception other than the hive's own error is a
// finding; so is a hive that parses but whose written text does not parse, and a written text that,
// parsed and written again, is not the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/Registry.h"

namespace {

using namespace ql;
using namespace ql::win;

[[noreturn]] void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "registry_hive_fuzz: %s\n%s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> input(data, data + size);
  TRegistryHive hive(HKEY_CURRENT_USER);
  try {
    hive.Parse(input, u"fuzz.reg");
  } catch (const ERegistryError&) {
    return 0;
  }
  const std::string first = hive.Serialize();
  TRegistryHive again(HKEY_CURRENT_USER);
  try {
    again.Parse(std::vector<uint8_t>(first.begin(), first.end()), u"written.reg");
  } catch (const ERegistryError& e) {
    Finding("a written hive does not parse", ToUtf8(e.Message()) + "\n" + first);
  }
  const std::string second = again.Serialize();
  if (second != first) Finding("writing a parsed hive again changes it", first + "\n----\n" + second);
  return 0;
}
