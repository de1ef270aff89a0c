// Page ranges of the insert-text action against a document's page count.
#include "packages/pdf/kit/PageRange.h"

#include <gtest/gtest.h>

#include "base/Exception.h"

namespace ql::pdfpack::kit {
namespace {

// Checks ParsePageRange against small documents, first with ranges it accepts and then with text
// it must refuse. The accepted cases use four pages, so "2-" ends at 4; they also show that the
// written order is kept and that an overlap such as "1-2,2-3" gives page 2 once.
TEST(PageRange, PagesOfARange) {
  struct Case {
    const char16_t* range;
    std::vector<int> pages;
  } cases[] = {
      {u"1", {1}}, {u"2-3", {2, 3}}, {u" 3 , 1 ", {3, 1}}, {u"2-", {2, 3, 4}}, {u"1-2,2-3", {1, 2, 3}}, {u"4-4", {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.range));
    EXPECT_EQ(ParsePageRange(c.range, 4), c.pages);
  }
}

// Malformed text and a page out of bounds raise different messages, and both are compared in full.
TEST(PageRange, TextThatIsNoRangeAndPagesBeyondTheDocument) {
  for (const char16_t* bad : {u"", u"0", u"a", u"3-1", u"1,,2", u"-2", u"1.5", u"1-2-3"}) {
    SCOPED_TRACE(ToUtf8(bad));
    try {
      ParsePageRange(bad, 4);
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"Invalid page range: " + String(bad));
    }
  }
  try {
    ParsePageRange(u"2-5", 3);
    ADD_FAILURE() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Page 5 is beyond the last page of the document (3)");
  }
  // An open range that begins past the end is an error, not an empty list.
  EXPECT_THROW(ParsePageRange(u"4-", 3), Exception);
}

}  // namespace
}  // namespace ql::pdfpack::kit
