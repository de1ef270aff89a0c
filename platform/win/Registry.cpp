// The file-backed registry: hive text format, hive files, and their lock.
#include "platform/win/Registry.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/Format.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/FileLock.h"
#include "platform/win/ShellFolders.h"

namespace ql::win {

namespace {

// The first line of a hive file. Serialize writes it and HiveParser compares it exactly, so
// changing it would make hives already on disk unreadable.
constexpr char16_t kHeader[] = u"Windows Registry Editor Version 5.00";
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
// Used twice: as the longest wait for a hive's lock and as the age past which a leftover temporary
// file is removed. Changing it changes both.
constexpr uint32_t kLockTimeoutMs = 20000;
constexpr size_t kMaxKeyDepth = 512;

// The text form is read line by line and its quoting has no escape for a line break, so a name
// holding one would be split across two lines.
bool HasLineBreak(StringView s) { return s.find_first_of(u"\r\n") != StringView::npos; }

// A name is written as UTF-8, where a lone surrogate becomes U+FFFD and the name is then never
// found again.
bool HasLoneSurrogate(StringView s) {
  // A high surrogate followed by a low one is a valid pair and both units are skipped: D83D DE00
  // passes. D83D 0041, a DE00 with no high unit before it, and a high unit at the very end all
  // return true.
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- folders, files, lock

std::string HiveFolder(HKEY root) {
  // Only HKEY_CURRENT_USER lives in the per-user folder; the other roots share the common one.
  String folder;
  if (GetShellFolderPath(root == HKEY_CURRENT_USER ? CSIDL_APPDATA : CSIDL_COMMON_APPDATA, folder) != S_OK) {
    throw ERegistryError(u"The registry folder cannot be determined (no home folder)");
  }
  return ToUtf8(folder);
}

// The error code comes in as an argument, taken from the caught exception, so the message does not
// depend on errno surviving until here.
[[noreturn]] void RaiseFileError(const char* what, const std::string& path, int err) {
  throw ERegistryError(
      Format(u"Cannot %s registry file \"%s\": %s", FromUtf8(what), FromUtf8(path), SysErrorMessage(err)));
}

void MakeFolders(const std::string& dir, mode_t mode) {
  try {
    CurrentFileSystem().MakeDirectory(dir, mode);
  } catch (const TFileErrorInfo& e) {
    RaiseFileError("create the folder of", dir, e.ErrorCode());
  }
}

// Serialises read-modify-write of one hive across threads and processes. Readers take no lock:
// a hive file is only ever replaced whole by rename.
class HiveLock {
 public:
  // A time-out or any other lock failure is turned into ERegistryError, so callers of Update need
  // to handle one exception type. There is no explicit release: the lock lasts as long as the
  // lock_ member does.
  explicit HiveLock(const std::string& hivePath) {
    try {
      lock_.Acquire(FromUtf8(hivePath), kLockTimeoutMs);
    } catch (const Exception& e) {
      throw ERegistryError(e.Message());
    }
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;

 private:
  TFileLock lock_;
};

// The temporary files that ReplaceFile leaves when its writer is killed: ".<hive file>.XXXXXX".
// Writers hold the hive's lock, so one older than the lock's time-out has no live writer.
void RemoveStaleTemporaries(const std::string& hivePath) {
  // For "/h/HKEY_CURRENT_USER.reg" the folder is "/h" and the prefix ".HKEY_CURRENT_USER.reg.".
  // The path must hold a slash, which HiveFileName ensures.
  const size_t slash = hivePath.rfind('/');
  const std::string folder = hivePath.substr(0, slash);
  const std::string prefix = "." + hivePath.substr(slash + 1) + ".";
  IFileSystem& fs = CurrentFileSystem();
  TDirectoryListing listing;
  // Cleaning up is best effort: a folder that cannot be listed must not stop the write that
  // follows.
  if (!fs.ListDirectory(folder, listing, false)) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  for (const auto& entry : listing.Entries) {
    const std::string_view name = listing.Name(entry);
    // Demanding exactly six characters after the prefix keeps other dot files beside the hive from
    // being deleted.
    if (entry.Kind != TFileKind::Regular || name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
    const std::string path = folder + "/" + std::string(name);
    TFileStatus st;
    if (!fs.Stat(path, st, false) || !st.IsRegular()) continue;
    // Ages are in whole seconds: at 20 s a file is still kept (20000 <= 20000), at 21 s it is
    // removed. A file dated in the future has a negative age and is kept.
    if ((now.tv_sec - st.ModifyTime.Sec) * 1000 <= static_cast<int64_t>(kLockTimeoutMs)) continue;
    try {
      fs.RemoveFile(path);
    } catch (const TFileErrorInfo&) {
      // Left for a later write: it does not stand in the way of this one.
    }
  }
}

// The hives this thread is updating: a write to one of them from inside its own update would
// be overwritten when the outer update saves.
thread_local std::vector<HKEY> tUpdatingHives;

// Marks a hive as being updated for the lifetime of the object, so the mark also goes away when
// the update throws. Updates of two different hives may be nested; only the same root is refused.
class UpdatingHive {
 public:
  explicit UpdatingHive(HKEY root, const String& file) : root_(root) {
    // The check comes before the push. When it throws, this object was never constructed, its
    // destructor does not run, and the outer update's mark stays in place.
    if (std::find(tUpdatingHives.begin(), tUpdatingHives.end(), root) != tUpdatingHives.end())
      throw ERegistryError(Format(u"The registry file \"%s\" cannot be changed from inside an update of it", file));
    tUpdatingHives.push_back(root);
  }
  ~UpdatingHive() { tUpdatingHives.erase(std::find(tUpdatingHives.begin(), tUpdatingHives.end(), root_)); }
  UpdatingHive(const UpdatingHive&) = delete;
  UpdatingHive& operator=(const UpdatingHive&) = delete;

 private:
  HKEY root_;
};

// The file's bytes; empty when it does not exist.
std::vector<uint8_t> ReadHiveFile(const std::string& path) {
  TReadOptions options;
  // Reading a hive before its first write thus gives no bytes, which HiveParser accepts as an
  // empty hive, and lookups find nothing instead of failing.
  options.MissingIsEmpty = true;
  std::string bytes;
  try {
    bytes = CurrentFileSystem().ReadFile(path, options);
  } catch (const EFileOpenError& e) {
    RaiseFileError("open", path, e.ErrorCode());
  } catch (const EFileReadError& e) {
    RaiseFileError("read", path, e.ErrorCode());
  }
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void WriteHiveFile(const std::string& path, const std::string& text, mode_t newMode) {
  TReplaceOptions options;
  options.NewMode = static_cast<int>(newMode);
  try {
    CurrentFileSystem().ReplaceFile(path, text, options);
  } catch (const TFileErrorInfo& e) {
    RaiseFileError("write", path, e.ErrorCode());
  }
}

// ---------------------------------------------------------------- text form

// A hive file's text as lines, from UTF-8 (BOM optional) or UTF-16LE with BOM.
std::vector<String> DecodeLines(const std::vector<uint8_t>& bytes, StringView source) {
  String text;
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    text = FromUtf16LE(bytes.data(), bytes.size(), true);
  } else {
    // The byte-order mark is skipped here because it would otherwise become part of the first
    // line, and the header comparison would fail.
    size_t start = (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) ? 3 : 0;
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()) + start, bytes.size() - start);
    if (!IsValidUtf8(all)) {
      // Finds the line to name in the error by checking one line at a time. A line feed byte is
      // never part of a longer UTF-8 sequence, so text that is invalid as a whole has an invalid
      // line. With the bad byte in the third line, two line feeds are passed and line is 3.
      int line = 1;
      size_t from = 0;
      for (;;) {
        const size_t nl = all.find('\n', from);
        const std::string_view part =
            all.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from);
        if (!IsValidUtf8(part) || nl == std::string_view::npos) break;
        from = nl + 1;
        ++line;
      }
      throw ERegistryError(Format(u"%s(%d): the text is not valid UTF-8", source, line));
    }
    text = FromUtf8(all);
  }
  std::vector<String> lines;
  size_t from = 0;
  // The <= lets the empty piece after a final line feed count as a line: "a\n" gives "a" and "",
  // and an empty text gives one empty line. The loop ends once from is size + 1.
  while (from <= text.size()) {
    size_t nl = text.find(u'\n', from);
    if (nl == String::npos) nl = text.size();
    String line = text.substr(from, nl - from);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
    from = nl + 1;
  }
  return lines;
}

// Fills a hive from its lines. A key line makes key_ the current key, and the value lines after it
// go into that key; line_ is kept up to date for error messages. The first error throws and leaves
// the hive partly filled, which is harmless to Read and Update because their hive is a local that
// is then dropped. The source name is held as a view and must outlive the parser.
class HiveParser {
 public:
  HiveParser(TRegistryHive& hive, StringView source) : hive_(hive), source_(source) {}

  void Run(const std::vector<String>& lines) {
    size_t first = 0;
    while (first < lines.size() && Trim(lines[first]).empty()) ++first;
    if (first == lines.size()) return;  // an empty file is an empty hive
    line_ = static_cast<int>(first) + 1;
    if (first != 0 || Trim(lines[0]) != kHeader) Fail(Format(u"expected the header \"%s\"", kHeader));
    for (size_t i = 1; i < lines.size(); ++i) {
      line_ = static_cast<int>(i) + 1;
      String text = TrimLeft(lines[i]);
      // Comments and blank lines are not stored in the hive, so the next save of the file drops
      // them.
      if (text.empty() || text[0] == u';') continue;
      if (text[0] == u'[') {
        Section(TrimRight(text));
        continue;
      }
      // Hex data may go on over lines that end in a backslash.
      const int startLine = line_;
      String joined = TrimRight(text);
      while (!joined.empty() && joined.back() == u'\\' && IsHexValue(joined) && i + 1 < lines.size()) {
        joined.pop_back();
        joined += Trim(lines[++i]);
      }
      line_ = startLine;
      Value(joined);
    }
  }

 private:
  [[noreturn]] void Fail(const String& what) const {
    throw ERegistryError(Format(u"%s(%d): %s", source_, line_, what));
  }

  static bool IsHexValue(StringView text) {
    const size_t eq = text.rfind(u"=hex");
    return eq != StringView::npos;
  }

  void Section(const String& text) {
    // Only the first "[" and the last "]" are taken off, so a key name may itself contain "]".
    if (text.size() < 2 || text.back() != u']') Fail(u"a key line must end with \"]\"");
    const String path = text.substr(1, text.size() - 2);
    if (!path.empty() && path[0] == u'-') Fail(u"key deletions are not allowed in a hive file");
    const String rootName = RootKeyName(hive_.Root());
    const bool rootOnly = SameText(path, rootName);
    // The root name must be followed by a backslash, so HKEY_CURRENT_USERX\A does not pass for a
    // key under HKEY_CURRENT_USER.
    if (!rootOnly && !(path.size() > rootName.size() && SameText(path.substr(0, rootName.size()), rootName) &&
                       path[rootName.size()] == u'\\')) {
      Fail(Format(u"the key \"%s\" is not under %s", path, rootName));
    }
    try {
      // Create returns the existing key when a key line is repeated, so both groups of values
      // merge. The pointer stays good while more keys are added, because each sub-key is a
      // separate heap object. Path errors are raised again through Fail to add the file name and
      // line.
      key_ = rootOnly ? &hive_.RootKey() : &hive_.Create(StringView(path).substr(rootName.size() + 1));
    } catch (const ERegistryError& e) {
      Fail(e.Message());
    }
  }

  // A quoted text starting at text[pos] == '"'; pos moves past the closing quote.
  String Quoted(const String& text, size_t& pos) const {
    // Undoes AppendQuoted: "a\\b\"c" gives a\b"c. Only those two escapes exist. A backslash as the
    // last character leaves the loop and is reported as a missing closing quote.
    String out;
    for (++pos; pos < text.size(); ++pos) {
      const Char c = text[pos];
      if (c == u'"') {
        ++pos;
        return out;
      }
      if (c == u'\\') {
        if (pos + 1 >= text.size()) break;
        const Char next = text[++pos];
        if (next != u'\\' && next != u'"') Fail(u"a backslash in a quoted text must be followed by \\ or \"");
        out += next;
      } else {
        out += c;
      }
    }
    Fail(u"a quoted text has no closing quote");
  }

  std::vector<uint8_t> HexBytes(StringView list) const {
    std::vector<uint8_t> bytes;
    const String trimmed = Trim(list);
    // An empty list is valid and means a value with no data, as AppendValue writes it.
    if (trimmed.empty()) return bytes;
    size_t from = 0;
    for (;;) {
      size_t comma = trimmed.find(u',', from);
      const String item = Trim(StringView(trimmed).substr(from, comma == String::npos ? String::npos : comma - from));
      // Exactly two digits are needed: "1f,0A" gives the bytes 1F and 0A, while "1" is refused. A
      // trailing comma leaves an empty item, which is refused too.
      if (item.size() != 2 || HexDigitValue(item[0]) < 0 || HexDigitValue(item[1]) < 0) {
        Fail(Format(u"\"%s\" is not a hexadecimal byte", item));
      }
      bytes.push_back(static_cast<uint8_t>(HexDigitValue(item[0]) * 16 + HexDigitValue(item[1])));
      if (comma == String::npos) break;
      from = comma + 1;
    }
    return bytes;
  }

  // Needs a non-empty text, since text[0] is read at once; Run has already skipped blank lines.
  // The name is read first, then the form of the data decides the type.
  void Value(const String& text) {
    if (key_ == nullptr) Fail(u"a value must follow a key line");
    TRegistryValue value;
    size_t pos = 0;
    if (text[0] == u'@') {
      // The name stays empty, which is how the key's default value is stored.
      pos = 1;
    } else if (text[0] == u'"') {
      value.Name = Quoted(text, pos);
    } else {
      Fail(u"expected a key line, a value line or a comment");
    }
    while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'\t')) ++pos;
    if (pos >= text.size() || text[pos] != u'=') Fail(u"expected \"=\" after the value name");
    ++pos;
    while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'\t')) ++pos;
    const String data = TrimRight(StringView(text).substr(pos));
    if (!data.empty() && data[0] == u'"') {
      size_t p = 0;
      const String s = Quoted(data, p);
      if (p != data.size()) Fail(u"unexpected text after a quoted value");
      value.Type = REG_SZ;
      value.Data = RegTextData(s);
    } else if (StartsText(u"dword:", data)) {
      const String digits = data.substr(6);
      // At most eight digits keeps n within 32 bits. "dword:1f" gives 31, stored lowest byte first
      // as 1F 00 00 00.
      if (digits.empty() || digits.size() > 8) Fail(u"a dword needs 1 to 8 hexadecimal digits");
      uint32_t n = 0;
      for (Char c : digits) {
        const int d = HexDigitValue(c);
        if (d < 0) Fail(Format(u"\"%s\" is not a hexadecimal dword", digits));
        n = n * 16 + static_cast<uint32_t>(d);
      }
      value.Type = REG_DWORD;
      value.Data = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                    static_cast<uint8_t>(n >> 24)};
    } else if (StartsText(u"hex:", data)) {
      value.Type = REG_BINARY;
      value.Data = HexBytes(StringView(data).substr(4));
    } else if (StartsText(u"hex(", data)) {
      const size_t close = data.find(u"):");
      // The type digits start at index 4, so close == 4 means there are none and close > 12 means
      // more than eight. For "hex(7):" close is 5; "hex(ffffffff):" just fits with 12.
      if (close == String::npos || close == 4 || close > 12) Fail(u"expected hex(<type>):");
      uint32_t type = 0;
      for (size_t i = 4; i < close; ++i) {
        const int d = HexDigitValue(data[i]);
        if (d < 0) Fail(u"expected hex(<type>): with a hexadecimal type");
        type = type * 16 + static_cast<uint32_t>(d);
      }
      value.Type = type;
      value.Data = HexBytes(StringView(data).substr(close + 2));
    } else if (data == u"-") {
      Fail(u"value deletions are not allowed in a hive file");
    } else {
      Fail(Format(u"\"%s\" is not a value", data));
    }
    // When a name is repeated under one key the last value wins, but the place and spelling of the
    // first are kept.
    key_->SetValue(std::move(value));
  }

  TRegistryHive& hive_;
  StringView source_;
  TRegistryKey* key_ = nullptr;
  int line_ = 0;
};

void AppendUtf8(std::string& out, StringView s) { out += ToUtf8(s); }

// Line breaks are not escaped here. CheckValueName refuses them in names, and IsPlainText sends
// text data that has them to the hex form.
void AppendQuoted(std::string& out, StringView s) {
  out += '"';
  String escaped;
  for (Char c : s) {
    if (c == u'\\' || c == u'"') escaped += u'\\';
    escaped += c;
  }
  AppendUtf8(out, escaped);
  out += '"';
}

// A REG_SZ that reads back the same from "..." form: UTF-16 without NUL, one NUL at the end,
// and no line break.
bool IsPlainText(const TRegistryValue& v) {
  const auto& d = v.Data;
  // The text "A" is 41 00 00 00 and passes; 41 00 alone has no terminator and is written as
  // hex(1):41,00 so that its exact bytes are kept. The two bytes 00 00 are an empty text and pass.
  if (d.size() < 2 || d.size() % 2 != 0 || d[d.size() - 1] != 0 || d[d.size() - 2] != 0) return false;
  // The length is given explicitly because the set begins with a NUL, which would otherwise end
  // the literal and leave nothing to search for.
  return FromUtf16LE(d.data(), d.size() - 2).find_first_of(StringView(u"\0\r\n", 3)) == String::npos;
}

void AppendValue(std::string& out, const TRegistryValue& v) {
  if (v.Name.empty()) {
    out += '@';
  } else {
    AppendQuoted(out, v.Name);
  }
  out += '=';
  if (v.Type == REG_SZ && IsPlainText(v)) {
    // RegDataText drops the terminating NUL, and the parser adds it again through RegTextData.
    AppendQuoted(out, RegDataText(v.Data));
  } else if (v.Type == REG_DWORD && v.Data.size() == 4) {
    // The top byte is cast before the shift because it would otherwise be shifted as a signed int
    // and could reach the sign bit.
    const uint32_t n = v.Data[0] | (v.Data[1] << 8) | (v.Data[2] << 16) | (static_cast<uint32_t>(v.Data[3]) << 24);
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", n);
    out += buf;
  } else {
    char prefix[24];
    if (v.Type == REG_BINARY) {
      std::snprintf(prefix, sizeof prefix, "hex:");
    } else {
      // This branch also takes REG_SZ data that is not plain text and a REG_DWORD that is not four
      // bytes long, so odd data keeps both its type and its bytes.
      std::snprintf(prefix, sizeof prefix, "hex(%x):", v.Type);
    }
    out += prefix;
    // The width so far includes the name and the prefix, counted in UTF-8 bytes from the last line
    // feed.
    size_t column = out.size() - out.rfind('\n') - 1;
    static const char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < v.Data.size(); ++i) {
      out += kHex[v.Data[i] >> 4];
      out += kHex[v.Data[i] & 0x0F];
      column += 2;
      if (i + 1 < v.Data.size()) {
        out += ',';
        ++column;
        // Lines break only after a comma, so the parser can join them by removing the backslash.
        // After "a"=hex: (8 columns), 23 bytes at 3 columns each reach 77; each full line after
        // that starts at column 2 and holds 25.
        if (column >= 77) {
          out += "\\\n  ";
          column = 2;
        }
      }
    }
  }
  out += '\n';
}

// Writes a key before its sub-keys, depth first, with the full path on each key line. A key
// without values still gets its line, which is what keeps it in the file.
void AppendKey(std::string& out, const TRegistryKey& key, const String& path) {
  out += '[';
  AppendUtf8(out, path);
  out += "]\n";
  for (const auto& v : key.Values()) AppendValue(out, v);
  out += '\n';
  for (const auto& sub : key.SubKeys()) AppendKey(out, *sub, path + u"\\" + sub->Name());
}

// An empty name passes: it stands for the default value.
void CheckValueName(StringView name) {
  if (name.size() > kMaxValueNameLength) throw ERegistryError(u"The value name is too long");
  if (HasLineBreak(name)) throw ERegistryError(u"A value name cannot hold a line break");
  if (HasLoneSurrogate(name)) throw ERegistryError(u"A value name cannot hold a lone surrogate");
}

// Lowest byte first: 78 56 34 12 gives 0x12345678. Missing bytes count as zero.
uint32_t ReadLE32(const std::vector<uint8_t>& d) {
  uint32_t n = 0;
  for (size_t i = 0; i < 4 && i < d.size(); ++i) n |= static_cast<uint32_t>(d[i]) << (8 * i);
  return n;
}

}  // namespace

// ---------------------------------------------------------------- TRegistryKey

const TRegistryValue* TRegistryKey::FindValue(StringView name) const {
  for (const auto& v : values_) {
    if (AnsiSameText(v.Name, name)) return &v;
  }
  return nullptr;
}

// Replacing a value keeps its place in the list and the spelling of its name; only type and data
// change.
void TRegistryKey::SetValue(TRegistryValue value) {
  for (auto& v : values_) {
    if (AnsiSameText(v.Name, value.Name)) {
      v.Type = value.Type;
      v.Data = std::move(value.Data);
      return;
    }
  }
  values_.push_back(std::move(value));
}

bool TRegistryKey::DeleteValue(StringView name) {
  for (auto it = values_.begin(); it != values_.end(); ++it) {
    if (AnsiSameText(it->Name, name)) {
      values_.erase(it);
      return true;
    }
  }
  return false;
}

TRegistryKey* TRegistryKey::FindSubKey(StringView name) const {
  for (const auto& k : subKeys_) {
    if (AnsiSameText(k->Name(), name)) return k.get();
  }
  return nullptr;
}

TRegistryKey& TRegistryKey::AddSubKey(StringView name) {
  if (TRegistryKey* existing = FindSubKey(name)) return *existing;
  // Sub-keys are kept sorted without regard to case, so their order in the saved file does not
  // depend on the order they were created in. The binary search relies on insertions going through
  // here.
  auto it = std::lower_bound(
      subKeys_.begin(), subKeys_.end(), name,
      [](const std::unique_ptr<TRegistryKey>& k, StringView n) { return AnsiCompareText(k->Name(), n) < 0; });
  return **subKeys_.insert(it, std::make_unique<TRegistryKey>(String(name)));
}

bool TRegistryKey::DeleteSubKey(StringView name) {
  for (auto it = subKeys_.begin(); it != subKeys_.end(); ++it) {
    if (AnsiSameText((*it)->Name(), name)) {
      // The list owns the sub-keys, so this frees the whole tree below the key, and pointers into
      // it become invalid.
      subKeys_.erase(it);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- TRegistryHive

TRegistryHive::TRegistryHive(HKEY root) : root_(root), rootKey_(RootKeyName(root)) {
  if (rootKey_.Name().empty())
    throw ERegistryError(Format(u"Unknown registry root 0x%.8X", static_cast<uint32_t>(root)));
}

// An empty path gives the root key. A missing key gives nullptr, but a malformed path throws from
// SplitKeyPath.
TRegistryKey* TRegistryHive::Find(StringView keyPath) {
  TRegistryKey* key = &rootKey_;
  for (const String& part : SplitKeyPath(keyPath)) {
    key = key->FindSubKey(part);
    if (key == nullptr) return nullptr;
  }
  return key;
}

// Adds whichever levels are missing. The path is split and checked completely before the first key
// is added, so a bad path changes nothing.
TRegistryKey& TRegistryHive::Create(StringView keyPath) {
  TRegistryKey* key = &rootKey_;
  for (const String& part : SplitKeyPath(keyPath)) key = &key->AddSubKey(part);
  return *key;
}

// Adds to what the hive already holds; nothing is cleared first.
void TRegistryHive::Parse(const std::vector<uint8_t>& bytes, StringView sourceName) {
  HiveParser(*this, sourceName).Run(DecodeLines(bytes, sourceName));
}

std::string TRegistryHive::Serialize() const {
  std::string out = ToUtf8(kHeader);
  out += "\n\n";
  AppendKey(out, rootKey_, rootKey_.Name());
  return out;
}

// ---------------------------------------------------------------- free helpers

String RootKeyName(HKEY root) {
  // The name serves as the hive's file name and as the start of its key lines. An unknown root
  // gives an empty name, which callers must test for.
  switch (root) {
    case HKEY_CLASSES_ROOT: return u"HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return u"HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return u"HKEY_LOCAL_MACHINE";
  }
  return {};
}

String HiveFileName(HKEY root) {
  const String name = RootKeyName(root);
  if (name.empty()) throw ERegistryError(Format(u"Unknown registry root 0x%.8X", static_cast<uint32_t>(root)));
  return FromUtf8(HiveFolder(root)) + u"/" + name + u".reg";
}

std::vector<String> SplitKeyPath(StringView keyPath) {
  std::vector<String> parts;
  if (keyPath.empty()) return parts;
  // One trailing backslash is allowed: "A\B\" gives A and B. A leading or doubled backslash, or a
  // path that is only a backslash, leaves an empty part and throws.
  if (keyPath.back() == u'\\') keyPath.remove_suffix(1);
  size_t from = 0;
  for (;;) {
    const size_t slash = keyPath.find(u'\\', from);
    const StringView part = keyPath.substr(from, slash == StringView::npos ? StringView::npos : slash - from);
    if (part.empty()) throw ERegistryError(Format(u"Invalid registry key path \"%s\"", keyPath));
    if (part.size() > kMaxKeyNameLength) throw ERegistryError(u"A registry key name is longer than 255 characters");
    if (HasLineBreak(part)) throw ERegistryError(u"A registry key name cannot hold a line break");
    if (HasLoneSurrogate(part)) throw ERegistryError(u"A registry key name cannot hold a lone surrogate");
    // Keys nest as deep as their path: saving and freeing them recurse once per level.
    if (parts.size() == kMaxKeyDepth) throw ERegistryError(u"A registry key path is deeper than 512 levels");
    parts.emplace_back(part);
    if (slash == StringView::npos) break;
    from = slash + 1;
  }
  return parts;
}

// "AB" becomes 41 00 42 00 00 00.
std::vector<uint8_t> RegTextData(StringView text) {
  String terminated(text);
  terminated += u'\0';
  return ToUtf16LE(terminated);
}

std::vector<uint8_t> RegMultiTextData(const std::vector<String>& entries) {
  String joined;
  for (const String& e : entries) {
    joined += e;
    joined += u'\0';
  }
  // RegTextData adds the final NUL: a and b become a NUL b NUL NUL. An empty list needs one more
  // here to have both of its NULs.
  if (entries.empty()) joined += u'\0';
  return RegTextData(joined);
}

String RegDataText(const std::vector<uint8_t>& data) {
  String text = FromUtf16LE(data.data(), data.size());
  // Data without a terminator is used to its end; anything after the first NUL is ignored.
  const size_t nul = text.find(u'\0');
  if (nul != String::npos) text.resize(nul);
  return text;
}

std::vector<String> RegDataMultiText(const std::vector<uint8_t>& data) {
  std::vector<String> entries;
  String current;
  for (const Char c : FromUtf16LE(data.data(), data.size())) {
    if (c != 0) {
      current += c;
    } else if (current.empty()) {
      break;  // the closing NUL
    } else {
      entries.push_back(std::move(current));
      // A moved-from string has no guaranteed content, so it is cleared before it collects the
      // next entry.
      current.clear();
    }
  }
  // Keeps a last entry that has no NUL after it.
  if (!current.empty()) entries.push_back(std::move(current));
  return entries;
}

// ---------------------------------------------------------------- TRegistry

void TRegistry::Read(HKEY root, const std::function<void(TRegistryHive&)>& reader) {
  const String file = HiveFileName(root);
  TRegistryHive hive(root);
  hive.Parse(ReadHiveFile(ToUtf8(file)), file);
  reader(hive);
}

// Reads, changes and saves a hive under one lock, so no other writer's change is lost between the
// read and the save. The hive is marked before the lock is requested, so a nested update of it
// throws at once instead of waiting for its own thread. If the change returns false or throws, the
// file is not written.
bool TRegistry::Update(HKEY root, const std::function<bool(TRegistryHive&)>& change) {
  const String file = HiveFileName(root);
  const std::string path = ToUtf8(file);
  UpdatingHive updating(root, file);
  // The per-user folder is open to its owner only; the common one can also be read by others.
  MakeFolders(path.substr(0, path.rfind('/')), root == HKEY_CURRENT_USER ? 0700 : 0755);
  HiveLock lock(path);
  TRegistryHive hive(root);
  hive.Parse(ReadHiveFile(path), file);  // a malformed hive is never overwritten
  if (!change(hive)) return false;
  RemoveStaleTemporaries(path);
  WriteHiveFile(path, hive.Serialize(), root == HKEY_CURRENT_USER ? 0600 : 0644);
  return true;
}

bool TRegistry::KeyExists(HKEY root, StringView keyPath) {
  bool found = false;
  Read(root, [&](TRegistryHive& h) { found = h.Find(keyPath) != nullptr; });
  return found;
}

void TRegistry::CreateKey(HKEY root, StringView keyPath) {
  SplitKeyPath(keyPath);  // validate before locking
  Update(root, [&](TRegistryHive& h) {
    // Returning false for an existing key avoids rewriting the file.
    if (h.Find(keyPath)) return false;
    h.Create(keyPath);
    return true;
  });
}

bool TRegistry::DeleteKey(HKEY root, StringView keyPath, bool recursive) {
  const std::vector<String> parts = SplitKeyPath(keyPath);
  if (parts.empty()) throw ERegistryError(u"The root key of a hive cannot be deleted");
  // For "A\B\C" the parent is "A\B" and the last part is C. For a single part the parent path is
  // empty, which Find resolves to the root key.
  const String parentPath = [&] {
    String p;
    for (size_t i = 0; i + 1 < parts.size(); ++i) p += (i ? u"\\" : u"") + parts[i];
    return p;
  }();
  return Update(root, [&](TRegistryHive& h) {
    TRegistryKey* parent = h.Find(parentPath);
    TRegistryKey* key = parent ? parent->FindSubKey(parts.back()) : nullptr;
    if (key == nullptr) return false;
    if (!recursive && !key->SubKeys().empty()) {
      // Throwing from inside the change makes Update leave without saving.
      throw ERegistryError(Format(u"The registry key \"%s\" has sub-keys", keyPath));
    }
    return parent->DeleteSubKey(parts.back());
  });
}

// The value is copied because the hive does not outlive Read. A missing key and a missing value
// both give an empty result.
std::optional<TRegistryValue> TRegistry::GetValue(HKEY root, StringView keyPath, StringView name) {
  std::optional<TRegistryValue> result;
  Read(root, [&](TRegistryHive& h) {
    if (TRegistryKey* key = h.Find(keyPath)) {
      if (const TRegistryValue* v = key->FindValue(name)) result = *v;
    }
  });
  return result;
}

void TRegistry::SetValue(HKEY root, StringView keyPath, StringView name, uint32_t type, std::vector<uint8_t> data) {
  // The parts are not used; the call checks the path before a folder is made or a lock taken.
  SplitKeyPath(keyPath);
  CheckValueName(name);
  Update(root, [&](TRegistryHive& h) {
    TRegistryKey& key = h.Create(keyPath);
    const TRegistryValue* old = key.FindValue(name);
    // An unchanged value causes no write. This cannot hide a key that Create has just added, since
    // such a key has no old value.
    if (old && old->Type == type && old->Data == data) return false;
    // The spelling already stored is kept, so setting "NAME" over "Name" leaves "Name".
    key.SetValue(TRegistryValue{old ? old->Name : String(name), type, std::move(data)});
    return true;
  });
}

bool TRegistry::DeleteValue(HKEY root, StringView keyPath, StringView name) {
  SplitKeyPath(keyPath);
  return Update(root, [&](TRegistryHive& h) {
    TRegistryKey* key = h.Find(keyPath);
    return key != nullptr && key->DeleteValue(name);
  });
}

// No result means the key is missing; an empty list means it has no values. The default value is
// listed as an empty name.
std::optional<std::vector<String>> TRegistry::GetValueNames(HKEY root, StringView keyPath) {
  std::optional<std::vector<String>> names;
  Read(root, [&](TRegistryHive& h) {
    if (TRegistryKey* key = h.Find(keyPath)) {
      names.emplace();
      for (const auto& v : key->Values()) names->push_back(v.Name);
    }
  });
  return names;
}

// Lists direct sub-keys only, in their sorted order, with the same difference between no result
// and an empty list.
std::optional<std::vector<String>> TRegistry::GetKeyNames(HKEY root, StringView keyPath) {
  std::optional<std::vector<String>> names;
  Read(root, [&](TRegistryHive& h) {
    if (TRegistryKey* key = h.Find(keyPath)) {
      names.emplace();
      for (const auto& k : key->SubKeys()) names->push_back(k->Name());
    }
  });
  return names;
}

void TRegistry::SetString(HKEY root, StringView keyPath, StringView name, StringView value) {
  SetValue(root, keyPath, name, REG_SZ, RegTextData(value));
}

void TRegistry::SetExpandString(HKEY root, StringView keyPath, StringView name, StringView value) {
  SetValue(root, keyPath, name, REG_EXPAND_SZ, RegTextData(value));
}

void TRegistry::SetMultiString(HKEY root, StringView keyPath, StringView name, const std::vector<String>& entries) {
  SetValue(root, keyPath, name, REG_MULTI_SZ, RegMultiTextData(entries));
}

void TRegistry::SetDWORD(HKEY root, StringView keyPath, StringView name, uint32_t value) {
  SetValue(root, keyPath, name, REG_DWORD,
           {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)});
}

void TRegistry::SetQWORD(HKEY root, StringView keyPath, StringView name, uint64_t value) {
  std::vector<uint8_t> data(8);
  // Lowest byte first, the order GetQWORD puts back together.
  for (int i = 0; i < 8; ++i) data[static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  SetValue(root, keyPath, name, REG_QWORD, std::move(data));
}

void TRegistry::SetBinary(HKEY root, StringView keyPath, StringView name, std::vector<uint8_t> value) {
  SetValue(root, keyPath, name, REG_BINARY, std::move(value));
}

std::optional<String> TRegistry::GetString(HKEY root, StringView keyPath, StringView name) {
  auto v = GetValue(root, keyPath, name);
  // Both text types are accepted. Variables in an expandable text are returned as stored, not
  // replaced.
  if (!v || (v->Type != REG_SZ && v->Type != REG_EXPAND_SZ)) return std::nullopt;
  return RegDataText(v->Data);
}

std::optional<std::vector<String>> TRegistry::GetMultiString(HKEY root, StringView keyPath, StringView name) {
  auto v = GetValue(root, keyPath, name);
  if (!v || v->Type != REG_MULTI_SZ) return std::nullopt;
  return RegDataMultiText(v->Data);
}

std::optional<uint32_t> TRegistry::GetDWORD(HKEY root, StringView keyPath, StringView name) {
  auto v = GetValue(root, keyPath, name);
  // The size is checked because a hive file can give this type any number of bytes through the
  // hex(4): form.
  if (!v || v->Type != REG_DWORD || v->Data.size() != 4) return std::nullopt;
  return ReadLE32(v->Data);
}

std::optional<uint64_t> TRegistry::GetQWORD(HKEY root, StringView keyPath, StringView name) {
  auto v = GetValue(root, keyPath, name);
  if (!v || v->Type != REG_QWORD || v->Data.size() != 8) return std::nullopt;
  uint64_t n = 0;
  for (int i = 0; i < 8; ++i) n |= static_cast<uint64_t>(v->Data[static_cast<size_t>(i)]) << (8 * i);
  return n;
}

std::optional<std::vector<uint8_t>> TRegistry::GetBinary(HKEY root, StringView keyPath, StringView name) {
  auto v = GetValue(root, keyPath, name);
  // Other types give no result here; GetValue returns their raw bytes.
  if (!v || v->Type != REG_BINARY) return std::nullopt;
  return v->Data;
}

}  // namespace ql::win
