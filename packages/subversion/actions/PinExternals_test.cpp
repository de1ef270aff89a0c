/*
 * Checks the pieces behind pinning svn:externals on plain strings: splitting a property line into
 * URL, revision and local path, making relative URLs absolute, and reading XML answers. The tests
 * share no state and start no client, so they can run in any order.
 */
#include "packages/subversion/actions/PinExternals.h"

#include <gtest/gtest.h>

namespace ql::svnpack {
namespace {

TEST(SvnPinExternals, LineForms) {
  struct Case {
    const Char* line;
    bool known;
    const Char* url;
    int revision;
    const Char* localPath;
  } cases[] = {
      {u"http://h/r/lib@12 third/lib", true, u"http://h/r/lib", 12, u"third/lib"},
      {u"-r 7 svn://h/r/lib lib", true, u"svn://h/r/lib", 7, u"lib"},
      {u"-r7\t^/lib\tlib", true, u"^/lib", 7, u"lib"},
      {u"^/lib \"my lib\"", true, u"^/lib", -1, u"\"my lib\""},
      {u"../sibling/x x", true, u"../sibling/x", -1, u"x"},
      {u"lib -r3 https://h/r/lib", true, u"https://h/r/lib", 3, u"lib"},
      {u"lib svn+ssh://user@h/r/lib", true, u"svn+ssh://user@h/r/lib", -1, u"lib"},
      {u"FILE:///srv/r/lib@4 lib  ", true, u"FILE:///srv/r/lib", 4, u"lib"},
      {u"# http://h/r/lib lib", false, u"", -1, u""},
      {u"   ", false, u"", -1, u""},
      {u"-r HEAD http://h/r x", false, u"", -1, u""},
  };
  // One parser serves all rows, so a result must not depend on the line parsed before it.
  const TExternalLineParser parser;
  for (const Case& c : cases) {
    String url, localPath;
    int revision = -1;
    EXPECT_EQ(parser.Extract(c.line, url, revision, localPath), c.known) << ToUtf8(c.line);
    // For a refused line the outputs are not compared; the url, revision and localPath of such
    // rows are fillers.
    if (!c.known) continue;
    EXPECT_EQ(url, c.url) << ToUtf8(c.line);
    EXPECT_EQ(revision, c.revision) << ToUtf8(c.line);
    EXPECT_EQ(localPath, c.localPath) << ToUtf8(c.line);
  }
}

TEST(SvnPinExternals, RelativeUrls) {
  // "^/" counts from root and "../" from folder, so "../lib" drops "proj" and gives trunk/lib.
  // Four steps up from the three segments repo/trunk/proj stop at the server.
  const String folder = u"svn://user@h:3691/repo/trunk/proj";
  const String root = u"svn://user@h:3691/repo";
  struct Case {
    const Char* relative;
    const Char* absolute;
  } cases[] = {
      {u"^/lib/x", u"svn://user@h:3691/repo/lib/x"},
      {u"^/../other/x/", u"svn://user@h:3691/other/x"},
      {u"../lib", u"svn://user@h:3691/repo/trunk/lib"},
      {u"../../../../x", u"svn://user@h:3691/x"},
      {u"/svn/x", u"svn://user@h:3691/svn/x"},
      {u"//mirror/r/x", u"svn://mirror/r/x"},
      {u"http://h/x", u"http://h/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandRelativeExternalUrl(folder, root, c.relative), c.absolute);
  EXPECT_TRUE(IsRelativeExternalUrl(u"^/x"));
  EXPECT_FALSE(IsRelativeExternalUrl(u"http://h/x"));
}

TEST(SvnPinExternals, Answers) {
  std::vector<TSVNExternal> targets;
  EXPECT_FALSE(ExternalsFromXML(u"", targets));
  EXPECT_FALSE(ExternalsFromXML(u"svn: E155007: not a working copy", targets));
  // "\r\n", a lone "\r" and "\n" each end a line. The blank line in the middle stays as an empty
  // entry, the blank end is dropped, and target b, which has no svn:externals, yields no entry.
  ASSERT_TRUE(ExternalsFromXML(
      u"<properties><target path=\"a\"><property name=\"svn:externals\">x http://h/x\r\n\r\n# c\ry http://h/y\n\n"
      u"</property></target><target path=\"b\"><property name=\"svn:ignore\">*.o</property></target></properties>",
      targets));
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].FolderPath, u"a");
  EXPECT_EQ(targets[0].PropertiesText, (std::vector<String>{u"x http://h/x", u"", u"# c", u"y http://h/y"}));
  EXPECT_EQ(RevisionFromXML(u"<info><entry><commit revision=\"42\"/></entry></info>"), u"42");
  EXPECT_EQ(RevisionFromXML(u"<info><entry/></info>"), u"");
  String url, root;
  LocationFromXML(u"<info><entry><url>u</url><repository><root>r</root></repository></entry></info>", url, root);
  EXPECT_EQ(url + u"|" + root, u"u|r");
}

}  // namespace
}  // namespace ql::svnpack
