// Tests of the name-addressed registry functions: data forms, the return rules and failures.
#include "core/foundation/MiniReg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/TempFolder.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

// Points the product folders and HOME at the temporary folder, so the registry files of a test are
// kept there.
class MiniRegTest : public testsupport::TTempFolderTest {
 protected:
  MiniRegTest() : TTempFolderTest("minireg") {}
  void SetUp() override {
    UseTempProductFolders();
    env_.Set("HOME", dir_);
  }
};

constexpr HKEY CU = HKEY_CURRENT_USER;

TEST_F(MiniRegTest, TextsRoundTripAndTypesMustMatch) {
  // Long enough to show that a text is not cut at a small fixed length.
  const String long300(300, u'x');
  ASSERT_TRUE(RegSetString(CU, u"Software\\Orvel\\Text", long300));
  String s;
  EXPECT_TRUE(RegGetString(CU, u"Software\\Orvel\\Text", s));
  EXPECT_EQ(s, long300);

  ASSERT_TRUE(RegSetDWORD(CU, u"Software\\Orvel\\Number", 42));
  uint32_t n = 0;
  // The path is written in lower case here to show that key and value names are found regardless
  // of case.
  EXPECT_TRUE(RegGetDWORD(CU, u"software\\orvel\\number", n));
  EXPECT_EQ(n, 42u);
  // Reading fails in both directions when the stored type differs: a number as text and a text as
  // a number.
  EXPECT_FALSE(RegGetString(CU, u"Software\\Orvel\\Number", s));
  EXPECT_FALSE(RegGetDWORD(CU, u"Software\\Orvel\\Text", n));

  ASSERT_TRUE(RegSetExpandString(CU, u"Software\\Orvel\\Expand", u"%PATH%;x"));
  EXPECT_FALSE(RegGetString(CU, u"Software\\Orvel\\Expand", s));  // REG_EXPAND_SZ is not REG_SZ
  EXPECT_TRUE(RegGetExpandString(CU, u"Software\\Orvel\\Expand", s));
  EXPECT_EQ(s, u"%PATH%;x");  // no final NUL, nothing expanded

  // The explicit length of 3 keeps the inner NUL; a view built from the bare literal would end
  // after "a".
  ASSERT_TRUE(RegSetMultiString(CU, u"Software\\Orvel\\Multi", StringView(u"a\0b", 3)));
  // Reads through the registry layer itself to show that the stored form splits into two entries.
  EXPECT_EQ(win::TRegistry::GetMultiString(CU, u"Software\\Orvel", u"Multi"), (std::vector<String>{u"a", u"b"}));
  EXPECT_TRUE(RegGetMultiString(CU, u"Software\\Orvel\\Multi", s));
  // Five units are stored, "a", NUL, "b", NUL, NUL; dropping the last one leaves these four.
  EXPECT_EQ(s, String(u"a\0b\0", 4));

  // Starts at a value that neither check expects, so each result must have been written by the
  // call.
  uint32_t type = 99;
  EXPECT_TRUE(RegGetValueType(CU, u"Software\\Orvel\\Multi", type));
  EXPECT_EQ(type, REG_MULTI_SZ);
  EXPECT_FALSE(RegGetValueType(CU, u"Software\\Orvel\\Missing", type));
  EXPECT_EQ(type, 0u);
  EXPECT_TRUE(RegValueExists(CU, u"Software\\Orvel\\Expand"));
  EXPECT_FALSE(RegValueExists(CU, u"Software\\Orvel\\Missing"));
  // A trailing backslash names the key's default value.
  EXPECT_TRUE(RegSetString(CU, u"Software\\Orvel\\", u"default"));
  // The same trailing backslash reads the default value back.
  EXPECT_TRUE(RegGetString(CU, u"Software\\Orvel\\", s));
  EXPECT_EQ(s, u"default");
}

TEST_F(MiniRegTest, KeysEnumerationAndDeletion) {
  ASSERT_TRUE(RegSetString(CU, u"Software\\Orvel\\v1", u"1"));
  ASSERT_TRUE(RegSetDWORD(CU, u"Software\\Orvel\\v2", 2));
  // Creates Sub and Leaf along the way; the enumerations and deletions below rely on both.
  ASSERT_TRUE(RegSetDWORD(CU, u"Software\\Orvel\\Sub\\Leaf\\x", 3));
  EXPECT_TRUE(RegKeyExists(CU, u"Software\\"));
  // Only the part before the last backslash is tested, so the last name need not exist.
  EXPECT_TRUE(RegKeyExists(CU, u"Software\\Orvel\\anything"));
  EXPECT_FALSE(RegKeyExists(CU, u"Software\\Nope\\x"));

  String names;
  EXPECT_TRUE(RegEnumValues(CU, u"Software\\Orvel", names));
  // Only the key's own values are listed, joined without a trailing line break; the value x under
  // Leaf is absent.
  EXPECT_EQ(names, u"v1\r\nv2");
  EXPECT_TRUE(RegEnumKeys(CU, u"Software\\Orvel", names));
  EXPECT_EQ(names, u"Sub");
  EXPECT_TRUE(RegEnumKeys(CU, u"Software\\Orvel\\Sub\\Leaf", names));
  // names still held "Sub" from the call before, so the empty text shows that success overwrites
  // it.
  EXPECT_EQ(names, u"");  // exists, no sub-keys
  EXPECT_FALSE(RegEnumKeys(CU, u"Software\\Nope", names));

  EXPECT_FALSE(RegDelKey(CU, u"Software\\Orvel\\Sub"));  // has a sub-key
  // Leaf has to go first; only then does Sub have no sub-keys and can be deleted.
  EXPECT_TRUE(RegDelKey(CU, u"Software\\Orvel\\Sub\\Leaf"));
  EXPECT_TRUE(RegDelKey(CU, u"Software\\Orvel\\Sub"));
  // Deleting what is already gone counts as a failure, for keys here and for values below.
  EXPECT_FALSE(RegDelKey(CU, u"Software\\Orvel\\Sub"));
  EXPECT_TRUE(RegDelValue(CU, u"Software\\Orvel\\v1"));
  EXPECT_FALSE(RegDelValue(CU, u"Software\\Orvel\\v1"));
  EXPECT_FALSE(RegDelValue(CU, u"Software\\Nope\\v1"));
}

TEST_F(MiniRegTest, EveryFailureIsFalse) {
  String s;
  uint32_t n = 0;
  // A name without a backslash.
  EXPECT_FALSE(RegSetString(CU, u"Software", u"x"));
  // Writing, reading, testing, deleting and enumerating all refuse such a name, each before the
  // registry is reached.
  EXPECT_FALSE(RegSetDWORD(CU, u"Software", 1));
  EXPECT_FALSE(RegGetString(CU, u"Software", s));
  EXPECT_FALSE(RegKeyExists(CU, u"Software"));
  EXPECT_FALSE(RegValueExists(CU, u"Software"));
  EXPECT_FALSE(RegDelKey(CU, u"Software"));
  EXPECT_FALSE(RegDelValue(CU, u"Software"));
  EXPECT_FALSE(RegEnumKeys(CU, u"Software", s));
  EXPECT_FALSE(RegEnumValues(CU, u"Software", s));
  // Invalid paths, an unknown root, a malformed hive, a machine folder that cannot be made.
  EXPECT_FALSE(RegSetString(CU, u"Software\\\\Double\\v", u"x"));
  EXPECT_FALSE(RegSetString(static_cast<HKEY>(0x80000004u), u"Software\\v", u"x"));
  // The folder is made by hand because the broken hive file is written directly, not through the
  // registry functions.
  fs::create_directories(dir_ + "/user");
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // next call reads it.
  std::ofstream(dir_ + "/user/HKEY_CURRENT_USER.reg") << "not a registry file\n";
  EXPECT_FALSE(RegGetDWORD(CU, u"Software\\v", n));
  // Writing fails as well, since the existing hive cannot be read.
  EXPECT_FALSE(RegSetDWORD(CU, u"Software\\v", 1));
  EXPECT_FALSE(RegKeyExists(CU, u"Software\\v"));
  // A plain file takes the place of the machine folder, so no folder can be created at that path.
  std::ofstream(dir_ + "/machine-is-a-file") << "x";
  env_.Set("QL_MACHINE_DIR", dir_ + "/machine-is-a-file");
  EXPECT_FALSE(RegSetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\v", u"x"));
}

}  // namespace
}  // namespace ql
