// A page's text as lines of cells, made from the words a PDF reader finds with their boxes: what
// the EMF, workbook and RTF outputs write. Plain functions, no state.
#pragma once

#include <string>
#include <vector>

namespace ql::pdfpack::kit {

// One word as the reader gives it: UTF-8, its box in points from the page's top left-hand corner,
// and whether the reader saw a space after it.
struct TWord {
  std::string Text;
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool SpaceAfter = true;
};

// A run of words of one line with no wide gap between them: one cell of a sheet, one tab stop of
// a paragraph. Its box spans its words.
struct TTextCell {
  std::string Text;
  double Left = 0, Top = 0, Height = 0;
};
using TTextLine = std::vector<TTextCell>;

// The words grouped into lines (a word whose vertical middle lies within a line's height joins
// it), top to bottom, and each line cut into cells where the gap between two words is wider than
// the line's height (about four spaces of its type).
std::vector<TTextLine> LayOutLines(std::vector<TWord> words);

// A cell that a sheet should hold as a number: digits with an optional sign and decimal point, no
// leading zero that a number would drop, at most 15 significant digits. False for anything else.
bool PlainNumber(const std::string& text, double& value);

}  // namespace ql::pdfpack::kit
