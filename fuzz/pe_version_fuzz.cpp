// Fuzz target: the PE version-resource reader over arbitrary bytes taken as an executable image.
// Any crash, hang, sanitizer report or escaping exception is a finding, and so is an answer that
// is not clean: a record without names must be an unloaded one that said why, and a loaded one
// must carry its names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/foundation/VersionInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ql;
  const std::string_view image(reinterpret_cast<const char*>(data), size);
  int messages = 0;
  const TVersionRec rec = TVersionInfo::GetVersionFromImage(image, u"/f/fuzz.exe", [&](const String&) { ++messages; });
  if (rec.FileName.empty() && (rec.Loaded || messages != 1)) abort();
  if (rec.Loaded && rec.FullFileName != u"/f/fuzz.exe") abort();
  if (!rec.FileVersion.empty() && rec.Signature.size() != 8) abort();
  // The custom-value path walks the same tree by other names.
  const String custom = TVersionInfo::GetCustomValueFromImage(image, u"ProductName");
  if (!custom.empty() && rec.Loaded && custom != rec.ProductName) abort();
  return 0;
}
