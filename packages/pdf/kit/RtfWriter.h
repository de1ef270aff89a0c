// A rich-text document of a PDF's text: each line of a page one paragraph (its cells apart by
// tabs), a page break between pages. Characters outside ASCII go as Unicode escapes with "?" for
// readers that know none; the text needs no code page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "packages/pdf/kit/PageText.h"

namespace ql::pdfpack::kit {

// The UTF-8 text as RTF body text: "\", "{" and "}" escaped, a tab as "\tab", other control
// characters dropped, every character above U+007F as "\uN\'3f" (N the signed 16-bit code unit, "?" for
// readers without Unicode, one escape for each half of a surrogate pair).
std::string RtfEscaped(std::string_view utf8);

// The whole document, pages in order.
std::string RtfDocument(const std::vector<std::vector<TTextLine>>& pages);

}  // namespace ql::pdfpack::kit
