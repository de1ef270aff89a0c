// The compiler configuration lines: a new option set per release, path quoting and grouping,
// the debug and search paths, the action's script, output folders, packages, defines, linker
// output, the platform SDK lines and the failures.
#include "packages/delphi/options/GenerateCFG.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/DelphiTestSupport.h"

namespace ql::delphipack {
namespace {

using V = TCompilerVersion;
using P = TPlatform;

// Expands "%NAME%" from a table; "%BAD%" fails.
class TFakeHost final : public ICFGHost {
 public:
  // The text is copied character by character, and each name between two percent signs is swapped
  // for its table value. With ROOT set to "r", "%ROOT%\x;" becomes "r\x;".
  String ExpandExpression(const String& text, bool raiseExceptions) override {
    String out;
    for (size_t i = 0; i < text.size();) {
      // An ordinary character and a "%" with no partner both end up with npos here, so both are
      // copied as they stand.
      const size_t end = text[i] == u'%' ? text.find(u'%', i + 1) : String::npos;
      if (end == String::npos) {
        out += text[i++];
        continue;
      }
      const String name = text.substr(i + 1, end - i - 1);
      if (name == u"BAD") {
        if (raiseExceptions) throw Exception(u"Variable BAD is not defined");
        // Without raising, the whole input comes back untouched, and anything expanded before
        // "%BAD%" is dropped.
        return text;
      }
      // The map's operator[] adds an empty entry for an unknown name, so an undefined variable
      // expands to nothing. The "%EMPTY%" case below relies on that.
      out += Vars[name];
      i = end + 1;
    }
    return out;
  }
  // Reports success in every case; a value with "%BAD%" simply comes back unexpanded.
  bool TryExpandExpression(const String&, const String& value, String& expanded, bool) override {
    expanded = ExpandExpression(value, false);
    return true;
  }
  String RunOnGenerateCFG(const String& libraryPath) override {
    // Keeps the path as it was handed over, so a test can check which steps had already run at
    // that point.
    SeenByScript = libraryPath;
    // An empty ScriptResult stands for an action without a script and passes the path through.
    return ScriptResult.empty() ? libraryPath : ScriptResult;
  }
  TPlatformSDKType GetPlatformSDKType() const override { return SDKType; }
  String GetPlatformSDKFile() const override { return SDKFile; }
  // Holds a variable on purpose: the SDK test sees "/opt/sys" only if the generator expands the
  // root itself.
  String GetPlatformSDKSysRoot() const override { return u"%ROOT%/sys"; }
  String GetPlatformSDKLibPath() const override { return u"/sdk/lib"; }
  String GetPlatformSDKFrameworkPath() const override { return u"/sdk/fw"; }

  std::map<String, String> Vars;
  String ScriptResult, SeenByScript, SDKFile;
  TPlatformSDKType SDKType = ProjectSDK;
};

class GenerateCFGTest : public testing::TDelphiTest {
 protected:
  // Each call starts with an empty list, but options_ and host_ live for the whole test, so a
  // setting made for one call still holds in the next unless it is reset.
  std::vector<String> Lines(V version, P platform = P::Win32) {
    TStringList lines;
    GenerateCFG(options_, host_, Path("src/App.dpr"), Path("src/App.dproj"), lines, version, platform, u"Release");
    return lines.ToVector();
  }
  // Gives the index of the first line with the prefix, or -1. Tests that use the result directly
  // as an index need the line to be there.
  static int Find(const std::vector<String>& lines, StringView prefix) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].starts_with(prefix)) return static_cast<int>(i);
    return -1;
  }
  TDelphiCompilerOptions options_;
  TFakeHost host_;
};

TEST_F(GenerateCFGTest, NewOptionSetPerRelease) {
  const std::vector<String> d12 = Lines(V::Delphi12);
  const std::vector<String> head = {u"-U",   u"-O",   u"-I",   u"-R",   u"-$A8", u"-$B-", u"-$C+", u"-$D+",
                                    u"-$E-", u"-$F-", u"-$G+", u"-$H+", u"-$I+", u"-$J-", u"-$K-", u"-$L+",
                                    u"-$M-", u"-$N+", u"-$O+", u"-$P+", u"-$Q-", u"-$R-", u"-$S-", u"-$T-",
                                    u"-$U-", u"-$V+", u"-$W-", u"-$X+", u"-$YD", u"-$Z1", u"-cg"};
  // The head has 31 lines: four path lines, the 26 switches A to Z and "-cg". The nine after it
  // are the eight in tail and the namespace line, 40 in all.
  ASSERT_EQ(d12.size(), head.size() + 9);
  EXPECT_EQ(std::vector<String>(d12.begin(), d12.begin() + head.size()), head);
  const std::vector<String> tail = {u"-A" + options_.GetUnitAliases(),
                                    u"-H+",
                                    u"-W+",
                                    u"-$M16384,1048576",
                                    u"-K$00400000",
                                    u"-w-UNSAFE_TYPE",
                                    u"-w-UNSAFE_CODE",
                                    u"-w-UNSAFE_CAST"};
  // The last line is left out here because the namespace list is checked only by its prefix and
  // one member.
  EXPECT_EQ(std::vector<String>(d12.begin() + head.size(), d12.end() - 1), tail);
  EXPECT_TRUE(d12.back().starts_with(u"-NS")) << ToUtf8(d12.back());
  EXPECT_NE(d12.back().find(u"Winapi"), String::npos);

  const std::vector<String> d5 = Lines(V::Delphi5);
  // Index 4 is the first switch after the four path lines. The same default alignment is written
  // as "A+" for this release and as "A8" for Delphi 12.
  EXPECT_EQ(d5[4], u"-$A+");
  // The same image base as "$00400000" above, written in decimal: hexadecimal 400000 is 4194304.
  EXPECT_NE(Find(d5, u"-K4194304"), -1);
  EXPECT_EQ(Find(d5, u"--inline:"), -1);
  EXPECT_EQ(Find(d5, u"-w"), -1);
  EXPECT_EQ(Find(d5, u"-NS"), -1);

  // Set only now, so the Delphi 12 and Delphi 5 lists above were made with the default inlining.
  options_.SetInlining(inAuto);
  const std::vector<String> xe = Lines(V::DelphiXE);
  EXPECT_NE(Find(xe, u"--inline:auto"), -1);
  EXPECT_EQ(Find(xe, u"--string-checks:"), -1);
}

TEST_F(GenerateCFGTest, PathsQuotedGroupedAndOrdered) {
  // Covers three kinds of entry: one with a space, which must end up quoted, one with needless
  // quotes, which must lose them, and one with a variable.
  options_.SetLibraryPath(u"C:\\Program Files\\lib;\"plain\";%ROOT%\\x;");
  options_.SetSearchPath(u"  ..\\src;..\\lib  ");
  host_.Vars[u"ROOT"] = u"r";
  // The search path comes first, trimmed of its outer blanks, then the library path. XE3 quotes
  // with apostrophes, while XE2 in the next check still uses double quotes.
  EXPECT_EQ(Lines(V::DelphiXE3)[0], u"-U..\\src;..\\lib;'C:\\Program Files\\lib';plain;r\\x;");
  EXPECT_EQ(Lines(V::DelphiXE2)[0], u"-U..\\src;..\\lib;\"C:\\Program Files\\lib\";plain;r\\x;");
  // The script sees the joined and expanded path before any quoting: the folder with a space is
  // still bare and "plain" still has its quotes.
  EXPECT_EQ(host_.SeenByScript, u"..\\src;..\\lib;C:\\Program Files\\lib;\"plain\";r\\x;");

  // More than 998 characters: groups of four lines, each ending with ";".
  String lib;
  // Ten entries of 33 characters and fifty of 34 make 2030, too many for one line.
  for (int i = 0; i < 60; ++i) lib += u"C:\\a\\long\\library\\folder\\number" + IntToStr(i) + u";";
  // Cleared so that the rejoined "-U" lines can be compared with the library path alone.
  options_.SetSearchPath(u"");
  options_.SetLibraryPath(lib);
  const std::vector<String> lines = Lines(V::Delphi12);
  int groups = 0;
  String joined;
  for (const String& line : lines)
    if (line.starts_with(u"-U")) {
      ++groups;
      // The 2 is the "-U" prefix; the 999 is the most path text that one line may hold, its
      // closing ";" included.
      EXPECT_LE(line.size(), 2u + 999u);
      EXPECT_EQ(line.back(), u';');
      joined += line.substr(2);
    }
  EXPECT_GE(groups, 2);
  // Equality shows that no folder is lost, repeated, cut in two or moved when the path is split.
  EXPECT_EQ(joined, lib);
  // Each group is four lines long, so the first switch follows directly after 4 * groups lines.
  EXPECT_EQ(lines[4 * groups], u"-$A8");

  // The action's script replaces the path.
  host_.ScriptResult = u"from\\script";
  // The script's short text fits one group again, which puts "-R" at index 3. The closing ";" is
  // added after the script has run.
  EXPECT_EQ(Lines(V::Delphi12)[3], u"-Rfrom\\script;");
}

TEST_F(GenerateCFGTest, DebugUnitsReplaceReleaseUnits) {
  // Backslashes are escaped once for C++ and once for the registry text, so the stored value is
  // "$(BDSLIB)\Debug".
  WriteHive(win::HKEY_CURRENT_USER,
            "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win32]\n"
            "\"Debug DCU Path\"=\"$(BDSLIB)\\\\Debug\"\n\n");
  host_.Vars[u"LANGDIR"] = u"";
  options_.SetUseDebugDCU(true);
  options_.SetLibraryPath(u"$(BDSLIB)\\release;mine;$(BDSLIB)\\Release");
  // The debug folder takes the place of the first release entry, while the later one, spelled with
  // a capital, stays. The "$(BDSLIB)" text survives because the fake host expands only percent
  // names.
  EXPECT_EQ(Lines(V::Delphi12)[0], u"-U$(BDSLIB)\\Debug;mine;$(BDSLIB)\\Release;");
}

TEST_F(GenerateCFGTest, DirectoriesPackagesDefinesAndLinker) {
  options_.SetOutputDir(u"out/bin");
  options_.SetUnitOutputDir(u"%EMPTY%");
  // The trailing slash must not show up in the "-LN" line checked below.
  options_.SetDCPOutputDir(u"dcp/");
  options_.SetHPPOutputDir(u"hpp");
  options_.SetUsePackages(true);
  String packages;
  // The names and separators add up to 1540 characters, which forces a second "-LU" line.
  for (int i = 0; i < 150; ++i) packages += u"package" + IntToStr(i) + u";";
  options_.SetPackages(packages);
  String defines;
  // 670 characters of defines, well over what a single "-D" line may hold.
  for (int i = 0; i < 40; ++i) defines += u"DEFINE_NUMBER_" + IntToStr(i) + u";";
  options_.SetConditionals(defines);
  options_.SetLinkerOutput(2);
  options_.SetGenerateHPP(true);
  options_.SetExportAllSymbols(true);
  options_.SetMapfile(3);
  const std::vector<String> lines = Lines(V::Delphi12);
  const String src = Path("src");
  // A relative folder is resolved against the project's folder, not the current directory, and is
  // created on the way.
  EXPECT_EQ(lines[Find(lines, u"-E")], u"-E" + src + u"/out/bin");
  EXPECT_TRUE(std::filesystem::is_directory(PathUtf8("src/out/bin")));
  EXPECT_EQ(lines[Find(lines, u"-NU")], u"-NU");  // not blank, expands to nothing
  EXPECT_EQ(lines[Find(lines, u"-LN")], u"-LN\"" + src + u"/dcp\"");
  EXPECT_EQ(lines[Find(lines, u"-NO")], u"-NO\"" + src + u"/dcp\"");  // OBJ and BPI follow the DCP folder
  EXPECT_EQ(lines[Find(lines, u"-NB")], u"-NB\"" + src + u"/dcp\"");
  EXPECT_EQ(lines[Find(lines, u"-NH")], u"-NH\"" + src + u"/hpp\"");
  // No BPI folder was set, so "-LE" is left out even though "-NB" falls back to the DCP folder.
  EXPECT_EQ(Find(lines, u"-LE"), -1);
  String rejoined;
  int lu = 0, d = 0;
  for (const String& line : lines) {
    if (line.starts_with(u"-LU")) {
      ++lu;
      EXPECT_LE(line.size(), 3u + 1020u);
      rejoined += line.substr(3);
    }
    if (line.starts_with(u"-D\"")) {
      ++d;
      // The 4 covers "-D" and the two quotes, leaving 249 characters for the names.
      EXPECT_LE(line.size(), 4u + 249u);
    }
  }
  EXPECT_GE(lu, 2);
  // The separators are kept at the line ends, so the pieces join back to the exact input.
  EXPECT_EQ(rejoined, packages);
  EXPECT_GE(d, 2);
  const String firstDefines = lines[Find(lines, u"-D\"")];
  EXPECT_TRUE(firstDefines.starts_with(u"-D\"DEFINE_NUMBER_0;DEFINE_NUMBER_1;")) << ToUtf8(firstDefines);
  EXPECT_EQ(firstDefines.back(), u'"');
  // Map file setting 3 gives "-GD". Linker output 2, HPP files and exported symbols share the
  // single switch "-JPHE".
  EXPECT_NE(Find(lines, u"-GD"), -1);
  EXPECT_NE(Find(lines, u"-JPHE"), -1);
}

TEST_F(GenerateCFGTest, PlatformSDKLines) {
  // With this type the folders come from the host's getters, and no SDK file is read.
  host_.SDKType = CustomSDK;
  host_.Vars[u"ROOT"] = u"/opt";
  options_.SetOutputDir(u"out");
  const std::vector<String> linux = Lines(V::Delphi10Tokyo, P::Linux64);
  const int sys = Find(linux, u"--syslibroot:");
  ASSERT_NE(sys, -1);
  EXPECT_EQ(linux[sys], u"--syslibroot:/opt/sys");
  EXPECT_EQ(linux[sys + 1], u"--libpath:/sdk/lib");
  // The SDK lines come after the output folders.
  EXPECT_LT(Find(linux, u"-E"), sys);
  // The same options and host produce no SDK lines for a Windows target.
  EXPECT_EQ(Find(Lines(V::Delphi10Tokyo, P::Win32), u"--syslibroot:"), -1);

  // An SDK file named by the action: its framework paths lose their SDK root.
  host_.SDKType = FileSDK;
  const String sdk = Path("sdk.sdk");
  WriteFile(sdk,
            "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\"><PropertyGroup>"
            "<Profile_sdkname>MacOSX</Profile_sdkname><Profile_sysroot>/mac</Profile_sysroot>"
            "<Profile_frameworkroot>$(SDKROOT)/fw1;$(SDKROOT))/fw2</Profile_frameworkroot>"
            "<Profile_librarypath>/l</Profile_librarypath></PropertyGroup></Project>");
  host_.SDKFile = sdk;
  const std::vector<String> mac = Lines(V::Delphi12, P::OSX64);
  const int at = Find(mac, u"--syslibroot:");
  ASSERT_NE(at, -1) << "sdk lines";
  // Both entries lose their root, including the second, whose root is written with an extra
  // parenthesis.
  EXPECT_EQ(mac[at + 1], u"--frameworkpath:/fw1;/fw2");
}

TEST_F(GenerateCFGTest, Failures) {
  // Library path expansion raises, and the message joins the caption "Library Path" to the host's
  // own text.
  options_.SetLibraryPath(u"%BAD%");
  try {
    Lines(V::Delphi12);
    // Without this the test would pass silently if nothing were raised.
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Error expanding variables in Library Path : Variable BAD is not defined");
  }
  // Cleared because the bad variable would raise again before the output folder is reached.
  options_.SetLibraryPath(u"");
  // An expanded value with a line break would add an option of its own.
  host_.Vars[u"OUT"] = u"bin\n-Eevil";
  options_.SetOutputDir(u"%OUT%");
  try {
    Lines(V::Delphi12);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    // The message quotes the line only up to the break, so "-Eevil" does not appear in it.
    EXPECT_EQ(e.Message(), u"The compiler configuration line -E" + Path("src/bin") +
                               u" holds a line break, which the configuration file cannot carry");
  }
  options_.SetOutputDir(u"");
  // A plain file named "locked" makes it impossible to create "locked/units" beneath it.
  WriteFile(Path("src/locked"), "a file where a folder should be");
  options_.SetUnitOutputDir(u"locked/units");
  try {
    Lines(V::Delphi12);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Unable to create the unit output directory [" + Path("src/locked/units") + u"].");
  }
}

}  // namespace
}  // namespace ql::delphipack
