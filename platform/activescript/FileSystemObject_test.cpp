// Tests of "Scripting.FileSystemObject": path texts, text streams and their encodings, folders
// and their collections, copying, moving and deleting, and the run-time errors of each.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/activescript/ScriptRuntime.h"

#include "tests/support/DispatchCalls.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

namespace fs = std::filesystem;
using testsupport::Enumerate;
using testsupport::Get;
using testsupport::Put;
using testsupport::Utf8;

// Calls the scripting file-system object by member name, as a script would, and checks what it did
// against the real disk. Each test gets its own fixture, with a fresh object and a temporary
// folder, dir_. P and Backslashed turn relative names into the paths handed to the object, while
// Write and Read go straight to the disk, so that the object is not checked against itself. A
// script error comes back as a number in the outcome's Error, which the tests compare; Object is
// for calls that must succeed and hand back another object.
class FileSystemObjectTest : public testsupport::TTempFolderTest {
 protected:
  FileSystemObjectTest() : TTempFolderTest("fso") {}

  String P(const std::string& relative) const { return FromUtf8(dir_ + "/" + relative); }
  // The same path written with backslashes, as scripts from the other platform write it.
  String Backslashed(const std::string& relative) const {
    String p = P(relative);
    std::replace(p.begin(), p.end(), u'/', u'\\');
    return p;
  }
  void Write(const std::string& relative, const std::string& bytes) const {
    // An output stream makes the file but not its folders, so "tree/sub/deep.txt" needs them made
    // first.
    fs::create_directories(fs::path(dir_ + "/" + relative).parent_path());
    // The unnamed stream closes at the end of the statement, so the bytes are on disk before the
    // next call.
    std::ofstream(dir_ + "/" + relative, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(dir_ + "/" + relative, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened also gives "", so an empty answer does not prove that the file
    // exists.
    s << in.rdbuf();
    return s.str();
  }
  std::shared_ptr<IDispatch> Object(const testsupport::TCallOutcome& out) const {
    // ASSERT_EQ needs a function returning void; here a failure is recorded with the error text
    // and the test goes on.
    EXPECT_EQ(out.Error, 0) << ToUtf8(out.Text);
    EXPECT_EQ(out.Result, S_OK) << ToUtf8(out.Text);
    return out.Value.AsDispatch();
  }

  std::shared_ptr<IDispatch> FSO = NewFileSystemObject();
};

TEST_F(FileSystemObjectTest, PathTextsTakeBothSeparatorsAndGiveSlashes) {
  // The current folder belongs to the whole process and relative paths resolve against it, so back
  // restores it however the test ends.
  const fs::path before = fs::current_path();
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  struct TBack {
    fs::path Path;
    ~TBack() { fs::current_path(Path); }
  } back{before};
  // Only the last extension counts, and a trailing separator is ignored. BuildPath leaves one
  // separator at the join: "out/" and "\app" give "out/app". In "/a/../../b/" the first ".."
  // cancels "a", the second stays at the root, and "/b" is left.
  struct TCase {
    const char16_t* Member;
    std::vector<Variant> Args;
    std::string Expected;
  } cases[] = {
      {u"GetBaseName", {Variant(u"C:\\build\\out\\app.tar.gz")}, "app.tar"},
      {u"GetBaseName", {Variant(u"/build/out/")}, "out"},
      {u"GetExtensionName", {Variant(u"dir\\app.tar.gz")}, "gz"},
      {u"GetExtensionName", {Variant(u"Makefile")}, ""},
      {u"GetParentFolderName", {Variant(u"a\\b\\c.txt")}, "a/b"},
      {u"GetParentFolderName", {Variant(u"a/b/")}, "a"},
      {u"GetParentFolderName", {Variant(u"/top")}, "/"},
      {u"GetParentFolderName", {Variant(u"name")}, ""},
      {u"BuildPath", {Variant(u"out\\bin"), Variant(u"app")}, "out/bin/app"},
      {u"BuildPath", {Variant(u"out/"), Variant(u"\\app")}, "out/app"},
      {u"BuildPath", {Variant(u""), Variant(u"app")}, "app"},
      {u"GetAbsolutePathName", {Variant(u"sub\\..\\x\\.\\y")}, dir_ + "/x/y"},
      {u"GetAbsolutePathName", {Variant(u"/a/../../b/")}, "/b"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.Member) + " " + Utf8(c.Args[0]));
    EXPECT_EQ(Utf8(Get(*FSO, c.Member, c.Args).Value), c.Expected);
  }
  // Three letters, five characters that may vary and four for the extension make the 12; the
  // varying ones are left unchecked.
  const std::string temp = Utf8(Get(*FSO, u"GetTempName").Value);
  EXPECT_EQ(temp.size(), 12u);
  EXPECT_EQ(temp.substr(0, 3), "rad");
  EXPECT_EQ(temp.substr(8), ".tmp");
}

TEST_F(FileSystemObjectTest, TextStreamsWriteWholeFilesAndReadThemBackLineByLine) {
  auto ts = Object(Get(*FSO, u"CreateTextFile", {Variant(Backslashed("out.txt"))}));
  EXPECT_TRUE(fs::exists(dir_ + "/out.txt"));  // made at the open, as a direct write would
  Get(*ts, u"Write", {Variant(u"first")});
  Get(*ts, u"WriteLine", {Variant(u" line")});
  Get(*ts, u"WriteBlankLines", {Variant(1)});
  Get(*ts, u"WriteLine", {Variant(u"caf\u00e9")});
  // Line is the number of the line about to be written: 1 at the start, 2 after "first line", 3
  // after the blank one and 4 after the last.
  EXPECT_EQ(Utf8(Get(*ts, u"Line").Value), "4");
  EXPECT_EQ(Get(*ts, u"Write", {Variant(u"\u4e2d")}).Error, 5);  // no such character in the ANSI code page
  // Error 54 is a bad file mode: this stream is open for writing only.
  EXPECT_EQ(Get(*ts, u"ReadLine").Error, 54);
  EXPECT_EQ(Read("out.txt"), "");  // nothing half-written before the close
  Get(*ts, u"Close");
  // The refused character left no trace, each line ends in a single \n, and the accented letter
  // takes one byte.
  EXPECT_EQ(Read("out.txt"), "first line\n\ncaf\xE9\n");  // ASCII mode: the ANSI code page

  // All three line ends in one file: \r\n must count as one end, not two, and the last line has
  // none yet is still returned.
  Write("crlf.txt", "one\r\ntwo\rthree\nlast");
  auto in = Object(Get(*FSO, u"OpenTextFile", {Variant(P("crlf.txt"))}));
  std::vector<std::string> lines;
  while (!Get(*in, u"AtEndOfStream").Value.AsBoolean()) lines.push_back(Utf8(Get(*in, u"ReadLine").Value));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "last"}));
  // Error 62 is reading past the end; the write after it fails with 54 because the stream was
  // opened for reading.
  EXPECT_EQ(Get(*in, u"ReadLine").Error, 62);
  EXPECT_EQ(Get(*in, u"Write", {Variant(u"x")}).Error, 54);

  // Appending keeps what was there; Unicode mode writes UTF-16LE with its mark.
  auto app = Object(Get(*FSO, u"OpenTextFile", {Variant(P("crlf.txt")), Variant(8)}));
  Get(*app, u"Write", {Variant(u"+")});
  app.reset();  // released without Close: still written whole
  EXPECT_EQ(Read("crlf.txt"), "one\r\ntwo\rthree\nlast+");
  // The two flags are overwrite and Unicode.
  auto uni = Object(Get(*FSO, u"CreateTextFile", {Variant(P("u.txt")), Variant(true), Variant(true)}));
  Get(*uni, u"Write", {Variant(u"A\u20ac")});
  Get(*uni, u"Close");
  // The length is given because the text holds a zero byte: two bytes of mark, two for "A", two
  // for the euro sign. The literal is split since "A" is a hex digit and would otherwise be taken
  // into \xFE.
  EXPECT_EQ(Read("u.txt"), std::string("\xFF\xFE"
                                       "A\0\xAC\x20",
                                       6));

  // A byte-order mark wins over the mode asked for: a UTF-8 file reads as UTF-8.
  Write("bom.txt", "\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F");
  auto bom = Object(Get(*FSO, u"OpenTextFile", {Variant(P("bom.txt")), Variant(1)}));
  // ReadAll leaves the mark out of the text; a second call finds nothing left and gives 62.
  EXPECT_EQ(Get(*bom, u"ReadAll").Value.AsString(), u"gr\u00fc\u00df");
  EXPECT_EQ(Get(*bom, u"ReadAll").Error, 62);
  auto back = Object(Get(*FSO, u"OpenTextFile", {Variant(P("u.txt")), Variant(1), Variant(false), Variant(-1)}));
  // Asking for five characters where two remain gives those two, without an error.
  EXPECT_EQ(Get(*back, u"Read", {Variant(5)}).Value.AsString(), u"A\u20ac");
}

TEST_F(FileSystemObjectTest, FoldersListTheirFilesAndSubFoldersInNameOrder) {
  // Written out of name order, so the order of creation cannot pass for the sorted one.
  Write("tree/b.txt", "bb");
  Write("tree/A.txt", "a");
  Write("tree/.hidden", "h");
  Write("tree/sub/deep.txt", "deep");
  fs::create_directory(dir_ + "/tree/empty");
  // The trailing separator must not show in Path or leave Name empty.
  auto folder = Object(Get(*FSO, u"GetFolder", {Variant(Backslashed("tree\\"))}));
  EXPECT_EQ(Utf8(Get(*folder, u"Path").Value), dir_ + "/tree");
  EXPECT_EQ(Utf8(Get(*folder, u"Name").Value), "tree");
  EXPECT_EQ(Utf8(Get(*Object(Get(*folder, u"ParentFolder")), u"Path").Value), dir_);
  // Size goes down into subfolders: the last 4 is sub/deep.txt, which Files does not count. The
  // hidden file is in both.
  EXPECT_EQ(Get(*folder, u"Size").Value.AsInteger(), 2 + 1 + 1 + 4);

  auto files = Object(Get(*folder, u"Files"));
  EXPECT_EQ(Get(*files, u"Count").Value.AsInteger(), 3);
  std::string names;
  for (const Variant& f : Enumerate(Variant(files))) names += Utf8(Get(*f.AsDispatch(), u"Name").Value) + ";";
  EXPECT_EQ(names, ".hidden;A.txt;b.txt;");
  auto b = Object(Get(*files, u"Item", {Variant(u"b.txt")}));
  EXPECT_EQ(Get(*b, u"Size").Value.AsInteger(), 2);
  // Only the type is checked, as the time differs from run to run.
  EXPECT_EQ(Get(*b, u"DateLastModified").Value.VarType(), varDate);
  EXPECT_EQ(Get(*files, u"Item", {Variant(u"missing.txt")}).Error, 53);

  auto subs = Object(Get(*folder, u"SubFolders"));
  names.clear();
  for (const Variant& f : Enumerate(Variant(subs))) names += Utf8(Get(*f.AsDispatch(), u"Name").Value) + ";";
  EXPECT_EQ(names, "empty;sub;");
  // Add takes a name relative to the listed folder and returns the new folder.
  auto added = Object(Get(*subs, u"Add", {Variant(u"new")}));
  EXPECT_EQ(Utf8(Get(*added, u"Path").Value), dir_ + "/tree/new");
  EXPECT_TRUE(fs::is_directory(dir_ + "/tree/new"));
  EXPECT_EQ(Get(*subs, u"Add", {Variant(u"new")}).Error, 58);
  EXPECT_EQ(Get(*Object(Get(*FSO, u"GetFolder", {Variant(u"/")})), u"IsRootFolder").Value.AsBoolean(), true);
  // Error 438 is an unsupported member: the folder object has no Copy.
  EXPECT_EQ(Get(*folder, u"Copy", {Variant(P("x"))}).Error, 438);
}

TEST_F(FileSystemObjectTest, CopyMoveAndDeleteTakeWildCardsAndFailWithTheirErrors) {
  Write("src/a.txt", "a");
  Write("src/b.txt", "b");
  Write("src/c.log", "c");
  fs::create_directory(dir_ + "/dst");
  // The trailing separator says that dst is a folder to copy into; without it the same copy is
  // refused with 70, as a case below shows.
  EXPECT_EQ(Get(*FSO, u"CopyFile", {Variant(Backslashed("src\\*.txt")), Variant(Backslashed("dst\\"))}).Error, 0);
  EXPECT_EQ(Read("dst/a.txt"), "a");
  EXPECT_EQ(Read("dst/b.txt"), "b");
  EXPECT_FALSE(fs::exists(dir_ + "/dst/c.log"));
  EXPECT_EQ(Get(*FSO, u"MoveFile", {Variant(P("src/c.log")), Variant(P("dst/moved.log"))}).Error, 0);
  EXPECT_EQ(Read("dst/moved.log"), "c");
  EXPECT_FALSE(fs::exists(dir_ + "/src/c.log"));
  EXPECT_EQ(Get(*FSO, u"DeleteFile", {Variant(P("dst/*.txt"))}).Error, 0);
  EXPECT_FALSE(fs::exists(dir_ + "/dst/a.txt"));
  EXPECT_TRUE(fs::exists(dir_ + "/dst/moved.log"));

  // The cases run in order on the files left by the steps above, and none may change them. 53 is a
  // missing file, 76 a missing path, 58 a target that already exists, 70 permission denied, 5 a
  // bad argument.
  struct TCase {
    const char* What;
    const char16_t* Member;
    std::vector<Variant> Args;
    int Error;
  } cases[] = {
      {"no file to get", u"GetFile", {Variant(P("none.txt"))}, 53},
      {"no folder to get", u"GetFolder", {Variant(P("none"))}, 76},
      {"a folder that exists", u"CreateFolder", {Variant(P("dst"))}, 58},
      {"a folder in a missing one", u"CreateFolder", {Variant(P("none/deeper"))}, 76},
      {"no file to open", u"OpenTextFile", {Variant(P("none.txt"))}, 53},
      {"a bad mode", u"OpenTextFile", {Variant(P("src/a.txt")), Variant(3)}, 5},
      {"no overwrite", u"CopyFile", {Variant(P("src/a.txt")), Variant(P("src/b.txt")), Variant(false)}, 58},
      {"a file onto a folder", u"CopyFile", {Variant(P("src/a.txt")), Variant(P("dst"))}, 70},
      {"no match to copy", u"CopyFile", {Variant(P("src/*.none")), Variant(P("dst/"))}, 53},
      {"a move onto a file", u"MoveFile", {Variant(P("src/a.txt")), Variant(P("src/b.txt"))}, 58},
      {"no match to delete", u"DeleteFile", {Variant(P("src/*.none"))}, 53},
      {"no folder to delete", u"DeleteFolder", {Variant(P("none"))}, 76},
      {"a file that must not be replaced", u"CreateTextFile", {Variant(P("src/a.txt")), Variant(false)}, 58},
      {"a member not built", u"GetDrive", {Variant(u"C:")}, 438},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto out = Get(*FSO, c.Member, c.Args);
    EXPECT_EQ(out.Error, c.Error) << ToUtf8(out.Text);
  }
  // Neither the refused copy nor the refused move has touched the target.
  EXPECT_EQ(Read("src/b.txt"), "b");

  // A read-only file goes only with force; a link inside a deleted tree goes, never its target.
  Write("keep/precious.txt", "p");
  Write("doomed/ro.txt", "r");
  fs::create_directory_symlink(dir_ + "/keep", dir_ + "/doomed/link");
  // POSIX lets a file be removed by the rights of its folder, so the 70 below has to come from the
  // object's own check of the file.
  fs::permissions(dir_ + "/doomed/ro.txt", fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_EQ(Get(*FSO, u"DeleteFile", {Variant(P("doomed/ro.txt"))}).Error, 70);
  // The second argument is force, which lets the read-only file go with the tree.
  EXPECT_EQ(Get(*FSO, u"DeleteFolder", {Variant(P("doomed")), Variant(true)}).Error, 0);
  EXPECT_FALSE(fs::exists(dir_ + "/doomed"));
  EXPECT_EQ(Read("keep/precious.txt"), "p");

  auto file = Object(Get(*FSO, u"GetFile", {Variant(P("src/a.txt"))}));
  EXPECT_EQ(Get(*file, u"Move", {Variant(P("dst/"))}).Error, 0);
  // The same object follows its file to the new place. The name was kept because the target ended
  // in a separator.
  EXPECT_EQ(Utf8(Get(*file, u"Path").Value), dir_ + "/dst/a.txt");
  EXPECT_EQ(Get(*file, u"Name", {}).Error, 0);
  // Name can be read but not assigned.
  EXPECT_EQ(Put(*file, u"Name", {Variant(u"other.txt")}).Error, 438);
  EXPECT_TRUE(Get(*FSO, u"FileExists", {Variant(Backslashed("dst\\a.txt"))}).Value.AsBoolean());
  // A folder is not a file here, though the path exists.
  EXPECT_FALSE(Get(*FSO, u"FileExists", {Variant(P("dst"))}).Value.AsBoolean());
  EXPECT_TRUE(Get(*FSO, u"FolderExists", {Variant(P("dst"))}).Value.AsBoolean());
}

}  // namespace
}  // namespace ql
