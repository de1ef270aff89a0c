// Private-profile INI access: each call reads the file whole; each write replaces it whole.
#include "platform/win/PrivateProfile.h"

#include <errno.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/Format.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {
namespace win {

namespace {

// Reads and edits INI text by section and key, and puts the TIniFile methods on top of that. A
// call loads the whole file into a Profile, finds the line range of a section, then either copies
// a value or a list of names into the caller's buffer, or changes the lines and saves them all.
// Both profile functions hold this one mutex from load to save, so threads of this process cannot
// overwrite each other's edits. It is not recursive, so nothing called under it may call those
// functions again, and it does not hold off other processes.
std::mutex& ProfileLock() {
  static std::mutex m;
  return m;
}

// The lines are kept without their terminators. The encoding and the mark found on loading stay
// with them, so that Save writes the file back in the same form.
struct Profile {
  std::vector<String> lines;
  const TEncoding* encoding = TEncoding::Default();
  bool bom = false;
};

// The file's bytes: empty when it does not exist; false with errno set when it cannot be read
// whole, so that nothing is decided on part of a file.
bool ReadAll(const String& fileName, std::string& bytes) {
  TReadOptions options;
  options.MissingIsEmpty = true;
  try {
    bytes = CurrentFileSystem().ReadFile(ToUtf8(fileName), options);
    return true;
  } catch (const TFileErrorInfo& e) {
    bytes.clear();
    errno = e.ErrorCode();
    return false;
  }
}

// False when the file is there but cannot be read.
bool Load(const String& fileName, Profile& p) {
  std::string bytes;
  if (!ReadAll(fileName, bytes)) return false;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const TEncoding* enc = nullptr;
  const size_t bomLength = TEncoding::GetBufferEncoding(data, bytes.size(), enc, nullptr);
  // Without a byte order mark the content decides: bytes that are valid UTF-8, plain ASCII
  // included, get Default(), and others get ANSI().
  if (bomLength == 0 || enc == nullptr) {
    enc = IsValidUtf8(bytes) ? TEncoding::Default() : TEncoding::ANSI();
  } else {
    p.bom = true;
  }
  p.encoding = enc;
  const String text = enc->GetString(data + bomLength, bytes.size() - bomLength);
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    p.lines.emplace_back(text.substr(start, i - start));
    // CR, LF and CR LF each end one line, so the pair must be skipped as a unit: "a\r\n\r\nb"
    // gives "a", "" and "b", with no extra blank lines.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  // Only text after the last break makes another line. A file that ends in a break gains no blank
  // line here, so repeated saves do not make it grow.
  if (start < text.size()) p.lines.emplace_back(text.substr(start));
  return true;
}

bool Save(const String& fileName, const Profile& p) {
  String text;
  // Each line gets CR LF whatever it had before, so the first write converts a file with bare LF
  // endings.
  for (const String& line : p.lines) text += line + u"\r\n";
  TBytes bytes = p.bom ? p.encoding->GetPreamble() : TBytes();
  const TBytes body = p.encoding->GetBytes(text);
  bytes.insert(bytes.end(), body.begin(), body.end());
  try {
    CurrentFileSystem().ReplaceFile(ToUtf8(fileName),
                                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
  } catch (const TFileErrorInfo& e) {
    errno = e.ErrorCode();
    return false;
  }
}

// "[name]" lines; `name` gets the text between the brackets.
bool IsSectionLine(const String& line, String& name) {
  const String t = Trim(line);
  if (t.empty() || t[0] != u'[') return false;
  const size_t close = t.find(u']');
  // Without a closing bracket the rest of the line is the name: "[abc" gives "abc". Text after the
  // bracket is ignored, so "[ a ] x" gives "a".
  name = Trim(StringView(t).substr(1, close == String::npos ? String::npos : close - 1));
  return true;
}

// Key lines: "key=value", or a bare word (a key without value). Blank and ';' lines are not keys.
bool IsKeyLine(const String& line, String& key, String* value) {
  const String t = Trim(line);
  if (t.empty() || t[0] == u';' || t[0] == u'[') return false;
  const size_t eq = t.find(u'=');
  if (eq == String::npos) {
    key = t;
    if (value) value->clear();
    return true;
  }
  key = Trim(StringView(t).substr(0, eq));
  if (value) {
    String v = Trim(StringView(t).substr(eq + 1));
    // Strips one matching pair of quotes after the trim, so quotes preserve outer spaces: k=" x "
    // yields x with a space on either side. The size test keeps a lone quote from counting as both
    // ends.
    if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    *value = v;
  }
  return true;
}

// [first, last) lines of the body of the first section called `name`; false when there is none.
bool FindSection(const Profile& p, StringView name, size_t& header, size_t& last) {
  // On success `header` is the index of the bracket line and `last` is one past the body, so the
  // body starts at header + 1. A later section of the same name is not looked at.
  String n;
  for (size_t i = 0; i < p.lines.size(); ++i) {
    if (!IsSectionLine(p.lines[i], n) || !AnsiSameText(n, name)) continue;
    header = i;
    last = i + 1;
    while (last < p.lines.size() && !IsSectionLine(p.lines[last], n)) ++last;
    return true;
  }
  return false;
}

// Cuts to size - 1 code units and returns the count without the NUL: "abcdef" into a size of 5
// stores "abcd" and returns 4.
uint32_t CopyValue(StringView value, Char* buffer, uint32_t size) {
  if (size == 0) return 0;
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(value.size(), size - 1));
  std::copy_n(value.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

// Each name ends in a NUL and one more NUL ends the list, which the result does not count: "ab"
// and "c" in a size of 10 take positions 0 to 5 and return 5.
uint32_t CopyList(const std::vector<String>& names, Char* buffer, uint32_t size) {
  if (size < 2) {
    if (size == 1) buffer[0] = 0;
    return 0;
  }
  uint32_t pos = 0;
  for (const String& name : names) {
    if (pos + name.size() + 1 > size - 1) {
      // Cut: copy what fits and end the list with a double NUL, as the profile API does.
      const uint32_t room = size - 2 - pos;
      std::copy_n(name.data(), std::min<size_t>(room, name.size()), buffer + pos);
      buffer[size - 2] = 0;
      buffer[size - 1] = 0;
      return size - 2;
    }
    std::copy(name.begin(), name.end(), buffer + pos);
    pos += static_cast<uint32_t>(name.size());
    buffer[pos++] = 0;
  }
  buffer[pos] = 0;
  return pos;
}

}  // namespace

// A null section lists the section names and a null key lists the keys of a section; otherwise one
// value is copied.
uint32_t GetPrivateProfileString(const Char* section, const Char* key, const Char* def, Char* buffer, uint32_t size,
                                 const String& fileName) {
  std::lock_guard<std::mutex> guard(ProfileLock());
  Profile p;
  Load(fileName, p);  // unreadable reads as empty
  String name, k, v;
  if (section == nullptr) {
    std::vector<String> names;
    for (const String& line : p.lines)
      if (IsSectionLine(line, name)) names.push_back(name);
    return CopyList(names, buffer, size);
  }
  size_t header = 0, last = 0;
  const bool found = FindSection(p, section, header, last);
  if (key == nullptr) {
    std::vector<String> names;
    for (size_t i = header + 1; found && i < last; ++i)
      if (IsKeyLine(p.lines[i], k, nullptr)) names.push_back(k);
    return CopyList(names, buffer, size);
  }
  // The first matching key wins. A key that is present without a value returns empty text, not
  // `def`.
  for (size_t i = header + 1; found && i < last; ++i)
    if (IsKeyLine(p.lines[i], k, &v) && AnsiSameText(k, key)) return CopyValue(v, buffer, size);
  return CopyValue(def ? StringView(def) : StringView(), buffer, size);
}

bool WritePrivateProfileString(const Char* section, const Char* key, const Char* value, const String& fileName) {
  if (section == nullptr) return true;
  std::lock_guard<std::mutex> guard(ProfileLock());
  Profile p;
  if (!Load(fileName, p)) return false;  // saving what was read of it would lose the rest
  size_t header = 0, last = 0;
  const bool found = FindSection(p, section, header, last);
  // A null key removes the header and the whole body, comment lines included.
  if (key == nullptr) {
    if (!found) return true;
    p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(header),
                  p.lines.begin() + static_cast<std::ptrdiff_t>(last));
    return Save(fileName, p);
  }
  if (!found) {
    // Deleting from a section that does not exist succeeds without touching the file.
    if (value == nullptr) return true;
    p.lines.push_back(u"[" + String(section) + u"]");
    p.lines.push_back(String(key) + u"=" + value);
    return Save(fileName, p);
  }
  String k;
  for (size_t i = header + 1; i < last; ++i) {
    if (!IsKeyLine(p.lines[i], k, nullptr) || !AnsiSameText(k, key)) continue;
    // Only the first match changes, the same one a read finds; once it is deleted, a later
    // duplicate becomes visible. A new value keeps the key's stored spelling but not the spacing
    // or quotes: Name = "x" set to y becomes Name=y.
    if (value == nullptr)
      p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(i));
    else
      p.lines[i] = k + u"=" + value;
    return Save(fileName, p);
  }
  if (value == nullptr) return true;
  // Steps back over trailing blank lines so the gap before the next section stays below the new
  // key. With the header at 0, a key at 1, a blank at 2 and last = 3, the insert goes to 2.
  size_t at = last;
  while (at > header + 1 && Trim(p.lines[at - 1]).empty()) --at;
  p.lines.insert(p.lines.begin() + static_cast<std::ptrdiff_t>(at), String(key) + u"=" + value);
  return Save(fileName, p);
}

}  // namespace win

namespace {

[[noreturn]] void RaiseWriteError(const String& fileName) {
  throw EIniFileException(Format(u"Unable to write to %s", fileName));
}

}  // namespace

TIniFile::~TIniFile() = default;

// The copies supply the NUL-terminated strings the profile function takes. The buffer limits a
// value to 2047 code units, and longer ones come back cut.
String TIniFile::ReadString(StringView section, StringView ident, StringView def) {
  Char buffer[2048];
  const String s(section), k(ident), d(def);
  const uint32_t n = win::GetPrivateProfileString(s.c_str(), k.c_str(), d.c_str(), buffer,
                                                  sizeof buffer / sizeof buffer[0], FileName());
  return String(buffer, n);
}

// An empty value still passes a non-null pointer, so it stores "key=" and does not delete the key.
void TIniFile::WriteString(StringView section, StringView ident, StringView value) {
  const String s(section), k(ident), v(value);
  if (!win::WritePrivateProfileString(s.c_str(), k.c_str(), v.c_str(), FileName())) RaiseWriteError(FileName());
}

void TIniFile::AddNulList(const Char* buffer, uint32_t length, TStringList& strings) {
  strings.BeginUpdate();
  strings.Clear();
  const Char* p = buffer;
  const Char* end = buffer + length;
  // The walk stops at `length` or at an empty entry. For "ab" and "c" with length 5, p goes from 0
  // to 3 to 5 and ends.
  while (p < end && *p != 0) {
    const String name(p);
    strings.Add(name);
    p += name.size() + 1;
  }
  strings.EndUpdate();
}

void TIniFile::ReadSection(StringView section, TStringList& strings) {
  std::vector<Char> buffer(16384);
  const String s(section);
  const uint32_t n = win::GetPrivateProfileString(s.c_str(), nullptr, nullptr, buffer.data(),
                                                  static_cast<uint32_t>(buffer.size()), FileName());
  AddNulList(buffer.data(), n, strings);
}

void TIniFile::ReadSections(TStringList& strings) {
  std::vector<Char> buffer(16384);
  const uint32_t n = win::GetPrivateProfileString(nullptr, nullptr, nullptr, buffer.data(),
                                                  static_cast<uint32_t>(buffer.size()), FileName());
  AddNulList(buffer.data(), n, strings);
}

void TIniFile::ReadSectionValues(StringView section, TStringList& strings) {
  TStringList keys;
  ReadSection(section, keys);
  strings.BeginUpdate();
  strings.Clear();
  // Each value is a separate load of the file with the lock released in between, so a key removed
  // meanwhile appears with an empty value. Duplicate keys all show the first one's value.
  for (int i = 0; i < keys.Count(); ++i) strings.Add(keys[i] + u"=" + ReadString(section, keys[i], u""));
  strings.EndUpdate();
}

void TIniFile::EraseSection(StringView section) {
  const String s(section);
  // The null key selects removal of the whole section; a section that is not there raises nothing.
  if (!win::WritePrivateProfileString(s.c_str(), nullptr, nullptr, FileName())) RaiseWriteError(FileName());
}

void TIniFile::DeleteKey(StringView section, StringView ident) {
  const String s(section), k(ident);
  // The null value selects deletion of the key.
  win::WritePrivateProfileString(s.c_str(), k.c_str(), nullptr, FileName());
}

}  // namespace ql
