#include "core/variables/filesets/Masks.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

struct MaskCase {
  const char* mask;
  const char* name;
  bool matches;
};

TEST(SearchMask, DirectorySearchRules) {
  const MaskCase cases[] = {
      {"*", "", true},
      {"*.*", "README", true},
      {"*.txt", "a.txt", true},
      {"*.txt", "A.TXT", true},  // ASCII case ignored
      {"*.txt", "a.txt.bak", false},
      {"*.txt", "atxt", false},
      {"a?.txt", "a.txt", true},  // '?' may match nothing before a dot
      {"a?.txt", "ab.txt", true},
      {"a?.txt", "abc.txt", false},
      {"?", "", true},  // ... or at the end
      {"?", "ab", false},
      {"?.txt", "\xC3\xA9.txt", true},          // one character, two bytes
      {"\xC3\xA9.txt", "\xC3\x89.txt", false},  // no case beyond ASCII
      {"file.*", "file", true},                 // a trailing ".*" also takes names without extension
      {"file.*", "file.c", true},
      {"file.*", "files", false},
      {"*.", "README", true},  // a trailing "." takes only names without extension
      {"*.", "file.c", false},
      {"<>|*.txt", "a.txt", false},
  };
  for (const MaskCase& c : cases)
    EXPECT_EQ(TSearchMask(c.mask).Matches(c.name), c.matches) << c.mask << " / " << c.name;
}

TEST(ExcludeMask, WildcardsAndBracketSets) {
  const MaskCase cases[] = {
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"*.bak", "a.BAK", true},
      {"*.bak", "a.bak.txt", false},
      {"?", "", false},  // exactly one character
      {"?", "\xC3\xA9", true},
      {"?", "ab", false},
      {"[a-c]*", "b.txt", true},
      {"[a-c]*", "B.txt", true},
      {"[a-c]*", "d.txt", false},
      {"[!x]y", "ay", true},
      {"[!x]y", "Xy", false},
      {"[A-_]", "b", true},    // sets compare upper-cased: 'B' lies in A.._
      {"[abc", "[ABC", true},  // an unclosed bracket is a plain character
  };
  for (const MaskCase& c : cases) EXPECT_EQ(MaskMatch(c.mask, c.name), c.matches) << c.mask << " / " << c.name;
}

TEST(FoldedFolderText, SameAndFind) {
  EXPECT_TRUE(SameFold("/Src/", "/sRC/"));
  EXPECT_FALSE(SameFold("/src/", "/src"));
  EXPECT_EQ(FindFold("/x/SRC/deeper/", "/src/"), 2u);
  EXPECT_EQ(FindFold("/x/srcs/", "/src/"), std::string_view::npos);
  EXPECT_EQ(FindFold("/x/", ""), 0u);
}

}  // namespace
}  // namespace ql
