// The standard encodings; Windows-1252 by table, other code pages through iconv.
#include "platform/rtl/Encoding.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "base/Exception.h"

namespace ql {

TEncoding::~TEncoding() = default;

namespace {

// 0x80..0x9F of Windows-1252; the five undefined bytes map to themselves, as the platform does.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes below 0x80 and from 0xA0 up equal their code points, so only 0x80..0x9F need the table.
// Its entries are distinct, so decoding bytes and encoding the result gives the same bytes back;
// text with characters outside the page does not survive the opposite trip.
class Ansi1252 final : public TEncoding {
 public:
  TBytes GetPreamble() const override { return {}; }
  TBytes GetBytes(StringView text) const override {
    TBytes out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      const Char c = text[i];
      if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        out.push_back(static_cast<uint8_t>(c));
        continue;
      }
      // The '?' stands unless the table holds the character: U+20AC is at index 0 and becomes
      // 0x80, U+2122 is at index 25 and becomes 0x99.
      uint8_t b = '?';
      for (int k = 0; k < 32; ++k) {
        if (kCp1252High[k] == c) {
          b = static_cast<uint8_t>(0x80 + k);
          break;
        }
      }
      // A surrogate pair is one character, so its low half is skipped and the pair yields one '?',
      // not two. A lone surrogate still yields its own '?'.
      if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i;
      out.push_back(b);
    }
    return out;
  }
  String GetString(const uint8_t* data, size_t size) const override {
    String out(size, u'\0');
    for (size_t i = 0; i < size; ++i) {
      const uint8_t b = data[i];
      out[i] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : b;
    }
    return out;
  }
  int CodePage() const override { return 1252; }
  String EncodingName() const override { return u"Western European (Windows)"; }
};

class Ascii final : public TEncoding {
 public:
  TBytes GetPreamble() const override { return {}; }
  TBytes GetBytes(StringView text) const override {
    TBytes out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      const Char c = text[i];
      if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i;
      out.push_back(c < 0x80 ? static_cast<uint8_t>(c) : '?');
    }
    return out;
  }
  String GetString(const uint8_t* data, size_t size) const override {
    String out(size, u'\0');
    // Bytes from 0x80 up all decode to '?', so unlike with Ansi1252 the original bytes cannot be
    // recovered from the text.
    for (size_t i = 0; i < size; ++i) out[i] = data[i] < 0x80 ? data[i] : u'?';
    return out;
  }
  int CodePage() const override { return 20127; }
  String EncodingName() const override { return u"US-ASCII"; }
};

// Serves both Default() and UTF8(); the flag changes only GetPreamble. GetBytes does not add the
// mark, so whoever writes a file must emit the preamble separately.
class Utf8 final : public TEncoding {
 public:
  explicit Utf8(bool bom) : bom_(bom) {}
  TBytes GetPreamble() const override {
    if (!bom_) return {};
    return {0xEF, 0xBB, 0xBF};
  }
  TBytes GetBytes(StringView text) const override {
    const std::string s = ToUtf8(text);
    return TBytes(s.begin(), s.end());
  }
  String GetString(const uint8_t* data, size_t size) const override {
    return FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  }
  int CodePage() const override { return 65001; }
  String EncodingName() const override { return u"Unicode (UTF-8)"; }

 private:
  bool bom_;
};

class Utf16 final : public TEncoding {
 public:
  explicit Utf16(bool bigEndian) : big_(bigEndian) {}
  TBytes GetPreamble() const override {
    if (big_) return {0xFE, 0xFF};
    return {0xFF, 0xFE};
  }
  TBytes GetBytes(StringView text) const override { return big_ ? ToUtf16BE(text) : ToUtf16LE(text); }
  String GetString(const uint8_t* data, size_t size) const override {
    String out = big_ ? FromUtf16BE(data, size) : FromUtf16LE(data, size);
    if (size % 2) out.push_back(0xFFFD);  // a dangling byte is not a character
    return out;
  }
  int CodePage() const override { return big_ ? 1201 : 1200; }
  String EncodingName() const override { return big_ ? u"Unicode (Big-Endian)" : u"Unicode"; }

 private:
  bool big_;
};

// Any other code page. Each call opens its own converter, so instances are thread-safe.
class IconvEncoding final : public TEncoding {
 public:
  IconvEncoding(int codePage, std::string name) : codePage_(codePage), name_(std::move(name)) {}
  TBytes GetPreamble() const override { return {}; }
  TBytes GetBytes(StringView text) const override {
    // The suffix asks iconv for a similar character where the target lacks the exact one; "?" is
    // used only when iconv still reports an error.
    const std::string target = name_ + "//TRANSLIT";
    // iconv counts bytes, hence the doubled length. The text's memory is passed as it is, which
    // relies on 16-bit units stored low byte first.
    return Convert(target.c_str(), "UTF-16LE", reinterpret_cast<const char*>(text.data()), text.size() * 2, "?");
  }
  String GetString(const uint8_t* data, size_t size) const override {
    // The replacement is U+FFFD spelled as UTF-16LE bytes, because Convert copies it into the
    // output without converting it.
    TBytes b =
        Convert("UTF-16LE", name_.c_str(), reinterpret_cast<const char*>(data), size, std::string("\xFD\xFF", 2));
    return FromUtf16LE(b.data(), b.size());
  }
  int CodePage() const override { return codePage_; }
  String EncodingName() const override { return FromUtf8(name_); }

  static bool Available(const std::string& name) {
    iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
  }

 private:
  // Converts, replacing input that cannot be converted with `replacement` (already in `to`).
  static TBytes Convert(const char* to, const char* from, const char* in, size_t inLen,
                        const std::string& replacement) {
    TBytes out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    // Only a first guess, 36 bytes for 10 bytes of input; the E2BIG branch enlarges it when
    // needed. The added 16 keeps the size above zero, so doubling always gains room.
    out.resize(inLen * 2 + 16);
    char* inp = const_cast<char*>(in);
    size_t inLeft = inLen;
    size_t used = 0;
    while (inLeft > 0) {
      char* outp = reinterpret_cast<char*>(out.data()) + used;
      size_t outLeft = out.size() - used;
      const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
      // iconv advances its pointers and counts even when it stops with an error, so the output
      // made so far is recorded before the error is handled. The output pointer is rebuilt on each
      // pass because a resize may move the buffer.
      used = out.size() - outLeft;
      if (r != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        // No input is skipped here: inp already stands at the first unconverted byte, and the next
        // pass resumes there.
        out.resize(out.size() * 2);
      } else {  // EILSEQ or EINVAL: skip one input unit
        // Skipping two bytes keeps UTF-16LE input aligned on its code units. The step is capped at
        // what remains, since inLeft is unsigned and would wrap if one last byte were skipped as
        // two.
        const size_t skip = std::string_view(from) == "UTF-16LE" ? 2 : 1;
        const size_t step = skip < inLeft ? skip : inLeft;
        inp += step;
        inLeft -= step;
        if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + replacement.size());
        std::copy(replacement.begin(), replacement.end(), out.begin() + used);
        used += replacement.size();
      }
    }
    iconv_close(cd);
    out.resize(used);
    return out;
  }

  int codePage_;
  std::string name_;
};

// Only builds a name, without checking that iconv knows it; GetEncoding does that through
// Available. Outside the switch, 1250 gives "WINDOWS-1250", 28591 gives "ISO-8859-1" and 437 gives
// "CP437".
std::string IconvName(int codePage) {
  switch (codePage) {
    case 20127: return "ASCII";
    case 65001: return "UTF-8";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 12000: return "UTF-32LE";
    case 12001: return "UTF-32BE";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 936: return "GBK";
    case 54936: return "GB18030";
    case 932: return "CP932";
    case 949: return "CP949";
    case 950: return "CP950";
    default: break;
  }
  if (codePage >= 1250 && codePage <= 1258) return "WINDOWS-" + std::to_string(codePage);
  if (codePage >= 28591 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
  return "CP" + std::to_string(codePage);
}

}  // namespace

const TEncoding* TEncoding::ANSI() {
  static const Ansi1252 e;
  return &e;
}
const TEncoding* TEncoding::ASCII() {
  static const Ascii e;
  return &e;
}
const TEncoding* TEncoding::Default() {
  static const Utf8 e(false);
  return &e;
}
const TEncoding* TEncoding::UTF8() {
  static const Utf8 e(true);
  return &e;
}
const TEncoding* TEncoding::Unicode() {
  static const Utf16 e(false);
  return &e;
}
const TEncoding* TEncoding::BigEndianUnicode() {
  static const Utf16 e(true);
  return &e;
}

const TEncoding* TEncoding::GetEncoding(int codePage) {
  // These pages return the shared singletons without taking the lock, which keeps the address
  // comparison in IsStandardEncoding true for them. 65001 gives the variant with a mark, not
  // Default().
  switch (codePage) {
    case 1252: return ANSI();
    case 20127: return ASCII();
    case 65001: return UTF8();
    case 1200: return Unicode();
    case 1201: return BigEndianUnicode();
    default: break;
  }
  // One lock covers both lookup and insertion, so threads asking for the same page get the same
  // object. Entries are not removed or replaced, so a returned pointer stays valid while the map
  // grows.
  static std::mutex lock;
  static std::map<int, std::unique_ptr<IconvEncoding>> cache;
  std::lock_guard<std::mutex> guard(lock);
  auto it = cache.find(codePage);
  if (it != cache.end()) return it->second.get();
  const std::string name = IconvName(codePage);
  // The check comes before cache[codePage] creates a slot, so a rejected page leaves no null entry
  // for a later lookup to return.
  if (codePage <= 0 || !IconvEncoding::Available(name)) throw EEncodingError(u"Invalid code page");
  auto& slot = cache[codePage];
  slot = std::make_unique<IconvEncoding>(codePage, name);
  return slot.get();
}

size_t TEncoding::GetBufferEncoding(const uint8_t* data, size_t size, const TEncoding*& encoding,
                                    const TEncoding* defaultEncoding) {
  // The size test runs before std::equal, so a buffer shorter than the mark is not read, even a
  // null one of size 0. An empty mark counts as no match.
  auto startsWith = [&](const TBytes& mark) {
    return !mark.empty() && size >= mark.size() && std::equal(mark.begin(), mark.end(), data);
  };
  // The parameter is also an input: it must be null on entry for detection to run. If it is set,
  // it stays unchanged whether or not its mark is found.
  if (encoding) return startsWith(encoding->GetPreamble()) ? encoding->GetPreamble().size() : 0;
  for (const TEncoding* e : {UTF8(), Unicode(), BigEndianUnicode()}) {
    if (startsWith(e->GetPreamble())) {
      encoding = e;
      return e->GetPreamble().size();
    }
  }
  encoding = defaultEncoding;
  return 0;
}

// Compares addresses, not code pages, so both UTF-8 singletons qualify, while null and the
// encodings from the iconv cache do not.
bool TEncoding::IsStandardEncoding(const TEncoding* e) {
  return e == ANSI() || e == ASCII() || e == Default() || e == UTF8() || e == Unicode() || e == BigEndianUnicode();
}

}  // namespace ql
