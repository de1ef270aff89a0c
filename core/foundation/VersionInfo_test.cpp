/*
 * Checks version information from both ends: writing a resource script from a model, and reading
 * version blocks back out of PE images. The script tests fill a TVersionInfoContainer, pass it
 * through Script and compare exact text, so indentation and number formatting are pinned down too.
 * The model tests set flags, file types and version texts and read them back without generating a
 * script. The reading tests take image bytes from the fixture directory or a fake file system and
 * check the returned record together with the messages sent to the callback.
 */
#include "core/foundation/VersionInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/Format.h"
#include "core/foundation/BuildVersion.h"
#include "platform/rtl/Classes.h"
#include "tests/support/FakeFileSystem.h"

namespace ql {
namespace {

// The trailing slash matters, because callers append a bare file name. QL_TEST_FIXTURES has to
// expand to a string literal, as it is joined to the next one at compile time.
const char* const kFixtures = QL_TEST_FIXTURES "/versioninfo/";

// Opens in binary mode so that no byte of an image is translated. A file that can't be opened
// records a failure but does not end the test; the caller then goes on with an empty string.
std::string Fixture(const std::string& name) {
  std::ifstream in(kFixtures + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An expander that succeeds and hands each value back as it came. A macro replaced in a script
// made with it was therefore replaced by the generator.
bool Identity(const String&, const String& value, String& newvalue, bool) {
  newvalue = value;
  return true;
}

// Returns whatever lines were produced, also when generation stops early, and puts the generator's
// result in complete. The model is not const because generation can change it, as
// KeysFlagsAndTypes shows for SpecialBuildDetails.
std::vector<String> Script(TVersionInfoContainer& model, bool& complete, const TGenerateResourceScriptCallback& cb = {},
                           const String& projectName = u"Proj") {
  TStringList lines;
  complete = TVersionInfo::GenerateVersionInfoRC(model, lines, projectName, true, cb);
  return lines.ToVector();
}

// Matches a whole line including its leading spaces, but says nothing about where in the script it
// stands.
bool Has(const std::vector<String>& lines, const String& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// ---- the resource script

TEST(VersionInfoScript, WholeScriptOfVersion1234) {
  TVersionInfoContainer model(Identity);
  model.SetMajorVersion(1);
  model.SetMinorVersion(2);
  model.SetReleaseVersion(3);
  model.SetBuildVersion(4);
  bool complete = false;
  // The model sets nothing but the four numbers, so the rest shows the defaults. The block name
  // joins the locale 0409 and the code page in hex: 1252 is 0x04E4, giving 040904E4. The
  // Translation line writes the same code page in decimal.
  const std::vector<String> expected = {
      u"1 VERSIONINFO",
      u"FILEVERSION 1,2,3,4",
      u"PRODUCTVERSION 1,2,3,4",
      u"FILEFLAGSMASK 0x3FL",
      u"FILEFLAGS 0x00L",
      u"FILEOS 0x40004L",
      u"FILETYPE 0x1L",
      u"FILESUBTYPE 0x00L",
      u"BEGIN",
      u"    BLOCK \"StringFileInfo\"",
      u"    BEGIN",
      u"         BLOCK \"040904E4\"",
      u"         BEGIN",
      u"              VALUE \"FileVersion\", \"1.2.3.4\\0\"",
      // The product version string does not follow the numbers by default: the key's own value.
      u"              VALUE \"ProductVersion\", \"\\0\"",
      u"         END",
      u"    END",
      u"    BLOCK \"VarFileInfo\"",
      u"    BEGIN",
      u"         VALUE \"Translation\", 0x0409, 1252",
      u"    END",
      u"END",
  };
  EXPECT_EQ(Script(model, complete), expected);
  EXPECT_TRUE(complete);
}

// Each case halts generation at a different point. The lines written before the stop stay in the
// list, so their count tells how far it got: 1 is the VERSIONINFO header alone, and 14 is 1 + 7 +
// 5 plus the CompanyName line.
TEST(VersionInfoScript, StopsWithFalse) {
  struct Case {
    const char* what;
    bool withExpander;
    const Char* failingKey;  // the expander fails for this property
    bool skip;
    size_t linesKept;
  } cases[] = {
      {"no expansion callback", false, nullptr, false, 1},
      {"product version does not expand", true, u"ProductVersion", false, 1},
      {"callback skips", true, nullptr, true, 1},
      // Header, 7 fixed lines, 5 block openers, then the key before the failing one.
      {"key does not expand", true, u"Broken", false, 14},
  };
  for (const Case& c : cases) {
    // Stays empty in the first case, which is how a model without an expansion callback is built.
    TTryExpandProc expand;
    if (c.withExpander)
      expand = [&](const String& name, const String& value, String& out, bool) {
        // The value is filled in even when the expander fails, so the false result alone has to
        // stop the script.
        out = value;
        return !(c.failingKey && name == c.failingKey);
      };
    TVersionInfoContainer model(expand);
    // Comments stands after Broken, so its absence from the output shows that nothing is written
    // past the failing key.
    model.SetVersionInfoKeys(u"CompanyName=Acme\nBroken=x\nComments=never written");
    bool complete = true;
    // Leaves both version texts alone, so skip is the single thing this callback can influence.
    const std::vector<String> lines = Script(model, complete, [&](String&, String&, bool& skip) { skip = c.skip; });
    EXPECT_FALSE(complete) << c.what;
    EXPECT_EQ(lines.size(), c.linesKept) << c.what;
    EXPECT_FALSE(Has(lines, u"              VALUE \"Comments\", \"never written\\0\"")) << c.what;
  }
}

// The model's own four numbers stay zero here, so the file version has to come from the product
// version text. An x in place of a number gives zeros for both lines. Otherwise leading zeros go
// (02 becomes 2, 007 becomes 7), an empty part counts as 0, and the v in front and the beta behind
// are dropped: v3..007.1 beta becomes 3,0,7,1.
TEST(VersionInfoScript, FileVersionFromProductVersionWhenZero) {
  struct Case {
    const Char* productVersion;
    const Char* fileLine;
    const Char* productLine;
  } cases[] = {
      {u"02.10.x.7", u"FILEVERSION 0,0,0,0", u"PRODUCTVERSION 0,0,0,0"},
      {u"02.10.0.7", u"FILEVERSION 2,10,0,7", u"PRODUCTVERSION 2,10,0,7"},
      {u"v3..007.1 beta", u"FILEVERSION 3,0,7,1", u"PRODUCTVERSION 3,0,7,1"},
  };
  for (const Case& c : cases) {
    TVersionInfoContainer model(Identity);
    // While the two versions are linked, the product version is built from the numbers and the
    // text set on the next line would not be used.
    model.SetLinkFileAndProductVersion(false);
    model.SetProductVersion(c.productVersion);
    bool complete = false;
    const std::vector<String> lines = Script(model, complete);
    EXPECT_TRUE(complete);
    EXPECT_TRUE(Has(lines, c.fileLine)) << ToUtf8(c.productVersion);
    EXPECT_TRUE(Has(lines, c.productLine)) << ToUtf8(c.productVersion);
    // The value line keeps the product version text as it was, unnormalised.
    model.SetAutoUpdateProductVersionString(true);
    // Generates the script again, since the lines above were made before the switch was set.
    EXPECT_TRUE(Has(Script(model, complete),
                    u"              VALUE \"ProductVersion\", \"" + String(c.productVersion) + u"\\0\""));
  }
}

TEST(VersionInfoScript, KeysFlagsAndTypes) {
  TVersionInfoContainer model(Identity);
  // The two macros in InternalName differ in letter case and both become the project name, giving
  // Tool.Tool. Comments holds just blanks, to show that such a value counts as empty.
  model.SetVersionInfoKeys(
      u"CompanyName=Acme\nComments=  \nInternalName=$(modulename).$(MSBUILDPROJECTNAME)\nSpecialBuildDetails=sp\n"
      u"FileVersion=own\nProductVersion=9.9");
  // With the automatic text off, the FileVersion key keeps its own value, own, instead of
  // following the numbers.
  model.SetAutoUpdateFileVersionString(false);
  model.SetIsDebugFlag(true);
  // Debug is 0x01 and private is 0x08, which makes the expected 0x09.
  model.SetIsPrivateFlag(true);
  model.SetIsDriverFileType(true);
  model.SetFileSubType(0x1A);
  model.SetLocale(0x0407);
  // 1200 is 0x04B0, so with locale 0407 the string block is named 040704B0.
  model.SetCodePage(1200);
  bool complete = false;
  std::vector<String> lines = Script(model, complete, {}, u"Tool");
  EXPECT_TRUE(complete);
  for (const Char* line :
       {u"FILEFLAGS 0x09L", u"FILETYPE 0x3L", u"FILESUBTYPE 0x1AL", u"         BLOCK \"040704B0\"",
        u"              VALUE \"CompanyName\", \"Acme\\0\"", u"              VALUE \"InternalName\", \"Tool.Tool\\0\"",
        u"              VALUE \"FileVersion\", \"own\\0\"", u"              VALUE \"ProductVersion\", \"9.9\\0\"",
        u"         VALUE \"Translation\", 0x0407, 1200"})
    EXPECT_TRUE(Has(lines, line)) << ToUtf8(line);
  // A blank value and special-build details without the special flag are left out; the latter
  // also leaves the model.
  for (const String& line : lines) {
    EXPECT_EQ(line.find(u"Comments"), String::npos);
    EXPECT_EQ(line.find(u"SpecialBuildDetails"), String::npos);
  }
  EXPECT_EQ(model.GetVersionInfoKeys().find(u"SpecialBuildDetails"), String::npos);

  model.SetIsSpecialFlag(true);
  // The first run removed this key from the model, so setting the flag alone would not bring the
  // line back.
  model.SetVersionInfoKey(u"SpecialBuildDetails", u"sp");
  model.SetIncludeCompileDate(true);
  // The debug and private flags are still set from the first run: 0x01 + 0x08 + 0x20 for special
  // gives 0x29.
  lines = Script(model, complete);
  EXPECT_TRUE(Has(lines, u"              VALUE \"SpecialBuildDetails\", \"sp\\0\""));
  EXPECT_TRUE(Has(lines, u"FILEFLAGS 0x29L"));
  // The date differs from build to build, so the check takes the fixed start of the line and asks
  // for more than ten characters after it, in exactly one line.
  const String dateLine = u"              VALUE \"CompileDate\", \"";
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const String& l) { return l.starts_with(dateLine) && l.size() > dateLine.size() + 10; }),
            1);
  EXPECT_EQ(model.GetVersionInfoKeys().find(u"CompileDate"), String::npos);  // only in the script
}

TEST(VersionInfoScript, AnExpandedValueStaysInItsStringAndOnItsLine) {
  TVersionInfoContainer model([](const String&, const String& value, String& newvalue, bool) {
    // The stored value is a harmless placeholder; quotes and line breaks first appear when it is
    // expanded. Escaping must therefore be applied to the expanded text. Otherwise the quote would
    // close the string and END would become a script line of its own. Quotes are expected doubled,
    // and line breaks written as \r and \n.
    newvalue = value == u"%HOSTILE%" ? String(u"a \"b\"\r\nEND\nBLOCK \"x") : value;
    return true;
  });
  model.SetVersionInfoKeys(u"Comments=%HOSTILE%");
  bool complete = false;
  const std::vector<String> lines = Script(model, complete);
  EXPECT_TRUE(complete);
  EXPECT_TRUE(Has(lines, u"              VALUE \"Comments\", \"a \"\"b\"\"\\r\\nEND\\nBLOCK \"\"x\\0\""));
}

TEST(VersionInfoScript, CallbackChangesVersions) {
  TVersionInfoContainer model(Identity);
  model.SetAutoUpdateProductVersionString(true);
  bool complete = false;
  // The version texts come in by reference, and the script uses what the callback leaves in them.
  // The skip argument is not touched, so generation runs to the end.
  const std::vector<String> lines = Script(model, complete, [](String& fileVersion, String& productVersion, bool&) {
    fileVersion = u"5.6.7.8";
    productVersion = u"5.6 rc";
  });
  EXPECT_TRUE(complete);
  EXPECT_TRUE(Has(lines, u"FILEVERSION 5,6,7,8"));
  EXPECT_TRUE(Has(lines, u"PRODUCTVERSION 5,6,7,8"));  // not four numbers: the file version
  EXPECT_TRUE(Has(lines, u"              VALUE \"ProductVersion\", \"5.6 rc\\0\""));
}

// ---- the model

TEST(VersionInfoModel, FileTypesFlagsAndVersionTexts) {
  TVersionInfoContainer model;
  model.SetIsDLLFileType(true);
  // The file types exclude each other: choosing driver clears DLL, and clearing driver later does
  // not bring DLL back.
  model.SetIsDriverFileType(true);
  EXPECT_FALSE(model.GetIsDLLFileType());
  EXPECT_TRUE(model.GetIsDriverFileType());
  model.SetIsDriverFileType(false);
  EXPECT_FALSE(model.GetIsDLLFileType() || model.GetIsDriverFileType() || model.GetIsVXDFileType());

  EXPECT_EQ(TVersionInfo::GetFileFlagString(&model), u"0x00L");
  model.SetIsDebugFlag(true);
  model.SetIsSpecialFlag(true);
  // The flags add up bit by bit: debug 0x01 and special 0x20 give 0x21; pre-release 0x02 and
  // private 0x08 then raise it to 0x2B.
  EXPECT_EQ(TVersionInfo::GetFileFlagString(&model), u"0x21L");
  model.SetIsPreReleaseFlag(true);
  model.SetIsPrivateFlag(true);
  EXPECT_EQ(TVersionInfo::GetFileFlagString(&model), u"0x2BL");
  EXPECT_EQ(TVersionInfo::GetFileFlagString(nullptr), u"");

  // Product version: linked numbers, else the own text, else the key; keys ignore case.
  model.SetMajorVersion(3);
  EXPECT_EQ(model.GetProductVersion(), u"3.0.0.0");
  model.SetLinkFileAndProductVersion(false);
  model.SetProductVersionString(u"key text");
  EXPECT_EQ(model.GetProductVersion(), u"key text");
  model.SetProductVersion(u"own text");
  EXPECT_EQ(model.GetProductVersion(), u"own text");
  // Setting the own text leaves the key alone. Even with the automatic text on, only the answer of
  // GetProductVersionString changes: the key list checked further down still holds key text.
  EXPECT_EQ(model.GetProductVersionString(), u"key text");
  model.SetAutoUpdateProductVersionString(true);
  EXPECT_EQ(model.GetProductVersionString(), u"own text");
  // The two spellings end up as one entry under the later spelling, so the list below has a single
  // FILEVERSION line.
  model.SetVersionInfoKey(u"fileversion", u"");
  model.SetVersionInfoKey(u"FILEVERSION", u"f");
  model.SetAutoUpdateFileVersionString(false);
  EXPECT_EQ(model.GetFileVersionString(), u"f");
  EXPECT_EQ(model.GetVersionInfoKeys(), u"ProductVersion=key text\r\nFILEVERSION=f\r\n");
  model.RemoveVersionInfoKey(u"productversion");
  EXPECT_EQ(model.GetVersionInfoKeys(), u"FILEVERSION=f\r\n");
}

// ---- reading PE files

TEST(VersionInfoRead, FixtureImages) {
  // Both images carry the same version data, so one set of expectations has to hold for either.
  for (const char* name : {"version.exe", "version64.dll"}) {
    const String path = FromUtf8(std::string(kFixtures) + name);
    std::vector<String> messages;
    const TVersionRec rec = TVersionInfo::GetVersion(path, [&](const String& m) { messages.push_back(m); });
    EXPECT_TRUE(rec.Loaded) << name;
    EXPECT_TRUE(messages.empty()) << name;
    EXPECT_EQ(rec.FullFileName, path);
    EXPECT_EQ(rec.FileName, FromUtf8(name));
    EXPECT_EQ(rec.FileVersion, u"2.7.1.45");
    // Folds the four numbers into one comparison: 2, 7, 1 and 45 make 2755.
    EXPECT_EQ(rec.MajorVersion * 1000 + rec.MinorVersion * 100 + rec.ReleaseVersion * 10 + rec.BuildVersion,
              2000 + 700 + 10 + 45);
    EXPECT_EQ(rec.Signature, u"FEEF04BD");
    EXPECT_EQ(rec.CompanyName, u"Fixture Works");
    EXPECT_EQ(rec.FileDescription, u"Version fixture");
    EXPECT_EQ(rec.InternalName, u"fixture");
    EXPECT_EQ(rec.LegalCopyright, u"(c) nobody");
    EXPECT_EQ(rec.LegalTrademarks, u"none");
    EXPECT_EQ(rec.OriginalFilename, u"fixture.exe");
    EXPECT_EQ(rec.ProductName, u"Fixture");
    // This text comes from the strings of the block and need not agree with the numeric 2.7.1.45.
    EXPECT_EQ(rec.ProductVersion, u"2.7 beta");
    EXPECT_EQ(rec.Comments, u"made by make_fixtures.py");
    // Looks a string up by name, including ones the record has no field for. A name that isn't
    // there gives an empty text.
    EXPECT_EQ(TVersionInfo::GetCustomValue(path, u"extra"), u"custom value");
    EXPECT_EQ(TVersionInfo::GetCustomValue(path, u"Missing"), u"");
  }
}

TEST(VersionInfoRead, PartialBlocks) {
  // Shared by the first two reads. The single message expected after the second one also proves
  // that the first said nothing.
  std::vector<String> messages;
  auto onMessage = [&](const String& m) { messages.push_back(m); };
  // The numbers and the strings are independent: either half may be missing and the record still
  // counts as loaded.
  TVersionRec rec = TVersionInfo::GetVersionFromImage(Fixture("no-strings.exe"), u"/x/no-strings.exe", onMessage);
  EXPECT_TRUE(rec.Loaded);
  EXPECT_EQ(rec.FileVersion, u"3.4.5.6");
  EXPECT_EQ(rec.ProductName, u"");
  EXPECT_EQ(TVersionInfo::GetCustomValueFromImage(Fixture("no-strings.exe"), u"ProductName"), u"");

  rec = TVersionInfo::GetVersionFromImage(Fixture("no-fixed-info.exe"), u"no-fixed-info.exe", onMessage);
  EXPECT_TRUE(rec.Loaded);
  EXPECT_EQ(rec.FileVersion, u"");
  EXPECT_EQ(rec.ProductName, u"Bare");
  EXPECT_EQ(messages, std::vector<String>{u"Can't read fixed file information (VerQueryValue returned false)"});

  // A block that is no version tree: the names, but nothing loaded and nothing said.
  messages.clear();
  rec = TVersionInfo::GetVersionFromImage(Fixture("block-length-too-long.exe"), u"/x/b.exe", onMessage);
  EXPECT_FALSE(rec.Loaded);
  EXPECT_EQ(rec.FileName, u"b.exe");
  EXPECT_EQ(rec.FileVersion, u"");
  EXPECT_TRUE(messages.empty());
}

// Unlike a block that is found but can't be parsed, an image in which no block is found leaves
// even the file name empty and reports exactly one message.
TEST(VersionInfoRead, DamagedImagesHaveNoVersion) {
  const std::string good = Fixture("version.exe");
  struct Case {
    std::string what, bytes;
  };
  std::vector<Case> cases;
  // The last name is a script, which stands for a file that is no PE image at all.
  for (const char* name : {"pe-offset-outside.exe", "section-outside.exe", "resource-rva-unmapped.exe",
                           "subdirectory-outside.exe", "data-outside.exe", "data-size-huge.exe",
                           "language-loops-to-root.exe", "many-sections.exe", "make_fixtures.py"})
    cases.push_back({name, Fixture(name)});
  // The block ends the image: every shorter prefix lacks part of it.
  for (size_t length = 0; length < good.size(); ++length)
    cases.push_back({"prefix of " + std::to_string(length), good.substr(0, length)});

  for (const Case& c : cases) {
    std::vector<String> messages;
    const TVersionRec rec =
        TVersionInfo::GetVersionFromImage(c.bytes, u"f.exe", [&](const String& m) { messages.push_back(m); });
    EXPECT_FALSE(rec.Loaded) << c.what;
    EXPECT_EQ(rec.FileName, u"") << c.what;
    EXPECT_EQ(messages, std::vector<String>{u"Version Information block not in file"}) << c.what;
  }
}

TEST(VersionInfoRead, ThroughTheFileSystemSeam) {
  TFakeFileSystem fs;
  // Declared after fs, so it is destroyed before the file system it refers to.
  TFileSystemOverride use(fs);
  // Fixture reads through std::ifstream, so it still reaches the real disk while the override is
  // in place.
  const std::string good = Fixture("version.exe");
  fs.AddFile("/p/good.exe", good);
  // The version block lies at the end of the image, so losing 40 bytes damages it.
  fs.AddFile("/p/cut.exe", good.substr(0, good.size() - 40));
  fs.AddDirectory("/p/folder.exe");
  struct Case {
    const Char* path;
    bool loaded;
  } cases[] = {{u"/p/good.exe", true}, {u"/p/cut.exe", false}, {u"/p/missing.exe", false}, {u"/p/folder.exe", false}};
  for (const Case& c : cases) {
    // Counts messages whatever their text: a cut image, a missing file and a directory must each
    // report once.
    int said = 0;
    const TVersionRec rec = TVersionInfo::GetVersion(c.path, [&](const String&) { ++said; });
    EXPECT_EQ(rec.Loaded, c.loaded) << ToUtf8(c.path);
    EXPECT_EQ(said, c.loaded ? 0 : 1) << ToUtf8(c.path);
  }
  EXPECT_EQ(TVersionInfo::GetCustomValue(u"/p/good.exe", u"ProductName"), u"Fixture");
  EXPECT_EQ(TVersionInfo::GetCustomValue(u"", u"ProductName"), u"");
}

TEST(VersionInfoRead, RunningProgramAnswersTheBuildVersion) {
  // Without a path the answer describes the running program. FileName is this test program's own
  // name, so renaming the executable means changing the expectation below.
  const TVersionRec rec = TVersionInfo::GetVersion();
  EXPECT_TRUE(rec.Loaded);
  EXPECT_EQ(rec.FileVersion,
            Format(u"%d.%d.%d.%d", kBuildVersionMajor, kBuildVersionMinor, kBuildVersionRelease, kBuildVersionBuild));
  EXPECT_EQ(rec.MajorVersion, kBuildVersionMajor);
  EXPECT_EQ(rec.BuildVersion, kBuildVersionBuild);
  EXPECT_EQ(rec.ProductName, u"Quillon8");
  EXPECT_EQ(rec.FileName, u"qlcore_tests");
}

}  // namespace
}  // namespace ql
