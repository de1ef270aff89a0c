// Path routines: joining and collapsing with both separators, base cutting, and the folder mapping.
#include "core/foundation/Path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/Exception.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

// A fresh folder, and environment variables set for the test and restored afterwards.
class PathEnvTest : public testsupport::TTempFolderTest {
 protected:
  PathEnvTest() : TTempFolderTest("paths") {}
  // Clears the variables the path functions may consult, so the settings of the machine running
  // the test cannot leak in. HOME is cleared in the loop too and then set again below the fresh
  // folder.
  void SetUp() override {
    for (const char* v :
         {"HOME", "QL_USER_DIR", "QL_MACHINE_DIR", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "TMPDIR", "PATH"})
      env_.Unset(v);
    env_.Set("HOME", dir_ + "/home");
  }
  // Expected values are built from dir_ as UTF-8 text, while the path functions return UTF-16
  // strings; this converts the one into the other.
  String U(const std::string& s) const { return FromUtf8(s); }
};

// One row of the table below: a base folder, a path that may be relative to it, and the collapsed
// result.
struct CompressCase {
  const char16_t* base;
  const char16_t* path;
  const char16_t* expected;
};

// A relative path is joined to its base and then collapsed: for base C:\a and b\.\c\..\d, the "."
// goes, ".." removes c, and C:/a/b/d remains. When ".." would climb out of the base, the steps
// stay in the result, as in C:/a/b/../c. A path with its own drive or root replaces the base, and
// an empty path stays empty whatever the base is.
TEST(TPathUtilsTest, CompressRelativePathWithBothSeparators) {
  const CompressCase cases[] = {
      // Windows-style paths as project files carry them; results are written with '/'.
      {u"C:\\a\\b", u"..\\c", u"C:/a/b/../c"},  // leaves the base: the joined path
      {u"C:\\a", u"b\\.\\c\\..\\d", u"C:/a/b/d"},
      {u"", u"C:\\x\\..\\y\\", u"C:/y/"},
      {u"", u"C:\\..", u"C:/"},  // the drive is never popped
      {u"C:\\a", u"C:\\a\\x", u"C:/a/x"},
      {u"C:\\a", u"D:\\x", u"D:/x"},
      {u"", u"\\\\srv\\share\\..\\x", u"//srv/x"},
      {u"\\\\srv\\share", u"x\\..\\y", u"//srv/share/y"},
      {u"\\\\srv\\share", u"..\\..\\y", u"//srv/share/../../y"},
      {u"\\\\srv\\share", u"\\y", u"//srv/share/y"},
      {u"C:\\a", u"x", u"C:/a/x"},  // a one-character last segment stays
      // Linux paths: the root behaves like a drive.
      {u"/a/b", u"../c", u"/a/b/../c"},
      {u"/a", u"b/./c/../d", u"/a/b/d"},
      {u"/a/", u"b", u"/a/b"},
      {u"", u"/x/../y/", u"/y/"},
      {u"", u"/..", u"/"},
      {u"/a", u"/a/x/../y", u"/a/y"},
      {u"/a", u"/b/x", u"/b/x"},
      // Mixed separators in one path.
      {u"/home/u\\proj", u"src\\..\\bin/", u"/home/u/proj/bin/"},
      {u"", u".", u"."},
      {u"", u"", u""},
      {u"/a", u"", u""},
  };
  // The streamed text shows base and path of the failing row, since the line number is the same
  // for all rows.
  for (const auto& c : cases)
    EXPECT_EQ(TPathUtils::CompressRelativePath(c.base, c.path), String(c.expected))
        << ToUtf8(c.base) << " + " << ToUtf8(c.path);
  // Called without a base, the function only collapses the path and turns the separators.
  EXPECT_EQ(TPathUtils::CompressRelativePath(u"a\\.\\b"), u"a/b");
}

TEST(TPathUtilsTest, ExtractRelativePathIgnoresCaseAndSeparatorKind) {
  // The base is cut off as leading text. With its trailing separator it leaves "x"; without it, in
  // the next case, the separator stays in front as "/x".
  EXPECT_EQ(TPathUtils::ExtractRelativePath(u"C:\\Base\\x", u"c:\\base\\"), u"x");
  EXPECT_EQ(TPathUtils::ExtractRelativePath(u"C:\\Base\\x", u"c:/base"), u"/x");  // separator kept
  EXPECT_EQ(TPathUtils::ExtractRelativePath(u"/data/x", u"/other/"), u"/data/x");
  // A base longer than the path cannot be its beginning, so the path comes back whole.
  EXPECT_EQ(TPathUtils::ExtractRelativePath(u"/a", u"/a/b"), u"/a");
  // An empty base cuts nothing, but the separators are still turned into '/'.
  EXPECT_EQ(TPathUtils::ExtractRelativePath(u"a\\b", u""), u"a/b");
}

TEST(TPathUtilsTest, RootedRelativeAndParent) {
  // A drive counts as rooted only with a separator after the colon, so "C:x" is not rooted. "[:\x"
  // shows that the character before the colon must be a letter.
  const std::pair<const char16_t*, bool> rooted[] = {
      {u"C:\\x", true},  {u"c:/x", true}, {u"/x", true}, {u"\\\\srv\\s", true}, {u"a\\\\b", false},
      {u"[:\\x", false}, {u"C:x", false}, {u"", false},  {u"x/y", false},
  };
  for (const auto& [path, expected] : rooted) EXPECT_EQ(TPathUtils::IsPathRooted(path), expected) << ToUtf8(path);

  // Relative is not the exact opposite of rooted: "C:x" is neither, and "\x" with its single
  // leading separator is not relative.
  const std::pair<const char16_t*, bool> relative[] = {
      {u"x", true}, {u".\\x", true}, {u"/x", false}, {u"\\x", false}, {u"C:x", false}, {u"//s/x", false},
  };
  for (const auto& [path, expected] : relative) EXPECT_EQ(TPathUtils::IsRelativePath(path), expected) << ToUtf8(path);

  const std::pair<const char16_t*, const char16_t*> parents[] = {
      {u"C:\\a\\b", u"C:/a/"}, {u"C:\\a\\b\\", u"C:/a/"}, {u"C:\\", u"C:"}, {u"/a/b", u"/a/"},
      {u"/a", u"/"},           {u"abc", u"abc"},          {u"", u""},
  };
  for (const auto& [dir, expected] : parents) EXPECT_EQ(TPathUtils::GetParentDir(dir), String(expected)) << ToUtf8(dir);
}

// Folders stored on Windows end in '\' or '/', names start with either: one '/' joins them.
TEST(TPathUtilsTest, StoredWindowsPathsJoinAndTrimWithForwardSlashes) {
  // Each row holds folder, name and result. An empty folder adds no separator in front of the
  // name, whereas an empty name still leaves one after the folder, giving "a/".
  const std::pair<std::pair<const char16_t*, const char16_t*>, const char16_t*> joins[] = {
      {{u"src", u"*.cs"}, u"src/*.cs"},
      {{u"src\\", u"*.cs"}, u"src/*.cs"},
      {{u"src", u"\\*.cs"}, u"src/*.cs"},
      {{u"/t/fx/", u"\\Rules"}, u"/t/fx/Rules"},
      {{u"/opt/j6", u"lib\\tools.jar"}, u"/opt/j6/lib/tools.jar"},
      {{u"C:\\j6\\", u"\\jre\\lib"}, u"C:/j6/jre/lib"},
      {{u"/", u"x"}, u"/x"},
      {{u"\\", u"x"}, u"/x"},
      {{u"", u"a\\b"}, u"a/b"},
      {{u"a", u""}, u"a/"},
  };
  for (const auto& [parts, expected] : joins)
    EXPECT_EQ(TPathUtils::JoinPath(parts.first, parts.second), String(expected))
        << ToUtf8(parts.first) << " + " << ToUtf8(parts.second);
  // Just one separator is removed: a path ending in two keeps the first, so the fourth row ends in
  // "a/b/".
  const std::pair<const char16_t*, const char16_t*> trims[] = {
      {u"bin\\", u"bin"}, {u"%T%/p/bin/", u"%T%/p/bin"}, {u"bin", u"bin"}, {u"a\\b\\\\", u"a/b/"}, {u"", u""},
  };
  for (const auto& [path, expected] : trims)
    EXPECT_EQ(TPathUtils::ExcludeTrailingSeparator(path), String(expected)) << ToUtf8(path);
  EXPECT_EQ(TPathUtils::ToForwardSlashes(u"a\\b/c\\"), u"a/b/c/");
}

TEST(TPathUtilsTest, ExpandRelativePathJoinsWithoutTouchingTheCurrentFolder) {
  // Remembered so that the last check can show that no call switched the process to another
  // folder.
  const std::string before = fs::current_path().string();
  // Each row holds the path first and its base second. Unlike CompressRelativePath, which turns
  // \\srv\share\..\x into //srv/x, expansion treats the share as part of the root and gives
  // //srv/share/x.
  const std::pair<std::pair<const char16_t*, const char16_t*>, const char16_t*> cases[] = {
      {{u"b/../c", u"/a"}, u"/a/c"},
      {{u"..\\..\\..\\x", u"/a/b"}, u"/x"},  // never above the root
      {{u"/abs/./y", u"/a"}, u"/abs/y"},
      {{u"x\\", u"\\a\\"}, u"/a/x/"},
      {{u"C:\\w\\..\\v", u"/a"}, u"C:/v"},
      {{u"\\\\srv\\share\\..\\x", u"/a"}, u"//srv/share/x"},
      // A base that does not exist is still the base (switching folders would have used the
      // current folder instead).
      {{u"x", u"/no/such/folder"}, u"/no/such/folder/x"},
      {{u"", u"/a"}, u""},
  };
  for (const auto& [in, expected] : cases)
    EXPECT_EQ(TPathUtils::ExpandRelativePath(in.first, in.second, false), String(expected))
        << ToUtf8(in.first) << " in " << ToUtf8(in.second);
  // An empty base means the current folder, and a relative base such as "sub" is itself resolved
  // against the current folder.
  EXPECT_EQ(TPathUtils::ExpandRelativePath(u"x", u"", true), FromUtf8(before + "/x"));
  EXPECT_EQ(TPathUtils::ExpandRelativePath(u"x", u"sub", false), FromUtf8(before + "/sub/x"));
  EXPECT_EQ(fs::current_path().string(), before);
}

// The variables are set one after another and stay set, so each step shows that the newer one
// takes precedence over those before it. The order of the steps therefore matters.
TEST_F(PathEnvTest, FoldersComeFromTheEnvironment) {
  EXPECT_EQ(TPathUtils::GetUserAppDataFolder(), U(dir_ + "/home/.config/Quillon8"));
  // The value ends in '/', which must not show up as a double separator in the result.
  env_.Set("XDG_CONFIG_HOME", dir_ + "/cfg/");
  EXPECT_EQ(TPathUtils::GetUserAppDataFolder(), U(dir_ + "/cfg/Quillon8"));
  // This folder is used exactly as given, without the program's subfolder that is added to the
  // configuration folder.
  env_.Set("QL_USER_DIR", dir_ + "/user");
  EXPECT_EQ(TPathUtils::GetUserAppDataFolder(), U(dir_ + "/user"));

  // The machine folder ends in '/', the user folder above does not; callers that append names
  // depend on the difference.
  EXPECT_EQ(TPathUtils::GetCommonAppDataFolder(), u"/etc/xdg/Quillon8/");
  env_.Set("QL_MACHINE_DIR", dir_ + "/machine");
  EXPECT_EQ(TPathUtils::GetCommonAppDataFolder(), U(dir_ + "/machine/"));

  // With XDG_DOCUMENTS_DIR cleared by SetUp, the folder is derived from HOME.
  EXPECT_EQ(TPathUtils::GetMyDocumentsFolder(), U(dir_ + "/home/Documents/"));
  const String app = TPathUtils::GetAppPath();
  // An assertion that ends the test, because back() on the next line may not be called on an empty
  // string.
  ASSERT_FALSE(app.empty());
  EXPECT_EQ(app.back(), u'/');
  EXPECT_TRUE(fs::exists(ToUtf8(app) + "libqlcore.so")) << ToUtf8(app);
  EXPECT_EQ(TPathUtils::GetCommonFilesFolder(), TPathUtils::GetParentDir(app) + u"share/");
  EXPECT_EQ(TPathUtils::GetShortPath(u"/a/Long Name"), u"/a/Long Name");
  EXPECT_EQ(TPathUtils::GetAppPathForApplication(u"x.exe"), u"");
}

TEST_F(PathEnvTest, TemporaryPathIsCreatedOrReported) {
  // Neither "t" nor "deeper" exists yet, so the call has to create both levels. The closing
  // separator is dropped from the result.
  env_.Set("TMPDIR", dir_ + "/t/deeper/");
  EXPECT_EQ(TPathUtils::GetTemporaryPath(), U(dir_ + "/t/deeper"));
  EXPECT_TRUE(TPathUtils::DirectoryExists(U(dir_ + "\\t\\deeper")));

  // A regular file stands where a parent folder would be needed, so "sub" cannot be created below
  // it. The temporary stream is closed at the end of the statement.
  std::ofstream(dir_ + "/file") << "x";
  env_.Set("TMPDIR", dir_ + "/file/sub");
  try {
    TPathUtils::GetTemporaryPath();
    // Reached only when the call above returns normally.
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), U("Unable to find/create temporary path: " + dir_ + "/file/sub"));
  }
}

TEST_F(PathEnvTest, SearchPathLooksInTheListedFolders) {
  fs::create_directories(dir_ + "/one");
  fs::create_directories(dir_ + "/two/tool.d");
  std::ofstream(dir_ + "/two/tool") << "x";
  String full;
  // The list is separated by ';' and its entries may use either separator. The first folder holds
  // no "tool", so the search has to go on to the second.
  EXPECT_TRUE(TPathUtils::SearchPath(U(dir_ + "/one;" + dir_ + "\\two"), u"tool", full));
  EXPECT_EQ(full, U(dir_ + "/two/tool"));
  EXPECT_FALSE(TPathUtils::SearchPath(U(dir_ + "/one"), u"tool", full));
  // A failed search empties the output, which still held the hit of the first call.
  EXPECT_EQ(full, u"");
  EXPECT_FALSE(TPathUtils::SearchPath(U(dir_ + "/two"), u"tool.d", full));  // folders are no match

  // With an empty list the folders come from PATH, which is separated by ':' instead.
  env_.Set("PATH", dir_ + "/one:" + dir_ + "/two");
  EXPECT_TRUE(TPathUtils::SearchPath(u"", u"tool", full));
  EXPECT_EQ(full, U(dir_ + "/two/tool"));
  // A name that is already a full path is found as it stands.
  EXPECT_TRUE(TPathUtils::SearchPath(u"", U(dir_ + "/two/tool"), full));
}

}  // namespace
}  // namespace ql
