// The URI parser and the texts a URI derives, over tables of inputs.
#include "core/integration/Uri.h"

#include <gtest/gtest.h>

#include "base/Exception.h"

namespace ql::http {
namespace {

// Checks the parser and the objects it returns through the public factory, with no fixture or
// shared state, so the tests do not depend on their order. Two tests walk tables: one compares
// each part of an accepted text and its printed form, the other the message of a refused text. The
// remaining tests follow single objects through the derived texts and the setters, and call
// SplitText directly, with expected values that pin the edge cases.
TEST(Uri, PartsOfParsedTexts) {
  struct TCase {
    const char16_t* text;
    const char16_t *scheme, *user, *password, *host;
    int port;
    const char16_t *path, *query, *fragment;
    bool authority;
    // Not always the input: an ftp port, a lone slash after the host and the case of the scheme
    // are not kept, and a query name without a value gains an =.
    const char16_t* printed;
  };
  const TCase cases[] = {
      {u"http://example.com", u"http", u"", u"", u"example.com", 80, u"", u"", u"", true, u"http://example.com"},
      {u"https://example.com/a/b", u"https", u"", u"", u"example.com", 443, u"a/b", u"", u"", true,
       u"https://example.com/a/b"},
      {u"http://example.com:8080/x", u"http", u"", u"", u"example.com", 8080, u"x", u"", u"", true,
       u"http://example.com:8080/x"},
      {u"ftp://example.com:21/x", u"ftp", u"", u"", u"example.com", 21, u"x", u"", u"", true, u"ftp://example.com/x"},
      {u"http://u:p@h/", u"http", u"u", u"p", u"h", 80, u"", u"", u"", true, u"http://u:p@h"},
      {u"http://u:p:q@h", u"http", u"u:p:q", u"", u"h", 80, u"", u"", u"", true, u"http://u:p:q@h"},
      {u"http://h/a", u"http", u"", u"", u"h", 80, u"a", u"", u"", true, u"http://h/a"},
      {u"http://h?a=1&b", u"http", u"", u"", u"h", 80, u"", u"a=1&b=", u"", true, u"http://h?a=1&b="},
      {u"http://h/p?q=1#frag", u"http", u"", u"", u"h", 80, u"p", u"q=1", u"frag", true, u"http://h/p?q=1#frag"},
      {u"http://[::1]:8080/x", u"http", u"", u"", u"[::1]", 8080, u"x", u"", u"", true, u"http://[::1]:8080/x"},
      {u"http://[fe80::1]", u"http", u"", u"", u"[fe80::1]", 80, u"", u"", u"", true, u"http://[fe80::1]"},
      {u"mailto:someone@example.com", u"mailto", u"", u"", u"", -1, u"someone@example.com", u"", u"", false,
       u"mailto:someone@example.com"},
      {u"HTTP://Host/A", u"HTTP", u"", u"", u"Host", -1, u"A", u"", u"", true, u"http://Host/A"},
      {u"http://", u"http", u"", u"", u"", 80, u"", u"", u"", true, u"http://"},
      {u"file:///C:/dir/f.txt", u"file", u"", u"", u"", -1, u"C:/dir/f.txt", u"", u"", true, u"file:///C:/dir/f.txt"},
      {u"C:\\dir\\f.txt", u"file", u"", u"", u"", -1, u"C:/dir/f.txt", u"", u"", true, u"file:///C:/dir/f.txt"},
      {u"\\\\server\\share\\f.txt", u"file", u"", u"", u"server", -1, u"share/f.txt", u"", u"", true,
       u"file://server/share/f.txt"},
      {u"http://h:99999999999/x", u"http", u"", u"", u"h", -1, u"x", u"", u"", true, u"http://h/x"},
  };
  for (const TCase& c : cases) {
    // Names the row in a failure report, as the checks below share their lines between all rows.
    SCOPED_TRACE(ToUtf8(c.text));
    IUriPtr uri = TUriFactory::Parse(c.text, true);
    EXPECT_EQ(uri->GetScheme(), c.scheme);
    EXPECT_EQ(uri->GetUsername(), c.user);
    EXPECT_EQ(uri->GetPassword(), c.password);
    EXPECT_EQ(uri->GetHost(), c.host);
    EXPECT_EQ(uri->GetPort(), c.port);
    EXPECT_EQ(uri->GetPath(), c.path);
    EXPECT_EQ(uri->GetQueryString(), c.query);
    EXPECT_EQ(uri->GetFragment(), c.fragment);
    EXPECT_EQ(uri->GetHasAuthority(), c.authority);
    EXPECT_EQ(uri->ToString(), c.printed);
  }
}

// Both Try forms and Parse must refuse each row. The rows follow the parser's steps: empty text,
// first character, end of the scheme, closing bracket, port and host.
TEST(Uri, MalformedTextsAreRefusedWithTheirMessage) {
  struct TCase {
    const char16_t* text;
    const char16_t* message;
  };
  const TCase cases[] = {
      {u"", u"Empty uri string"},
      {u"1http://h", u"Uri must start with alpha character [a..z,A..Z]"},
      {u"/path/only", u"Uri must start with alpha character [a..z,A..Z]"},
      {u"my_scheme://h", u"Non scheme characters found in scheme."},
      {u"http//h", u"Non scheme characters found in scheme."},
      {u"nocolon", u"Invalid Uri : nocolon"},
      {u"http://[::1/x", u"Missing closing ] for ipv6 address"},
      {u"http://h:/x", u"Invalid url, found : but no port"},
      {u"http://h:x/", u"Invalid url, found : but no port"},
      {u"http://example.com:80evil.test/", u"Invalid url, found : but no port"},
      {u"http://[::1]:8080x/", u"Invalid url, found : but no port"},
      {u"http://user@:80/", u"No host segment found"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    IUriPtr uri;
    String message;
    EXPECT_FALSE(TUriFactory::TryParseWithError(c.text, true, uri, message));
    EXPECT_EQ(uri, nullptr);
    EXPECT_EQ(message, c.message);
    EXPECT_FALSE(TUriFactory::TryParse(c.text, true, uri));
    // Exception is the type to expect here, since some rows raise EArgumentException and others
    // Exception itself.
    EXPECT_THROW(TUriFactory::Parse(c.text, true), Exception);
  }
  IUriPtr uri;
  // The surrounding blanks and line ends are cut before parsing; without that the leading blank
  // would fail the first-character check.
  EXPECT_TRUE(TUriFactory::TryParse(u"  http://h/x \t\r\n", true, uri));
  EXPECT_EQ(uri->GetPath(), u"x");
}

TEST(Uri, DerivedTexts) {
  IUriPtr drive = TUriFactory::Parse(u"C:\\dir\\f.txt", true);
  EXPECT_TRUE(drive->GetIsFile());
  EXPECT_FALSE(drive->GetIsUnc());
  EXPECT_EQ(drive->GetLocalPath(), u"C:\\dir\\f.txt");
  // The original is the file URI the drive path was rewritten to, not the backslash text that was
  // passed in.
  EXPECT_EQ(drive->GetOriginal(), u"file:///C:/dir/f.txt");

  IUriPtr unc = TUriFactory::Parse(u"\\\\server\\share\\f.txt", true);
  EXPECT_TRUE(unc->GetIsUnc());
  EXPECT_EQ(unc->GetLocalPath(), u"\\\\server\\share\\f.txt");

  IUriPtr web = TUriFactory::Parse(u"http://u:secret@h:8080/p?a=1#f", true);
  // The base drops user, path, query and fragment; port 8080 stays because the default for http is
  // 80.
  EXPECT_EQ(web->GetBaseUriString(), u"http://h:8080");
  EXPECT_EQ(web->GetPathAndQuery(), u"/p?a=1#f");
  EXPECT_EQ(web->GetLocalPath(), u"/p");
  EXPECT_EQ(web->ToRedactedString(), u"http://u:*****@h:8080/p?a=1#f");
  EXPECT_EQ(TUriFactory::Parse(u"https://h:443", true)->GetBaseUriString(), u"https://h");
  EXPECT_TRUE(TUriFactory::Create()->GetIsEmpty());
  // 0 marks a URI that was created empty; a parsed one without a port has -1.
  EXPECT_EQ(TUriFactory::Create()->GetPort(), 0);

  // The password never reaches an error message.
  EXPECT_EQ(RedactUriText(u"http://u:secret@h/x"), u"http://u:*****@h/x");
  // The @ lies after the first slash behind the host, outside the authority, so x:y is not read as
  // user and password.
  EXPECT_EQ(RedactUriText(u"http://h/x:y@z"), u"http://h/x:y@z");
}

TEST(Uri, Setters) {
  IUriPtr uri = TUriFactory::Parse(u"http://u:p@h/old?x=1#frag", true);
  // The path in this text is parsed but not taken; the user information and the old path, query
  // and fragment stay.
  uri->SetBaseUriString(u"https://other:8443/ignored");
  EXPECT_EQ(uri->ToString(), u"https://u:p@other:8443/old?x=1#frag");
  uri->SetPathAndQuery(u"new/path?y=2&z");
  EXPECT_EQ(uri->ToString(), u"https://u:p@other:8443/new/path?y=2&z=");
  uri->SetPathAndQuery(u"");
  EXPECT_EQ(uri->ToString(), u"https://u:p@other:8443");
  // The doubled & yields an empty pair, and the final & adds none.
  uri->SetQueryString(u"a=1&&b=2=3&");
  EXPECT_EQ(uri->GetQueryParams(), (TQueryParams{{u"a", u"1"}, {u"", u""}, {u"b", u"2"}}));
  try {
    uri->SetBaseUriString(u"1bad");
    // Reached only if no exception came, so a setter that accepts the text fails the test.
    ADD_FAILURE() << "no error";
  } catch (const EArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.Message(), u"Invalid baseuri : Uri must start with alpha character [a..z,A..Z]");
  }
}

TEST(Uri, SplitText) {
  using V = std::vector<String>;
  EXPECT_EQ(SplitText(u"a,,b,", u",", 0, TStringSplitOptions::None), (V{u"a", u"", u"b"}));
  EXPECT_EQ(SplitText(u"a,,b,", u",", 0, TStringSplitOptions::ExcludeEmpty), (V{u"a", u"b"}));
  // The second piece is the last one allowed, so its space is not split.
  EXPECT_EQ(SplitText(u"a;b c", u"; ", 2, TStringSplitOptions::None), (V{u"a", u"b c"}));
}

}  // namespace
}  // namespace ql::http
