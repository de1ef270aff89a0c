// Whole text files in and out with encoding detection, and small facts about files.
#include "core/foundation/Files.h"

#include "core/foundation/Path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "base/Format.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

static_assert(std::endian::native == std::endian::little, "UTF-16LE is written as memory");

constexpr size_t kChunk = 64 * 1024;

// The name up to and including the dot of its extension (either separator ends the search).
String ReplaceExtWithDot(StringView name) {
  for (size_t i = name.size(); i-- > 0;) {
    const Char c = name[i];
    if (c == u'/' || c == u'\\' || c == u':') break;
    if (c == u'.') return String(name.substr(0, i)) + u".";
  }
  return String(name) + u".";
}

// Where the reader takes its bytes from: a file (read errors raise with the file name) or a
// TStream. Rewind goes back to where reading started.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual size_t Read(uint8_t* buffer, size_t count) = 0;
  virtual void Rewind() = 0;
  // Bytes left from where reading started; 0 when unknown.
  virtual int64_t SizeHint() = 0;

  size_t ReadFull(uint8_t* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
      const size_t n = Read(buffer + done, count - done);
      if (n == 0) break;
      done += n;
    }
    return done;
  }
};

class FileSource final : public ByteSource {
 public:
  explicit FileSource(IReadableFile& file) : file_(file) {}
  size_t Read(uint8_t* buffer, size_t count) override { return file_.Read(buffer, count); }
  void Rewind() override { file_.Rewind(); }
  int64_t SizeHint() override { return static_cast<int64_t>(file_.Size()); }

 private:
  IReadableFile& file_;
};

class StreamSource final : public ByteSource {
 public:
  explicit StreamSource(TStream& stream) : stream_(stream), start_(stream.Position()) {}
  size_t Read(uint8_t* buffer, size_t count) override {
    const int64_t n = stream_.Read(buffer, static_cast<int64_t>(count));
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  void Rewind() override { stream_.SetPosition(start_); }
  int64_t SizeHint() override {
    const int64_t left = stream_.Size() - start_;
    return left > 0 ? left : 0;
  }

 private:
  TStream& stream_;
  int64_t start_;
};

// Reads the rest of the source as well-formed UTF-8, starting with the `fill` bytes already in
// `in` (of which the first `skip` are a byte-order mark). False when the bytes are not well-formed;
// the caller then rewinds and decodes another way.
bool ReadUtf8(ByteSource& src, uint8_t* in, size_t fill, size_t skip, String& out, bool& nonAscii) {
  const int64_t hint = src.SizeHint();
  if (hint > static_cast<int64_t>(skip)) {
    out.reserve(static_cast<size_t>(hint) - skip);
    AdviseHugePages(out.data(), out.capacity() * sizeof(Char));
  }
  std::unique_ptr<char16_t[]> units(new char16_t[kChunk]);
  size_t start = skip;
  bool first = true;
  for (;;) {
    const Utf8Decoded r =
        DecodeUtf8Strict(std::string_view(reinterpret_cast<const char*>(in) + start, fill - start), units.get());
    if (r.nonAscii) nonAscii = true;
    if (r.malformed) return false;
    const size_t used = r.consumed;
    size_t produced = r.produced;
    const char16_t* p = units.get();
    if (first && produced > 0) {
      first = false;
      if (p[0] == 0xFEFF) {  // a mark inside the text after the byte-order mark, as the reader drops
        ++p;
        --produced;
      }
    }
    out.append(p, produced);
    const size_t left = fill - start - used;
    std::memmove(in, in + start + used, left);
    const size_t n = src.ReadFull(in + left, kChunk - left);
    if (n == 0) return left == 0;
    fill = left + n;
    start = 0;
  }
}

TBytes ReadAll(ByteSource& src) {
  TBytes all;
  const int64_t hint = src.SizeHint();
  all.resize(static_cast<size_t>(hint) + 1);  // one more so the end is seen in one pass
  size_t used = 0;
  for (;;) {
    if (used == all.size()) all.resize(all.size() * 2 + kChunk);
    const size_t n = src.Read(all.data() + used, all.size() - used);
    if (n == 0) break;
    used += n;
  }
  all.resize(used);
  return all;
}

String Load(ByteSource& src, const TEncoding*& encoding, bool& hasByteOrderMark) {
  std::unique_ptr<uint8_t[]> in(new uint8_t[kChunk]);
  const size_t fill = src.ReadFull(in.get(), kChunk);
  const TEncoding* found = encoding;
  const size_t preamble = TEncoding::GetBufferEncoding(in.get(), fill, found, nullptr);
  hasByteOrderMark = preamble > 0;

  if (found == nullptr || found->CodePage() == 65001) {
    String out;
    bool nonAscii = false;
    if (ReadUtf8(src, in.get(), fill, preamble, out, nonAscii)) {
      encoding = found ? found : nonAscii ? TEncoding::UTF8() : TEncoding::ASCII();
      return out;
    }
  }
  in.reset();

  // Not well-formed UTF-8, or another encoding: the whole byte range at once.
  src.Rewind();
  const TBytes all = ReadAll(src);
  size_t from = preamble;
  if (found == nullptr) {
    const int kind = TByteInfo::DetectUTF8Encoding(all);
    found = kind == 0 ? TEncoding::ASCII() : kind == 1 ? TEncoding::UTF8() : TEncoding::ANSI();
    from = 0;
  } else if (found->CodePage() == 1200) {
    from = 0;  // the mark decodes to U+FEFF and is dropped below
  }
  if (from > all.size()) from = all.size();
  String text = found->GetString(all.data() + from, all.size() - from);
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
  encoding = found;
  return text;
}

// Writes the text's bytes in the encoding to the stream, in pieces for the common encodings.
void WriteEncoded(TStream& out, StringView text, const TEncoding* encoding) {
  const int cp = encoding->CodePage();
  if (cp == 1200) {
    out.WriteBuffer(text.data(), static_cast<int64_t>(text.size() * 2));
    return;
  }
  if (cp != 65001) {
    out.WriteBytes(encoding->GetBytes(text));
    return;
  }
  constexpr size_t kUnits = 256 * 1024;  // few large writes: a system call costs more than a copy
  std::unique_ptr<char[]> bytes(new char[kUnits * 3]);
  size_t i = 0;
  while (i < text.size()) {
    size_t n = std::min(kUnits, text.size() - i);
    // Keep a surrogate pair together.
    if (i + n < text.size() && IsHighSurrogate(text[i + n - 1])) --n;
    const size_t len = EncodeUtf8(text.substr(i, n), bytes.get());
    out.WriteBuffer(bytes.get(), static_cast<int64_t>(len));
    i += n;
  }
}

int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<int64_t>(era) * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Local time of a Unix time as a TDateTime; `dosPrecision` cuts seconds down to an even number.
TDateTime LocalDateTime(time_t t, long nanos, bool dosPrecision) {
  struct tm tm;
  if (!localtime_r(&t, &tm)) return 0;
  const int64_t days =
      DaysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday)) -
      DaysFromCivil(1899, 12, 30);
  int sec = tm.tm_sec;
  double ms = 0;
  if (dosPrecision)
    sec &= ~1;
  else
    ms = static_cast<double>(nanos / 1000000);
  const double secs = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + sec + ms / 1000.0;
  return static_cast<double>(days) + secs / 86400.0;
}

}  // namespace

// ---- TFileReader ----

String TFileReader::LoadFromFile(const String& FileName) {
  return LoadFromFile(FileName, fmOpenRead | fmShareDenyWrite);
}

String TFileReader::LoadFromFile(const String& FileName, const TEncoding*& Encoding) {
  return LoadFromFile(FileName, fmOpenRead | fmShareDenyWrite, Encoding);
}

String TFileReader::LoadFromFile(const String& FileName, const TEncoding*& Encoding, bool& hasByteOrderMark) {
  return LoadFromFile(FileName, fmOpenRead | fmShareDenyWrite, Encoding, hasByteOrderMark);
}

String TFileReader::LoadFromFile(const String& FileName, uint16_t mode) {
  const TEncoding* encoding = nullptr;
  return LoadFromFile(FileName, mode, encoding);
}

String TFileReader::LoadFromFile(const String& FileName, uint16_t mode, const TEncoding*& Encoding) {
  bool bom = false;
  return LoadFromFile(FileName, mode, Encoding, bom);
}

String TFileReader::LoadFromFile(const String& FileName, uint16_t mode, const TEncoding*& Encoding,
                                 bool& hasByteOrderMark) {
  (void)mode;  // a reader only reads, and Linux has no share modes
  const std::unique_ptr<IReadableFile> file = CurrentFileSystem().OpenFile(ToUtf8(FileName));
  FileSource source(*file);
  return Load(source, Encoding, hasByteOrderMark);
}

String TFileReader::LoadFromFileBounded(const String& FileName, uint64_t maxSize) {
  TReadOptions options;
  options.MaxSize = maxSize;
  const std::unique_ptr<IReadableFile> file = CurrentFileSystem().OpenFile(ToUtf8(FileName), options);
  FileSource source(*file);
  const TEncoding* encoding = nullptr;
  bool bom = false;
  return Load(source, encoding, bom);
}

String TFileReader::LoadFromStream(TStream& Stream) {
  const TEncoding* encoding = nullptr;
  return LoadFromStream(Stream, encoding);
}

String TFileReader::LoadFromStream(TStream& Stream, const TEncoding*& Encoding) {
  bool bom = false;
  return LoadFromStream(Stream, Encoding, bom);
}

String TFileReader::LoadFromStream(TStream& Stream, const TEncoding*& Encoding, bool& hasByteOrderMark) {
  StreamSource source(Stream);
  return Load(source, Encoding, hasByteOrderMark);
}

// ---- TFileWriter ----

namespace {

// fmCreate writes the whole file (replaced, see WriteWholeFile); another mode opens the file as
// TFileStream does and writes over it in place, which is what such a caller asks for.
void WriteFile(const String& filename, uint16_t mode, const std::function<void(TStream&)>& write) {
  if ((mode & fmCreate) == fmCreate) {
    WriteWholeFile(filename, [&](TStream& file) {
      write(file);
      return true;
    });
    return;
  }
  TFileStream file(filename, mode);
  write(file);
}

}  // namespace

void TFileWriter::SaveToFile(const String& filename, StringView value, uint16_t mode, bool writeBOM,
                             const TEncoding* Encoding) {
  if (!Encoding) Encoding = TEncoding::Unicode();
  WriteFile(filename, mode, [&](TStream& file) {
    if (writeBOM) file.WriteBytes(Encoding->GetPreamble());
    WriteEncoded(file, value, Encoding);
  });
}

void TFileWriter::SaveToFile(const String& filename, StringView value, bool writeBOM, const TEncoding* Encoding) {
  SaveToFile(filename, value, fmCreate, writeBOM, Encoding);
}

void TFileWriter::SaveToFile(const String& filename, TStream& value, uint16_t mode, bool writeBOM,
                             const TEncoding* Encoding) {
  if (!Encoding) Encoding = TEncoding::Unicode();
  WriteFile(filename, mode, [&](TStream& file) {
    if (writeBOM) file.WriteBytes(Encoding->GetPreamble());
    file.CopyFrom(value, 0);
  });
}

void TFileWriter::SaveToFile(const String& filename, TStream& value, bool writeBOM, const TEncoding* Encoding) {
  SaveToFile(filename, value, fmCreate, writeBOM, Encoding);
}

// ---- TByteInfo ----

int TByteInfo::DetectUTF8Encoding(const TBytes& bytes) { return DetectUTF8Encoding(bytes.data(), bytes.size()); }

int TByteInfo::DetectUTF8Encoding(const uint8_t* data, size_t size) {
  size_t i = 0;
  while (i + 8 <= size) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    if (word & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < size && data[i] < 0x80) ++i;
  if (i == size) return 0;
  // Looser than the strict codec: every E1-EF lead takes any two continuation bytes, so text
  // holding encoded surrogates (ED A0-BF ..) still counts as UTF-8 rather than the code page.
  while (i < size) {
    const uint8_t b = data[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return 2;
    }
    if (size - i < len || data[i + 1] < lo || data[i + 1] > hi) return 2;
    for (size_t k = 2; k < len; ++k)
      if ((data[i + k] & 0xC0) != 0x80) return 2;
    i += len;
  }
  return 1;
}

// ---- TFileInfo ----

TDateTime TFileInfo::GetFileDateTime(const String& fileName) {
  struct stat st;
  if (::stat(ToUtf8(fileName).c_str(), &st) != 0) return 0;
  return LocalDateTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec, false);
}

bool TFileInfo::GetFileInfo(const String& TheFile, TDateTime& ACreatedDate, TDateTime& AModifiedDate, int64_t& ASize) {
  const std::string path = ToUtf8(TheFile);
  struct statx sx;
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  if (S_ISDIR(sx.stx_mode)) return false;
  // Without a birth time on this file system the last write stands in for it.
  const struct statx_timestamp& born = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
  ACreatedDate = LocalDateTime(static_cast<time_t>(born.tv_sec), born.tv_nsec, true);
  AModifiedDate = LocalDateTime(static_cast<time_t>(sx.stx_mtime.tv_sec), 0, true);
  ASize = static_cast<int64_t>(sx.stx_size);
  return true;
}

String TFileInfo::GetTemporaryFileName(const String& Prefix, const String& tempPath) {
  String folder = tempPath.empty() ? TBuildTempFolder::Path() : tempPath;
  if (folder.back() != u'/' && folder.back() != u'\\') folder.push_back(u'/');
  std::string name = ToUtf8(folder + Prefix.substr(0, 3)) + "XXXXXX.tmp";
  const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) return String();
  ::close(fd);
  return FromUtf8(name);
}

String TFileInfo::GetUniqueTempFile(const String& Prefix, const String& Ext) {
  const String folder = TBuildTempFolder::Path();
  // A bound keeps a folder full of pre-made names from holding the caller forever.
  constexpr int kMaxTries = 100000;
  for (int n = 0; n < kMaxTries; ++n) {
    const String name = folder + Prefix + (n == 0 ? String() : IntToStr(n)) + Ext;
    const int fd = ::open(ToUtf8(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) return String();
  }
  return String();
}

bool TFileInfo::IsFileSameExceptExt(const String& file1, const String& file2) {
  return SameText(ReplaceExtWithDot(file1), ReplaceExtWithDot(file2));
}

String TFileInfo::GetFileCRC(const String& filename) {
  int fd = -1;
  try {
    fd = OpenRegularFile(ToUtf8(filename));
  } catch (const EFileOpenError& e) {
    throw EInOutError(e.Message());
  }
  uLong crc = crc32(0L, Z_NULL, 0);
  // A read into a buffer that is not 32-byte aligned makes the kernel's copy several times slower,
  // and the heap only promises 16: the block is page-aligned.
  struct alignas(4096) TBlock {
    uint8_t Bytes[kChunk];
  };
  std::unique_ptr<TBlock> block(new TBlock);
  uint8_t* const buf = block->Bytes;
  for (;;) {
    const ssize_t n = ::read(fd, buf, kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      throw EInOutError(Format(u"Cannot read file \"%s\". %s", filename, SysErrorMessage(err)));
    }
    if (n == 0) break;
    crc = crc32(crc, buf, static_cast<uInt>(n));
  }
  ::close(fd);
  String result(1, u'$');
  result += IntToHex(static_cast<uint32_t>(crc), 8);
  return result;
}

// ---- TOrvelMemoryStream ----

TOrvelMemoryStream::TOrvelMemoryStream(TStream& sourceStream) {
  const int64_t pos = sourceStream.Position();
  sourceStream.SetPosition(0);
  data_ = sourceStream.ReadToEnd();
  pos_ = 0;
  sourceStream.SetPosition(pos);
}

}  // namespace ql
