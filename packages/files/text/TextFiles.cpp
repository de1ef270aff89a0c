// Whole text files of the text actions.
#include "packages/files/text/TextFiles.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"

namespace ql::filepack {

namespace {

// Eight bytes at `p`, all below 128.
bool AllAscii8(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ull) == 0;
}

// 0 all below 128, 1 well-formed UTF-8, 2 anything else.
int Classify(const uint8_t* p, size_t n) {
  bool ascii = true;
  size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && AllAscii8(p + i)) {
      i += 8;
      continue;
    }
    const uint8_t c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    ascii = false;
    size_t extra;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return 2;
    }
    if (i + extra >= n) return 2;
    for (size_t k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return 2;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return 2;
    i += extra + 1;
  }
  return ascii ? 0 : 1;
}

// How many bytes at the end of a piece begin a UTF-8 sequence the piece does not finish.
size_t UnfinishedTail(const uint8_t* p, size_t n) {
  size_t back = 0;
  while (back < 3 && back < n && (p[n - 1 - back] & 0xC0) == 0x80) ++back;
  if (back == n) return 0;
  const uint8_t lead = p[n - 1 - back];
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return length > back + 1 ? back + 1 : 0;
}

// An ASCII or UTF-8 file decoded a piece at a time, so that its bytes and its text are never
// held whole side by side. Null when its bytes turn out to be neither, the file rewound.
std::optional<String> ReadUtf8(IReadableFile& file, size_t skip, bool& ascii) {
  constexpr size_t kPiece = size_t{1} << 20;
  std::string buffer(kPiece + 4, '\0');
  String text;
  text.reserve(file.Size() > skip ? static_cast<size_t>(file.Size()) - skip : 0);
  ascii = true;
  size_t kept = 0;  // an unfinished sequence carried to the next piece
  for (;;) {
    const size_t n = file.Read(buffer.data() + kept, kPiece);
    const auto* data = reinterpret_cast<const uint8_t*>(buffer.data());
    const size_t size = kept + n;
    size_t begin = skip < size ? skip : size;
    skip -= begin;
    const size_t tail = n == 0 ? 0 : UnfinishedTail(data + begin, size - begin);
    const size_t end = size - tail;
    const int kind = Classify(data + begin, end - begin);
    if (kind == 2) {
      file.Rewind();
      return std::nullopt;
    }
    ascii = ascii && kind == 0;
    if (end > begin) text += TEncoding::UTF8()->GetString(data + begin, end - begin);
    if (n == 0) return text;
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(end), buffer.begin() + static_cast<std::ptrdiff_t>(size),
              buffer.begin());
    kept = tail;
  }
}

}  // namespace

TTextFile ReadTextFile(const std::string& path, TDetect detect) {
  std::unique_ptr<IReadableFile> opened = CurrentFileSystem().OpenFile(path);
  {
    // The mark decides the encoding; without one the bytes do (ASCII, UTF-8), and only files of
    // neither are read whole.
    uint8_t head[4];
    size_t got = 0;
    while (got < sizeof head)
      if (const size_t n = opened->Read(head + got, sizeof head - got); n > 0)
        got += n;
      else
        break;
    TTextFile file;
    const size_t mark = TEncoding::GetBufferEncoding(head, got, file.Encoding, nullptr);
    opened->Rewind();
    if ((!file.Encoding && detect == TDetect::Bytes) || file.Encoding == TEncoding::UTF8()) {
      bool ascii = false;
      if (std::optional<String> text = ReadUtf8(*opened, mark, ascii)) {
        file.HasBOM = mark > 0;
        if (!file.Encoding) file.Encoding = ascii ? TEncoding::ASCII() : TEncoding::UTF8();
        file.Text = std::move(*text);
        return file;
      }
      if (file.Encoding == TEncoding::UTF8())
        throw ETextDecodeError(u"Cannot read file \"" + FromUtf8(path) + u"\". Its bytes are not valid UTF-8");
    }
  }
  std::string bytes;
  {
    std::string piece(size_t{1} << 16, '\0');
    while (const size_t n = opened->Read(piece.data(), piece.size())) bytes.append(piece, 0, n);
  }
  return DecodeTextBytes(bytes, path, detect);
}

TTextFile DecodeTextBytes(const std::string& bytes, const std::string& path, TDetect detect) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  TTextFile file;
  const size_t mark = TEncoding::GetBufferEncoding(data, bytes.size(), file.Encoding, nullptr);
  file.HasBOM = mark > 0;
  const uint8_t* body = data + mark;
  const size_t size = bytes.size() - mark;
  if (!file.Encoding) {
    const int kind = detect == TDetect::Bytes ? Classify(body, size) : 2;
    file.Encoding = kind == 0 ? TEncoding::ASCII() : kind == 1 ? TEncoding::UTF8() : TEncoding::ANSI();
    // ASCII and well-formed UTF-8 decode as they are; the rest is checked by a round trip.
    if (kind != 2) {
      file.Text = file.Encoding->GetString(body, size);
      return file;
    }
  } else if (file.Encoding == TEncoding::UTF8() && Classify(body, size) == 2) {
    throw ETextDecodeError(u"Cannot read file \"" + FromUtf8(path) + u"\". Its bytes are not valid UTF-8");
  }
  file.Text = file.Encoding->GetString(body, size);
  if (file.Encoding != TEncoding::UTF8()) {
    const TBytes again = file.Encoding->GetBytes(file.Text);
    if (again.size() != size || !std::equal(again.begin(), again.end(), body))
      throw ETextDecodeError(u"Cannot read file \"" + FromUtf8(path) + u"\". Its bytes are not valid " +
                             file.Encoding->EncodingName());
  }
  return file;
}

TTextBytes ReadTextBytes(const std::string& path, TDetect detect) {
  TTextBytes file;
  std::string bytes = CurrentFileSystem().ReadFile(path);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t mark = TEncoding::GetBufferEncoding(data, bytes.size(), file.Encoding, nullptr);
  if ((!file.Encoding && detect == TDetect::Bytes) || file.Encoding == TEncoding::UTF8()) {
    const int kind = Classify(data + mark, bytes.size() - mark);
    if (kind != 2) {
      file.HasBOM = mark > 0;
      if (!file.Encoding) file.Encoding = kind == 0 ? TEncoding::ASCII() : TEncoding::UTF8();
      file.Mark = mark;
      file.Bytes = std::move(bytes);
      return file;
    }
  }
  static_cast<TTextFile&>(file) = DecodeTextBytes(bytes, path, detect);
  return file;
}

size_t Utf16Length(std::string_view utf8) {
  const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
  const size_t n = utf8.size();
  size_t units = 0, i = 0;
  // A character is one unit, two from a lead byte of four on; continuation bytes add none.
  while (i < n) {
    if (i + 8 <= n && AllAscii8(p + i)) {
      units += 8;
      i += 8;
      continue;
    }
    units += static_cast<size_t>((p[i] & 0xC0) != 0x80) + static_cast<size_t>(p[i] >= 0xF0);
    ++i;
  }
  return units;
}

void WriteTextFile(const std::string& path, StringView text, const TEncoding* encoding, bool writeBOM) {
  if (!encoding) encoding = TEncoding::Unicode();
  if (!writeBOM) {
    // Written as encoded: a large text is not copied once more.
    const TBytes body = encoding->GetBytes(text);
    CurrentFileSystem().ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    return;
  }
  std::string bytes;
  if (writeBOM) {
    const TBytes mark = encoding->GetPreamble();
    bytes.assign(mark.begin(), mark.end());
  }
  const TBytes body = encoding->GetBytes(text);
  bytes.append(body.begin(), body.end());
  CurrentFileSystem().ReplaceFile(path, bytes);
}

std::vector<String> SplitLines(StringView text) {
  std::vector<String> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

String JoinLines(const std::vector<String>& lines) {
  String text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += u"\r\n";
    text += lines[i];
  }
  return text;
}

int NaturalCompare(StringView a, StringView b) {
  auto digit = [](Char c) { return c >= u'0' && c <= u'9'; };
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      size_t zi = i, zj = j;
      while (zi + 1 < ei && a[zi] == u'0') ++zi;
      while (zj + 1 < ej && b[zj] == u'0') ++zj;
      // By value, as digit text: runs may be longer than any number type.
      if (ei - zi != ej - zj) return ei - zi < ej - zj ? -1 : 1;
      for (size_t k = 0; k < ei - zi; ++k)
        if (a[zi + k] != b[zj + k]) return a[zi + k] < b[zj + k] ? -1 : 1;
      // Equal values: fewer leading zeros first.
      if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    const Char x = AsciiUpper(a[i]), y = AsciiUpper(b[j]);
    if (x != y) {
      // A digit run sorts before other text, as a file browser orders names.
      if (digit(a[i]) != digit(b[j])) return digit(a[i]) ? -1 : 1;
      return x < y ? -1 : 1;
    }
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace ql::filepack
