// Fuzz target: the AssemblyInfo updater over arbitrary source lines. The first byte picks the
// language (by the file's extension), whether only existing attributes are updated and which values
// are queued; the rest is the file, one line a line. The lines are processed twice: the second pass,
// over the first one's result, must change nothing more (unless an empty value is queued). A crash, hang, sanitizer report, escaping
// exception other than the updater's own, or a second pass that changes the text is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/Exception.h"
#include "packages/dotnet/assemblyinfo/AssemblyInfo.h"

namespace {

using namespace ql;

const Char* const kFileNames[] = {u"AssemblyInfo.cs", u"AssemblyInfo.vb", u"AssemblyInfo.cpp", u"AssemblyInfo.pas",
                                  u"AssemblyInfo.jsl", u"AssemblyInfo.fs", u"AssemblyInfo.txt", u"AssemblyInfo"};

void Fill(TStringList& lines, std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    lines.Add(FromUtf8(bytes.substr(0, end)));
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
  }
}

void Queue(dotnetpack::TOrvelAssemblyInfo& info, uint8_t choice) {
  if (choice & 0x10) info.AddEntry(u"AssemblyVersion", u"1.2.3.4", true);
  if (choice & 0x20) info.AddEntry(u"AssemblyTitle", u"T \"q\" \\", true);
  if (choice & 0x40) info.AddEntry(u"ComVisible", u"false", false);
  if (choice & 0x80) info.AddEntry(u"AssemblyFlag", u"", false);
}

String Text(const TStringList& lines) {
  String text;
  for (const String& line : lines) text += line + u"\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const String fileName = kFileNames[data[0] & 7];
  const bool updateOnly = (data[0] & 8) != 0;
  TStringList lines;
  Fill(lines, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  try {
    dotnetpack::TOrvelAssemblyInfo first;
    Queue(first, data[0]);
    first.TestFile(lines, fileName, updateOnly);
    const String once = Text(lines);
    dotnetpack::TOrvelAssemblyInfo second;
    Queue(second, data[0]);
    second.TestFile(lines, fileName, updateOnly);
    // An empty value adds its line on every pass.
    if (!(data[0] & 0x80) && Text(lines) != once) {
      std::fprintf(stderr, "assemblyinfo_fuzz: a second pass changed\n%s\ninto\n%s\n", ToUtf8(once).c_str(),
                   ToUtf8(Text(lines)).c_str());
      std::abort();
    }
  } catch (const Exception&) {
  }
  return 0;
}
