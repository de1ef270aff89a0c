// The package's global script functions.
#include "packages/delphi/scripting/DelphiScriptFunctions.h"

#include <gtest/gtest.h>

#include "base/Exception.h"

namespace ql::delphipack {
namespace {

using W = TDelphiGlobalWrapper;

// These tests call the static functions directly, without a script engine. Lookups take release
// names such as "Delphi13" in either case, but not display names: "Delphi 7" with its blank gives
// -1.
TEST(DelphiScriptFunctions, NamesToOrdinals) {
  EXPECT_EQ(W::StringToDelphiCompilerVersion(u"delphi10_4"), 27);
  EXPECT_EQ(W::StringToDelphiCompilerVersion(u"Delphi13"), 30);
  EXPECT_EQ(W::StringToDelphiCompilerVersion(u"Delphi 7"), -1);
  EXPECT_EQ(W::StringToDelphiPlatform(u"OSXARM64"), 6);
  EXPECT_EQ(W::StringToDelphiPlatform(u"Win128"), -1);
}

// Each pair is checked in both directions, the way back by comparing ordinals. The pairs cover the
// three releases with names of their own and the ones that follow the general rule.
TEST(DelphiScriptFunctions, PackageManagerCompilerNamesBothWays) {
  const std::pair<const Char*, const Char*> cases[] = {
      {u"DelphiXE2", u"XE2"},       {u"DelphiXE8", u"XE8"},      {u"Delphi10Seattle", u"10.0"},
      {u"Delphi10Berlin", u"10.1"}, {u"Delphi10Tokyo", u"10.2"}, {u"Delphi10_3", u"10.3"},
      {u"Delphi10_4", u"10.4"},     {u"Delphi11", u"11"},        {u"Delphi13", u"13"},
  };
  for (const auto& [name, trove] : cases) {
    EXPECT_EQ(W::DelphiToTroveCompilerVersionString(name), trove) << ToUtf8(name);
    EXPECT_EQ(W::TroveCompilerToDelphiCompilerVersion(trove), W::StringToDelphiCompilerVersion(name)) << ToUtf8(name);
  }
  // An unknown release gives an empty text, while Delphi 7, which is known but older than XE2,
  // must raise.
  EXPECT_EQ(W::DelphiToTroveCompilerVersionString(u"Delphi99"), u"");
  EXPECT_EQ(W::TroveCompilerToDelphiCompilerVersion(u"9"), -1);
  EXPECT_EQ(W::TroveCompilerToDelphiCompilerVersion(u"XE7"), 21);
  try {
    W::DelphiToTroveCompilerVersionString(u"Delphi7");
    // Reached only if nothing was raised, so a missing exception fails the test.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Invalid Delphi Compiler Version : Delphi7");
  }
}

}  // namespace
}  // namespace ql::delphipack
