// Words into lines and cells, and which cells a sheet holds as numbers.
#include "packages/pdf/kit/PageText.h"

#include <gtest/gtest.h>

namespace ql::pdfpack::kit {
namespace {

// The lines as text: cells apart by "|", lines by "/".
std::string Shape(const std::vector<TTextLine>& lines) {
  // One string for the whole layout lets a case state its words, cells and lines in a single
  // comparison.
  std::string out;
  for (const TTextLine& line : lines) {
    if (!out.empty()) out += "/";
    for (size_t i = 0; i < line.size(); ++i) out += (i ? "|" : "") + line[i].Text;
  }
  return out;
}

// With the default width of 30, a word at 72 ends at 102, so the next one at 105 leaves a gap of 3
// points, well within the default height of 12.
TWord Word(const char* text, double left, double top, double width = 30, double height = 12, bool space = true) {
  return {text, left, top, left + width, top + height, space};
}

// The cases sit around the limits of LayOutLines. "y" at 104 has its middle at 110, inside the
// first word's 100 to 112, and stays on the line; "Price" starts 198 points after "Name" ends and
// becomes a new cell. "ball" begins exactly where "foot" ends with no space reported, so the two
// join.
TEST(PageText, WordsMakeLinesTopToBottomAndCellsAtWideGaps) {
  struct Case {
    const char* name;
    std::vector<TWord> words;
    const char* shape;
  } cases[] = {
      {"one line, words a space apart", {Word("Hello", 72, 100), Word("world", 105, 100)}, "Hello world"},
      {"given out of order", {Word("b", 105, 200), Word("a", 72, 200), Word("top", 72, 100)}, "top/a b"},
      {"a gap wider than the line's height starts a cell",
       {Word("Name", 72, 100), Word("Price", 300, 100), Word("Tea", 72, 120), Word("1.50", 300, 121)},
       "Name|Price/Tea|1.50"},
      {"a word a little lower stays on its line", {Word("x", 72, 100), Word("y", 105, 104)}, "x y"},
      {"no space seen and no gap joins the parts",
       {Word("foot", 72, 100, 30, 12, false), Word("ball", 102, 100)},
       "football"},
      {"empty words are dropped", {Word("", 10, 10), Word("only", 72, 100)}, "only"},
      {"nothing", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shape(LayOutLines(c.words)), c.shape);
  }
  // Shape shows only text, so the box of a cell is checked apart, with a second word taller than
  // the first.
  const std::vector<TTextLine> lines = LayOutLines({Word("Name", 72, 100), Word("Price", 300, 100, 30, 14)});
  // Stops the test here on a wrong line count, before the lines are indexed.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(lines[0][1].Left, 300);
  EXPECT_DOUBLE_EQ(lines[0][1].Height, 14);
}

// The refused texts are ones a number would alter or that are not plain decimals: "007" would lose
// its zeros, and "1e5" has an exponent. The last two cases stand on either side of the limit of 15
// digits.
TEST(PageText, PlainNumbers) {
  struct Case {
    const char* text;
    bool number;
    double value;
  } cases[] = {{"42", true, 42},
               {"-1.5", true, -1.5},
               {"0", true, 0},
               {"0.25", true, 0.25},
               {"007", false, 0},
               {"1.", false, 0},
               {".5", false, 0},
               {"1.2.3", false, 0},
               {"1e5", false, 0},
               {"", false, 0},
               {"-", false, 0},
               {"12 kg", false, 0},
               {"1234567890123456", false, 0},
               {"123456789012345", true, 123456789012345.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double value = -99;
    EXPECT_EQ(PlainNumber(c.text, value), c.number);
    // The value is compared only for accepted text, as a refusal gives none.
    if (c.number) {
      EXPECT_DOUBLE_EQ(value, c.value);
    }
  }
}

}  // namespace
}  // namespace ql::pdfpack::kit
