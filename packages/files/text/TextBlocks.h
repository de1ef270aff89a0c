// A large UTF-8 file searched a block of whole lines at a time, so that its text is never held
// whole as UTF-16: which patterns allow that, and the matches with their offsets in the whole
// text, the source between them handed on for the output.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/Text.h"

namespace ql {
class IMatch;
class IRegularExpression;
}  // namespace ql

namespace ql::filepack {

// True when no match of the pattern (compiled multi-line, any line break) can take in a CR or an
// LF, nor look further past one than the characters next to it: the matches in a text cut after
// its line breaks are then those of the whole text. False for anything it does not know.
bool MatchesWithinLines(StringView pattern);

// True when a replacement resolved against a match may take in the text around the match
// ($` $' $_ and their backslash forms), or, expanded, may come to.
bool MayReferToWholeText(StringView replacement, bool expanded);

// True when some line of the UTF-8 text (ended by CR, LF or CR LF) is longer than `limit` bytes:
// a block holds whole lines, so such a file is better decoded whole as it is read.
bool HasLineLongerThan(std::string_view utf8, size_t limit);

// A match (null: none) and its offset in the whole text (0-based).
struct TFound {
  std::shared_ptr<IMatch> Match;
  size_t Start = 0;
  bool Pending = false;  // none left in the block, later blocks not searched yet
  bool Found() const { return Match != nullptr; }
};

class TTextMatches {
 public:
  // Gets the source between the matches: text[from, from + count).
  using TSource = std::function<void(const String& text, size_t from, size_t count)>;

  // The whole text, searched in one.
  explicit TTextMatches(std::shared_ptr<const String> text);
  // Well-formed UTF-8 (ASCII too) in blocks of whole lines of about `block` bytes; a longer
  // line is a block of its own. Only for a pattern MatchesWithinLines allows.
  TTextMatches(std::string_view utf8, size_t block = size_t{1} << 20);

  // The text's length in UTF-16 units.
  size_t Size() const { return FSize; }
  // Where the source text goes; none: nothing is copied.
  void SetSource(TSource source) { FSource = std::move(source); }

  TFound First(IRegularExpression& pattern);
  // The match after `current`, looked for only in its block unless `far` (without a source).
  TFound Next(const TFound& current, bool far);
  // The first match of the blocks after the current one; their source passes to the output.
  TFound Continue();

  // The source up to `upto` to the output; a replaced match is then skipped to its end.
  void CopyTo(size_t upto);
  void SkipTo(size_t to) { FCopied = to; }
  // The source after the last match, all of it.
  void CopyRest();

 private:
  struct TBlock {
    std::shared_ptr<const String> Text;  // the block with its edges
    size_t Before = 0;                   // units of the edge before it
    size_t Begin = 0;                    // offset of its first unit in the whole text
    size_t Length = 0;                   // its own units
    bool Last = true;
  };
  bool NextBlock();
  TFound Search(size_t from);
  TFound Accept(std::shared_ptr<IMatch> match);

  bool FWhole = false;
  std::string_view FBytes;
  size_t FBlockSize = 0;
  size_t FRead = 0;  // bytes of the blocks made so far
  size_t FSize = 0;
  TBlock FBlock;
  IRegularExpression* FPattern = nullptr;
  TSource FSource;
  size_t FCopied = 0;  // the source up to here is in the output, or replaced
};

}  // namespace ql::filepack
