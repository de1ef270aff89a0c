// The NDoc documenter property lists: each holds NDoc's names once, and a loaded list keeps its own.
#include <gtest/gtest.h>

#include <set>

#include "packages/dotnet/ndoc/NDocAction.h"

namespace ql::dotnetpack {
namespace {

TEST(NDoc, EachDocumenterListHoldsItsNamesOnce) {
  TQLNDocAction action;
  // The sizes are the sums of the blocks in DocumenterNames; for docXML that is 1 + 24 + 14 = 39.
  // Adding a name to a shared block changes several of them.
  const std::pair<TDocumenter, int> sizes[] = {{docHtmlHelp2, 46}, {docLaTeX, 44},       {docMSDN, 59},
                                               {docMSDN2003, 51},  {docLinearHtml, 45},  {docJavaDoc, 52},
                                               {docXML, 39},       {docVSDotNet2003, 73}};
  for (const auto& [documenter, size] : sizes) {
    const TStringList& list = *action.DocumenterProps(documenter);
    EXPECT_EQ(list.Count(), size) << static_cast<int>(documenter);
    std::set<String> names;
    for (int i = 0; i < list.Count(); ++i) {
      EXPECT_TRUE(list.ValueFromIndex(i).empty());
      names.insert(list.Names(i));
    }
    // A set drops repeats, so equal sizes prove that no name occurs twice.
    EXPECT_EQ(static_cast<int>(names.size()), size) << static_cast<int>(documenter);
  }
  EXPECT_EQ(action.DocumenterProps(docDefault), nullptr);
  EXPECT_EQ(action.FMSDNProps.Names(0), u"OutputDirectory");
  // Pins both the position and the spelling of this name.
  EXPECT_EQ(action.FHtmlHelp2Props.Names(12), u"DefaulTOC");
}

TEST(NDoc, LoadingKeepsStoredLinesAndAppendsMissingNames) {
  TQLNDocAction action;
  // Clearing removes what the constructor filled in, to imitate a short stored list.
  action.FXMLProps.Clear();
  action.FXMLProps.Add(u"Extra=1");
  action.FXMLProps.Add(u"OutputFile=out.xml");
  action.Loaded();
  // Two stored lines plus the 38 names still missing; OutputFile is present and not added again.
  ASSERT_EQ(action.FXMLProps.Count(), 40);
  EXPECT_EQ(action.FXMLProps[0], u"Extra=1");
  EXPECT_EQ(action.FXMLProps[1], u"OutputFile=out.xml");
  EXPECT_EQ(action.FXMLProps[2], u"ShowMissingSummaries=");
}

}  // namespace
}  // namespace ql::dotnetpack
