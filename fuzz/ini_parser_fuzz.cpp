// Fuzz target: the in-memory INI document over arbitrary bytes. Parsing and writing back must
// reach a fixed point at once: the written form, parsed and written again, gives the same bytes.
// Any crash, sanitizer report, escaping exception or difference is a finding.
#include <cstddef>
#include <cstdint>

#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"

namespace {

ql::TBytes WriteBack(ql::TMemoryStream& stream) {
  ql::TMemIniFile ini(stream);
  ini.UpdateFile();
  return stream.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ql::TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<int64_t>(size));
  const ql::TBytes first = WriteBack(stream);
  const ql::TBytes second = WriteBack(stream);
  if (first != second) __builtin_trap();
  return 0;
}
