// The package registration cache: a small line file beside the library, checked against it.
#include "core/appservices/packages/Cache.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/appservices/packages/LoaderService.h"
#include "platform/rtl/FileSystem.h"

namespace ql {

namespace {

// Records what a package library registers in a small text file, and reads it back only while it
// still fits the library. Writing takes the library's current identity, formats the registration
// around it and replaces the cache file. Reading takes the identity afresh, checks the cache's
// mode and owner, parses the text and accepts it only when the recorded identity equals the fresh
// one. Readers answer false for a cache they cannot use, while the writer throws. Line order is
// part of the format: identity, flags and start keys precede the names, so a parse without names
// can stop early.
constexpr std::string_view kHeader = "Quillon8 package cache 1";
// The build id note lies right after the program headers (at 0x238 in ours); a library whose
// first bytes do not hold it gets no cache.
constexpr size_t kIdentityBytes = 4096;
// A cache is a few kilobytes; anything much larger is not one.
constexpr uint64_t kMaxCacheBytes = 4 * 1024 * 1024;

// A read may return fewer bytes than asked, so the loop goes on until the count is reached or a
// read gives 0. A shorter file gives a shorter string, which is why later reads are checked
// against its size.
std::string ReadHead(const std::string& path, size_t count) {
  std::unique_ptr<IReadableFile> file = CurrentFileSystem().OpenFile(path);
  std::string bytes(count, '\0');
  size_t filled = 0;
  while (filled < count) {
    const size_t got = file->Read(bytes.data() + filled, count - filled);
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  return bytes;
}

template <class T>
bool ReadAt(const std::string& bytes, uint64_t offset, T& value) {
  // The subtraction comes after the offset test so that neither side can wrap. With 4096 bytes, an
  // 8-byte value at 4090 is refused because only 6 are left.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  // The offset comes from the file and may not be aligned for T, so the value is copied out
  // instead of being read through a cast pointer.
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return true;
}

// The caller must have checked that the range lies inside the bytes. Each byte gives two digits,
// high half first, so a 20-byte id becomes 40 characters.
std::string Hex(const std::string& bytes, uint64_t offset, uint32_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint32_t i = 0; i < count; ++i) {
    // Without the unsigned cast a byte of 0x80 or more could become a negative index into the
    // digits.
    const auto b = static_cast<unsigned char>(bytes[offset + i]);
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// The GNU build id among the notes of the file's PT_NOTE segments (64-bit ELF, this machine's
// byte order); empty when there is none in the bytes given.
std::string FindBuildId(const std::string& bytes) {
  Elf64_Ehdr header;
  // The entry size must match because the loop below steps through the program headers by
  // sizeof(Elf64_Phdr).
  if (!ReadAt(bytes, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr))
    return std::string();
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    if (!ReadAt(bytes, header.e_phoff + uint64_t{i} * sizeof(Elf64_Phdr), segment)) return std::string();
    if (segment.p_type != PT_NOTE) continue;
    const uint64_t align = segment.p_align == 8 ? 8 : 4;
    // Rounds up to the next multiple of the alignment: with 4, a length of 5 takes 8 bytes and 4
    // stays 4.
    auto padded = [align](uint64_t n) { return (n + align - 1) / align * align; };
    uint64_t at = segment.p_offset;
    const uint64_t end = segment.p_offset + segment.p_filesz;
    while (at + sizeof(Elf64_Nhdr) <= end) {
      Elf64_Nhdr note;
      if (!ReadAt(bytes, at, note)) return std::string();
      const uint64_t name = at + sizeof(Elf64_Nhdr);
      const uint64_t desc = name + padded(note.n_namesz);
      // Both limits are needed: the note must end inside its segment and inside the bytes read.
      // Passing them also keeps the name comparison below in range. A note that does not fit ends
      // only this segment, and the next program header is still tried.
      if (desc + note.n_descsz > end || desc + note.n_descsz > bytes.size()) break;
      // The name size of 4 counts the null after "GNU", which the comparison covers too.
      if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(bytes.data() + name, "GNU", 4) == 0 &&
          note.n_descsz > 0)
        return Hex(bytes, desc, note.n_descsz);
      // This moves on by at least the note header, so empty notes cannot stall the loop. With
      // 4-byte alignment, a note at 0x238 with a 4-byte name and 20-byte descriptor has its
      // descriptor at 0x248 and the next note at 0x25c.
      at = desc + padded(note.n_descsz);
    }
  }
  return std::string();
}

bool HasLineBreak(const String& text) { return text.find_first_of(u"\r\n") != String::npos; }

bool ParseInt(std::string_view text, int64_t& value) {
  if (text.empty()) return false;
  bool negative = text[0] == '-';
  if (negative) text.remove_prefix(1);
  // Eighteen digits stay below the int64_t limit, so the sum cannot overflow. The sign is already
  // off, and a lone "-" fails here as empty.
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  return true;
}

}  // namespace

bool ReadPackageLibraryIdentity(const String& library, TPackageLibraryIdentity& identity) {
  const std::string path = ToUtf8(library);
  TFileStatus status;
  if (!CurrentFileSystem().Stat(path, status) || !status.IsRegular()) return false;
  try {
    identity.BuildId = FindBuildId(ReadHead(path, kIdentityBytes));
  } catch (const std::exception&) {
    return false;
  }
  // Size and time are filled in even when the build id turns out empty, so the identity counts
  // only when the result is true.
  identity.Size = status.Size;
  identity.ModifySec = status.ModifyTime.Sec;
  identity.ModifyNsec = status.ModifyTime.Nsec;
  return !identity.BuildId.empty();
}

String PackageCacheFileName(const String& library) { return library + u".qlcache"; }

std::string FormatPackageCache(const TPackageRegistration& r) {
  std::string text(kHeader);
  text += "\nsize " + std::to_string(r.Library.Size);
  text += "\nmtime " + std::to_string(r.Library.ModifySec) + " " + std::to_string(r.Library.ModifyNsec);
  text += "\nbuildid " + r.Library.BuildId;
  text += std::string("\nscriptglobals ") + (r.ScriptGlobals ? "1" : "0");
  text += std::string("\nsystemvariables ") + (r.SystemVariables ? "1" : "0");
  auto add = [&text](const char* tag, const std::vector<String>& names) {
    for (const String& name : names) {
      // The format has one name a line and no escapes, so a line break would make one name read
      // back as two lines.
      if (HasLineBreak(name)) throw EPackageError(u"A registered name holds a line break: " + name);
      text += std::string("\n") + tag + " " + ToUtf8(name);
    }
  };
  // The start keys must stay ahead of the four name tags: ParsePackageCache without names returns
  // at the first of those and would miss a start key after it.
  add("startkey", r.StartKeys);
  add("startinikey", r.StartIniKeys);
  add("type", r.StoredTypes);
  add("class", r.ClassNames);
  add("action", r.ActionNames);
  add("option", r.OptionNames);
  text += "\nend\n";
  return text;
}

bool ParsePackageCache(std::string_view text, TPackageRegistration& r, bool withNames) {
  // Nothing from an earlier parse may survive. On false the registration may be partly filled and
  // must not be used.
  r = TPackageRegistration();
  // Written whole through a rename: a text without its last line is not one of ours.
  if (!text.ends_with("\nend\n")) return false;
  bool ended = false;
  bool first = true;
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    if (eol == std::string_view::npos) return false;  // cut short
    const std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol + 1);
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    // Nothing may follow the "end" line, so a text that closes with two of them is refused.
    if (ended) return false;
    if (line == "end") {
      ended = true;
      continue;
    }
    // Only the first blank splits the line, so a name may hold blanks: "action Open File" gives
    // the tag "action" and the value "Open File".
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return false;
    const std::string_view tag = line.substr(0, blank);
    const std::string_view value = line.substr(blank + 1);
    int64_t number = 0;
    if (tag == "size") {
      if (!ParseInt(value, r.Library.Size)) return false;
    } else if (tag == "mtime") {
      const size_t gap = value.find(' ');
      if (gap == std::string_view::npos || !ParseInt(value.substr(0, gap), r.Library.ModifySec) ||
          !ParseInt(value.substr(gap + 1), number))
        return false;
      r.Library.ModifyNsec = static_cast<int32_t>(number);
    } else if (tag == "buildid") {
      r.Library.BuildId = std::string(value);
    } else if (tag == "scriptglobals" || tag == "systemvariables") {
      if (value != "0" && value != "1") return false;
      (tag == "scriptglobals" ? r.ScriptGlobals : r.SystemVariables) = value == "1";
    } else if (tag == "startkey") {
      r.StartKeys.push_back(FromUtf8(value));
    } else if (tag == "startinikey") {
      r.StartIniKeys.push_back(FromUtf8(value));
    } else if (!withNames && (tag == "type" || tag == "class" || tag == "action" || tag == "option")) {
      // The names come after everything else: the rest is read when they are needed.
      return !r.Library.BuildId.empty();
    } else if (tag == "type") {
      r.StoredTypes.push_back(FromUtf8(value));
    } else if (tag == "class") {
      r.ClassNames.push_back(FromUtf8(value));
    } else if (tag == "action") {
      r.ActionNames.push_back(FromUtf8(value));
    } else if (tag == "option") {
      r.OptionNames.push_back(FromUtf8(value));
    } else {
      // An unknown tag refuses the whole cache, so a tag added to FormatPackageCache must be added
      // here as well.
      return false;
    }
  }
  return ended && !r.Library.BuildId.empty();
}

bool IsPackageCacheTrusted(const String& library) {
  TFileStatus cache, owner;
  if (!CurrentFileSystem().Stat(ToUtf8(PackageCacheFileName(library)), cache) || !cache.IsRegular()) return false;
  if (!CurrentFileSystem().Stat(ToUtf8(library), owner)) return false;
  // Whoever may change the cache decides what the loader believes of the library: it must be
  // someone who could change the library itself.
  if ((cache.Mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  return cache.OwnerId == owner.OwnerId || cache.OwnerId == 0;
}

bool ReadPackageCache(const String& library, TPackageRegistration& registration, std::string* text) {
  TPackageLibraryIdentity now;
  if (!ReadPackageLibraryIdentity(library, now)) return false;
  if (!IsPackageCacheTrusted(library)) return false;
  std::string bytes;
  try {
    TReadOptions options;
    options.MaxSize = kMaxCacheBytes;
    bytes = CurrentFileSystem().ReadFile(ToUtf8(PackageCacheFileName(library)), options);
  } catch (const std::exception&) {
    return false;  // missing or unreadable: the package opens at start
  }
  // Without `text` the names are parsed at once. With it the parse stops before them, and the
  // caller can pass the returned text to ParsePackageCache later. `text` is set only on success.
  if (!ParsePackageCache(bytes, registration, text == nullptr) || !(registration.Library == now)) return false;
  if (text) *text = std::move(bytes);
  return true;
}

// The registration is a copy, so filling in its identity leaves the caller's untouched. Call this
// once the library is in its final state: a later change of its size, time or build id makes
// ReadPackageCache refuse the cache.
void WritePackageCache(const String& library, TPackageRegistration registration) {
  if (!ReadPackageLibraryIdentity(library, registration.Library))
    throw EPackageError(u"Cannot write the registration cache of " + library + u": the library has no build id");
  const std::string cache = ToUtf8(PackageCacheFileName(library));
  // A replaced file keeps its bits and owner: one that is not to be believed goes first.
  TFileStatus status;
  if (CurrentFileSystem().Stat(cache, status, false) && status.IsRegular() &&
      ((status.Mode & (S_IWGRP | S_IWOTH)) != 0 || status.OwnerId != ::geteuid()))
    CurrentFileSystem().RemoveFile(cache);
  TReplaceOptions options;
  options.NewMode = 0644;
  // The text is formatted before ReplaceFile runs, so a name with a line break throws before any
  // new cache is written.
  CurrentFileSystem().ReplaceFile(cache, FormatPackageCache(registration), options);
}

}  // namespace ql
