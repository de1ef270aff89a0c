// The HTML export: the transformer's checks and parameters over small stylesheets, and the two
// built-in pages over a recorded build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/appservices/options/Interfaces.h"
#include "core/logging/Export.h"
#include "core/logging/Options.h"
#include "core/logging/TestSupport.h"
#include "platform/rtl/Classes.h"

namespace ql {
namespace {

namespace fs = std::filesystem;
using logtest::At;

// Replaces %NAME% by "<NAME>"; "%BAD" is left as it is, as an expansion that does not raise does.
class TFakeExpand final : public IStringExpand {
 public:
  String ExpandString(const String& text, bool) override {
    String out;
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t open = text.find(u'%', pos);
      // The check for npos comes before the second search because npos + 1 wraps to 0, which would
      // search again from the start of the text.
      const size_t close = open == String::npos ? String::npos : text.find(u'%', open + 1);
      // Without a closing "%" the rest is copied unchanged and the loop ends, which is how "%BAD"
      // survives.
      if (close == String::npos) {
        out += text.substr(pos);
        break;
      }
      // For "%OUT%/html=x", open is 0 and close is 4, so "<OUT>" is added and the scan goes on at
      // 5. The next round finds no "%" and copies "/html=x".
      out += text.substr(pos, open - pos) + u"<" + text.substr(open + 1, close - open - 1) + u">";
      pos = close + 1;
    }
    return out;
  }
  String ExpandStringWithDefaultValues(const String& text, bool raise) override { return ExpandString(text, raise); }
  void GetVariablesList(TStringList*, bool, TVariableScopes, bool, TVariableTypes) override {}
  void GetVariablesNameDefaultValuePairs(TStringList*) override {}
};

// A stylesheet that prints every parameter it knows, "-" for one not passed.
constexpr const char* kProbe =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output method=\"text\"/>"
    "<xsl:param name=\"ErrorsOnly\" select=\"'-'\"/><xsl:param name=\"IncludeOutput\" select=\"'-'\"/>"
    "<xsl:param name=\"LineNumbers\" select=\"'-'\"/><xsl:param name=\"IncludeSearch\" select=\"'-'\"/>"
    "<xsl:param name=\"Theme\" select=\"'-'\"/><xsl:param name=\"Title\" select=\"'-'\"/>"
    "<xsl:param name=\"Dir\" select=\"'-'\"/>"
    "<xsl:template match=\"/\">"
    "<xsl:value-of select=\"concat($ErrorsOnly, $IncludeOutput, $LineNumbers, $IncludeSearch, '|', $Theme, '|',"
    " $Title, '|', $Dir, '|', count(//action))\"/></xsl:template></xsl:stylesheet>";

// Write, Read and Exists take names relative to the test's folder, whereas Run passes its paths on
// as they are, so tests wrap those in Path.
class HtmlExport : public logtest::TArchiveTest {
 protected:
  void Write(const std::string& name, const std::string& text) {
    fs::create_directories(fs::path(dir_ + "/" + name).parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a transformer opens it. Binary mode keeps line breaks as written.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) { return Bytes(dir_ + "/" + name); }
  bool Exists(const std::string& name) { return fs::exists(dir_ + "/" + name); }

  // Runs the transformer; answers the exception's message, or "" when it succeeded.
  String Run(const String& templateFile, const String& xml, const String& out,
             const std::vector<String>& otherLines = {}, TQLLogExportOptions options = {},
             TLogExportHtmlTheme theme = TLogExportHtmlTheme::Unset, TExportFormat format = efHTML,
             TLogExportHTMLStyle style = TLogExportHTMLStyle::Flat) {
    TStringList other;
    for (const String& line : otherLines) other.Add(line);
    // ExportIOException derives from Exception, so it has to be caught first. Its "io: " prefix
    // lets a test tell a file error from a plain Exception with the same text.
    try {
      EXPECT_TRUE(CreateLogTransformer(nullptr)->Transform(std::make_shared<TFakeExpand>(), out, templateFile, other,
                                                           options, theme, style, format, xml));
    } catch (const ExportIOException& e) {
      return u"io: " + e.Message();
    } catch (const Exception& e) {
      return e.Message();
    }
    return String();
  }

  // The XML export of the fixture's build (target "Main": "Compile" with its messages, and
  // "Deploy", which fails).
  String RecordedXML(const std::string& name) {
    auto archive = OpenArchive();
    const String id = RecordBuild(*archive, At(2026, 3, 4, 10), false);
    // A name is given because an empty one would make the export choose a temporary file.
    String out = Path(name);
    // Output and action types are put into the XML whatever a page is later asked to show, so
    // their absence from a page comes from the page's own options.
    EXPECT_TRUE(archive->ExportBuildLog(efXML, id, u"Nightly", u"/p/proj.qlp8", out,
                                        {eoIncludeXMLRoot, eoIncludeActionOutput, eoIncludeActionType,
                                         eoIncludeActionStartTime, eoIncludeActionRunTime}));
    return out;
  }
};

TEST_F(HtmlExport, FilesFormatsAndStylesheetsThatCannotServeRaiseClearErrors) {
  Write("log.xml", "<ql6log><actionlist name=\"Main\"/></ql6log>");
  Write("broken.xml", "<ql6log><action></ql6log>");
  Write("probe.xsl", kProbe);
  // This one is not well-formed XML, while the next is well-formed but no stylesheet. They have to
  // fail at different steps, with different messages.
  Write("unparsable.xsl", "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><oops>");
  Write("notastylesheet.xsl", "<root/>");
  const String xml = Path("log.xml");
  const String out = Path("out.html");
  // Each row spoils one argument and leaves the others usable, so the error can only come from
  // that argument.
  const struct {
    String templateFile, xml, out;
    TExportFormat format;
    String expectedStart;
  } cases[] = {
      {Path("probe.xsl"), xml, out, efXML, u"XML is no longer transformed!"},
      {Path("probe.xsl"), xml, out, efText, u"Text is no longer transformed!"},
      {Path("probe.xsl"), xml, out, static_cast<TExportFormat>(7),
       u"Invalid Export format in TQLLogTransformer.Transform : 7"},
      {Path("probe.xsl"), Path("none.xml"), out, efHTML, u"io: XML file not found: " + Path("none.xml")},
      {Path("probe.xsl"), Path("broken.xml"), out, efHTML, u"io: Failed to load XML file  : "},
      {Path("missing.xsl"), xml, out, efHTML, u"io: Stylesheet not found: " + Path("missing.xsl")},
      {Path("unparsable.xsl"), xml, out, efHTML, u"io: Failed to load stylesheet : "},
      {Path("notastylesheet.xsl"), xml, out, efHTML, u"io: Invalid stylesheet : "},
      {Path("probe.xsl"), xml, Path("no/such/folder/out.html"), efHTML, u"io: Error createing output file : "},
  };
  for (const auto& c : cases) {
    const String error = Run(c.templateFile, c.xml, c.out, {}, {}, TLogExportHtmlTheme::Unset, c.format);
    // Only the start is compared, because the parser's own wording may follow it. A run that
    // succeeds gives an empty text and fails here too.
    EXPECT_EQ(error.substr(0, c.expectedStart.size()), c.expectedStart) << ToUtf8(error);
    // Nothing is made before the inputs have been checked.
    EXPECT_FALSE(Exists("out.html")) << ToUtf8(c.expectedStart);
  }
  // The message must also name the offending file on a line of its own, after the parser's text.
  EXPECT_NE(Run(Path("unparsable.xsl"), xml, out).find(u"\r\n File : " + Path("unparsable.xsl")), String::npos);
}

// Extra lines come first, expanded, and the fixed flags after them win over a line of the same
// name; values stay literal text; the theme is passed only when it is set.
TEST_F(HtmlExport, ParametersFollowTheLinesTheOptionsAndTheTheme) {
  // The two actions give the 2 that ends each expected text; it shows that the document itself was
  // read, not just the parameters.
  Write("log.xml", "<ql6log><action/><action/></ql6log>");
  Write("probe.xsl", kProbe);
  // Holds both kinds of quote, which no XPath 1.0 string literal can do. It arrives intact only if
  // the value is passed as a plain string and not as an expression.
  const String title = u"He said \"it's\" ' or 1=1 or '' = '";
  // Expected texts read as errors only, output, line numbers and search, then theme, title, folder
  // and count: "1001|Dark" means errors only and search are on. "Dir=%OUT%/html=x" is split at its
  // first "=", and "ErrorsOnly=yes" loses to the flag 0. "Theme=Pink" survives because an unset
  // theme passes nothing that could replace it.
  const struct {
    std::vector<String> lines;
    TQLLogExportOptions options;
    TLogExportHtmlTheme theme;
    std::string expected;
  } cases[] = {
      {{}, {}, TLogExportHtmlTheme::Unset, "0000|-|-|-|2"},
      {{}, {eoErrorActionsOnly, eoIncludeSearch}, TLogExportHtmlTheme::Dark, "1001|Dark|-|-|2"},
      {{}, {eoIncludeActionOutput, eoIncludeLineNumbers}, TLogExportHtmlTheme::Light, "0110|Light|-|-|2"},
      {{u"Title=" + title, u"Dir=%OUT%/html=x", u"=nameless", u"ErrorsOnly=yes"},
       {},
       TLogExportHtmlTheme::Unset,
       "0000|-|" + ToUtf8(title) + "|<OUT>/html=x|2"},
      {{u"%WHICH%=%BAD", u"Theme=Pink"}, {}, TLogExportHtmlTheme::Unset, "0000|Pink|-|-|2"},
  };
  for (const auto& c : cases) {
    // Stops at the first failed run; otherwise the comparison could read an out.txt left by the
    // previous case.
    ASSERT_EQ(Run(Path("probe.xsl"), Path("log.xml"), Path("out.txt"), c.lines, c.options, c.theme), u"");
    EXPECT_EQ(Read("out.txt"), c.expected);
  }
}

TEST_F(HtmlExport, StylesFindTheirStylesheets) {
  const String folder = GetStylesheetsFolder();
  // Flat and Tree ignore the configured template. Custom falls back to the tree file when it is
  // empty, recognises the built-in flat name in any ASCII case, and otherwise returns the path
  // untouched, without checking that it exists.
  const struct {
    TLogExportHTMLStyle style;
    const char16_t* configured;
    String expected;
  } cases[] = {
      {TLogExportHTMLStyle::Flat, u"/any.xsl", folder + u"/ConvertLogToHTML.xsl"},
      {TLogExportHTMLStyle::Tree, u"/any.xsl", folder + u"/ConvertLogToHTMLTree.xsl"},
      {TLogExportHTMLStyle::Custom, u"", folder + u"/ConvertLogToHTMLTree.xsl"},
      {TLogExportHTMLStyle::Custom, u"CONVERTLOGTOHTML.xsl", folder + u"/ConvertLogToHTML.xsl"},
      {TLogExportHTMLStyle::Custom, u"styles/mine.xsl", u"styles/mine.xsl"},
  };
  for (const auto& c : cases) EXPECT_EQ(BuiltInStylesheet(c.style, c.configured), c.expected);

  // Covers a bare member name, a prefixed one, a number and an unknown text for styles. For
  // themes, "0" is Dark while an empty text is Unset, so empty must not be read as zero.
  EXPECT_EQ(LogExportHTMLStyleFromText(u"Tree"), TLogExportHTMLStyle::Tree);
  EXPECT_EQ(LogExportHTMLStyleFromText(u"hsCustom"), TLogExportHTMLStyle::Custom);
  EXPECT_EQ(LogExportHTMLStyleFromText(u"1"), TLogExportHTMLStyle::Tree);
  EXPECT_EQ(LogExportHTMLStyleFromText(u"bogus"), TLogExportHTMLStyle::Flat);
  EXPECT_EQ(LogExportHtmlThemeFromText(u"light"), TLogExportHtmlTheme::Light);
  EXPECT_EQ(LogExportHtmlThemeFromText(u"0"), TLogExportHtmlTheme::Dark);
  EXPECT_EQ(LogExportHtmlThemeFromText(u""), TLogExportHtmlTheme::Unset);
}

// The shipped pages over a real export: the build's target, actions and messages are there, the
// tree folds them, and the options and theme change what is shown.
TEST_F(HtmlExport, TheBuiltInPagesShowTheBuild) {
  // All cases share this one export, so pages differ only through style, options and theme.
  const String xml = RecordedXML("log.xml");
  // In the errors-only case the failed "Deploy it" stays while "Compile it" goes together with its
  // message "first line". In the last case both actions stay, but without output no message is
  // shown.
  const struct {
    TLogExportHTMLStyle style;
    TQLLogExportOptions options;
    TLogExportHtmlTheme theme;
    std::vector<std::string> present, absent;
  } cases[] = {
      {TLogExportHTMLStyle::Flat,
       {eoIncludeActionOutput, eoIncludeHeading, eoIncludeSummary, eoIncludeSearch, eoIncludeActionType},
       TLogExportHtmlTheme::Dark,
       {"theme-dark", "Nightly", "Main", "Compile it", "Deploy it", "first line", "copy failed", "TDeployAction",
        "inside ]", "id=\"search\"", "class=\"summary\""},
       {"<details class=\"node"}},
      {TLogExportHTMLStyle::Tree,
       {eoIncludeActionOutput, eoIncludeLineNumbers},
       TLogExportHtmlTheme::Light,
       {"theme-light", "numbered", "<details class=\"node item target\" open", "Compile it", "copy failed"},
       {"id=\"search\"", "class=\"summary\"", "<h1>", "TDeployAction"}},
      {TLogExportHTMLStyle::Tree,
       {eoErrorActionsOnly, eoIncludeActionOutput},
       TLogExportHtmlTheme::Unset,
       {"Deploy it", "copy failed"},
       {"Compile it", "first line"}},
      {TLogExportHTMLStyle::Flat, {}, TLogExportHtmlTheme::Light, {"Compile it", "Deploy it"}, {"first line"}},
  };
  for (const auto& c : cases) {
    TStringList none;
    String out = Path("page.html");
    // With an empty template name the style picks the stylesheet, so the shipped files are what is
    // tested here. The null expander is allowed, as there are no extra lines to expand.
    ASSERT_TRUE(CreateLogTransformer(nullptr)->Transform(nullptr, out, String(), none, c.options, c.theme, c.style,
                                                         efHTML, xml));
    const std::string page = Read("page.html");
    // Searching backwards from position 0 can match only at the very start, so nothing may precede
    // the doctype.
    EXPECT_EQ(page.rfind("<!DOCTYPE html", 0), 0u);
    for (const std::string& text : c.present) EXPECT_NE(page.find(text), std::string::npos) << text;
    for (const std::string& text : c.absent) EXPECT_EQ(page.find(text), std::string::npos) << text;
  }
}

// One message element can hold thousands of lines; the page splits them all without running
// into the stylesheet processor's recursion limit.
TEST_F(HtmlExport, AMessageOfManyLinesBecomesThatManyLines) {
  std::string text;
  // Every line ends in a break and "last" follows without one, which makes 5000 + 1 = 5001 lines
  // and no empty line at the end.
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\r\n";
  Write("big.xml",
        "<ql6log result=\"1\"><actionlist name=\"T\" result=\"1\"><action name=\"A\" status=\"5\">"
        "<message status=\"0\"><![CDATA[" +
            text + "last]]></message></action></actionlist></ql6log>");
  TStringList none;
  ASSERT_TRUE(CreateLogTransformer(nullptr)->Transform(nullptr, Path("big.html"), String(), none,
                                                       {eoIncludeActionOutput}, TLogExportHtmlTheme::Light,
                                                       TLogExportHTMLStyle::Tree, efHTML, Path("big.xml")));
  const std::string page = Read("big.html");
  size_t lines = 0;
  // Counts the elements whose class begins with "line "; going on from at + 1 keeps the same match
  // from being found twice.
  for (size_t at = page.find("class=\"line "); at != std::string::npos; at = page.find("class=\"line ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 5001u);
  // The closing tag directly after the text also proves that no line-break character is left in
  // the line.
  EXPECT_NE(page.find(">line 4999</span>"), std::string::npos);
  EXPECT_NE(page.find(">last</span>"), std::string::npos);
}

TEST_F(HtmlExport, TheApplicationsTransformRemovesTheXMLEvenWhenItFails) {
  Write("a.xml", "<ql6log/>");
  // The missing template makes the transform raise after the XML file already exists, which is the
  // case where cleaning up is easily missed.
  EXPECT_THROW(TransformXMLLog(nullptr, nullptr, Path("a.xml"), Path("out.html"), efHTML, u"Custom", u"Dark", {},
                               String(), Path("missing.xsl")),
               ExportIOException);
  EXPECT_FALSE(Exists("a.xml"));
  // The stylesheet is looked for before the output is created, so a failed run leaves no empty
  // page behind.
  EXPECT_FALSE(Exists("out.html"));

  const String xml = RecordedXML("b.xml");
  // The recorded title is "Nightly", so the text looked for below can reach the page only through
  // the Title line. Style and theme are given as text here, as a host would pass them.
  EXPECT_TRUE(TransformXMLLog(nullptr, nullptr, xml, Path("out.html"), efHTML, u"Tree", u"Light",
                              {eoIncludeActionOutput}, u"Title=From the application", String()));
  EXPECT_FALSE(Exists("b.xml"));
  EXPECT_NE(Read("out.html").find("From the application"), std::string::npos);
}

}  // namespace
}  // namespace ql
