// The COM reference fix without the registry: version keys chosen by their (major, minor) pairs,
// and the element scan that lets a project file be edited in place.
#include <gtest/gtest.h>

#include "packages/dotnet/analysis/FxCop.h"
#include "packages/dotnet/comref/ComReferenceFix.h"

namespace ql::dotnetpack {
namespace {

TEST(ComReferenceFix, ChoosesTheNewestVersionKey) {
  const std::pair<std::vector<String>, String> cases[] = {
      {{u"1.0", u"2.0", u"1.a"}, u"2.0"},
      {{u"1.9", u"1.10"}, u"1.10"},  // hexadecimal 10 is 16: above 9 as a pair
      {{u"1.1", u"1.a"}, u"1.a"},    // 1 against 10
      {{u"1.a", u"1.A"}, u"1.a"},    // equal: the first listed wins
      {{u"0", u"word", u"2"}, u""},  // no dot: not scored
      {{u"0.0"}, u""},               // nothing above 0.0
      {{u"x.y", u"0.1"}, u"0.1"},    // unreadable parts count 0
  };
  for (const auto& [names, expected] : cases) EXPECT_EQ(ChooseTypeLibVersion(names), expected) << ToUtf8(expected);
}

TEST(ComReferenceFix, ProjectTypesByLowerCasedExtension) {
  EXPECT_NE(TQLDotNetComReferenceFixAction::ProjectTypeFromFileExt(u"MYAPP.VBPROJ").find(u"/VisualBasic/"),
            String::npos);
  EXPECT_NE(TQLDotNetComReferenceFixAction::ProjectTypeFromFileExt(u"a.vjsproj").find(u"/VISUALJSHARP/"), String::npos);
  EXPECT_TRUE(TQLDotNetComReferenceFixAction::ProjectTypeFromFileExt(u"a.sln").empty());
  EXPECT_TRUE(TQLDotNetComReferenceFixAction::ProjectTypeFromFileExt(u"a.vcproj").empty());
}

TEST(ComReferenceFix, ScanFindsPathsAttributesAndContent) {
  const std::string text =
      "<?xml version='1.0'?>\n<!-- <Fake a='1'> -->\n<!DOCTYPE P [ <!ENTITY e \"x>\"> ]>\n"
      "<P><R Name = \"a&amp;b\" W='t'\n/><Q><![CDATA[<Z/>]]><G>v</G><E/></Q></P>";
  const std::vector<TXmlElementSpan> elements = ScanXmlElements(text);
  ASSERT_EQ(elements.size(), 5u);
  EXPECT_EQ(elements[1].Path, (std::vector<std::string>{"P", "R"}));
  ASSERT_EQ(elements[1].Attributes.size(), 2u);
  const TXmlAttributeSpan& name = elements[1].Attributes[0];
  EXPECT_EQ(XmlUnescape(text.substr(name.ValueBegin, name.ValueEnd - name.ValueBegin)), "a&b");
  EXPECT_TRUE(elements[1].Empty);
  EXPECT_EQ(text.substr(elements[1].InsertAt, 2), "/>");
  const TXmlElementSpan& g = elements[3];
  EXPECT_EQ(g.Path, (std::vector<std::string>{"P", "Q", "G"}));
  EXPECT_EQ(text.substr(g.StartTagEnd, g.ContentEnd - g.StartTagEnd), "v");
  EXPECT_EQ(g.Parent, 2);
  EXPECT_EQ(elements[4].Path.back(), "E");
  EXPECT_EQ(XmlUnescape("&#39;&#x41;&lt;&unknown;"), "'A<&unknown;");
}

TEST(FxCop, MessagesMetricAndExitBits) {
  EXPECT_EQ(FxCopMessagesMetric(u"Messages  : 12 warnings"), 12);
  EXPECT_EQ(FxCopMessagesMetric(u"Messages  : 12"), 0);  // no blank after the number
  EXPECT_EQ(FxCopMessagesMetric(u"Messages  : many more"), 0);
  EXPECT_EQ(FxCopMessagesMetric(u"Messages : 12 "), std::nullopt);  // one blank before the colon
  EXPECT_EQ(FxCopExitCodeLines(3),
            (std::vector<String>{u"FXCOP ERROR(S):", u"No analysis performed", u"An exception occurred"}));
  EXPECT_TRUE(FxCopExitCodeLines(1024).empty());
  EXPECT_EQ(FxCopExitCodeLines(0x1000000).back(), u"Unknown error");
}

}  // namespace
}  // namespace ql::dotnetpack
