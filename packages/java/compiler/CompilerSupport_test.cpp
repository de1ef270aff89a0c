/*
 * Checks the compiler registry, the command lines its adapters build, the quoting and
 * source-pattern helpers, and how an action follows its JDK's compiler type. The fixture files the
 * adapters into the shared registry and seeds two JDKs, J with a class path and K with Jikes. A
 * typical test then makes an action, sets its properties and compares the text built for it, so no
 * compiler is run. Expected strings are exact, down to double blanks, and any change of spacing or
 * switch order in the builder shows up here.
 */
#include "packages/java/compiler/CompilerSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/support/ActionHost.h"
#include "tests/support/TempFolder.h"

#include "core/appservices/options/TestSupport.h"
#include "core/process/Spawn.h"
#include "packages/java/compiler/JavaCompilerAction.h"
#include "packages/java/jdk/JDKOptions.h"
#include "packages/java/pages/JavaPages.h"

namespace ql::javapack {
namespace {

// The adapters in the package's filing order.
void FileAllAdapters(IQLJavaCompilerFactory& f) {
  // Filing order matters twice: names are listed in it, and the prefix search takes the first
  // filed name that fits.
  f.RegisterCompiler(AdapterClassOf<TQLBorlandJavaCompilerAdapter>(), SettingsClassOf<TQLBorlandJavaCompilerSettings>(),
                     &TQLBCJSettingFrame::StaticClassInfo());
  // These go in without a settings class, which is why asking for the settings of "Oracle Javac
  // 1.8" later yields a null pointer.
  for (TQLJavaCompilerAdapterClass a :
       {AdapterClassOf<TQLJavac12Adapter>(), AdapterClassOf<TQLJavac13Adapter>(), AdapterClassOf<TQLJavac14Adapter>(),
        AdapterClassOf<TQLJavac15Adapter>(), AdapterClassOf<TQLJavac16Adapter>(), AdapterClassOf<TQLJavac17Adapter>(),
        AdapterClassOf<TQLJavac18Adapter>(), AdapterClassOf<TQLSymantecAdapter>()})
    f.RegisterCompiler(a, nullptr, nullptr);
  f.RegisterCompiler(AdapterClassOf<TQLJikesAdapter>(), SettingsClassOf<TQLJikesCompilerSettings>(),
                     &TQLJikesSettingFrame::StaticClassInfo());
}

class CompilerTest : public testsupport::TOptionsTest {
 protected:
  void SetUp() override {
    TOptionsTest::SetUp();
    // The registry outlives a single test while SetUp runs before each one. Filing a name again
    // keeps its place, so the list stays at ten names however many tests ran before.
    FileAllAdapters(QLJavaCompilerFactory());
    // The digit at the end of each key ties the values of one JDK together. J is the one a new
    // action starts with; K differs in its compiler type, so that switching JDKs has a visible
    // effect.
    Seed(ktMachine, u"JDK",
         {{u"Name0", u"J"},
          {u"Home0", u"/jdk"},
          {u"ClassPath0", u"/jdk/lib/a.jar"},
          {u"CompilerType0", u"Oracle Javac 1.8"},
          {u"Name1", u"K"},
          {u"Home1", u"/k"},
          {u"CompilerType1", u"Jikes"}});
    OptionsService()->RegisterOptionsClass(OptionsClassOf<TQLJDKOptions>(), u"");
  }
  // The source file set here is the "A.java" that ends the expected command lines.
  std::shared_ptr<TQLJavaCompilerAction> NewAction() {
    auto action = std::make_shared<TQLJavaCompilerAction>();
    FHost.Adopt(action);
    action->SetSourceFiles(u"A.java");
    return action;
  }
  // Builds with the adapter named by the caller, not with the action's own compiler type, while
  // the settings still come from the action. The adapter is used unchecked, so the name must be
  // one the registry finds.
  String Line(TQLJavaCompilerAction& action, const String& compiler = u"Oracle Javac 1.8") {
    TStringList argFile;
    auto adapter = QLJavaCompilerFactory().CreateCompilerAdapter(compiler, action);
    String line = adapter->GetCommandLine(action.GetCompilerSettings(), argFile);
    FArgFile = argFile.Text();
    return line;
  }
  // Argument-file text of the latest Line call; the next call overwrites it.
  String FArgFile;
  testsupport::TActionHost FHost;
};

TEST_F(CompilerTest, TheRegistryListsInFilingOrderAndFindsByNameThenPrefix) {
  TStringList names;
  // An entry already in the list must be gone afterwards: the names replace the content instead of
  // being appended.
  names.Add(u"stale");
  QLJavaCompilerFactory().GetCompilerNames(names);
  EXPECT_EQ(names.CommaText(),
            u"\"Borland Java Compiler\",\"Sun Javac 1.2\",\"Sun Javac 1.3\",\"Sun Javac 1.4\",\"Sun Javac 1.5\","
            u"\"Sun Javac 1.6\",\"Sun Javac 1.7\",\"Oracle Javac 1.8\",\"Symantec Java Compiler\",Jikes");
  auto action = NewAction();
  auto& f = QLJavaCompilerFactory();
  EXPECT_EQ(f.CreateCompilerAdapter(u"jikes", *action)->CompilerExe(), u"jikes");
  // No filed name equals this one, so the prefix search runs: the 1.2 and 1.3 names don't fit, and
  // "Sun Javac 1.4" is the first that does.
  auto byPrefix = f.CreateCompilerAdapter(u"Sun Javac 1.4.2_19", *action);
  ASSERT_TRUE(byPrefix);
  EXPECT_EQ(byPrefix->DefaultSDKVersion(), jtDefault);
  // The cast alone would also accept the 1.5 to 1.8 adapters, which derive from this one. They
  // report jt15 to jt18, so together with the jtDefault check above only the 1.4 adapter passes.
  EXPECT_TRUE(dynamic_cast<TQLJavac14Adapter*>(byPrefix.get()));
  EXPECT_FALSE(f.CreateCompilerAdapter(u"sun javac 1.4.2", *action));  // the prefix search keeps case
  EXPECT_FALSE(f.CreateCompilerAdapter(u"Sun Javac 1.8", *action));    // the 1.8 adapter is Oracle's
  EXPECT_TRUE(std::dynamic_pointer_cast<TQLJikesCompilerSettings>(f.CreateCompilerSettings(u"JIKES")));
  EXPECT_FALSE(f.CreateCompilerSettings(u"Oracle Javac 1.8"));
  EXPECT_EQ(f.GetSettingsPageClass(u"TQLBorlandJavaCompilerSettings"), &TQLBCJSettingFrame::StaticClassInfo());
  // Unlike compiler names, settings class names are matched with their case.
  EXPECT_EQ(f.GetSettingsPageClass(u"tqlborlandjavacompilersettings"), nullptr);
}

TEST_F(CompilerTest, CommandLines) {
  struct TCase {
    const char* Name;
    std::function<void(TQLJavaCompilerAction&)> Setup;
    const Char* Compiler;
    const Char* Expected;
  };
  const TCase cases[] = {
      {"defaults", [](auto&) {}, u"Oracle Javac 1.8",
       u"-classpath \".:/jdk/lib/a.jar\" -g:source,lines -nowarn -source 1.4 -target 1.4  A.java"},
      {"destination with a blank, jt17 without assertions",
       [](auto& a) {
         // The outer blanks are trimmed and the inner one forces quotes. The folder is also
         // expected as the last class path entry, after the JDK's own.
         a.SetDestDirectory(u" /out dir ");
         a.SetTarget(jt17);
         a.SetAssertions(false);
         a.SetDisableWarnings(false);
         a.SetDebugOptions({doLines, doVars});
       },
       u"Oracle Javac 1.8",
       u"-classpath \".:/jdk/lib/a.jar:/out dir\" -d \"/out dir\" -g:lines,vars -source 1.7 -target 1.7  A.java"},
      {"all debug kinds, paths, switches",
       [](auto& a) {
         a.SetDestDirectory(u"/out");
         // All three kinds together shrink to a bare "-g", followed by two blanks in the expected
         // text; a partial set is spelled out, as in "-g:lines,vars".
         a.SetDebugOptions({doSource, doLines, doVars});
         // With jtDefault neither -source nor -target is written.
         a.SetTarget(jtDefault);
         a.SetDeprecation(true);
         a.SetEncoding(u" UTF-8 ");
         a.SetSourcePath(u"/src");
         a.SetVerbose(true);
         a.SetBootClassPath(u"/boot dir");
         a.SetExtDirs(u"/ext");
         a.SetJVMOptions(u"-Xmx64m");
         a.SetAdditionalArgs(u" -Xlint ");
       },
       u"Oracle Javac 1.8",
       u"-classpath \".:/jdk/lib/a.jar:/out\" -d /out -deprecation -encoding UTF-8 -g  -nowarn -sourcepath /src "
       u"-verbose -bootclasspath \"/boot dir\" -extdirs /ext -J-Xmx64m -Xlint  A.java"},
      {"no debug info with javac", [](auto& a) { a.SetDebugOptions({}); }, u"Sun Javac 1.5",
       u"-classpath \".:/jdk/lib/a.jar\" -nowarn -source 1.4 -target 1.4  A.java"},
      {"jikes: neither -target nor -g:", [](auto& a) { a.SetTarget(jt13); }, u"Jikes",
       u"-classpath \".:/jdk/lib/a.jar\" -nowarn  A.java"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto action = NewAction();
    action->SetJDK(u"J");
    // Without settings the adapter must still build a line, just with no compiler-specific
    // switches in it.
    action->SetCompilerSettings(nullptr);
    c.Setup(*action);
    EXPECT_EQ(Line(*action, c.Compiler), c.Expected);
    EXPECT_EQ(FArgFile, u"");
  }
}

TEST_F(CompilerTest, ALongClassPathGoesToTheArgumentFileInJavacsQuoting) {
  auto action = NewAction();
  action->SetJDK(u"J");
  // The 280 characters push the class path out of the command line. The entries after them bring
  // in ";" separators, single and double backslashes, and quotes that would end the value early if
  // left unescaped.
  action->SetClassPath(String(280, u'x') + u";\\lib\\b.jar;\\\\already;x\" -breakout \"y");
  const String line = Line(*action);
  EXPECT_EQ(line.find(u"-classpath"), String::npos);
  // Each ";" has become ":", every backslash is doubled and each inner quote has a backslash
  // before it, so \lib\b.jar is written as \\lib\\b.jar.
  EXPECT_EQ(FArgFile, u" -classpath \".:/jdk/lib/a.jar:" + String(280, u'x') +
                          u":\\\\lib\\\\b.jar:\\\\\\\\already:x\\\" -breakout \\\"y\"\r\n");
}

TEST_F(CompilerTest, AValueStaysOneArgument) {
  // The split javac's start gets: each value whole, whatever quotes, blanks or dashes it holds.
  struct TCase {
    const char* Name;
    std::function<void(TQLJavaCompilerAction&, const String&)> Set;
    const Char* Switch;
  } cases[] = {
      {"class path", [](auto& a, const String& v) { a.SetClassPath(v); }, u"-classpath"},
      {"destination", [](auto& a, const String& v) { a.SetDestDirectory(v); }, u"-d"},
      {"source path", [](auto& a, const String& v) { a.SetSourcePath(v); }, u"-sourcepath"},
      {"boot class path", [](auto& a, const String& v) { a.SetBootClassPath(v); }, u"-bootclasspath"},
      {"encoding", [](auto& a, const String& v) { a.SetEncoding(v); }, u"-encoding"},
  };
  // The values cover quotes that could split off a switch, a plain blank, a backslash right before
  // a quote, and a trailing backslash that could swallow the closing quote.
  for (const TCase& c : cases)
    for (const String value : {u"x\" -breakout \"y", u"UTF 8", u"a\\\" b", u"ends\\"}) {
      SCOPED_TRACE(std::string(c.Name) + ": " + ToUtf8(value));
      auto action = NewAction();
      action->SetJDK(u"J");
      c.Set(*action, value);
      const std::vector<String> argv = SplitCommandLine(Line(*action));
      EXPECT_EQ(std::count(argv.begin(), argv.end(), u"-breakout"), 0);
      const auto at = std::find(argv.begin(), argv.end(), String(c.Switch));
      ASSERT_NE(at, argv.end());
      ASSERT_NE(at + 1, argv.end());
      // Only the end is compared because the class path puts "." and the JDK's entries before the
      // value.
      EXPECT_TRUE(at[1].ends_with(value)) << ToUtf8(at[1]);
    }
  auto action = NewAction();
  action->SetJDK(u"J");
  // A relative name starting with a dash gets "./" in front so that it can't be read as a switch.
  // The absolute path starts with a slash and needs nothing.
  action->SetSourceFiles(u"-A.java \"B c.java\" /abs/-C.java");
  const std::vector<String> argv = SplitCommandLine(Line(*action));
  EXPECT_EQ(std::vector<String>(argv.end() - 3, argv.end()),
            (std::vector<String>{u"./-A.java", u"B c.java", u"/abs/-C.java"}));
}

TEST(JavaSourcePatterns, ExpandAgainstTheirFolder) {
  testsupport::TTempFolder dir("javasrc");
  // The folder dir.java fits "*.java" by name, yet only files may come back. The call also makes
  // "sub", which the files written below need.
  std::filesystem::create_directories(dir.Path() / "sub" / "dir.java");
  // B is created before A, so a sorted result can't come from creation order. "-E.java" sorts
  // first because "-" precedes the letters, and "?.java" leaves it out since its stem has two
  // characters.
  for (const char* name : {"B.java", "A.java", "a.txt", "sub/C.java", "sub/D.java", "-E.java"})
    std::ofstream(dir.Path() / name) << "class X {}\n";
  const String base = FromUtf8(dir.Path().string());
  struct Case {
    std::vector<String> in, out;
  } cases[] = {
      {{u"*.java"}, {u"-E.java", u"A.java", u"B.java"}},
      {{u"Z.java", u"sub\\*.java"}, {u"Z.java", u"sub/C.java", u"sub/D.java"}},  // folders not matched
      {{u"?.java"}, {u"A.java", u"B.java"}},
      {{u"*.scala", u"A.java"}, {u"*.scala", u"A.java"}},   // no match: as typed
      {{u"*/C.java"}, {u"*/C.java"}},                       // a pattern in a folder part: as typed
      {{base + u"/sub/C*.java"}, {base + u"/sub/C.java"}},  // absolute: not below the start folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.in[0]));
    EXPECT_EQ(ExpandSourcePatterns(c.in, base), c.out);
  }
}

TEST(JavacArgFile, QuotesEveryValue) {
  struct Case {
    const Char* value;
    const Char* written;
  } cases[] = {
      {u"plain", u"\"plain\""},
      {u"a b", u"\"a b\""},
      {u"x\" -breakout \"y", u"\"x\\\" -breakout \\\"y\""},
      {u"c:\\dir\\", u"\"c:\\\\dir\\\\\""},
      {u"line\nbreak\r", u"\"line\\nbreak\\r\""},
      {u"'single'", u"\"'single'\""},
  };
  // Quotes are added even where nothing needs them, as for "plain". Single quotes pass through as
  // they are, since only double quotes delimit the value.
  for (const Case& c : cases) EXPECT_EQ(JavacArgFileQuote(c.value), c.written) << ToUtf8(c.value);
}

TEST_F(CompilerTest, FaultsRaiseWithTheirPrefix) {
  auto action = NewAction();
  action->SetJDK(u"Missing");
  // The inner catch checks the message and rethrows, so that EXPECT_THROW still sees the exception
  // and fails if none was raised.
  EXPECT_THROW(
      {
        try {
          Line(*action);
        } catch (const Exception& e) {
          EXPECT_EQ(e.Message(), u"JDK : Missing : not found - check JDK Settings");
          throw;
        }
      },
      Exception);
  action->SetJDK(u"J");
  action->SetSourceFiles(u"%NoSuchVariable%");
  try {
    Line(*action);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    // A match at position 0 means the message begins with the prefix; the text after it is left
    // open.
    EXPECT_EQ(e.Message().rfind(u"Error expanding Source Files : ", 0), 0u) << ToUtf8(e.Message());
  }
}

TEST_F(CompilerTest, SettingsSwitches) {
  TQLJikesCompilerSettings jikes;
  EXPECT_EQ(jikes.GetCommandLine(), u"");
  jikes.SetNoLineNumberTable(true);
  jikes.SetDependancyReportFile(u"  deps.txt ");
  // A value of blanks only counts as empty and yields no switch, while the report file above is
  // written trimmed.
  jikes.SetKeyWordMap(u"   ");
  jikes.SetPedantic(true);
  jikes.SetDoNotDiscardComments(true);
  jikes.SetTabValue(8);
  EXPECT_EQ(jikes.GetCommandLine(), u" -O +DR=deps.txt +P +c");
  TQLBorlandJavaCompilerSettings bcj;
  bcj.SetExclude(u" a.java ");
  bcj.SetObfuscate(true);
  EXPECT_EQ(bcj.GetCommandLine(), u" -exclude a.java -obfuscate");
  auto copy = std::dynamic_pointer_cast<TQLBorlandJavaCompilerSettings>(bcj.Clone());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetCommandLine(), bcj.GetCommandLine());
}

TEST_F(CompilerTest, ConstructionAndLoadingFollowTheJDKsCompilerType) {
  OptionsList();  // the pages load now
  auto action = NewAction();
  EXPECT_EQ(action->GetJDK(), u"J");
  EXPECT_EQ(action->GetCompilerType(), u"Oracle Javac 1.8");
  EXPECT_FALSE(action->GetCompilerSettings());
  // Stored for javac 1.4 while the JDK now compiles with Jikes: fresh Jikes settings.
  action->SetJDK(u"K");
  // This type contradicts K's, and Loaded must let the JDK win, replacing the settings along with
  // the type.
  action->SetCompilerType(u"Sun Javac 1.4");
  action->Loaded();
  EXPECT_EQ(action->GetCompilerType(), u"Jikes");
  EXPECT_TRUE(std::dynamic_pointer_cast<TQLJikesCompilerSettings>(action->GetCompilerSettings()));
  // A JDK no longer configured: the default JDK's type, the name kept.
  action->SetJDK(u"Gone");
  action->Loaded();
  EXPECT_EQ(action->GetJDK(), u"Gone");
  EXPECT_EQ(action->GetCompilerType(), u"Oracle Javac 1.8");
  // The Jikes settings from the step before must not survive the change to a compiler that has
  // none.
  EXPECT_FALSE(action->GetCompilerSettings());
}

TEST_F(CompilerTest, AssertionsNeedTarget14) {
  auto action = NewAction();
  EXPECT_TRUE(action->GetAssertions());
  // Lowering the target below 1.4 clears the flag, and setting it again is ignored while the
  // target stays there.
  action->SetTarget(jt13);
  EXPECT_FALSE(action->GetAssertions());
  action->SetAssertions(true);
  EXPECT_FALSE(action->GetAssertions());
  action->SetTarget(jt15);
  // Set explicitly after raising the target; whether raising it alone brings the flag back is not
  // checked.
  action->SetAssertions(true);
  EXPECT_TRUE(action->GetAssertions());
}

}  // namespace
}  // namespace ql::javapack
