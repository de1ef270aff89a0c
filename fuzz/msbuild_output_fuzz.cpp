// Fuzz target: the MSBuild output reader over arbitrary text, in the tagged-line mode of its logger
// ("|NN|payload" lines) or the plain mode that counts the summary lines. The first byte picks the
// mode; a NUL byte ends one delivery of output, as the process's reader hands it over. A crash,
// hang or sanitizer report is a finding (the counts once wrapped past INT_MAX).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "packages/dotnet/msbuild/StructuredOutput.h"

namespace {

using namespace ql;

class TSink final : public dotnetpack::IMSBuildOutputSink {
 public:
  void OutputMessage(const String& text, TStatusTag) override { Size += text.size(); }
  void OpenGroup(const String& title) override { Size += title.size() + 1; }
  void CloseGroup(TStatusTag) override { ++Size; }
  size_t Size = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  TSink sink;
  dotnetpack::TQLMSBuildStructuredOutputHelper reader(sink);
  reader.Start(u"fuzz.proj", (data[0] & 1) != 0);
  while (!bytes.empty()) {
    const size_t end = bytes.find('\0');
    reader.ProcessOutput(FromUtf8(bytes.substr(0, end)));
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
  }
  return 0;
}
