// File selections: the text form, selection files and folder expansion.
#include "forms/FileSelection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/support/TempFolder.h"

namespace ql::forms {
namespace {

// Binary mode returns the bytes as they lie on disk, so a byte order mark or line end can be
// compared exactly. A file that cannot be opened reads as an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the next line
// can already read the file. Existing content is replaced, which lets one test reuse a path.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

String U(const std::string& s) { return FromUtf8(s); }

TEST(FileSelection, FolderLineReadsAndWritesBack) {
  // The seven fields are the kind, a text that is kept as given, the path, the name pattern, the
  // recursion flag, the destination and the regular expression flag.
  const String line = u"\"FOLDER\",\"\",\"/src/dir\",\"*.txt\",\"YES\",\"/\",\"NO\"";
  TFileSelection sel(line);
  EXPECT_TRUE(sel.IsFolder);
  EXPECT_TRUE(sel.Recurse);
  EXPECT_FALSE(sel.IsRegExpr);
  EXPECT_EQ(sel.Destination, u"/");
  EXPECT_EQ(sel.GetSelection(), u"/src/dir <*.txt>");
  EXPECT_EQ(sel.AsString(), line);
}

TEST(FileSelection, DefaultsWithoutText) {
  // An empty text is accepted and equals the default object; it is not counted as a line with too
  // few fields.
  for (const TFileSelection& sel : {TFileSelection(), TFileSelection(u"")}) {
    EXPECT_EQ(sel.Path, u"");
    EXPECT_FALSE(sel.IsFolder || sel.Recurse || sel.IsRegExpr);
    EXPECT_EQ(sel.Destination, u"\\");
    EXPECT_EQ(sel.GetSelection(), u"");
  }
}

TEST(FileSelection, FieldReadingRules) {
  struct Case {
    const Char* line;
    bool folder, recurse, regex;
    const Char* path;
    const Char* selection;
    const Char* written;
  } cases[] = {
      // A comma and blanks inside a quoted path stay.
      {u"\"FILE\",\"1 KB\",\"/a, b/x y.txt\",\"\",\"NO\",\"\\\",\"NO\"", false, false, false, u"/a, b/x y.txt",
       u"/a, b/x y.txt", u"\"FILE\",\"1 KB\",\"/a, b/x y.txt\",\"\",\"NO\",\"\\\",\"NO\""},
      // Lower-case "folder" is a file; "yes" is read as true in either flag.
      {u"\"folder\",\"\",\"/d\",\"*.c\",\"yes\",\"\\\",\"Yes\"", false, true, true, u"/d", u"/d",
       u"\"FILE\",\"\",\"/d\",\"\",\"YES\",\"\\\",\"YES\""},
      // A folder without a pattern takes every name.
      {u"\"FOLDER\",\"\",\"/d\",\"\",\"NO\",\"\\sub\",\"NO\"", true, false, false, u"/d", u"/d <*.*>",
       u"\"FOLDER\",\"\",\"/d\",\"*.*\",\"NO\",\"\\sub\",\"NO\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.line));
    TFileSelection sel(c.line);
    EXPECT_EQ(sel.IsFolder, c.folder);
    EXPECT_EQ(sel.Recurse, c.recurse);
    EXPECT_EQ(sel.IsRegExpr, c.regex);
    EXPECT_EQ(sel.Path, c.path);
    EXPECT_EQ(sel.GetSelection(), c.selection);
    // The written form is normalised and can differ from what was read. Row two comes back as
    // "FILE" with its pattern "*.c" dropped and both flags in upper case; row three gets "*.*"
    // filled in for its empty pattern.
    EXPECT_EQ(sel.AsString(), c.written);
  }
}

TEST(FileSelection, WrongFieldCountNamesTheLine) {
  // Six fields, eight fields and two unquoted texts: too many is refused just like too few.
  for (const Char* line : {u"\"FOLDER\",\"\",\"/d\",\"*.txt\",\"YES\",\"/\"",
                           u"\"FILE\",\"\",\"/d\",\"\",\"NO\",\"/\",\"NO\",\"extra\"", u"FILE /a b c", u"x"}) {
    try {
      TFileSelection sel(line);
      // Reached only when the constructor does not throw. An exception of another type passes the
      // handler below and fails the test as well.
      ADD_FAILURE() << "accepted " << ToUtf8(line);
    } catch (const EFileSelectionError& e) {
      // The message quotes the whole offending line, without trimming or escaping it.
      EXPECT_EQ(e.Message(), u"Invalid data, expecting 7 strings: \"" + String(line) + u"\"");
    }
  }
}

TEST(FileSelectionList, SaveAndLoadGivesIdenticalBytes) {
  testsupport::TTempFolder tmp("fsel");
  const std::string first = tmp.Str() + "/a.sel", second = tmp.Str() + "/b.sel";
  TFileSelectionList list;
  // The pointer is used again after a second AddSelection and a save, so the list has to keep its
  // elements at stable addresses while it grows.
  TFileSelection* folder = list.AddSelection();
  // The non-ASCII letter shows that names survive the conversion to the file's encoding and back.
  folder->Path = U(tmp.Str()) + u"/Grün";
  folder->IsFolder = true;
  folder->Destination = u"\\data";
  list.AddSelection(u"\"FILE\",\"3 KB\",\"/x/a,b.txt\",\"\",\"NO\",\"\\\",\"NO\"");
  list.SaveSelectionsToFile(U(first));

  const std::string bytes = ReadBytes(first);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));  // UTF-16 LE with its mark

  TFileSelectionList loaded(U(first));
  ASSERT_EQ(loaded.GetSelectionCount(), 2);
  // No pattern was set on the folder, so the loaded one shows the "*.*" that stands for an empty
  // pattern.
  EXPECT_EQ(loaded.GetSelectionAtIndex(0)->GetSelection(), folder->Path + u" <*.*>");
  EXPECT_EQ(loaded.GetSelectionAtIndex(1)->Path, u"/x/a,b.txt");
  loaded.SaveSelectionsToFile(U(second));
  // Comparing bytes covers the mark, the encoding, the line ends and the order of the selections
  // at once.
  EXPECT_EQ(ReadBytes(second), bytes);

  // The clone is compared through its saved lines, so the check reaches the fields that the text
  // form carries.
  std::unique_ptr<TFileSelectionList> clone = loaded.Clone();
  TStringList a, b;
  loaded.SaveSelections(a);
  clone->SaveSelections(b);
  EXPECT_TRUE(a.Equals(b));
}

TEST(FileSelectionList, OddFiles) {
  testsupport::TTempFolder tmp("fsel");
  const std::string path = tmp.Str() + "/odd.sel";
  const std::string line = "\"FILE\",\"\",\"/a/b.txt\",\"\",\"NO\",\"\\\",\"NO\"";

  WriteBytes(path, "\xFF\xFE");  // a mark and nothing else
  EXPECT_EQ(TFileSelectionList(U(path)).GetSelectionCount(), 0);

  // Both kinds of line end are accepted in one file, the final one adds no empty selection, and
  // two identical lines stay two selections.
  WriteBytes(path, line + "\r\n" + line + "\n");  // no mark: plain 8-bit text
  EXPECT_EQ(TFileSelectionList(U(path)).GetSelectionCount(), 2);

  // A 1 MB path survives the round trip; a 1 MB line of junk is refused as one line.
  const std::string big(1 << 20, 'p');
  WriteBytes(path, "\"FILE\",\"\",\"/" + big + "\",\"\",\"NO\",\"\\\",\"NO\"\n");
  TFileSelectionList bigList(U(path));
  ASSERT_EQ(bigList.GetSelectionCount(), 1);
  // The path is the leading slash plus 1,048,576 letters, hence the one added to the size.
  EXPECT_EQ(bigList.GetSelectionAtIndex(0)->Path.size(), big.size() + 1);
  WriteBytes(path, big + "\n");
  EXPECT_THROW(TFileSelectionList(U(path)), EFileSelectionError);
}

TEST(FileSelectionList, AFailingLineLeavesNothing) {
  TStringList lines;
  lines.Add(u"\"FILE\",\"\",\"/a\",\"\",\"NO\",\"\\\",\"NO\"");
  // Three fields only. The good line before it makes the failure come when one selection has
  // already been read.
  lines.Add(u"\"FILE\",\"\",\"/b\"");
  // The braces matter: with parentheses the statement would declare a new, empty list called
  // lines, and nothing would throw.
  EXPECT_THROW(TFileSelectionList{lines}, EFileSelectionError);
}

TEST(FileSelectionList, FindDeleteAndBounds) {
  TFileSelectionList list;
  list.AddSelection();  // empty path, destination "\"
  for (const Char* path : {u"/A/x.txt", u"/a/x.txt", u"/A/x.txt"}) list.AddSelection()->Path = path;
  // Entries 1 and 3 now share a path and differ only in their destination, so lookups and
  // deletions must compare both.
  list.GetSelectionAtIndex(3)->Destination = u"\\other";

  // Entry 0 has exactly this path and destination, yet an empty path is never reported as
  // existing.
  EXPECT_FALSE(list.DoesSelectionExist(u"", u"\\"));
  EXPECT_TRUE(list.DoesSelectionExist(u"/A/x.txt", u"\\"));
  // Entry 3 goes to "\other"; the destination is compared with regard to case too.
  EXPECT_FALSE(list.DoesSelectionExist(u"/A/x.txt", u"\\OTHER"));
  // Names differing only in case are different files here.
  EXPECT_EQ(list.FindSelection(u"/a/x.txt", u"\\"), list.GetSelectionAtIndex(2));

  list.DeleteSelection(u"/A/x.txt", u"\\other");
  ASSERT_EQ(list.GetSelectionCount(), 3);
  // Entry 3 is gone already, so this removes entry 1. The empty entry stays at 0 and "/a/x.txt"
  // moves from 2 to 1.
  list.DeleteSelection(u"/A/x.txt", u"\\");
  ASSERT_EQ(list.GetSelectionCount(), 2);
  EXPECT_EQ(list.GetSelectionAtIndex(1)->Path, u"/a/x.txt");
  try {
    // Index 2 equals the count and is the first one out of range.
    list.GetSelectionAtIndex(2);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Index out of bounds");
  }
  EXPECT_THROW(list.GetSelectionAtIndex(-1), Exception);
}

class FolderExpansion : public ::testing::Test {
 protected:
  void SetUp() override {
    // Parents stand before their children because mkdir creates one level at a time.
    for (const char* dir : {"/sub", "/sub/deep", "/ro", "/.hid"}) mkdir((root + dir).c_str(), 0755);
    for (const char* file : {"/a.txt", "/b.TXT", "/c.log", "/.h.txt", "/sub/d.txt", "/sub/deep/e.txt",
                             "/ro/f.txt", "/.hid/g.txt"})
      WriteBytes(root + file, "x");
    // Write permission is taken away only after f.txt has been written there. The folder stays
    // readable, so expansion must still list it.
    chmod((root + "/ro").c_str(), 0555);
  }
  // Runs ProcessFolder on the test tree and cuts the root and its slash from each result, so the
  // tables can hold short names such as "sub/d.txt". This relies on results starting with the root
  // as it was passed in.
  std::vector<String> Expand(const String& pattern, bool recurse, bool regex, bool hidden) {
    TStringList list;
    TFileSelection::ProcessFolder(&list, U(root), pattern, recurse, regex, hidden);
    std::vector<String> names;
    for (const String& name : list) names.push_back(name.substr(root.size() + 1));
    return names;
  }
  testsupport::TTempFolder tmp{"fsel"};
  // Must be declared after tmp: members are initialised in order of declaration, and this one
  // reads tmp.
  std::string root = tmp.Str();
};

TEST_F(FolderExpansion, PatternsRecursionAndHiddenEntries) {
  struct Case {
    const Char* pattern;
    bool recurse, regex, hidden;
    std::vector<String> names;
  } cases[] = {
      {u"*.txt", false, false, false, {u"a.txt"}},
      {u"*.*", false, false, true, {u".h.txt", u"a.txt", u"b.TXT", u"c.log"}},
      {u"^[ab]\\.txt$", false, true, false, {u"a.txt", u"b.TXT"}},  // regular expressions ignore case
      {u"*.txt", true, false, false, {u"a.txt", u"ro/f.txt", u"sub/d.txt", u"sub/deep/e.txt"}},
      {u"*.txt", true, false, true, {u".h.txt", u".hid/g.txt", u"a.txt", u"ro/f.txt", u"sub/d.txt",
                                     u"sub/deep/e.txt"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.pattern));
    std::vector<String> names = Expand(c.pattern, c.recurse, c.regex, c.hidden);
    // A folder's own files come before those of its sub-folders.
    auto firstNested = std::find_if(names.begin(), names.end(),
                                    [](const String& n) { return n.find(u'/') != String::npos; });
    // This has to run before the sort, which destroys the order under test. Without nested names
    // the range is empty and the check holds.
    EXPECT_TRUE(std::none_of(firstNested, names.end(),
                             [](const String& n) { return n.find(u'/') == String::npos; }));
    // The order within one folder is not part of the contract here, so the names are compared
    // sorted.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(FolderExpansion, SelectionsExpandAndMissingOnesGiveNothing) {
  TStringList list;
  // Recursion is off and the pattern is empty: d.txt is taken, while sub/deep/e.txt is left out.
  TFileSelection(u"\"FOLDER\",\"\",\"" + U(root) + u"/sub\",\"\",\"NO\",\"\\\",\"NO\"").ProcessSelection(&list);
  TFileSelection(u"\"FILE\",\"\",\"" + U(root) + u"/c.log\",\"\",\"NO\",\"\\\",\"NO\"").ProcessSelection(&list);
  // A file that does not exist is dropped silently, and so is the missing folder on the next line;
  // neither throws.
  TFileSelection(u"\"FILE\",\"\",\"" + U(root) + u"/none\",\"\",\"NO\",\"\\\",\"NO\"").ProcessSelection(&list);
  TFileSelection::ProcessFolder(&list, U(root) + u"/missing", u"*.*", true, false, true);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], U(root) + u"/sub/d.txt");
  EXPECT_EQ(list[1], U(root) + u"/c.log");
  EXPECT_THROW(TFileSelection().ProcessSelection(nullptr), EAssertionFailed);
}

}  // namespace
}  // namespace ql::forms
