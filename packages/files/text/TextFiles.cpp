// Whole text files of the text actions.
#include "packages/files/text/TextFiles.h"

#include <algorithm>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"

namespace ql::filepack {

namespace {

// 0 all below 128, 1 well-formed UTF-8, 2 anything else.
int Classify(const uint8_t* p, size_t n) {
  bool ascii = true;
  size_t i = 0;
  while (i < n) {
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

}  // namespace

TTextFile ReadTextFile(const std::string& path, TDetect detect) {
  const std::string bytes = CurrentFileSystem().ReadFile(path);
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
