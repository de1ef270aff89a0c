// The file dependency action's name resolution, its stored last-run text and its defaults.
#include "packages/professional/dependency/FileDependencyAction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "tests/support/TempFolder.h"

namespace ql::propack {
namespace {

// Checks the parts of the dependency action that can be tested without a project: the text form of
// the last-run time, the property defaults and the resolution of names against real files in a
// temporary folder. Execute is not called, so the comparison of dates is not covered here.
TEST(FileDependency, LastRunTextIsWrittenWithAPointAndReadWithEither) {
  EXPECT_EQ(LastRunToText(46000.5), u"46000.5");
  double value = 0;
  for (const char16_t* text : {u"46000.25", u"46000,25", u" 46000.25 "}) {
    EXPECT_TRUE(LastRunFromText(text, value)) << ToUtf8(text);
    EXPECT_DOUBLE_EQ(value, 46000.25);
  }
  for (const char16_t* text : {u"", u"yesterday", u"1.2.3"}) EXPECT_FALSE(LastRunFromText(text, value));
}

TEST(FileDependency, DefaultsAndStaticDate) {
  TFileDependencyAction action;
  EXPECT_EQ(action.GetMatchMode(), TDateMatchMode::dmLastRun);
  EXPECT_TRUE(action.GetLogMatches());
  EXPECT_EQ(action.GetToleranceLength(), 1);
  EXPECT_GT(action.GetStaticDate(), DateEpoch);  // the moment it was made
  // NaN is stored as 0, because it would compare false with every file time.
  action.SetStaticDate(std::nan(""));
  EXPECT_EQ(action.GetStaticDate(), 0);
  EXPECT_EQ(action.GetLastRunDateTime(), DateEpoch);  // no project: none stored
}

TEST(FileDependency, NamesResolveToFiles) {
  testsupport::TTempFolder tmp("filedep");
  const std::string dir = tmp.Str();
  std::filesystem::create_directories(dir + "/sub/deep");
  // One matching file on each level shows how deep a search went; b.log must stay out of the
  // "*.txt" results, and the dot file must be in them.
  for (const char* file : {"/a.txt", "/b.log", "/.hidden.txt", "/sub/c.txt", "/sub/deep/d.txt"})
    std::ofstream(dir + file) << "x";
  // A link back up must not make the recursive walk endless.
  std::filesystem::create_directory_symlink(dir, dir + "/sub/loop");
  // Files are given relative to the temporary folder, in sorted order. The missing plain name is
  // reported while the line after it still resolves; the wildcard without a match gives no files,
  // no report and no missing flag. The row with a backslash relies on the separators being
  // normalised.
  struct Case {
    String names;
    bool recurse;
    std::vector<std::string> files;
    bool missing;
    std::vector<String> reported;
  } cases[] = {
      {FromUtf8(dir + "/a.txt"), false, {"/a.txt"}, false, {}},
      {FromUtf8(dir + "/none.txt\r\n" + dir + "/a.txt"), false, {"/a.txt"}, true, {FromUtf8(dir + "/none.txt")}},
      {FromUtf8(dir + "/*.txt"), false, {"/.hidden.txt", "/a.txt"}, false, {}},
      {FromUtf8(dir + "\\sub"), false, {"/sub/c.txt"}, false, {}},
      {FromUtf8(dir + "/sub/"), true, {"/sub/c.txt", "/sub/deep/d.txt"}, false, {}},
      {FromUtf8(dir + "/*.txt"), true, {"/.hidden.txt", "/a.txt", "/sub/c.txt", "/sub/deep/d.txt"}, false, {}},
      {FromUtf8(dir + "/*.none"), true, {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.names));
    std::vector<String> reported;
    TResolvedFiles resolved = ExpandPathNames(c.names, c.recurse, [&](const String& n) { reported.push_back(n); });
    std::vector<std::string> files;
    // Cuts off the folder's path but keeps the slash after it, as the expected names have it.
    for (const std::string& f : resolved.Files) files.push_back(f.substr(dir.size()));
    // The resolver promises no order, so the result is sorted before it is compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(resolved.Missing, c.missing);
    EXPECT_EQ(reported, c.reported);
  }
}

}  // namespace
}  // namespace ql::propack
