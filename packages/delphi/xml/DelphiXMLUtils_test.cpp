// The project-file readers and updaters on a small .dproj-like document, and the writer's
// byte-order mark and its refusal to replace a read-only file.
#include "packages/delphi/xml/DelphiXMLUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "packages/delphi/xml/XMLSplice.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "tests/support/DelphiTestSupport.h"

namespace ql::delphipack {
namespace {

// Checks the value helpers and the file writer on one small document, and the byte-keeping splice
// on short byte strings. SetUp parses the document afresh for each fixture test and binds the
// query prefix, so updates in one test do not reach another. The updater test writes through the
// format and reads the result back with the readers, while the writer test looks at the raw bytes
// on disk. The splice test stands outside the fixture and covers both accepted and declined input.
class DelphiXMLUtilsTest : public testing::TDelphiTest {
 protected:
  void SetUp() override {
    TDelphiTest::SetUp();
    // A failed assertion in SetUp keeps GoogleTest from running the test body, so no test works on
    // a document that did not parse.
    ASSERT_TRUE(
        FDoc.LoadXML(u"<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">"
                     u"<PropertyGroup Condition=\"'$(Base)'!=''\">"
                     u"<DCC_Upper>TRUE</DCC_Upper><DCC_Yes>yes</DCC_Yes><DCC_One>1</DCC_One>"
                     u"<DCC_Int>12</DCC_Int><DCC_Bad>12abc</DCC_Bad><DCC_Text>a;b</DCC_Text>"
                     u"<Item Name=\"Alpha\">1</Item><Item Name=\"Beta\">two</Item>"
                     u"</PropertyGroup></Project>"))
        << ToUtf8(FDoc.ParseError().Reason);
    // The elements lie in a default namespace, and an unprefixed XPath name matches only elements
    // in no namespace; without this binding the def: queries could not resolve.
    FDoc.SetSelectionNamespaces(MSBuildSelectionNamespaces());
  }
  // The whole name fills the first %s and the second stays empty: "DCC_Int" gives
  // /def:Project/def:PropertyGroup/def:DCC_Int.
  static String At(StringView name) { return GetXPath(u"/def:Project/def:PropertyGroup/def:%s%s", name, u""); }

  TXMLDocument FDoc;
};

TEST_F(DelphiXMLUtilsTest, ReadersAnswerTheTextOrTheirDefault) {
  EXPECT_TRUE(GetBooleanNodeValue(FDoc, At(u"DCC_Upper"), false));
  EXPECT_TRUE(GetBooleanNodeValue(FDoc, At(u"DCC_One"), false));
  // The default is true here, so the false answer can only come from the text "yes".
  EXPECT_FALSE(GetBooleanNodeValue(FDoc, At(u"DCC_Yes"), true));
  EXPECT_TRUE(GetBooleanNodeValue(FDoc, At(u"DCC_Absent"), true));
  EXPECT_EQ(GetIntNodeValue(FDoc, At(u"DCC_Int"), -1), 12);
  // The leading digits of "12abc" are not taken as 12.
  EXPECT_EQ(GetIntNodeValue(FDoc, At(u"DCC_Bad"), -1), -1);
  EXPECT_EQ(GetIntNodeValue(FDoc, At(u"DCC_Absent"), 7), 7);
  EXPECT_EQ(GetStringNodeValue(FDoc, At(u"DCC_Text"), u"x"), u"a;b");
  EXPECT_EQ(GetStringNodeValue(FDoc, At(u"DCC_Absent"), u"x"), u"x");
  // An attribute is no element.
  EXPECT_EQ(GetStringNodeValue(FDoc, u"/def:Project/def:PropertyGroup/@Condition", u"none"), u"none");

  TStringList list;
  // An entry put in beforehand shows that the reader appends: one kept plus Alpha and Beta makes
  // 3.
  list.Add(u"kept");
  EXPECT_EQ(GetStringListNodeValue(FDoc, At(u"Item"), list), u"");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[1], u"Alpha=1");
  EXPECT_EQ(list[2], u"Beta=two");

  // A malformed query raises instead of falling back to the default, which would hide the mistake.
  EXPECT_THROW(GetStringNodeValue(FDoc, u"/def:Project[", u""), Exception);
}

TEST_F(DelphiXMLUtilsTest, UpdatersReplaceFoundTextsAndCreateNothing) {
  // The updaters fill the format themselves, so the name comes in two halves: "DCC_" and "Int"
  // join to DCC_Int.
  const String format = u"/def:Project/def:PropertyGroup/def:%s%s";
  UpdateIntNode(FDoc, format, u"DCC_", u"Int", 400);
  UpdateBoolNode(FDoc, format, u"DCC_", u"Upper", false, false);
  UpdateBoolNode(FDoc, format, u"DCC_", u"One", false, true);
  // Markup characters are passed raw; reading the same string back shows they were stored as text,
  // not parsed.
  UpdateStringNode(FDoc, format, u"DCC_", u"Text", u"<c&d>");
  UpdateStringNode(FDoc, format, u"DCC_", u"Absent", u"new");
  EXPECT_EQ(GetStringNodeValue(FDoc, At(u"DCC_Int"), u""), u"400");
  EXPECT_EQ(GetStringNodeValue(FDoc, At(u"DCC_Upper"), u""), u"False");
  EXPECT_EQ(GetStringNodeValue(FDoc, At(u"DCC_One"), u""), u"0");
  EXPECT_EQ(GetStringNodeValue(FDoc, At(u"DCC_Text"), u""), u"<c&d>");
  EXPECT_FALSE(SelectElement(FDoc, At(u"DCC_Absent")));
  UpdateBoolNode(FDoc, format, u"DCC_", u"Upper", true, false);
  EXPECT_EQ(GetStringNodeValue(FDoc, At(u"DCC_Upper"), u""), u"True");
}

TEST_F(DelphiXMLUtilsTest, WriterPutsTheMarkFirstAndLeavesReadOnlyFilesAlone) {
  const String file = Path("App.dproj");
  WriteDocumentToFile(FDoc, file);
  const std::string bytes = ReadFile(file);
  // This must stop the test on a shorter file, since substr(3, 8) throws when the string has fewer
  // than 3 bytes.
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(bytes.substr(3, 8), "<Project");
  TXMLDocument again;
  EXPECT_TRUE(again.Load(file));

  WriteDocumentToFile(FDoc, file, TEncoding::Unicode());
  const std::string wide = ReadFile(file);
  // The length is given because the literal holds a zero byte: FF FE is the mark, then '<' in
  // little-endian UTF-16 is 3C 00.
  EXPECT_EQ(wide.substr(0, 4), std::string("\xFF\xFE<\0", 4));

  WriteFile(file, "old");
  // Only the file loses its write permission; the directory stays as it was, so a rename over the
  // file could still succeed without the writer's own check.
  ASSERT_EQ(chmod(ToUtf8(file).c_str(), 0444), 0);
  EXPECT_THROW(WriteDocumentToFile(FDoc, file), EFileCreateError);
  EXPECT_EQ(ReadFile(file), "old");
}

// The byte-keeping write: only the changed texts move; what the scan cannot follow is left to
// the document's own writer.
TEST(XMLSplice, ReplacesOnlyChangedTexts) {
  struct TCase {
    std::string Bytes;
    std::string Expected;  // empty: the splice declines
  };
  // The cases in order: a tag inside a comment, a '>' inside a quoted attribute and an empty tag
  // to open up, with the mark dropped and the CRLFs kept; a declared encoding other than UTF-8;
  // tags inside a processing instruction and a CDATA section, which must not be counted.
  const TCase cases[] = {
      {"\xEF\xBB\xBF<a>\r\n <!-- <b>x</b> --><b x='>'>old</b><b/>\r\n</a>",
       "<a>\r\n <!-- <b>x</b> --><b x='>'>new &amp; &lt;</b><b>2nd</b>\r\n</a>"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><a><b>old</b><b/></a>", ""},
      {"<a><?pi <b>?><b><![CDATA[</b>]]></b><b></b></a>", "<a><?pi <b>?><b>new &amp; &lt;</b><b>2nd</b></a>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Bytes);
    TXMLDocument doc;
    ASSERT_TRUE(doc.LoadBytes(c.Bytes));
    std::vector<TXMLNode> b = doc.AsNode().SelectNodes(u"//b");
    ASSERT_EQ(b.size(), 2u);
    b[0].SetText(u"new & <");
    b[1].SetText(u"2nd");
    // The marker value shows that a declined splice does not write to the output.
    std::string out = "untouched";
    const bool done = SpliceElementTexts(c.Bytes, doc, {{b[0], u"new & <"}, {b[1], u"2nd"}}, out);
    EXPECT_EQ(done, !c.Expected.empty());
    EXPECT_EQ(out, done ? c.Expected : "untouched");
  }
}

}  // namespace
}  // namespace ql::delphipack
