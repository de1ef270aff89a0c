// Dictionary entries as hunspell takes them: main dictionaries found beside the entry, in the
// dictionary folders or among the system's by name; custom word lists.
#include "packages/professional/spelling/Dictionaries.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TempFolder.h"

namespace ql::propack::spelling {
namespace {

// Checks which word file each kind of entry leads to, using a small tree of dictionary files in a
// temporary folder, and then what is left of a word list after its headers and blanks are dropped.
// The tree has its own system folder, passed in explicitly, so the dictionaries installed on the
// machine do not affect the result. The files hold only filler, since the lookup tests that they
// exist and does not read them.
void Touch(const std::string& path) { std::ofstream(path) << "x\n"; }

TEST(Dictionaries, MainEntriesFindTheirHunspellPair) {
  testsupport::TTempFolder tmp("dicts");
  const std::string dir = tmp.Str();
  for (const char* sub : {"/beside", "/folder", "/system"}) std::filesystem::create_directories(dir + sub);
  for (const char* file : {"/beside/Team.aff", "/beside/Team.dic", "/folder/Custom.aff", "/folder/Custom.dic",
                           "/system/en_US.aff", "/system/en_US.dic", "/system/de_DE.aff", "/system/de_DE.dic"})
    Touch(dir + file);
  struct Case {
    std::string entry;
    bool found;
    std::string dic;
  } cases[] = {
      {dir + "/beside/Team.adm", true, dir + "/beside/Team.dic"},
      {dir + "\\beside\\Team.ADM", true, dir + "/beside/Team.dic"},
      {dir + "/beside/Custom.adm", true, dir + "/folder/Custom.dic"},
      {dir + "/beside/de_DE.adm", true, dir + "/system/de_DE.dic"},
      {dir + "/beside/English.adm", true, dir + "/system/en_US.dic"},
      {"american.adm", true, dir + "/system/en_US.dic"},
      {dir + "/beside/British.adm", false, ""},  // en_GB is not in this system folder
      {dir + "/beside/Klingon.adm", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    THunspellFiles files;
    EXPECT_EQ(HunspellFilesFor(c.entry, {dir + "/folder"}, files, dir + "/system"), c.found);
    // A failed search leaves files unset, so the path is compared only on success.
    if (c.found) {
      EXPECT_EQ(files.Dic, c.dic);
    }
  }
  EXPECT_TRUE(IsMainDictionary("x/English.ADM"));
  EXPECT_FALSE(IsMainDictionary("x/Team.adu"));
  EXPECT_FALSE(IsMainDictionary(".adm"));
}

TEST(Dictionaries, CustomWordListsSkipTheirHeaderLines) {
  // The input mixes both line endings, an empty line and padded words on purpose.
  EXPECT_EQ(CustomDictionaryWords(u"#LID 1033\r\nQwertz\r\n\r\n  Zork  \n#comment\nfoo"),
            (std::vector<String>{u"Qwertz", u"Zork", u"foo"}));
}

}  // namespace
}  // namespace ql::propack::spelling
