// The page ranges of the insert-text action: page numbers and ranges from 1, separated by commas
// ("1", "2-3", "1,4-", where "4-" runs to the last page). Stateless; safe from any thread.
#pragma once

#include <vector>

#include "base/Text.h"

namespace ql::pdfpack::kit {

// The pages of the range in a document of `pageCount` pages, each once, in the order given.
// Raises an Exception for text that is no range and for a page beyond the document.
std::vector<int> ParsePageRange(StringView range, int pageCount);

}  // namespace ql::pdfpack::kit
