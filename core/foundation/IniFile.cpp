// Unlimited profile reads: grow the buffer until the profile function stops cutting.
#include "core/foundation/IniFile.h"

#include <vector>

#include "platform/rtl/Classes.h"

namespace ql {

namespace {

// Reads a NUL-separated name list (section == nullptr: section names) whole.
uint32_t ReadList(const Char* section, const String& fileName, std::vector<Char>& buffer) {
  buffer.assign(16384, 0);
  for (;;) {
    const uint32_t size = static_cast<uint32_t>(buffer.size());
    const uint32_t n = win::GetPrivateProfileString(section, nullptr, nullptr, buffer.data(), size, fileName);
    // A list that was cut returns size - 2, so only a smaller count proves it whole. With 16384
    // characters, a result of 16382 leads to another read with 32768.
    if (n < size - 2) return n;
    buffer.assign(buffer.size() * 2, 0);
  }
}

}  // namespace

String TOrvelIniFile::ReadString(StringView section, StringView ident, StringView def) {
  // A view need not end in NUL, but the profile call takes C strings, hence the copies.
  const String s(section), k(ident), d(def);
  std::vector<Char> buffer(2048);
  for (;;) {
    const uint32_t size = static_cast<uint32_t>(buffer.size());
    const uint32_t n = win::GetPrivateProfileString(s.c_str(), k.c_str(), d.c_str(), buffer.data(), size, FileName());
    // A value that was cut returns size - 1, here 2047, and fails this test too. A value of 2046
    // characters fits but is read once more with 4096.
    if (n < size - 2) return String(buffer.data(), n);
    buffer.assign(buffer.size() * 2, 0);
  }
}

void TOrvelIniFile::ReadSection(StringView section, TStringList& strings) {
  const String s(section);
  std::vector<Char> buffer;
  const uint32_t n = ReadList(s.c_str(), FileName(), buffer);
  AddNulList(buffer.data(), n, strings);
}

void TOrvelIniFile::ReadSections(TStringList& strings) {
  std::vector<Char> buffer;
  const uint32_t n = ReadList(nullptr, FileName(), buffer);
  AddNulList(buffer.data(), n, strings);
}

}  // namespace ql
