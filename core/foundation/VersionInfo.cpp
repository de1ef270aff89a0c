// Version information: the model, the PE version-resource reader and the resource-script writer.
#include "core/foundation/VersionInfo.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/Format.h"
#include "core/foundation/BuildVersion.h"
#include "core/foundation/RegularExpression.h"
#include "core/foundation/Strings.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// ---- the model

TVersionInfoContainer::TVersionInfoContainer(TTryExpandProc expandProc)
    : FExpandProc(std::move(expandProc)), FVersionInfoKeys(std::make_unique<TStringList>()) {}

TVersionInfoContainer::~TVersionInfoContainer() = default;

// Setting true clears the other two, so at most one file type holds. Passing false clears only
// this one and may leave all three off, which GenerateVersionInfoRC writes as FILETYPE 0x1L.
void TVersionInfoContainer::SetIsDLLFileType(bool value) {
  FIsDLL = value;
  if (value) FIsDRV = FIsVXD = false;
}

void TVersionInfoContainer::SetIsDriverFileType(bool value) {
  FIsDRV = value;
  if (value) FIsDLL = FIsVXD = false;
}

void TVersionInfoContainer::SetIsVXDFileType(bool value) {
  FIsVXD = value;
  if (value) FIsDLL = FIsDRV = false;
}

void TVersionInfoContainer::SetVersionInfoKeys(const String& value) { FVersionInfoKeys->SetText(value); }

String TVersionInfoContainer::GetVersionInfoKeys() const { return FVersionInfoKeys->Text(); }

void TVersionInfoContainer::SetVersionInfoKey(const String& name, const String& value) {
  // Not TStringList::SetValue: an empty value is a key of its own here, not a deletion.
  const int index = FVersionInfoKeys->IndexOfName(name);
  // Replacing in place keeps the key's position, and with it the order of the VALUE lines in the
  // script.
  if (index >= 0)
    FVersionInfoKeys->Put(index, name + u"=" + value);
  else
    FVersionInfoKeys->Add(name + u"=" + value);
}

void TVersionInfoContainer::RemoveVersionInfoKey(const String& name) {
  const int index = FVersionInfoKeys->IndexOfName(name);
  if (index >= 0) FVersionInfoKeys->Delete(index);
}

String TVersionInfoContainer::KeyValue(const String& name) const { return FVersionInfoKeys->Values(name); }

String TVersionInfoContainer::GetCompileDate() const {
  // One clock reading serves both halves, so the date and the time cannot fall on different sides
  // of midnight.
  const TDateTime now = Now();
  const TFormatSettings& settings = TFormatSettings::Default();
  return FormatDateTime(settings.LongDateFormat, now, settings) + u" " +
         FormatDateTime(settings.ShortTimeFormat, now, settings);
}

String TVersionInfoContainer::GetFileVersion() const {
  return Format(u"%d.%d.%d.%d", FMajorVer, FMinorVer, FReleaseVer, FBuildVer);
}

String TVersionInfoContainer::GetProductVersion() const {
  // While the link is on, which is the default, a text given to SetProductVersion is stored but
  // not returned.
  if (FLinkFileAndProductVersion) return GetFileVersion();
  if (!FProductVersion.empty()) return FProductVersion;
  return KeyValue(u"ProductVersion");
}

String TVersionInfoContainer::GetFileVersionString() const {
  // With auto-update on, the four numbers win and the stored key is left as it is.
  return FAutoUpdateFileVersionString ? GetFileVersion() : KeyValue(u"FileVersion");
}

String TVersionInfoContainer::GetProductVersionString() const {
  return FAutoUpdateProductVersionString ? GetProductVersion() : KeyValue(u"ProductVersion");
}

bool TVersionInfoContainer::TryExpandExpression(const String& propname, const String& value, bool failIfBlank,
                                                String& newvalue) const {
  // Having no callback counts as a failed expansion, not as unchanged text, so
  // GenerateVersionInfoRC returns false for such a model.
  if (!FExpandProc) return false;
  return FExpandProc(propname, value, newvalue, failIfBlank);
}

// ---- reading PE images

namespace {

constexpr const Char* kNoBlockMessage = u"Version Information block not in file";
// Offsets of the PE header beyond this are not an image we read.
constexpr uint64_t kMaxHeaderOffset = 1u << 20;
// A version block is at most 64 KiB (its length is a 16-bit word); allow padding after it.
constexpr uint32_t kMaxVersionBlock = 1u << 20;
// Nested blocks deeper than this are not looked at (the tree has four levels).
constexpr int kMaxTreeDepth = 8;
constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kVsVersionInfoId = 1;
// VS_FIXEDFILEINFO is thirteen 32-bit fields, 13 * 4 = 52 bytes.
constexpr size_t kFixedFileInfoSize = 52;

// Little-endian read: bytes 34 12 give 0x1234. Going through uint8_t keeps a byte above 0x7F from
// being sign-extended over its neighbour. The caller must have checked that at + 1 is inside the
// view.
uint16_t U16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// The high half is made unsigned before the shift; as a promoted int, a value such as 0xFEEF would
// not fit after shifting by 16.
uint32_t U32(std::string_view b, size_t at) { return U16(b, at) | static_cast<uint32_t>(U16(b, at + 2)) << 16; }

// Exactly `count` bytes at `offset`, or false when the image does not hold them.
class TImageSource {
 public:
  virtual ~TImageSource() = default;
  virtual bool Read(uint64_t offset, uint64_t count, std::string& out) = 0;
};

class TMemoryImage : public TImageSource {
 public:
  // Holds a view, not a copy, so the image bytes must outlive this object.
  explicit TMemoryImage(std::string_view image) : FImage(image) {}
  bool Read(uint64_t offset, uint64_t count, std::string& out) override {
    // Comparing against the remaining size avoids computing offset + count, which could wrap
    // around and pass.
    if (offset > FImage.size() || count > FImage.size() - offset) return false;
    out.assign(FImage.substr(offset, count));
    return true;
  }

 private:
  std::string_view FImage;
};

// Reads forward through the file and starts again from the top for an offset behind it, so that
// a large executable is never held in memory whole.
class TFileImage : public TImageSource {
 public:
  explicit TFileImage(IReadableFile& file) : FFile(file) {}
  bool Read(uint64_t offset, uint64_t count, std::string& out) override {
    const uint64_t size = FFile.Size();
    // A size of 0 is not taken as proof of an empty file; the read loops below then find the end
    // by getting no bytes.
    if (size > 0 && (offset > size || count > size - offset)) return false;
    if (offset < FPosition) {
      FFile.Rewind();
      FPosition = 0;
    }
    char scratch[16384];
    // Skips by reading into scratch and discarding. From position 64 to offset 40000 there are
    // 39936 bytes to skip, three reads if each fills its request; the min keeps the last one from
    // passing the offset.
    while (FPosition < offset) {
      const size_t n = FFile.Read(scratch, static_cast<size_t>(std::min<uint64_t>(sizeof scratch, offset - FPosition)));
      if (n == 0) return false;
      FPosition += n;
    }
    out.resize(count);
    size_t done = 0;
    while (done < count) {
      // A read may deliver less than asked for, so the loop goes on until all bytes have arrived.
      // On an early end `out` already has its full size but only part of its data, so callers must
      // not use it after false.
      const size_t n = FFile.Read(out.data() + done, count - done);
      if (n == 0) return false;
      done += n;
      // Advanced per read rather than once at the end, so that FPosition still matches the file
      // after a failed read and the next call can seek from it.
      FPosition += n;
    }
    return true;
  }

 private:
  IReadableFile& FFile;
  uint64_t FPosition = 0;
};

struct TSection {
  // RawSize bounds the lookups in MapRva because only bytes present in the file can be read,
  // whatever size the section takes in memory.
  uint32_t VirtualAddress, RawSize, RawOffset;
};

// The file offset of `count` bytes at `rva`: they must lie in the file data of one section.
bool MapRva(const std::vector<TSection>& sections, uint64_t rva, uint64_t count, uint64_t& fileOffset) {
  for (const TSection& s : sections) {
    if (rva < s.VirtualAddress) continue;
    const uint64_t into = rva - s.VirtualAddress;
    // The first test keeps the subtraction in the second from wrapping. With address 0x1000, raw
    // size 0x200 and raw offset 0x400, rva 0x1010 maps to file offset 0x410, while 16 bytes at
    // 0x11F8 fail because only 8 remain.
    if (into > s.RawSize || count > s.RawSize - into) continue;
    fileOffset = static_cast<uint64_t>(s.RawOffset) + into;
    return true;
  }
  return false;
}

// Walks DOS header, PE header, section table and the three levels of the resource directory
// (type, name, language) to the bytes of the version resource.
class TResourceWalker {
 public:
  explicit TResourceWalker(TImageSource& source) : FSource(source) {}

  // Good for one search per walker: FSections is appended to and not cleared, so the free
  // FindVersionBlock makes a new walker each time.
  bool FindVersionBlock(std::string& block) {
    std::string bytes;
    // 64 bytes are the whole DOS header, including the PE header offset at 0x3C read next.
    if (!FSource.Read(0, 64, bytes) || bytes[0] != 'M' || bytes[1] != 'Z') return false;
    const uint64_t peOffset = U32(bytes, 0x3C);
    if (peOffset > kMaxHeaderOffset) return false;
    if (!FSource.Read(peOffset, 24, bytes) || std::memcmp(bytes.data(), "PE\0\0", 4) != 0) return false;
    // Both counts are taken out now because `bytes` is reused for the section table. Offsets 6 and
    // 20 include the 4-byte signature in front of the file header.
    const uint16_t sectionCount = U16(bytes, 6);
    const uint16_t optionalSize = U16(bytes, 20);
    std::string optional;
    if (!FSource.Read(peOffset + 24, optionalSize, optional) || optionalSize < 2) return false;
    // Positions of the directory count and of the directory table in the optional header. Both lie
    // 16 bytes further on in PE32+, which has wider address and size fields.
    size_t countAt, directoriesAt;
    switch (U16(optional, 0)) {
      case 0x10B:  // PE32
        countAt = 92, directoriesAt = 96;
        break;
      case 0x20B:  // PE32+
        countAt = 108, directoriesAt = 112;
        break;
      default: return false;
    }
    // The resource directory is the third data directory.
    if (optionalSize < directoriesAt + 3 * 8 || U32(optional, countAt) < 3) return false;
    // Each directory entry is 8 bytes with its address first, so this reads offset 96 + 16 = 112
    // in PE32 and 128 in PE32+.
    FResourceRva = U32(optional, directoriesAt + 2 * 8);
    // Address 0 means the image has no resources.
    if (FResourceRva == 0) return false;

    // The section table starts right after the optional header, whose size varies, and has 40
    // bytes per section.
    if (!FSource.Read(peOffset + 24 + optionalSize, uint64_t{sectionCount} * 40, bytes)) return false;
    for (uint32_t i = 0; i < sectionCount; ++i) {
      const size_t at = size_t{i} * 40;
      // The sections must be complete before the first FindEntry, since ReadResource maps every
      // address through them.
      FSections.push_back({U32(bytes, at + 12), U32(bytes, at + 16), U32(bytes, at + 20)});
    }

    uint32_t entry;
    // The high bit of an entry marks a subdirectory and the other bits are its offset from the
    // resource directory. The type and name levels must have it set, the language level must have
    // it clear.
    if (!FindEntry(0, kRtVersion, false, entry) || !(entry & 0x80000000u)) return false;
    if (!FindEntry(entry & 0x7FFFFFFFu, kVsVersionInfoId, true, entry) || !(entry & 0x80000000u)) return false;
    // Any language: the first one.
    if (!FindEntry(entry & 0x7FFFFFFFu, 0, true, entry) || (entry & 0x80000000u)) return false;

    if (!ReadResource(entry, 16, bytes)) return false;
    // The data entry holds an image address, not an offset from the resource directory as in the
    // levels above, so it goes straight to MapRva instead of ReadResource.
    const uint32_t dataRva = U32(bytes, 0), dataSize = U32(bytes, 4);
    if (dataSize == 0 || dataSize > kMaxVersionBlock) return false;
    uint64_t fileOffset;
    return MapRva(FSections, dataRva, dataSize, fileOffset) && FSource.Read(fileOffset, dataSize, block);
  }

 private:
  // `count` bytes at `offset` from the start of the resource directory.
  bool ReadResource(uint64_t offset, uint64_t count, std::string& out) {
    uint64_t fileOffset;
    // The sum is done in 64 bits, so a large offset fails the section check instead of wrapping to
    // a low address.
    return MapRva(FSections, uint64_t{FResourceRva} + offset, count, fileOffset) &&
           FSource.Read(fileOffset, count, out);
  }

  // The entry of the numbered id in the directory at `offset` (any first entry with
  // `firstWhenMissing`); its offset field with the subdirectory bit.
  bool FindEntry(uint32_t offset, uint32_t id, bool firstWhenMissing, uint32_t& found) {
    std::string bytes;
    if (!ReadResource(offset, 16, bytes)) return false;
    // The header counts named and numbered entries separately, but they follow it as one run of
    // 8-byte entries. Two 16-bit counts keep the read below 1 MiB.
    const uint32_t count = uint32_t{U16(bytes, 12)} + U16(bytes, 14);
    if (count == 0 || !ReadResource(uint64_t{offset} + 16, uint64_t{count} * 8, bytes)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t name = U32(bytes, size_t{i} * 8);
      // With the high bit set the field points to a name string, so it must not be compared with a
      // number.
      if (!(name & 0x80000000u) && name == id) {
        found = U32(bytes, size_t{i} * 8 + 4);
        return true;
      }
    }
    if (!firstWhenMissing) return false;
    // Offset field of the first entry, which exists because a count of 0 was rejected above.
    found = U32(bytes, 4);
    return true;
  }

  TImageSource& FSource;
  uint32_t FResourceRva = 0;
  std::vector<TSection> FSections;
};

// One block of the version tree: a key, a value and nested blocks.
struct TVersionNode {
  String Key;
  // Points into the bytes given to ParseNode, which must outlive the node; TVersionBlock keeps
  // them in FBytes.
  std::string_view Value;
  std::vector<TVersionNode> Children;
};

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
size_t Align4(size_t at) { return (at + 3) & ~size_t{3}; }

// The block at `at`, inside [at, end) of the version bytes; false when no block fits there.
bool ParseNode(std::string_view block, size_t at, size_t end, int depth, TVersionNode& node) {
  // A block starts with three 16-bit words: its whole length, its value length and its type.
  if (at > end || end - at < 6) return false;
  const size_t length = U16(block, at);
  const uint16_t valueLength = U16(block, at + 2);
  const bool isText = U16(block, at + 4) == 1;
  // The minimum of 6 also guarantees that each parsed child moves the loop below forward; zero
  // padding reads as length 0 and so ends the list.
  if (length < 6 || length > end - at) return false;
  const size_t nodeEnd = at + length;
  size_t p = at + 6;
  for (;;) {
    // p starts no further than nodeEnd and moves by 2 only when 2 bytes remain, so the subtraction
    // cannot wrap. A key without its terminator fails the block.
    if (nodeEnd - p < 2) return false;
    const Char c = U16(block, p);
    p += 2;
    if (c == 0) break;
    node.Key.push_back(c);
  }
  // Alignment counts from the start of the whole version block. For the root, 6 header bytes and
  // the 16 characters of "VS_VERSION_INFO" with its terminator end at 38, so the value starts at
  // 40. The min keeps p inside the node when padding is cut off.
  p = std::min(Align4(p), nodeEnd);
  // A text block counts its value in 16-bit characters, others in bytes. A value claiming more
  // than the node holds is shortened, not rejected.
  const size_t valueBytes = std::min<size_t>(isText ? size_t{valueLength} * 2 : valueLength, nodeEnd - p);
  node.Value = block.substr(p, valueBytes);
  p = Align4(p + valueBytes);
  // Ends the recursion on deeply nested input: the node is kept with its key and value, without
  // children.
  if (depth >= kMaxTreeDepth) return true;
  while (p < nodeEnd) {
    TVersionNode child;
    // A child that does not parse ends the list, but the children read before it and this node
    // stay valid.
    if (!ParseNode(block, p, nodeEnd, depth + 1, child)) break;
    // Steps by the child's own declared length, its first word, so whatever the child left
    // unparsed is passed over.
    p = Align4(p + U16(block, p));
    node.Children.push_back(std::move(child));
  }
  return true;
}

// The parsed version block of one image, queried by paths of block names separated by
// backslashes, such as "\VarFileInfo\Translation"; names compare without ASCII case, as the
// system's own lookup does.
class TVersionBlock {
 public:
  bool Parse(std::string bytes) {
    // The bytes must be in place before parsing because the nodes' values are views into FBytes.
    // For the same reason a parsed object should not be copied: the copy's views would still point
    // at the original's bytes.
    FBytes = std::move(bytes);
    // ParseNode appends to Key and Children, so an earlier result has to be cleared first.
    FRoot = {};
    return ParseNode(FBytes, 0, FBytes.size(), 0, FRoot) && FRoot.Key == u"VS_VERSION_INFO";
  }

  const TVersionNode* Query(StringView path) const {
    const TVersionNode* node = &FRoot;
    size_t start = 0;
    while (node && start <= path.size()) {
      // For the last part find gives npos, which is cut to the path size; start then becomes size
      // + 1 and ends the loop.
      const size_t stop = std::min(path.find(u'\\', start), path.size());
      const StringView part = path.substr(start, stop - start);
      start = stop + 1;
      // Skipping empty parts lets paths begin with a backslash; an empty path gives the root.
      if (part.empty()) continue;
      const TVersionNode* next = nullptr;
      for (const TVersionNode& child : node->Children)
        if (SameText(child.Key, part)) {
          next = &child;
          break;
        }
      // Null when no child matched, which ends the loop and becomes the result.
      node = next;
    }
    return node;
  }

  // The text of a string block; empty when there is none.
  String Text(StringView path) const {
    const TVersionNode* node = Query(path);
    if (!node) return String();
    // Clearing the lowest bit of the size drops an odd last byte, leaving whole 16-bit characters.
    String text = FromUtf16LE(node->Value.data(), node->Value.size() & ~size_t{1});
    // The stored value may include its terminator and padding, so the text ends at the first NUL.
    const size_t nul = text.find(u'\0');
    if (nul != String::npos) text.resize(nul);
    return text;
  }

  // "\StringFileInfo\<language><code page>" of the first translation; false when there is none.
  bool StringTablePrefix(String& prefix) const {
    const TVersionNode* translation = Query(u"\\VarFileInfo\\Translation");
    // A translation is two 16-bit words, so at least 4 bytes are needed.
    if (!translation || translation->Value.size() <= 3) return false;
    // The bytes 09 04 E4 04 give "\StringFileInfo\040904E4", language 0x0409 and code page 1252.
    prefix = u"\\StringFileInfo\\" + IntToHex(U16(translation->Value, 0), 4) + IntToHex(U16(translation->Value, 2), 4);
    return true;
  }

  const TVersionNode& Root() const { return FRoot; }

 private:
  std::string FBytes;
  TVersionNode FRoot;
};

bool FindVersionBlock(TImageSource& source, std::string& block) {
  TResourceWalker walker(source);
  return walker.FindVersionBlock(block);
}

// The version bytes of a file; false for a file that cannot be read or holds none.
bool FindFileVersionBlock(const String& fileName, std::string& block) {
  try {
    TReadOptions options;
    options.RegularOnly = true;
    std::unique_ptr<IReadableFile> file = CurrentFileSystem().OpenFile(ToUtf8(fileName), options);
    TFileImage image(*file);
    return FindVersionBlock(image, block);
  } catch (const Exception&) {
    return false;
  }
}

String FileNameOnly(const String& path) {
  // Takes either separator, so a Windows path also works on this platform: "C:\a\b.dll" gives
  // "b.dll".
  const size_t slash = path.find_last_of(u"/\\");
  return slash == String::npos ? path : path.substr(slash + 1);
}

void Send(const TVersionInfoMessageProc& onMessage, const Char* text) {
  if (onMessage) onMessage(text);
}

TVersionRec RecordOf(bool found, std::string block, const String& fileName, const TVersionInfoMessageProc& onMessage) {
  TVersionRec rec;
  // The names are filled in only after this return, so a file without a block gives a record with
  // no names either.
  if (!found) {
    Send(onMessage, kNoBlockMessage);
    return rec;
  }
  rec.FullFileName = fileName;
  rec.FileName = FileNameOnly(fileName);
  TVersionBlock version;
  if (!version.Parse(std::move(block))) return rec;

  const std::string_view fixed = version.Root().Value;
  if (fixed.size() >= kFixedFileInfoSize) {
    const uint32_t fileMS = U32(fixed, 8), fileLS = U32(fixed, 12);
    // Each 32-bit half packs two numbers, the more significant one in the high word: 0x00020005
    // gives major 2 and minor 5.
    rec.MajorVersion = static_cast<uint16_t>(fileMS >> 16);
    rec.MinorVersion = static_cast<uint16_t>(fileMS);
    rec.ReleaseVersion = static_cast<uint16_t>(fileLS >> 16);
    rec.BuildVersion = static_cast<uint16_t>(fileLS);
    rec.FileVersion = Format(u"%d.%d.%d.%d", rec.MajorVersion, rec.MinorVersion, rec.ReleaseVersion, rec.BuildVersion);
    rec.Signature = IntToHex(U32(fixed, 0), 8);
  } else {
    // Not fatal: the strings are still read and Loaded still becomes true, with the four numbers
    // left at 0.
    Send(onMessage, u"Can't read fixed file information (VerQueryValue returned false)");
  }

  String prefix;
  if (version.StringTablePrefix(prefix)) {
    rec.FileDescription = version.Text(prefix + u"\\FileDescription");
    rec.InternalName = version.Text(prefix + u"\\InternalName");
    rec.LegalCopyright = version.Text(prefix + u"\\LegalCopyright");
    // The unusual capital M does no harm because Query ignores ASCII case.
    rec.LegalTrademarks = version.Text(prefix + u"\\LegalTradeMarks");
    rec.OriginalFilename = version.Text(prefix + u"\\OriginalFilename");
    rec.ProductName = version.Text(prefix + u"\\ProductName");
    rec.ProductVersion = version.Text(prefix + u"\\ProductVersion");
    rec.Comments = version.Text(prefix + u"\\Comments");
    rec.CompanyName = version.Text(prefix + u"\\CompanyName");
  }
  // Reached without a translation too, so a loaded record can have all its strings empty.
  rec.Loaded = true;
  return rec;
}

String CustomValueOf(bool found, std::string block, const String& sName) {
  TVersionBlock version;
  String prefix;
  // The order matters: StringTablePrefix queries the tree that Parse builds.
  if (!found || !version.Parse(std::move(block)) || !version.StringTablePrefix(prefix)) return String();
  return version.Text(prefix + u"\\" + sName);
}

String RunningProgramPath() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink writes no terminator, so the text is bounded by the returned length; a failure gives
  // -1 and an empty path.
  return n > 0 ? FromUtf8(std::string_view(buffer, static_cast<size_t>(n))) : String();
}

// The running program carries no PE resource: it answers this build's version.
TVersionRec BuildVersionRecord() {
  TVersionRec rec;
  rec.FullFileName = RunningProgramPath();
  rec.FileName = FileNameOnly(rec.FullFileName);
  rec.MajorVersion = kBuildVersionMajor;
  rec.MinorVersion = kBuildVersionMinor;
  rec.ReleaseVersion = kBuildVersionRelease;
  rec.BuildVersion = kBuildVersionBuild;
  rec.FileVersion = Format(u"%d.%d.%d.%d", rec.MajorVersion, rec.MinorVersion, rec.ReleaseVersion, rec.BuildVersion);
  // The standard VS_FIXEDFILEINFO signature, in the same 8-digit form that RecordOf produces.
  rec.Signature = u"FEEF04BD";
  rec.ProductName = kBuildProductName;
  rec.ProductVersion = rec.FileVersion;
  rec.Loaded = true;
  return rec;
}

}  // namespace

// ---- class operations

TVersionRec TVersionInfo::GetVersion(const String& sFileName, const TVersionInfoMessageProc& onMessage) {
  if (sFileName.empty()) return BuildVersionRecord();
  std::string block;
  // Kept as a statement of its own: inside the call below, argument order is unspecified and the
  // block could be moved from before the search had filled it.
  const bool found = FindFileVersionBlock(sFileName, block);
  return RecordOf(found, std::move(block), sFileName, onMessage);
}

TVersionRec TVersionInfo::GetVersionFromImage(std::string_view image, const String& fileName,
                                              const TVersionInfoMessageProc& onMessage) {
  TMemoryImage source(image);
  std::string block;
  const bool found = FindVersionBlock(source, block);
  return RecordOf(found, std::move(block), fileName, onMessage);
}

String TVersionInfo::GetCustomValue(const String& sFileName, const String& sName) {
  // Unlike GetVersion, an empty name does not stand for the running program here.
  if (sFileName.empty()) return String();
  std::string block;
  const bool found = FindFileVersionBlock(sFileName, block);
  return CustomValueOf(found, std::move(block), sName);
}

String TVersionInfo::GetCustomValueFromImage(std::string_view image, const String& sName) {
  TMemoryImage source(image);
  std::string block;
  const bool found = FindVersionBlock(source, block);
  return CustomValueOf(found, std::move(block), sName);
}

String TVersionInfo::GetFileFlagString(const IWritableVersionInformation* aVersionImplementer) {
  // The flag getters exist only on the derived interface. A null pointer also casts to null and
  // gives the empty string.
  const auto* info = dynamic_cast<const IVersionInformation*>(aVersionImplementer);
  if (!info) return String();
  // The bits combine by or: debug with special gives "0x21L".
  unsigned flags = 0;
  if (info->GetIsDebugFlag()) flags |= 0x01;
  if (info->GetIsPreReleaseFlag()) flags |= 0x02;
  if (info->GetIsPrivateFlag()) flags |= 0x08;
  if (info->GetIsSpecialFlag()) flags |= 0x20;
  return u"0x" + IntToHex(flags, 2) + u"L";
}

// ---- the resource script

namespace {

// The four numbers of the first "n.n.n.n" in `text`, without leading zeros (an empty one is 0).
bool FourNumbers(const String& text, String& numbers) {
  std::shared_ptr<IMatch> match = RegEx::Match(text, u"(\\d*)\\.(\\d*)\\.(\\d*)\\.(\\d*)");
  if (!match->Success()) return false;
  numbers.clear();
  for (int i = 1; i <= 4; ++i) {
    String part = match->Groups()->Item(i)->Value();
    const size_t digit = part.find_first_not_of(u'0');
    // No digit other than 0 covers both an empty group and one made only of zeros.
    part = digit == String::npos ? String(u"0") : part.substr(digit);
    if (i > 1) numbers += u'.';
    numbers += part;
  }
  return true;
}

String Commas(const String& version) {
  String text = version;
  std::replace(text.begin(), text.end(), u'.', u',');
  return text;
}

// A text inside a resource script's string: its double quote doubled and a line break escaped, so
// that an expanded value stays inside its quotes and on its line.
String RcStringText(StringView text) {
  String out;
  out.reserve(text.size());
  for (const Char c : text) {
    if (c == u'"')
      out += u"\"\"";
    else if (c == u'\r')
      out += u"\\r";
    else if (c == u'\n')
      out += u"\\n";
    else
      out += c;
  }
  return out;
}

String ValueLine(const String& name, const String& value) {
  // The closing \0 is written as an escape for the resource compiler and so is added after
  // RcStringText. Value a"b under the name Comments ends up as VALUE "Comments", "a""b\0".
  return u"              VALUE \"" + RcStringText(name) + u"\", \"" + RcStringText(value) + u"\\0\"";
}

}  // namespace

bool TVersionInfo::GenerateVersionInfoRC(IVersionInformation& versionInfo, TStringList& sList,
                                         const String& msbuildProjectName, bool bAddVersionHeader,
                                         const TGenerateResourceScriptCallback& scriptCallback) {
  // This changes the caller's model, not just the output: the key is gone after the call.
  if (!versionInfo.GetIsSpecialFlag()) versionInfo.RemoveVersionInfoKey(u"SpecialBuildDetails");
  // A working copy, so the compile date and the blank version keys added below do not reach the
  // model.
  TStringList keys;
  keys.SetText(versionInfo.GetVersionInfoKeys());
  if (versionInfo.GetIncludeCompileDate()) {
    const String line = u"CompileDate=" + versionInfo.GetCompileDate();
    const int index = keys.IndexOfName(u"CompileDate");
    if (index >= 0)
      keys.Put(index, line);
    else
      keys.Add(line);
  }
  if (bAddVersionHeader) sList.Add(u"1 VERSIONINFO");

  String fileVersion = versionInfo.GetFileVersion();
  String productVersion;
  if (!versionInfo.TryExpandExpression(u"ProductVersion", versionInfo.GetProductVersion(), false, productVersion))
    return false;
  // Comes after the expansion, so a failed expansion ends the script even when the versions are
  // linked and its result would be dropped.
  if (versionInfo.GetLinkFileAndProductVersion() || productVersion.empty()) productVersion = fileVersion;
  String numbers;
  if (fileVersion == u"0.0.0.0" && FourNumbers(productVersion, numbers)) fileVersion = numbers;
  if (scriptCallback) {
    bool skip = false;
    // Runs before any version line is added, so its changes to the two texts reach both the
    // numeric statements and the string values.
    scriptCallback(fileVersion, productVersion, skip);
    if (skip) return false;
  }
  // The loop below writes only names found in `keys`; these blank entries make sure that both
  // version strings appear.
  if (keys.IndexOfName(u"FileVersion") < 0) keys.Add(u"FileVersion=");
  if (keys.IndexOfName(u"ProductVersion") < 0) keys.Add(u"ProductVersion=");

  sList.Add(u"FILEVERSION " + Commas(fileVersion));
  // This statement needs numbers, so a product version such as "2.0 beta", without four of them,
  // falls back to the file version.
  sList.Add(u"PRODUCTVERSION " + Commas(FourNumbers(productVersion, numbers) ? numbers : fileVersion));
  sList.Add(u"FILEFLAGSMASK 0x3FL");
  sList.Add(u"FILEFLAGS " + GetFileFlagString(&versionInfo));
  sList.Add(u"FILEOS 0x40004L");
  if (versionInfo.GetIsDLLFileType())
    sList.Add(u"FILETYPE 0x2L");
  else if (versionInfo.GetIsDriverFileType())
    sList.Add(u"FILETYPE 0x3L");
  else if (versionInfo.GetIsVXDFileType())
    sList.Add(u"FILETYPE 0x5L");
  else
    sList.Add(u"FILETYPE 0x1L");
  sList.Add(u"FILESUBTYPE 0x" + IntToHex(versionInfo.GetFileSubType(), 2) + u"L");

  const uint32_t locale = static_cast<uint32_t>(versionInfo.GetLocale());
  const uint32_t codePage = static_cast<uint32_t>(versionInfo.GetCodePage());
  sList.Add(u"BEGIN");
  sList.Add(u"    BLOCK \"StringFileInfo\"");
  sList.Add(u"    BEGIN");
  // The block name has to agree with the Translation value below, because readers such as
  // StringTablePrefix build it from there. Locale 1033 and code page 1252 give "040904E4" here and
  // 0x0409, 1252 there.
  sList.Add(u"         BLOCK \"" + IntToHex(locale, 4) + IntToHex(codePage, 4) + u"\"");
  sList.Add(u"         BEGIN");
  for (int i = 0; i < keys.Count(); ++i) {
    const String name = keys.Names(i);
    String value = keys.Values(name);
    // Both placeholders are replaced before the expansion, so the callback receives the project
    // name in their place.
    value = StringReplace(value, u"$(ModuleName)", msbuildProjectName, {rfReplaceAll, rfIgnoreCase});
    value = StringReplace(value, u"$(MSBuildProjectName)", msbuildProjectName, {rfReplaceAll, rfIgnoreCase});
    String expanded;
    if (!versionInfo.TryExpandExpression(name, value, false, expanded)) return false;
    if (SameText(name, u"FileVersion")) {
      // With auto-update on, the version worked out above replaces the key's text, though that
      // text must still expand without failure. Both version lines are written even when blank.
      if (!versionInfo.GetAutoUpdateFileVersionString()) fileVersion = expanded;
      sList.Add(ValueLine(name, fileVersion));
    } else if (SameText(name, u"ProductVersion")) {
      if (!versionInfo.GetAutoUpdateProductVersionString()) productVersion = expanded;
      sList.Add(ValueLine(name, productVersion));
    } else if (!Trim(expanded).empty()) {
      // Other keys whose expanded text is blank are left out of the script.
      sList.Add(ValueLine(name, expanded));
    }
  }
  sList.Add(u"         END");
  sList.Add(u"    END");
  sList.Add(u"    BLOCK \"VarFileInfo\"");
  sList.Add(u"    BEGIN");
  sList.Add(u"         VALUE \"Translation\", 0x" + IntToHex(locale, 4) + u", " + IntToStr(codePage));
  sList.Add(u"    END");
  sList.Add(u"END");
  return true;
}

}  // namespace ql
