/*
 * Checks the XML layer from the outside: escaping, loading and refusing documents, tree edits,
 * indented writing, XPath selection and XSLT transforms. Tests that need real files derive from a
 * fixture that gives each its own folder, while those near the end route file access to a fake
 * file system through a local override object. Many expected texts are compared whole, so a change
 * in line ends, declaration or indentation fails here. Where a routine answers false the stored
 * parse error or message is examined; where it raises, the exception type or its message is.
 */
#include "core/foundation/XML.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/Classes.h"
#include "tests/support/FakeFileSystem.h"

namespace ql {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A fresh folder per test under the build's test folder (or the system temp folder).
class XMLFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("QL_TEST_TMP");
    fs::path root = base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    // mkdtemp overwrites the X characters in this buffer, so the string must be writable and holds
    // the real folder name afterwards.
    std::string pattern = (root / "xml-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Set only once the folder exists; after a failed assertion dir_ stays empty and TearDown has
    // no folder to remove.
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  String Path(const char* name) const { return FromUtf8((dir_ / name).string()); }
  // Binary mode keeps line ends as given. The temporary stream closes at the end of the statement,
  // so the file is complete before the code under test opens it.
  void Write(const char* name, const std::string& text) const { std::ofstream(dir_ / name, std::ios::binary) << text; }
  // A file that is missing reads as an empty string, the same as an empty file.
  std::string Read(const char* name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool Exists(const char* name) const { return fs::exists(dir_ / name); }

  fs::path dir_;
};

TEST(XMLEscape, Table) {
  struct Case {
    String in;
    bool quotes, cdata;
    String want;
  };
  // Input counts as plain text, so an ampersand that already starts an entity is escaped again. In
  // CDATA mode the replacement repeats until no terminator is left: "]]]>>" turns into "]]>>"
  // after one pass, which still holds "]]>", and into "]>>" after the second.
  const Case cases[] = {
      {u"a & b < c", true, false, u"a &amp; b &lt; c"},
      {u"&amp;", false, false, u"&amp;amp;"},
      {u"x > y", false, false, u"x &gt; y"},
      {u"'q' \"d\"", true, false, u"&#39;q&#39; &quot;d&quot;"},
      {u"'q' \"d\"", false, false, u"'q' \"d\""},
      {u"[[-xy-amp--]]", false, false, u"&amp;amp;"},
      {u"a]]>b & <c>", true, true, u"a]>b & <c>"},
      // One replacement pass would leave "]]>" behind and end the CDATA section early.
      {u"]]]>>", false, true, u"]>>"},
      {u"tab\tnul\u0000ff\u000C"s, false, false, u"tab\tnul ff "},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeForXML(c.in, c.quotes, c.cdata), c.want) << ToUtf8(c.in);
}

TEST(XMLEscape, UnEscapeRemovesOneLevel) {
  struct Case {
    String in, want;
  };
  // The first row fixes the order of work: decoding the ampersand first and then looking for "lt"
  // would remove two levels. In the last row a lone line feed gains a carriage return, an existing
  // pair is not doubled and a lone carriage return stays.
  const Case cases[] = {
      {u"&amp;lt;", u"&lt;"},
      {u"&amp;amp;", u"&amp;"},
      {u"&quot;a&#39; &gt;&lt;", u"\"a' ><"},
      {u"l1\nl2\r\nl3\rx", u"l1\r\nl2\r\nl3\rx"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnEscapeForXML(c.in), c.want) << ToUtf8(c.in);
}

TEST(XMLEscape, StripInvalidKeepsLengthAndAllowedCharacters) {
  // The s suffix carries the length, so the embedded null does not end the string. U+0000, U+000C,
  // U+FFFE and U+FFFF each turn into one space; tab, line feed, carriage return and U+FFFD stay.
  String in = u"a\u0000b\u000Cc\td\ne\rf\uFFFE\uFFFF\uFFFDg"s;
  in += u"\U0001F600";  // a surrogate pair stays
  String want = u"a b c\td\ne\rf  \uFFFDg\U0001F600";
  EXPECT_EQ(StripInvalidXML(in), want);
  EXPECT_EQ(StripInvalidXML(in).size(), in.size());
}

TEST_F(XMLFiles, DocumentsThatDeclareEntitiesAreRefused) {
  Write("secret.txt", "TOP-SECRET-VALUE");
  const std::string url = "file://" + (dir_ / "secret.txt").string();
  // Small enough for the parser's own limits, yet its text would expand to 100 M characters.
  std::string laughs = "<!DOCTYPE r [<!ENTITY a \"" + std::string(100, 'x') + "\">";
  // Each entity is ten references to the one before it, whose letter is e[0] - 1. Starting from
  // the 100 characters of a, six levels make g stand for 100 x 10^6 characters.
  for (const char* e : {"b", "c", "d", "e", "f", "g"}) {
    laughs += "<!ENTITY "s + e + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&"s + char(e[0] - 1) + ";";
    laughs += "\">";
  }
  laughs += "]>\n<r>&g;</r>";
  const std::string external =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY xxe SYSTEM \"" + url + "\">]>\n<r><a>&xxe;</a></r>";
  // The parameter entity is never referenced: the declaration alone is enough for a refusal.
  const std::string parameter = "<!DOCTYPE r [<!ENTITY % pe \"<!ENTITY x 'y'>\">]><r/>";
  // Each text goes through three ways in: a string, a file and the raising Parse. The exact
  // wording tells this refusal from an ordinary syntax error, and Load adds the file name to it.
  for (const std::string& text : {laughs, external, parameter}) {
    Write("doc.xml", text);
    TXMLDocument doc;
    EXPECT_FALSE(doc.LoadXML(FromUtf8(text)));
    EXPECT_EQ(doc.ParseError().Reason, u"The document declares entities in its DOCTYPE, which are not allowed");
    EXPECT_FALSE(doc.Load(Path("doc.xml")));
    EXPECT_EQ(doc.ParseError().Reason,
              u"The document \"" + Path("doc.xml") + u"\" declares entities in its DOCTYPE, which are not allowed");
    EXPECT_THROW(TXMLDocument::Parse(FromUtf8(text)), EXMLParseError);
  }

  // A DOCTYPE without entity declarations is fine.
  Write("plain.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ELEMENT r (#PCDATA)>]>\n<r>a &amp; b</r>");
  TXMLDocument doc;
  ASSERT_TRUE(doc.Load(Path("plain.xml"))) << ToUtf8(doc.ParseError().Reason);
  EXPECT_EQ(doc.DocumentElement().Text(), u"a & b");
  // No r.dtd is written to the folder, so the load must not depend on finding the external subset.
  Write("system.xml", "<!DOCTYPE r SYSTEM \"r.dtd\"><r>t</r>");
  ASSERT_TRUE(doc.Load(Path("system.xml"))) << ToUtf8(doc.ParseError().Reason);
  EXPECT_EQ(doc.DocumentElement().Text(), u"t");
}

TEST(XMLDocument, EntityExpansionBombIsRefused) {
  std::string text = "<!DOCTYPE r [<!ENTITY e0 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">";
  // Twelve levels of ten references make e12 stand for 10^12 copies of e0, far too much to expand.
  // The lambda is called on the spot and builds the ten references to the previous entity.
  for (int i = 1; i <= 12; ++i)
    text += "<!ENTITY e" + std::to_string(i) + " \"" + [&] {
      std::string r;
      for (int k = 0; k < 10; ++k) r += "&e" + std::to_string(i - 1) + ";";
      return r;
    }() + "\">";
  text += "]><r>&e12;</r>";
  TXMLDocument doc;
  EXPECT_FALSE(doc.LoadXML(FromUtf8(text)));
  // Code 0 means success, so a refusal has to carry another value; the wording is left open here.
  EXPECT_NE(doc.ParseError().ErrorCode, 0);
}

TEST(XMLDocument, MalformedXMLReportsLineAndMessage) {
  const String text = u"<a>\n  <b>\n  </c>\n</a>";
  TXMLDocument doc;
  EXPECT_FALSE(doc.LoadXML(text));
  // Lines count from 1. The mismatch is noticed at the closing tag on the third line, and SrcText
  // is that whole line with its indentation but without the line break.
  EXPECT_EQ(doc.ParseError().Line, 3);
  EXPECT_NE(doc.ParseError().Reason.find(u"mismatch"), String::npos) << ToUtf8(doc.ParseError().Reason);
  EXPECT_EQ(doc.ParseError().SrcText, u"  </c>");

  try {
    TXMLDocument::Parse(text);
    FAIL() << "no exception";
  } catch (const EXMLParseError& e) {
    EXPECT_EQ(e.Error().Line, 3);
    // rfind with position 0 can match only at the very start, so the result 0 means "begins with".
    // The same idiom checks the error prefixes further down.
    EXPECT_EQ(e.Message().rfind(u"XML parse error at line 3, column ", 0), 0u) << ToUtf8(e.Message());
  }
  // Empty text has no root element and therefore is not well-formed.
  EXPECT_THROW(TXMLDocument::Parse(u""), EXMLParseError);
}

TEST(XMLDocument, TextIsLiteralAndRoundTripsNonAscii) {
  auto doc = GetEmptyXMLDoc();
  TXMLNode root = doc->AsNode().AppendChild(doc->CreateElement(u"root"));
  root.SetAttribute(u"n", u"a&b \"\u00e9\"");
  TXMLNode item = root.AppendChild(doc->CreateElement(u"item"));
  // SetText takes the five characters of the entity literally, so the ampersand is escaped once
  // more in the written document below.
  item.SetText(u"&amp; <x> \u20ac");
  EXPECT_EQ(item.Text(), u"&amp; <x> \u20ac");
  EXPECT_EQ(doc->XML(),
            u"<?xml version=\"1.0\"?>\n<root n=\"a&amp;b &quot;\u00e9&quot;\"><item>&amp;amp; "
            u"&lt;x&gt; \u20ac</item></root>\n");
  // A node never inserted has no parent and goes with its document.
  TXMLNode loose = doc->CreateElement(u"second");
  // Until insertion a created node hangs under the document's internal holding element, which
  // ParentNode must not reveal.
  EXPECT_FALSE(loose.ParentNode());
  // The document already has its root, and a second root element is refused by raising.
  EXPECT_THROW(doc->AsNode().AppendChild(loose), EXMLError);
  EXPECT_EQ(item.ParentNode(), root);

  auto again = TXMLDocument::Parse(doc->XML());
  EXPECT_EQ(again->DocumentElement().GetAttribute(u"n"), u"a&b \"\u00e9\"");
  EXPECT_TRUE(XMLHasAttribute(again->DocumentElement(), u"n"));
  EXPECT_FALSE(XMLHasAttribute(again->DocumentElement(), u"m"));
}

TEST(XMLDocument, StreamsCarryTheDeclaredEncoding) {
  // The text is already decoded, so the declared encoding must not be applied when reading it; it
  // only decides the bytes written on saving, where the accented letter becomes the single byte
  // E9.
  auto doc = TXMLDocument::Parse(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\u00e9</r>");
  TMemoryStream stream;
  XMLSaveToStream(*doc, stream);
  const TBytes& bytes = stream.Bytes();
  const std::string saved(bytes.begin(), bytes.end());
  EXPECT_EQ(saved, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>\xE9</r>\n");

  // Loading starts at the current position, which saving left at the end; without the rewind there
  // would be nothing to read.
  stream.SetPosition(0);
  TXMLDocument back;
  ASSERT_TRUE(XMLLoadFromStream(back, stream));
  EXPECT_EQ(back.DocumentElement().Text(), u"\u00e9");
}

TEST(XMLWriter, IndentedWithStandaloneDeclaration) {
  auto doc = TXMLDocument::Parse(u"<r a=\"1\"><b>t\u00e9</b>  <c><d/></c></r>");
  // The two spaces between b and c are gone from the output and do not count as text that would
  // prevent indenting. An element holding text, such as b, stays on one line.
  EXPECT_EQ(TXMLHelper::WriteDocumentToString(doc.get()),
            u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?>\n"
            u"<r a=\"1\">\n  <b>t\u00e9</b>\n  <c>\n    <d/>\n  </c>\n</r>\n");

  TMemoryStream utf8;
  TXMLHelper::WriteDocumentToStream(doc.get(), &utf8, u"UTF-8", true);
  const std::string bytes(utf8.Bytes().begin(), utf8.Bytes().end());
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // The byte-order mark takes bytes 0 to 2, so the 55 characters of the declaration start at 3.
  EXPECT_EQ(bytes.substr(3, 55), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
  EXPECT_NE(bytes.find("<b>t\xC3\xA9</b>"), std::string::npos);

  // No encoding: UTF-16 little-endian, with the mark only when asked.
  const std::string wide = TXMLHelper::WriteDocumentToBytes(doc.get(), u"", false);
  ASSERT_GE(wide.size(), 4u);
  // The explicit length is needed because the expected bytes contain nulls: each ASCII character
  // is followed by its zero high byte.
  EXPECT_EQ(wide.substr(0, 4), std::string("<\0?\0", 4));
  EXPECT_EQ(TXMLHelper::WriteDocumentToBytes(doc.get(), u"", true).substr(0, 2), "\xFF\xFE");

  // The document itself is not changed by writing.
  EXPECT_EQ(doc->AsNode().XML(), u"<r a=\"1\"><b>t\u00e9</b><c><d/></c></r>\n");

  try {
    TXMLHelper::WriteDocumentToString(nullptr);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"TXMLHelper.WriteDocument: Document60 cannot be nil");
  }
  try {
    TXMLHelper::WriteDocumentToStream(doc.get(), nullptr, u"", false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"TXMLHelper.WriteDocument: stream cannot be nil");
  }
  // An unknown encoding name raises; it does not fall back to a default.
  EXPECT_THROW(TXMLHelper::WriteDocumentToBytes(doc.get(), u"no-such-encoding", false), EXMLError);
}

TEST(XMLPrettyFormat, IndentsElementsAndDropsText) {
  auto doc = TXMLDocument::Parse(u"<r><a><b/><!--c--><![CDATA[x]]></a>loose<e>only text</e></r>");
  // Passed by reference: the indent rises by the step for each level, 2 for a and 4 for b, and
  // must be back at its starting value afterwards.
  int indent = 0;
  PrettyFormatXML(doc->DocumentElement(), 2, indent);
  EXPECT_EQ(indent, 0);
  // The text "loose" stands beside elements and is dropped, while "only text" is the sole child of
  // e and survives. The comment stays on the line of b, but the CDATA section gets its own.
  EXPECT_EQ(doc->DocumentElement().XML(),
            u"<r>\r\n  <a>\r\n    <b/><!--c-->\r\n    <![CDATA[x]]>\r\n  </a>\r\n  <e>only "
            u"text</e>\r\n</r>");

  // An element whose only child is text is left as it is.
  auto plain = TXMLDocument::Parse(u"<e>text</e>");
  PrettyFormatXML(plain->DocumentElement(), 2, indent);
  EXPECT_EQ(plain->DocumentElement().XML(), u"<e>text</e>");
}

TEST(XMLXPath, NamespacesFromTheRootNode) {
  auto doc = TXMLDocument::Parse(
      u"<root xmlns=\"urn:u\" xmlns:a=\"urn:v\" x=\"1\"><item>one</item><a:item>two</a:item>"
      u"<item>three</item></root>");
  // The ordinary attribute x is no namespace declaration and is left out.
  const String ns = GetNamespacesFromDocumentRootNode(doc.get(), u"d");
  EXPECT_EQ(ns, u"xmlns:d=\"urn:u\" xmlns:a=\"urn:v\" ");
  // A new document has no root element, which gives an empty string and no error.
  EXPECT_EQ(GetNamespacesFromDocumentRootNode(NewXMLDocument(true).get(), u"d"), u"");

  doc->SetSelectionNamespaces(ns);
  // In XPath 1.0 a name without prefix means "no namespace", so elements of the default namespace
  // are reachable only through the made-up prefix d. The a:item element has another URI and is not
  // counted.
  const std::vector<TXMLNode> items = doc->AsNode().SelectNodes(u"/d:root/d:item");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].Text(), u"three");
  EXPECT_EQ(doc->AsNode().SelectSingleNode(u"//a:item").NodeName(), u"a:item");
  // An attribute without prefix is in no namespace, even under a default declaration, so it needs
  // no prefix here.
  EXPECT_EQ(doc->DocumentElement().SelectSingleNode(u"@x").Text(), u"1");
  // Without the prefixes the default-namespace elements are not reachable by plain names.
  EXPECT_TRUE(doc->AsNode().SelectNodes(u"/root/item").empty());

  // This call replaces the earlier bindings as a whole. The prefix q does not occur in the
  // document: matching goes by URI.
  doc->SetSelectionNamespaces(u"xmlns:q='urn:v'");
  EXPECT_EQ(doc->AsNode().SelectSingleNode(u"//q:item").Text(), u"two");
  EXPECT_THROW(doc->AsNode().SelectNodes(u"//d:item"), EXMLError);  // prefix no longer bound
  EXPECT_THROW(doc->AsNode().SelectNodes(u"//["), EXMLError);
  // The URI must be quoted.
  EXPECT_THROW(doc->SetSelectionNamespaces(u"xmlns:q=urn"), EXMLError);
}

// Writes one paragraph for each t element at any depth, holding its n attribute. One test uses it
// for a successful transform, another to reach the failure of a missing output folder.
constexpr const char* kStylesheet =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output method=\"html\"/>"
    "<xsl:template match=\"/\"><html><body><xsl:for-each select=\"//t\">"
    "<p><xsl:value-of select=\"@n\"/></p></xsl:for-each></body></html></xsl:template>"
    "</xsl:stylesheet>";

TEST_F(XMLFiles, TransformIntoAFile) {
  Write("s.xsl", kStylesheet);
  // Stale content shows that the transform replaces the file and does not append to it.
  Write("out.html", "old content");
  auto doc = TXMLDocument::Parse(u"<r><t n=\"A&amp;B\"/><t n=\"C\"/></r>");
  String error;
  ASSERT_TRUE(TransformXMLtoHTML(Path("out.html"), Path("s.xsl"), doc.get(), error)) << ToUtf8(error);
  EXPECT_EQ(error, u"");
  // The attribute was parsed to a bare ampersand, which the HTML output escapes again.
  EXPECT_EQ(Read("out.html"), "<html><body>\n<p>A&amp;B</p>\n<p>C</p>\n</body></html>\n");
}

TEST_F(XMLFiles, TransformFailuresAreReportedNotRaised) {
  auto doc = TXMLDocument::Parse(u"<r/>");
  String error;

  // The line break puts the fault on a line of its own, so the quoted source text is exactly that
  // second line.
  Write("broken.xsl", "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n<oops></xsl:stylesheet>");
  EXPECT_FALSE(TransformXMLtoHTML(Path("o.html"), Path("broken.xsl"), doc.get(), error));
  EXPECT_EQ(error.rfind(u"Error parsing xslt file - reason: ", 0), 0u) << ToUtf8(error);
  EXPECT_NE(error.find(u", source text: <oops></xsl:stylesheet>\r\nXSLT file: " + Path("broken.xsl")), String::npos)
      << ToUtf8(error);

  // Well-formed XML gets past the parsing step and fails only when it is compiled as a style
  // sheet.
  Write("notxsl.xsl", "<root/>");
  EXPECT_FALSE(TransformXMLtoHTML(Path("o.html"), Path("notxsl.xsl"), doc.get(), error));
  EXPECT_EQ(error.rfind(u"Error assigning stylesheet : ", 0), 0u) << ToUtf8(error);

  Write("s.xsl", kStylesheet);
  // The style sheet is valid here; the output folder does not exist, so the failure comes from
  // writing.
  EXPECT_FALSE(TransformXMLtoHTML(Path("missing/o.html"), Path("s.xsl"), doc.get(), error));
  EXPECT_EQ(error.rfind(u"Error transforming xml : ", 0), 0u) << ToUtf8(error);

  Write("stop.xsl",
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:template match=\"/\"><xsl:message terminate=\"yes\">halt</xsl:message>"
        "</xsl:template></xsl:stylesheet>");
  EXPECT_FALSE(TransformXMLtoHTML(Path("o.html"), Path("stop.xsl"), doc.get(), error));
  EXPECT_EQ(error.rfind(u"Error transforming xml", 0), 0u) << ToUtf8(error);
}

// Parameter values are strings, never XPath: quotes of both kinds and XPath syntax come out as
// they went in, and nothing in them is evaluated against the input.
TEST_F(XMLFiles, ParametersArePassedAsLiteralStrings) {
  // Parameter p has a default and q has none, so a run without parameters shows which values were
  // really passed.
  auto style = TXMLDocument::Parse(
      u"<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      u"<xsl:output method=\"text\"/><xsl:param name=\"p\" select=\"'default'\"/><xsl:param name=\"q\"/>"
      u"<xsl:template match=\"/\">[<xsl:value-of select=\"$p\"/>][<xsl:value-of select=\"$q\"/>]</xsl:template>"
      u"</xsl:stylesheet>");
  TXSLTemplate xslt;
  xslt.SetStylesheet(*style);
  auto doc = TXMLDocument::Parse(u"<r><secret>inside</secret></r>");
  // Holds both kinds of quotes, which no single XPath 1.0 string literal can, so wrapping the
  // value in quotes would not be enough.
  const String tricky = u"He said \"it's\" ' or '1'='1 //secret | concat(\"a\", 'b') $p &amp; <x/>";
  // If evaluated, the values of the third row would print "inside" and 2. In the last row the
  // second p wins, the empty name and the one with a space are skipped, and a valid name the style
  // sheet does not declare has no effect.
  const struct {
    TXSLParameters parameters;
    std::string expected;
  } cases[] = {
      {{}, "[default][]"},
      {{{u"p", tricky}}, "[" + ToUtf8(tricky) + "][]"},
      {{{u"p", u"//secret"}, {u"q", u"count(//*)"}}, "[//secret][count(//*)]"},
      {{{u"p", u"first"}, {u"p", u"second"}, {u"", u"skipped"}, {u"no name", u"x"}, {u"unknown", u"x"}}, "[second][]"},
  };
  // One compiled style sheet serves all rows. The last row expects q to be empty although the row
  // before set it, so parameters must not carry over between runs.
  for (const auto& c : cases) {
    String message;
    ASSERT_TRUE(xslt.TransformToFile(*doc, Path("p.txt"), c.parameters, message)) << ToUtf8(message);
    EXPECT_EQ(Read("p.txt"), c.expected);
  }
}

TEST_F(XMLFiles, StylesheetsCannotWriteOtherFiles) {
  // The target lies in the test's own existing folder, so its absence at the end is not due to a
  // missing folder.
  const std::string side = (dir_ / "side.txt").string();
  Write("w.xsl",
        "<xsl:stylesheet version=\"1.1\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:template match=\"/\"><xsl:document href=\"" +
            side + "\" method=\"text\">written</xsl:document><out/></xsl:template></xsl:stylesheet>");
  auto doc = TXMLDocument::Parse(u"<r/>");
  String error;
  // The refused write fails the whole transform; it is not skipped silently.
  EXPECT_FALSE(TransformXMLtoHTML(Path("o.xml"), Path("w.xsl"), doc.get(), error));
  EXPECT_EQ(error.rfind(u"Error transforming xml", 0), 0u) << ToUtf8(error);
  EXPECT_FALSE(fs::exists(side));
}

TEST(XMLFaults, SavesAllOrNothingAndReadErrorsAreReported) {
  TFakeFileSystem fake;
  TFileSystemOverride use(fake);
  fake.AddFile("/d/doc.xml", "<old/>");
  auto doc = TXMLDocument::Parse(u"<new><child/></new>");
  fake.FailWrite();
  EXPECT_THROW(doc->Save(u"/d/doc.xml"), EWriteError);
  // The save must get past writing to reach this failure: new content goes to another file first
  // and is then renamed over the old one.
  fake.FailRename();
  EXPECT_THROW(doc->Save(u"/d/doc.xml"), EFCreateError);
  EXPECT_EQ(fake.Contents("/d/doc.xml"), "<old/>");
  // The old file is the only one left, so a failed save also cleans up its temporary file.
  EXPECT_EQ(fake.Files(), std::vector<std::string>{"/d/doc.xml"});

  // The fault applies to one read: the first Load reports it, the second on the same object
  // succeeds.
  fake.FailRead("/d/doc.xml");
  TXMLDocument back;
  EXPECT_FALSE(back.Load(u"/d/doc.xml"));
  EXPECT_EQ(back.ParseError().Reason, u"Cannot open file \"/d/doc.xml\". " + SysErrorMessage(EIO));
  ASSERT_TRUE(back.Load(u"/d/doc.xml"));
  EXPECT_EQ(back.DocumentElement().NodeName(), u"old");
}

// What the libraries read for themselves (imports, document()) comes through the file system too,
// so it is opened close-on-exec like every other file; a name written as a URI is found.
TEST(XMLFaults, StyleSheetsReadImportsAndDocumentsThroughTheFileSystem) {
  TFakeFileSystem fake;
  TFileSystemOverride use(fake);
  const std::string xsl = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";
  // Both relative names resolve against the folder of main.xsl, and the escaped %20 must be
  // decoded to find the file whose name contains a space.
  fake.AddFile("/x/main.xsl", xsl +
                                  "<xsl:import href=\"inc.xsl\"/><xsl:output method=\"text\"/>"
                                  "<xsl:template match=\"/\"><xsl:value-of select=\"document('data%20file.xml')/d\"/>"
                                  "<xsl:call-template name=\"t\"/></xsl:template></xsl:stylesheet>");
  fake.AddFile("/x/inc.xsl", xsl + "<xsl:template name=\"t\">+inc</xsl:template></xsl:stylesheet>");
  fake.AddFile("/x/data file.xml", "<d>data</d>");
  fake.AddFile("/x/out.txt", "stale");
  auto doc = TXMLDocument::Parse(u"<r/>");
  String error;
  ASSERT_TRUE(TransformXMLtoHTML(u"/x/out.txt", u"/x/main.xsl", doc.get(), error)) << ToUtf8(error);
  // "data" comes from the document() call, "+inc" from the template in the imported style sheet.
  EXPECT_EQ(fake.Contents("/x/out.txt"), "data+inc");

  // A transform that fails leaves no stale output behind.
  fake.AddFile("/x/stop.xsl", xsl +
                                  "<xsl:template match=\"/\"><xsl:message terminate=\"yes\">halt</xsl:message>"
                                  "</xsl:template></xsl:stylesheet>");
  EXPECT_FALSE(TransformXMLtoHTML(u"/x/out.txt", u"/x/stop.xsl", doc.get(), error));
  // The file held the result of the earlier successful run, so it must have been removed.
  EXPECT_FALSE(fake.HasFile("/x/out.txt"));
}

}  // namespace
}  // namespace ql
