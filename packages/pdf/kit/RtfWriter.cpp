// The RTF output (RtfWriter.h).
#include "packages/pdf/kit/RtfWriter.h"

#include <cstdint>

#include "base/Text.h"

namespace ql::pdfpack::kit {

std::string RtfEscaped(std::string_view utf8) {
  std::string out;
  for (char16_t unit : FromUtf8(utf8)) {
    if (unit == '\\' || unit == '{' || unit == '}') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit == '\t') {
      out += "\\tab ";
    } else if (unit < 0x20 || unit == 0x7F) {
      continue;
    } else if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else {
      // The fallback "?" as a hex escape: a reader that skips the rest of the word after "\u" (unrtf
      // does) then loses nothing.
      out += "\\u" + std::to_string(static_cast<int16_t>(unit)) + "\\'3f";
    }
  }
  return out;
}

std::string RtfDocument(const std::vector<std::vector<TTextLine>>& pages) {
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Helvetica;}}\n\\f0\\fs22\n";
  for (size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) out += "\\page\n";
    for (const TTextLine& line : pages[p]) {
      out += "\\pard ";
      for (size_t c = 0; c < line.size(); ++c) {
        if (c > 0) out += "\\tab ";
        out += RtfEscaped(line[c].Text);
      }
      out += "\\par\n";
    }
  }
  return out + "}\n";
}

}  // namespace ql::pdfpack::kit
