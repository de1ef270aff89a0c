// The RTF output's escapes and its paragraphs and pages.
#include "packages/pdf/kit/RtfWriter.h"

#include <gtest/gtest.h>

namespace ql::pdfpack::kit {
namespace {

TEST(RtfWriter, TextIsEscapedAndNonAsciiGoesAsUnicode) {
  struct Case {
    const char* text;
    const char* rtf;
  } cases[] = {
      {"plain text", "plain text"},
      {"a\\b {c}", "a\\\\b \\{c\\}"},
      {"caf\xc3\xa9s", "caf\\u233\\'3fs"},
      {"\xe2\x82\xac"
       "5",
       "\\u8364\\'3f5"},                                    // the euro sign, then a digit
      {"\xef\xbf\xbd", "\\u-3\\'3f"},                       // U+FFFD: above 32767, negative
      {"\xf0\x9f\x98\x80", "\\u-10179\\'3f\\u-8704\\'3f"},  // outside the first plane: both halves
      {"a\tb", "a\\tab b"},
      {"bell\x07 and del\x7f", "bell and del"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RtfEscaped(c.text), c.rtf);
  }
}

TEST(RtfWriter, LinesAreParagraphsCellsTabsAndPagesBreak) {
  const std::vector<std::vector<TTextLine>> pages = {
      {{{"Name", 0, 0, 0}, {"Price", 0, 0, 0}}, {{"Tea", 0, 0, 0}}},
      {},
      {{{"End", 0, 0, 0}}},
  };
  const std::string rtf = RtfDocument(pages);
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi", 0), 0u);
  const size_t body = rtf.find("\\pard ");
  ASSERT_NE(body, std::string::npos);
  EXPECT_EQ(rtf.substr(body), "\\pard Name\\tab Price\\par\n\\pard Tea\\par\n\\page\n\\page\n\\pard End\\par\n}\n");
}

}  // namespace
}  // namespace ql::pdfpack::kit
