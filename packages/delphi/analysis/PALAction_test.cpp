// The Pascal Analyzer compiler table and options.
#include "packages/delphi/analysis/PALAction.h"

#include <gtest/gtest.h>

#include "packages/delphi/analysis/PALOptions.h"

namespace ql::delphipack {
namespace {

TEST(PALCompilers, SwitchNamesAndDisplayNames) {
  const std::pair<int, const Char*> switches[] = {
      {0, u"CBP"},    {1, u"CD1"},       {7, u"CD7"},        {8, u"CD7"},      {9, u"CD9W"},           {12, u"CD10N"},
      {13, u"CD11W"}, {18, u"CDXE2W32"}, {23, u"CXDXE3OSX"}, {96, u"CD11W32"}, {106, u"CD11OSXARM64"}, {107, u""},
      {-1, u""},
  };
  for (const auto& [value, name] : switches) EXPECT_EQ(PalCompilerToString(value), name) << value;
  EXPECT_EQ(PalCompilerDisplayName(0), u"Borland Pascal 7 (or earlier)");
  EXPECT_EQ(PalCompilerDisplayName(8), u"Delphi 8 for .NET");
  EXPECT_EQ(PalCompilerDisplayName(106), u"Delphi 11 for OSX ARM 64-bits");
  EXPECT_EQ(QlEnumTypeInfo(static_cast<TPALCompilerVersion*>(nullptr)).Count(), 107);
}

TEST(PALOptionsObject, DefaultsAndModifiedOnlyOnChange) {
  TPALOptions options;
  EXPECT_TRUE(options.GetPALDebugLogging());
  EXPECT_EQ(options.GetPALVersion(), 9);
  EXPECT_EQ(options.GetDefaultCompiler(), CD11W32);
  options.SetPALVersion(9);
  EXPECT_FALSE(options.IsModified());
  options.SetPALVersion(2);
  EXPECT_TRUE(options.IsModified());
}

}  // namespace
}  // namespace ql::delphipack
