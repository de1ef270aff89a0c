// Page ranges.
#include "packages/pdf/kit/PageRange.h"

#include <algorithm>

#include "base/Exception.h"
#include "base/Format.h"
#include "platform/rtl/SysUtils.h"

namespace ql::pdfpack::kit {

namespace {

// A page number of the range: digits only, at least 1.
bool PageNumber(const String& text, int& page) {
  // Nine digits at most keeps the value, up to 999999999, within a 32-bit int.
  if (text.empty() || text.size() > 9) return false;
  for (Char c : text)
    if (c < u'0' || c > u'9') return false;
  page = StrToIntDef(text, 0);
  return page >= 1;
}

}  // namespace

std::vector<int> ParsePageRange(StringView range, int pageCount) {
  std::vector<int> pages;
  auto bad = [&] { return Exception(u"Invalid page range: " + String(range)); };
  size_t start = 0;
  // "<=" and not "<": an empty range, or one ending in a comma, still yields an empty item, which
  // is then refused.
  while (start <= range.size()) {
    size_t end = range.find(u',', start);
    if (end == StringView::npos) end = range.size();
    const String item = Trim(range.substr(start, end - start));
    start = end + 1;
    int first = 0, last = 0;
    const size_t dash = item.find(u'-');
    if (dash == String::npos) {
      if (!PageNumber(item, first)) throw bad();
      last = first;
    } else {
      if (!PageNumber(Trim(item.substr(0, dash)), first)) throw bad();
      // Only the first dash divides, so "1-2-3" leaves "2-3" here and fails the digit test. With
      // nothing after the dash, the maximum keeps "4-" in a 3-page document at 4, so the check
      // below reports page 4.
      const String to = Trim(item.substr(dash + 1));
      if (to.empty())
        last = std::max(first, pageCount);
      else if (!PageNumber(to, last) || last < first)
        throw bad();
    }
    // Checked before the loop, which could otherwise run to hundreds of millions of pages.
    if (last > pageCount)
      throw Exception(Format(u"Page %d is beyond the last page of the document (%d)", last, pageCount));
    for (int page = first; page <= last; ++page)
      if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
  }
  return pages;
}

}  // namespace ql::pdfpack::kit
