// The HTML subset the PDF actions lay out, turned into the markup the text layout takes: bold,
// italic, underline, strike-through, sub- and superscript, fixed pitch, big and small, font colour,
// face and size, headings, line and paragraph breaks, preformatted text and character entities.
// Other tags are dropped with their text kept; the contents of head, style, script and title go.
// The result is always well-formed: text is escaped and every opened element is closed.
// Stateless; safe from any thread.
#pragma once

#include <string>

#include "base/Text.h"

namespace ql::pdfpack::kit {

// UTF-8 markup of the HTML text.
std::string HtmlToMarkup(StringView html);

}  // namespace ql::pdfpack::kit
