// Whole text files as the text actions read and write them: the encoding taken from a byte-order
// mark or from the bytes, kept for the write back; a file is replaced through a temporary file and
// a rename, so that a failed write leaves the old file. Also the natural text order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/Exception.h"
#include "base/Text.h"

namespace ql {
class TEncoding;
}

namespace ql::filepack {

// A file whose bytes are not text in its encoding: it is never rewritten.
QL_DECLARE_EXCEPTION(ETextDecodeError, Exception);

struct TTextFile {
  String Text;                          // without the mark
  const TEncoding* Encoding = nullptr;  // as read
  bool HasBOM = false;
};

enum class TDetect {
  Bytes,    // a mark; else all ASCII -> ASCII, valid UTF-8 -> UTF-8, else the ANSI code page
  MarkOnly  // a mark; else the ANSI code page
};

// Raises the file system's errors for a file that cannot be read, ETextDecodeError for bytes that
// do not decode in the encoding found (a damaged mark-led file, bytes the code page lacks).
TTextFile ReadTextFile(const std::string& path, TDetect detect);

// The tail of ReadTextFile: the encoding found from the bytes of a whole file, then its text.
TTextFile DecodeTextBytes(const std::string& bytes, const std::string& path, TDetect detect);

// A file as ReadTextFile finds it, but an ASCII or UTF-8 one (well formed) is left as its bytes,
// for a reader that decodes it a piece at a time: Bytes holds the file, its mark the first Mark
// of them, and Text is empty. Any other encoding is decoded (Bytes empty). Raises as ReadTextFile.
struct TTextBytes : TTextFile {
  std::string Bytes;
  size_t Mark = 0;
};
TTextBytes ReadTextBytes(const std::string& path, TDetect detect);

// The UTF-16 length of well-formed UTF-8.
size_t Utf16Length(std::string_view utf8);

// Writes the text in the encoding (none: UTF-16 little-endian), its mark first when writeBOM.
void WriteTextFile(const std::string& path, StringView text, const TEncoding* encoding, bool writeBOM);

// A text as a string list holds it: split at CR LF, CR and LF (a final line break leaves an empty
// last line); joined with CR LF, nothing after the last line.
std::vector<String> SplitLines(StringView text);
String JoinLines(const std::vector<String>& lines);

// Natural order: runs of digits compare by their value, other text ignoring ASCII case.
int NaturalCompare(StringView a, StringView b);

}  // namespace ql::filepack
