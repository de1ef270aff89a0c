/*
 * Checks the URL model, the path encoding, the relative paths and the token lists against literal
 * expected texts. The wider tests run a table of cases through one loop and stream the input into
 * the failure message, so that a failing row can be found. The URL tables make a new object for
 * each row, while the path and token tests reuse one, so their later expectations depend on the
 * setters called before them. The paths need not exist, since the code under test works on text
 * alone.
 */
#include "packages/subversion/utils/SubversionUtils.h"

#include <gtest/gtest.h>

#include "packages/subversion/utils/XPPath.h"
#include "packages/subversion/utils/XPTokens.h"

namespace ql::svnpack {
namespace {

// Each row fills the four parts through the setters and checks both outputs, because they can
// differ: GetURL keeps the path raw, GetConnectionString encodes or quotes it.
TEST(SvnURL, UrlAndConnectionStringOfTheParts) {
  struct Case {
    const Char* protocol;
    const Char* host;
    unsigned port;
    const Char* path;
    const Char* url;
    const Char* connection;
  } cases[] = {
      {u"svn", u"host", 3690, u"", u"svn://host", u"svn://host"},
      {u"svn", u"host", 3691, u"", u"svn://host:3691/", u"svn://host:3691/"},
      {u"http", u"h", 80, u"my repo/trunk", u"http://h/my repo/trunk", u"http://h/my%%20repo/trunk"},
      {u"https", u"h", 8443, u"r", u"https://h:8443/r", u"https://h:8443/r"},
      {u"svn+ssh", u"h", 22, u"my repo", u"svn+ssh://h/my repo", u"\"svn+ssh://h/my repo\""},
      {u" FILE ", u"", 0, u"srv/repo", u"file:///srv/repo", u"file:///srv/repo"},
      {u"file", u"", 0, u"/srv/repo", u"file:///srv/repo", u"file:///srv/repo"},  // a Linux absolute path
      {u"file", u"", 0, u"\\\\server\\share\\r", u"file:///\\\\server\\share\\r", u"file://server\\share/r"},
      {u"http", u"", 0, u"r", u"", u""},      // no host
      {u"ftp", u"h", 0, u"r", u"", u""},      // not a repository protocol
      {u"svn", u"h", 70000, u"r", u"", u""},  // port out of range
      {u"svn+tun", u"h", 0, u"\u00e9", u"svn+tun://h/\u00e9", u"svn+tun://h/%%C3%%A9"},
  };
  for (const Case& c : cases) {
    TSubversionURL url;
    url.SetAccessProtocol(c.protocol);
    url.SetHost(c.host);
    url.SetPort(c.port);
    url.SetPath(c.path);
    EXPECT_EQ(url.GetURL(), c.url) << ToUtf8(c.protocol) << " " << c.port;
    EXPECT_EQ(url.GetConnectionString(), c.connection) << ToUtf8(c.protocol) << " " << c.port;
  }
}

TEST(SvnURL, ParsesTexts) {
  struct Case {
    const Char* text;
    const Char* protocol;
    const Char* host;
    unsigned port;
    const Char* path;
  } cases[] = {
      {u"http://example.org:8080/repos/trunk", u"http", u"example.org", 8080, u"repos/trunk"},
      {u"svn://example.org", u"svn", u"example.org", 0, u""},
      {u"  \"HTTPS://h:x/a\" ", u"https", u"h", 0, u"a"},
      {u"file:///srv/svn/repo", u"file", u"", 0, u"srv/svn/repo"},
      {u"file://localhost/srv/repo", u"file", u"", 0, u"srv/repo"},
      {u"file://server\\share/x%%20y", u"file", u"", 0, u"\\\\server\\share/x y"},
      {u"%REPO%/trunk", u"", u"%REPO%", 0, u"trunk"},
  };
  for (const Case& c : cases) {
    TSubversionURL url;
    url.SetURL(c.text);
    EXPECT_EQ(url.GetAccessProtocol(), c.protocol) << ToUtf8(c.text);
    EXPECT_EQ(url.GetHost(), c.host) << ToUtf8(c.text);
    EXPECT_EQ(url.GetPort(), c.port) << ToUtf8(c.text);
    EXPECT_EQ(url.GetPath(), c.path) << ToUtf8(c.text);
  }
  // A text that starts with a variable has no protocol, so it parses but is not valid.
  TSubversionURL reference;
  reference.SetURL(u"%REPO%/trunk");
  EXPECT_FALSE(reference.IsValid());
  // The parser drops the slash before "srv" and Build puts it back, so the text survives the round
  // trip.
  TSubversionURL local;
  local.SetURL(u"file:///srv/svn/repo");
  EXPECT_EQ(local.GetURL(), u"file:///srv/svn/repo");
}

TEST(SvnURL, ConnectionStringsOfTheSettings) {
  String result;
  QLSVNBuildConnectionString(amSvn, true, u"", result, u"r", 0, u"h");
  EXPECT_EQ(result, u"svn+ssh://h/r");
  QLSVNBuildConnectionString(amSvn, true, u"tun", result, u"r", 0, u"h");
  EXPECT_EQ(result, u"svn+tun://h/r");
  // Both tunnel settings are ignored outside svn; 81 is not the http default, so it is written.
  QLSVNBuildConnectionString(amHttp, true, u"tun", result, u"a b", 81, u"h");
  EXPECT_EQ(result, u"http://h:81/a%%20b");
  QLSVNBuildConnectionString(amFile, false, u"", result, u"srv/repo", 0, u"");
  EXPECT_EQ(result, u"file:///srv/repo");
}

TEST(SvnHTTPEncoding, Utf8BytesAndOlderForms) {
  EXPECT_EQ(HTTPEncode(u"a b\\c/d*-._@", false), u"a%%20b\\c/d*-._@");
  EXPECT_EQ(HTTPEncode(u"a\\b", true), u"a/b");
  EXPECT_EQ(HTTPEncode(u"\u00fc\u20ac", false), u"%%C3%%BC%%E2%%82%%AC");
  EXPECT_EQ(HTTPEncode(u"\U0001F600", false), u"%%F0%%9F%%98%%80");
  // "100%" is in the list because the sign itself must be encoded, as "%%25", to come back
  // unchanged.
  for (const Char* text : {u"plain", u"with blank & 'quotes' \u00fc\u20ac\U0001F600", u"100%"})
    EXPECT_EQ(HTTPDecode(HTTPEncode(text, false)), text);
  EXPECT_EQ(HTTPDecode(u"caf%%E9"), u"caf\u00e9");  // one code per character, as older texts hold it
  // A code needs two signs and two hex digits; anything less is left as text.
  EXPECT_EQ(HTTPDecode(u"%%4"), u"%%4");
  EXPECT_EQ(HTTPDecode(u"%20"), u"%20");
}

TEST(SvnText, VariableReferences) {
  EXPECT_TRUE(QLStringContainsVariable(u"%REPO%/trunk"));
  // One sign alone cannot enclose a name.
  EXPECT_FALSE(QLStringContainsVariable(u"50% off"));
}

TEST(SvnXPPath, RelativeAndAbsoluteForms) {
  TXPPath path;
  // The base splits into the root, "work", "proj" and "src"; the numbers of ".." expected below
  // rest on these four elements.
  path.SetBasePath(u"/work/proj/src/");
  EXPECT_EQ(path.GetBasePath(), u"/work/proj/src/");
  struct Case {
    const Char* absolute;
    const Char* relative;
  } cases[] = {
      {u"/work/proj/src/a/b.txt", u"a/b.txt"},    {u"/work/proj/lib/x.txt", u"../lib/x.txt"}, {u"/work/proj", u".."},
      {u"/work/Proj/src/a", u"../../Proj/src/a"},  // names differ by case here
      {u"\\work\\proj\\src\\.\\c\\..\\d", u"d"},
  };
  for (const Case& c : cases) {
    String result;
    EXPECT_TRUE(path.RelativePath(c.absolute, result)) << ToUtf8(c.absolute);
    EXPECT_EQ(result, c.relative) << ToUtf8(c.absolute);
  }
  String result;
  EXPECT_FALSE(path.RelativePath(u"relative/x", result));
  EXPECT_TRUE(path.AbsolutePath(u"../lib/x.txt", result));
  EXPECT_EQ(result, u"/work/proj/lib/x.txt");
  // The base itself comes back without the trailing slash that GetBasePath adds.
  EXPECT_TRUE(path.AbsolutePath(u"", result));
  EXPECT_EQ(result, u"/work/proj/src");
  EXPECT_TRUE(path.AbsolutePath(u"/etc/x", result));
  EXPECT_EQ(result, u"/etc/x");
  // Three ".." use up "src", "proj" and "work"; the fourth would remove the root.
  EXPECT_FALSE(path.AbsolutePath(u"../../../../x", result));

  TXPPath drives;
  drives.SetBasePath(u"C:\\Dev\\Proj");
  // A drive base compares names without regard to case, so "c:" and "dev" are shared and one ".."
  // leaves "Proj".
  EXPECT_TRUE(drives.RelativePath(u"c:\\dev\\Other\\f.pas", result));
  EXPECT_EQ(result, u"../Other/f.pas");
  // Nothing is shared across drives, so the absolute path is returned unchanged.
  EXPECT_TRUE(drives.RelativePath(u"D:\\Other\\f.pas", result));
  EXPECT_EQ(result, u"D:\\Other\\f.pas");
}

TEST(SvnXPPath, BaseFolderErrors) {
  TXPPath path;
  // Written out instead of EXPECT_THROW so that the message can be compared.
  try {
    path.SetBasePath(u"work/proj");
    FAIL() << "no error";
  } catch (const EXPPath& e) {
    EXPECT_EQ(e.Message(), u"TXPPath.SetBasePath(work/proj): non-root path");
  }
  EXPECT_THROW(path.SetBasePath(u"/.."), EXPPath);
  // Must precede SetBasePath, which would otherwise refuse "%WORK%/src" as a non-root path.
  path.SetMetaCharacter(u"%");
  path.SetBasePath(u"%WORK%/src");
  String result;
  EXPECT_TRUE(path.RelativePath(u"%WORK%/src/a", result));
  EXPECT_EQ(result, u"a");
}

TEST(SvnXPTokens, CutsHonourQuotes) {
  TXPDelimTokenList tokens(u' ', u'"');
  tokens.SetTokenString(u"one \"two and\" three");
  ASSERT_EQ(tokens.Count(), 3);
  EXPECT_EQ(tokens[1], u"\"two and\"");
  EXPECT_EQ(tokens.GetTokenString(), u"one \"two and\" three");
  EXPECT_EQ(tokens.AsSubString(1, 5), u"\"two and\" three");
  EXPECT_EQ(tokens.AsSubString(3, 1), u"");
  // Rewrites the stored tokens, so expectations on the quoted form have to come first.
  tokens.UnDelimit();
  EXPECT_EQ(tokens[1], u"two and");
  EXPECT_EQ(tokens.UnDelimit(u"\"a\"\"b\""), u"a\"b");
  EXPECT_EQ(tokens.Delimit(u"a\"b"), u"\"a\"\"b\"");
  // The quote between a and b is not doubled, so it cannot be content.
  EXPECT_THROW(tokens.UnDelimit(u"\"a\"b\""), EXPTokenMissingDelimiter);
  try {
    tokens.SetTokenString(u"a \"b c");
    FAIL() << "no error";
  } catch (const EXPTokenMissingDelimiter& e) {
    // The message shows the text from the open quote on, not the whole input.
    EXPECT_EQ(e.Message(), u"EXPTokenMissingDelimiter: <\"b c>");
  }
  TXPTokenList plain(u',');
  // The empty stretch after the last comma counts as a token, as does the one between the two
  // commas.
  plain.SetTokenString(u"a,,b,");
  EXPECT_EQ(plain.Count(), 4);
  EXPECT_EQ(plain[3], u"");
}


}  // namespace
}  // namespace ql::svnpack
