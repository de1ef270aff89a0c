// The INI reader: unlimited reads, profile parsing rules, encodings, writes and bad files.
#include "core/foundation/IniFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/rtl/Classes.h"
#include "tests/support/FakeFileSystem.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

// Runs the INI reader against real files and, for failures, against a fake file system. The
// fixture gives each test a fresh directory; a test writes exact bytes there, reads or changes
// them through TOrvelIniFile, and compares values, lists or the bytes left in the file. The fault
// test at the end does without the fixture: it arms one failure at a time and checks that the
// contents stay unchanged.
class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = getenv("QL_TEST_TMP");
    fs::path base = root ? fs::path(root) : fs::temp_directory_path();
    fs::create_directories(base);
    std::string templ = (base / "ini-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and dir_ can be
    // set only after it succeeds.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    std::error_code ec;
    // The error code overload reports a failed removal without throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }
  String Write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the reader opens it.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    return FromUtf8(dir_ + "/" + name);
  }
  std::string ReadBytes(const String& file) {
    std::ifstream in(ToUtf8(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::vector<String> Items(const TStringList& list) { return list.ToVector(); }

  std::string dir_;
};

TEST_F(IniFileTest, LongValuesAndListsAreReadWhole) {
  // The buffer has to grow twice for this value, from 2048 to 4096 to 8192.
  const std::string longValue(5000, 'v');
  std::string text = "[Big]\r\nkey=" + longValue + "\r\n[Keys]\r\n";
  // Each name takes 8 characters and a NUL, 27000 in all, which is more than the first list buffer
  // of 16384 and fits the second of 32768.
  for (int i = 0; i < 3000; ++i) text += "key" + std::to_string(10000 + i) + "=x\r\n";
  // These names take 13 characters each with their NUL, 26000 in all, so the section list also
  // needs a second read.
  for (int i = 0; i < 2000; ++i) text += "[section" + std::to_string(10000 + i) + "]\r\n";
  const String file = Write("big.ini", text);

  TOrvelIniFile ini(file);
  EXPECT_EQ(ini.ReadString(u"Big", u"key", u""), FromUtf8(longValue));
  TStringList keys;
  // The exact count below shows that old items do not survive a read.
  keys.Add(u"stale");
  ini.ReadSection(u"Keys", keys);
  ASSERT_EQ(keys.Count(), 3000);
  EXPECT_EQ(keys[0], u"key10000");
  EXPECT_EQ(keys[2999], u"key12999");
  TStringList sections;
  ini.ReadSections(sections);
  // Big and Keys come before the 2000 numbered sections, so the last index is 2001.
  ASSERT_EQ(sections.Count(), 2002);
  EXPECT_EQ(sections[0], u"Big");
  EXPECT_EQ(sections[2001], u"section11999");

  // The plain class stops where its buffers end.
  TIniFile plain(file);
  // 2047 is a buffer of 2048 less its closing NUL.
  EXPECT_EQ(plain.ReadString(u"Big", u"key", u"").size(), 2047u);
  plain.ReadSection(u"Keys", keys);
  EXPECT_LT(keys.Count(), 3000);
}

TEST_F(IniFileTest, ProfileParsingRules) {
  const String file = Write("rules.ini",
                            "; comment\n"
                            "orphan=before any section\n"
                            "[Main]\n"
                            "  Name  =  spaced value  \n"
                            "Quoted=\"  kept inside  \"\n"
                            "Single='x'\n"
                            "; not a key\n"
                            "bare\n"
                            "Empty=\n"
                            "Count=0x1F\n"
                            "Flag=0\n"
                            "[main]\n"
                            "Name=second section of the same name\n"
                            "[Other]\r\n"
                            "a=1\r\n");
  TOrvelIniFile ini(file);
  // Section and key match without regard to case, the spaces around name and value are dropped,
  // and the first of the two sections of the same name wins.
  EXPECT_EQ(ini.ReadString(u"MAIN", u"name", u"d"), u"spaced value");
  // One pair of quotes is removed, but the spaces inside it stay; single quotes work the same way.
  EXPECT_EQ(ini.ReadString(u"Main", u"Quoted", u"d"), u"  kept inside  ");
  EXPECT_EQ(ini.ReadString(u"Main", u"Single", u"d"), u"x");
  EXPECT_EQ(ini.ReadString(u"Main", u"Empty", u"d"), u"");
  EXPECT_EQ(ini.ReadString(u"Main", u"Missing", u"d"), u"d");
  EXPECT_EQ(ini.ReadString(u"Nope", u"a", u"d"), u"d");
  // An empty section name does not reach the lines that stand before the first header.
  EXPECT_EQ(ini.ReadString(u"", u"orphan", u"d"), u"d");
  // The hexadecimal 0x1F reads as 31, while text that is no number gives the default.
  EXPECT_EQ(ini.ReadInteger(u"Main", u"Count", 0), 31);
  EXPECT_EQ(ini.ReadInteger(u"Main", u"Name", 7), 7);
  EXPECT_FALSE(ini.ReadBool(u"Main", u"Flag", true));
  EXPECT_TRUE(ini.ReadBool(u"Main", u"Missing", true));

  TStringList list;
  ini.ReadSection(u"main", list);
  // A line without '=' still counts as a key and a comment does not. Name is listed once, as the
  // second section of that name adds nothing.
  EXPECT_EQ(Items(list), (std::vector<String>{u"Name", u"Quoted", u"Single", u"bare", u"Empty", u"Count", u"Flag"}));
  ini.ReadSections(list);
  // The list of sections does not merge equal names: both spellings appear, in file order.
  EXPECT_EQ(Items(list), (std::vector<String>{u"Main", u"main", u"Other"}));
  ini.ReadSectionValues(u"Other", list);
  EXPECT_EQ(Items(list), (std::vector<String>{u"a=1"}));
  EXPECT_TRUE(ini.SectionExists(u"other"));
  EXPECT_TRUE(ini.ValueExists(u"Main", u"bare"));
  EXPECT_FALSE(ini.ValueExists(u"Main", u"absent"));
}

TEST_F(IniFileTest, EncodingsAreDetected) {
  // The explicit length of 18 is needed because the text contains NUL bytes, at which a plain C
  // string would end.
  const std::string utf16 = std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0\xE9\0\n\0", 18);
  EXPECT_EQ(TOrvelIniFile(Write("u16.ini", utf16)).ReadString(u"S", u"k", u""), u"\u00e9");
  EXPECT_EQ(TOrvelIniFile(Write("u8.ini", "[S]\nk=\xC3\xA9\n")).ReadString(u"S", u"k", u""), u"\u00e9");
  // E9 starts a three-byte UTF-8 sequence that 80 alone does not complete, so the bytes are read
  // as ANSI text, where 80 is the euro sign.
  EXPECT_EQ(TOrvelIniFile(Write("ansi.ini", "[S]\nk=\xE9\x80\n")).ReadString(u"S", u"k", u""), u"\u00e9\u20ac");
}

TEST_F(IniFileTest, WritesKeepTheRestOfTheFile) {
  const String file = Write("w.ini", "; keep me\n[A]\nx=1\n\n[B]\ny=2\n");
  TOrvelIniFile ini(file);
  // The key is found without regard to case, and its line keeps the file's own spelling "x".
  ini.WriteString(u"a", u"X", u"changed");
  ini.WriteString(u"A", u"new", u"n");
  ini.WriteInteger(u"C", u"z", 3);
  ini.WriteBool(u"C", u"b", true);
  ini.DeleteKey(u"B", u"y");
  // The new key goes before the blank line that closes its section, [B] keeps its header after
  // losing its only key, and line ends come out as CR LF throughout.
  EXPECT_EQ(ReadBytes(file), "; keep me\r\n[A]\r\nx=changed\r\nnew=n\r\n\r\n[B]\r\n[C]\r\nz=3\r\nb=1\r\n");
  ini.EraseSection(u"b");
  // Erasing a section that is not there leaves the file as it was.
  ini.EraseSection(u"absent");
  EXPECT_EQ(ReadBytes(file), "; keep me\r\n[A]\r\nx=changed\r\nnew=n\r\n\r\n[C]\r\nz=3\r\nb=1\r\n");

  const std::string utf16 = std::string("\xFF\xFE[\0S\0]\0\n\0", 10);
  const String wide = Write("wide.ini", utf16);
  TOrvelIniFile(wide).WriteString(u"S", u"k", u"\u20ac");
  // The file stays UTF-16 with its mark; the euro sign U+20AC is stored low byte first, as AC 20.
  EXPECT_EQ(ReadBytes(wide), std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xAC\x20\r\0\n\0", 22));
}

TEST_F(IniFileTest, MissingAndUnwritableFiles) {
  TOrvelIniFile missing(FromUtf8(dir_ + "/none.ini"));
  EXPECT_EQ(missing.ReadString(u"S", u"k", u"def"), u"def");
  TStringList list;
  list.Add(u"stale");
  missing.ReadSections(list);
  EXPECT_EQ(list.Count(), 0);

  const String bad = FromUtf8(dir_ + "/no/such/folder/x.ini");
  // Construction succeeds even with a missing folder; the error comes with the first write.
  TOrvelIniFile unwritable(bad);
  try {
    unwritable.WriteString(u"S", u"k", u"v");
    FAIL() << "no error";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), u"Unable to write to " + bad);
  }
}

// A write that fails leaves the file byte for byte; a file that cannot be read whole reads as
// empty and is never written from the part that was read.
TEST(IniFileFaults, FailuresLeaveTheFileAsItWas) {
  TFakeFileSystem fake;
  // Declared after fake, so it is destroyed first and the fake outlives the override.
  TFileSystemOverride use(fake);
  // The text starts with a UTF-8 byte-order mark, so the comparison covers the mark as well.
  const std::string previous = "\xEF\xBB\xBF[S]\r\nk=v\r\nother=1\r\n[T]\r\nx=y\r\n";
  fake.AddFile("/c/x.ini", previous);
  TOrvelIniFile ini(u"/c/x.ini");
  const std::function<void()> faults[] = {[&] { fake.FailWrite(); }, [&] { fake.FailRename(); },
                                          [&] { fake.FailRead("/c/x.ini"); }};
  for (const auto& fault : faults) {
    // The failure is armed just before the write that must meet it.
    fault();
    try {
      ini.WriteString(u"S", u"k", u"new");
      FAIL() << "no exception";
    } catch (const EIniFileException& e) {
      EXPECT_EQ(e.Message(), u"Unable to write to /c/x.ini");
    }
    EXPECT_EQ(fake.Contents("/c/x.ini"), previous);
  }
  // No temporary file may remain after the failed writes.
  EXPECT_EQ(fake.Files(), std::vector<std::string>{"/c/x.ini"});

  fake.FailRead("/c/x.ini");
  // The armed failure affects one read: this call falls back to the default, and the next one
  // finds "y" again.
  EXPECT_EQ(ini.ReadString(u"T", u"x", u"def"), u"def");
  EXPECT_EQ(ini.ReadString(u"T", u"x", u"def"), u"y");
}

}  // namespace
}  // namespace ql
