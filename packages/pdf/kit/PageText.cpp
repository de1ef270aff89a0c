// Words into lines and cells (PageText.h).
#include "packages/pdf/kit/PageText.h"

#include <algorithm>
#include <cstdlib>

namespace ql::pdfpack::kit {

// Groups words into lines and cells by geometry alone. Words are sorted by vertical middle, then
// cut into lines: a word whose middle falls outside the box of the line's first word starts a new
// line. Each line is sorted from left to right and its words joined into cells until a gap exceeds
// the taller of the two neighbours. The lines hold pointers into the word vector, so it must not
// change once grouping begins.
std::vector<TTextLine> LayOutLines(std::vector<TWord> words) {
  words.erase(std::remove_if(words.begin(), words.end(), [](const TWord& w) { return w.Text.empty(); }), words.end());
  // Top plus Bottom is twice the middle, which sorts the same without the division.
  std::stable_sort(words.begin(), words.end(),
                   [](const TWord& a, const TWord& b) { return a.Top + a.Bottom < b.Top + b.Bottom; });
  // Lines first, each by the box of its first word.
  std::vector<std::vector<const TWord*>> lines;
  double lineTop = 0, lineBottom = 0;
  for (const TWord& word : words) {
    const double middle = (word.Top + word.Bottom) / 2;
    if (lines.empty() || middle < lineTop || middle > lineBottom) {
      lines.emplace_back();
      lineTop = word.Top;
      lineBottom = word.Bottom;
    }
    lines.back().push_back(&word);
  }
  std::vector<TTextLine> result;
  for (auto& line : lines) {
    std::stable_sort(line.begin(), line.end(), [](const TWord* a, const TWord* b) { return a->Left < b->Left; });
    TTextLine cells;
    const TWord* previous = nullptr;
    for (const TWord* word : line) {
      const double height = word->Bottom - word->Top;
      // With words 12 points high, a gap of 3 joins and one of 198 starts a cell. Overlapping
      // words give a negative gap and join.
      if (previous && word->Left - previous->Right <= std::max(height, previous->Bottom - previous->Top)) {
        TTextCell& cell = cells.back();
        // A visible gap counts as a space even when the reader reported none: above 1.5 points for
        // a 12-point word.
        if (previous->SpaceAfter || word->Left - previous->Right > height / 8) cell.Text += ' ';
        cell.Text += word->Text;
        cell.Height = std::max(cell.Height, word->Bottom - cell.Top);
      } else {
        cells.push_back({word->Text, word->Left, word->Top, height});
      }
      previous = word;
    }
    result.push_back(std::move(cells));
  }
  return result;
}

// Writes the value only when it returns true.
bool PlainNumber(const std::string& text, double& value) {
  size_t i = 0, digits = 0;
  if (i < text.size() && text[i] == '-') ++i;
  const size_t first = i;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else if (text[i] == '.' && !point && i > first) {
      // One point at most, and only after a digit, so ".5" is refused.
      point = true;
    } else {
      return false;
    }
  }
  // Digits on both sides of the point count. Fifteen is the most that a double holds without
  // changing any of them.
  if (digits == 0 || digits > 15 || text.back() == '.') return false;
  // "007" and "0123" are codes, not numbers; "0" and "0.5" are numbers.
  if (text[first] == '0' && first + 1 < text.size() && text[first + 1] != '.') return false;
  value = std::strtod(text.c_str(), nullptr);
  return true;
}

}  // namespace ql::pdfpack::kit
