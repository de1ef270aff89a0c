// Tests of the operating-system facts: the product tables over version data, and this system.
#include "core/foundation/OSInfo.h"

#include <gtest/gtest.h>

#include <tuple>

#include "core/foundation/MiniReg.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

// Builds NT data with the extended part present, so ProductTypeOf uses the given type code and
// does not turn to the registry.
TOSVersionData NT(int major, int minor, int type, uint32_t suite, String sp = {}) {
  TOSVersionData v;
  v.PlatformId = 2;
  v.Major = major;
  v.Minor = minor;
  v.HasExtended = true;
  v.ProductTypeCode = type;
  v.SuiteMask = suite;
  v.ServicePackText = std::move(sp);
  return v;
}

// Each row fixes version, type code and suite bits. The 10.0 row shows that a workstation type
// alone does not produce an edition when the product is unknown.
TEST(OSInfo, ProductAndEditionTables) {
  const struct {
    TOSVersionData v;
    TOSProduct product;
    const char16_t* edition;
  } cases[] = {
      {NT(5, 1, 1, 0), osWinXP, u"Professional"},
      {NT(5, 1, 1, 0x0200), osWinXP, u"Home Edition"},
      {NT(5, 0, 1, 0), osWin2000, u"Professional"},
      {NT(5, 0, 3, 0x0080), osWin2000, u"Datacenter Server"},
      {NT(5, 0, 2, 0x0002), osWin2000, u"Advanced Server"},
      {NT(5, 2, 3, 0x0400), osWinServer2003, u"Web Edition"},
      {NT(5, 2, 3, 0), osWinServer2003, u"Standard Edition"},
      {NT(4, 0, 3, 0x0002), osWinNT4, u"Server 4.0, Enterprise Edition"},
      {NT(4, 0, 1, 0), osWinNT4, u"Workstation 4.0"},
      {NT(10, 0, 1, 0), osUnknown, u""},  // Windows 10
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TOSInfo::ProductOf(c.v), c.product);
    EXPECT_EQ(TOSInfo::EditionOf(c.v), c.edition);
  }
  TOSVersionData win95;
  win95.PlatformId = 1;
  win95.Major = 4;
  // Lower case on purpose: ServicePackOf upper-cases the letter before matching it.
  win95.ServicePackText = u"c";
  EXPECT_EQ(TOSInfo::ProductOf(win95), osWin95);
  EXPECT_EQ(TOSInfo::ServicePackOf(win95), u"OSR2");
  EXPECT_EQ(TOSInfo::ProductTypeOf(win95), ptNA);
  EXPECT_EQ(TOSInfo::EditionOf(win95), u"");
  EXPECT_EQ(TOSInfo::ServicePackOf(NT(5, 1, 1, 0, u"Service Pack 3")), u"Service Pack 3");
  EXPECT_EQ(TOSInfo::ProductTypeOf(NT(5, 2, 2, 0)), ptNTDomainController);
}

TEST(OSInfo, NT4ProductTypeFromTheMachineRegistry) {
  const testsupport::TTempFolder folder("osinfo");
  testsupport::TEnvironmentOverride env;
  // Points the machine folder at a fresh temporary one, so the first look-up finds no key and the
  // writes below stay inside it.
  env.Set("QL_MACHINE_DIR", folder.Str());
  const String name = u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions\\ProductType";
  EXPECT_EQ(TOSInfo::GetNT4ProductType(), ptUnknown);  // no key
  // The texts mix upper and lower case to show that case is ignored. "Other" must stay last,
  // because the first edition check after the loop relies on it still being stored.
  for (const auto& [text, type] : {std::pair{u"lanmannt", ptNTServer}, std::pair{u"WINNT", ptNTWorkstation},
                                   std::pair{u"ServerNT", ptNTAdvancedServer}, std::pair{u"Other", ptUnknown}}) {
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, name, text));
    EXPECT_EQ(TOSInfo::GetNT4ProductType(), type);
  }
  // HasExtended is left false, which sends EditionOf to the registry for the product type.
  TOSVersionData nt4;
  nt4.PlatformId = 2;
  nt4.Major = 4;
  EXPECT_EQ(TOSInfo::EditionOf(nt4), u"");  // no extended data: the type from the registry, "Other"
  ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, name, u"ServerNT"));
  EXPECT_EQ(TOSInfo::EditionOf(nt4), u"Advanced Server 4.0");
}

// Holds for a Linux host whose process and kernel have the same width; a 32-bit build on a 64-bit
// kernel would fail the IsWOW64 check.
TEST(OSInfo, ThisSystem) {
  EXPECT_FALSE(TOSInfo::IsWinNT());
  EXPECT_FALSE(TOSInfo::IsWin9x());
  EXPECT_EQ(TOSInfo::Product(), osUnknown);
  EXPECT_EQ(TOSInfo::ProductType(), ptNA);
  EXPECT_EQ(TOSInfo::Edition(), u"");
  EXPECT_EQ(TOSInfo::ServicePack(), u"");
  EXPECT_FALSE(TOSInfo::IsServer());
  EXPECT_FALSE(TOSInfo::IsWOW64());
  // Also shows that uname was read and parsed, since a failure would leave the major version at 0.
  EXPECT_GT(TOSInfo::MajorVersion(), 2);

  int major = 0, minor = 0, build = 0;
  TOSInfo::ParseKernelRelease("6.1.0-18-amd64", major, minor, build);
  EXPECT_EQ((std::tuple{major, minor, build}), (std::tuple{6, 1, 0}));
  // Only three parts are read, so the fourth number is ignored. The variables are reused, which
  // shows that each call overwrites all of them.
  TOSInfo::ParseKernelRelease("5.15.153.1-microsoft-standard", major, minor, build);
  EXPECT_EQ((std::tuple{major, minor, build}), (std::tuple{5, 15, 153}));
  EXPECT_EQ(TOSInfo::ParseOSRelease(u"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            u"Debian GNU/Linux 12 (bookworm)");
  // Without a PRETTY_NAME the result falls back to NAME, here with no quotes to strip.
  EXPECT_EQ(TOSInfo::ParseOSRelease(u"NAME=Alpine\n"), u"Alpine");
}

}  // namespace
}  // namespace ql
