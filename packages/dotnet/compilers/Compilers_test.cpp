// The compilers without a process: the response-file lines of each language from its options, the
// counts of its output lines, and the project files read into the options.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include "core/actions/Root.h"
#include "core/actions/TestSupport.h"
#include "core/variables/Namespace.h"
#include "packages/dotnet/compilers/ProjectCompilers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ValidationErrors.h"

namespace ql::dotnetpack {
namespace {

// Checks the lines a compiler action would hand to its tool, without starting one. A test builds
// an action through Make, sets its options, and compares what Lines returns: the generated lines,
// or a single entry telling that generation returned false or raised. The fixture's root action,
// variable namespace and recording context are shared by the actions of one test, so messages
// gather in FContext until a test clears them. Other tests feed console lines, small source files
// or XML fragments to the actions and check the counts, names and options that come out.
class CompilerTest : public ::testing::Test {
 protected:
  void SetUp() override { FRoot->SetVariableNameSpace(FNameSpace); }
  // The parent is set before StartAction, so the action is already under the root, which holds the
  // variable namespace, when it starts. A test may make several actions; they share the one root
  // and context.
  template <class T>
  std::shared_ptr<T> Make() {
    auto action = std::make_shared<T>();
    action->SetParent(FRoot);
    action->StartAction(FContext);
    return action;
  }
  // Turns the three outcomes of generation into one comparable value. A false result gives the
  // single entry "failed" and an exception gives "raised: " plus its message; in both cases the
  // lines written up to then are dropped, which is why the refusal tests expect exactly one entry.
  std::vector<String> Lines(TQLManagedCompilerAction& action) {
    TStringList lines;
    try {
      if (!action.GenerateResponseFile(u"/p/", lines)) return {u"failed"};
    } catch (const Exception& e) {
      return {u"raised: " + e.Message()};
    }
    std::vector<String> out;
    for (int i = 0; i < lines.Count(); ++i) out.push_back(lines[i]);
    return out;
  }
  // Creates the parent folders first, because opening an ofstream does not create them. The stream
  // is a temporary, so the file is flushed and closed before the path is returned and can be read
  // at once.
  String Write(const std::string& name, const std::string& text) {
    const auto path = folder.Path() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
    return FromUtf8(path.string());
  }
  testsupport::TTempFolder folder;
  std::shared_ptr<acttest::TRecordingContext> FContext = std::make_shared<acttest::TRecordingContext>();
  std::shared_ptr<TVariableNamespace> FNameSpace = std::make_shared<TVariableNamespace>();
  std::shared_ptr<TRootAction> FRoot = std::make_shared<TRootAction>();
};

TEST_F(CompilerTest, CSharpLinesFromItsOptions) {
  auto cs = Make<TQLCSharpCompilerAction>();
  cs->SetNoLogo(true);
  cs->SetIncremental(true);
  // With incremental on, the doc file is left out, so the expected list below has no /doc line
  // although a value is set here.
  cs->SetDocFile(u"doc.xml");
  cs->SetWarningLevel(WarnOff);
  cs->SetLibLocations(u"/a lib;/b");
  cs->SetOutputFile(u"/out dir/x.dll");
  // The empty entry between the two commas is kept and comes out as a bare "/reference:" line,
  // while the entry with a blank in it gets quotes.
  cs->SetReferences(u"a.dll;b.dll,,c d.dll");
  cs->SetTarget(Exe);
  cs->SetBaseAddress(u"0x400000");  // not for an executable
  cs->SetRecurseDir(u"src");
  cs->SetRecurseFiles(u"*.cs");
  cs->SetFiles(u"A.cs; B.cs");
  cs->SetDefines(u"\"X Y\"");
  // The order matters as well as the content: the C# lines from /checked- to /lib come first, then
  // the shared ones, with the files last. Counted from zero, the /recurse line is entry 13, which
  // the checks below index directly.
  EXPECT_EQ(Lines(*cs), (std::vector<String>{u"/checked-", u"/incremental+", u"/warn:0", u"/lib:\"/a lib;/b\"",
                                             u"/target:exe", u"/reference:a.dll", u"/reference:b.dll", u"/reference:",
                                             u"/reference:\"c d.dll\"", u"/nologo", u"/debug:full", u"/define:\"X Y\"",
                                             u"/out:\"/out dir/x.dll\"", u"/recurse:src/*.cs", u"A.cs", u"B.cs"}));
  for (const auto& [dir, files] : {std::pair{u"src/", u"*.cs"}, std::pair{u"src", u"/*.cs"}}) {
    cs->SetRecurseDir(dir);
    cs->SetRecurseFiles(files);
    EXPECT_EQ(Lines(*cs)[13], u"/recurse:src/*.cs");
  }
  // The spellings a project made on Windows holds give the one line, written with '/'.
  for (const auto& [dir, files, line] :
       {std::tuple{u"src\\", u"*.cs", u"/recurse:src/*.cs"}, std::tuple{u"src", u"\\*.cs", u"/recurse:src/*.cs"},
        std::tuple{u"a\\src dir\\", u"sub\\*.cs", u"/recurse:\"a/src dir\"/sub/*.cs"},
        std::tuple{u"src\\", u"", u"/recurse:src"}}) {
    // In the third case only the folder part holds a blank, so only that part is quoted and the
    // mask stays outside the quotes. In the last case the mask is empty and the trailing separator
    // goes too.
    cs->SetRecurseDir(dir);
    cs->SetRecurseFiles(files);
    EXPECT_EQ(Lines(*cs)[13], String(line)) << ToUtf8(dir) << " " << ToUtf8(files);
  }
  // With neither files nor a recursion left, generation returns false instead of writing a list
  // without sources, and the reason is the last message in the context.
  cs->SetFiles(String());
  cs->SetRecurseDir(String());
  cs->SetRecurseFiles(String());
  EXPECT_EQ(Lines(*cs), std::vector<String>{u"failed"});
  EXPECT_EQ(FContext->Messages.back().Text, u"No Files to Compile!");
}

TEST_F(CompilerTest, AValueNeverStartsALineOrLeavesItsQuotes) {
  struct Case {
    const char* name;
    // The setter is held as a function so that one loop can drive all the properties. The property
    // name is what validation reports, while the caption is what the exception text starts with,
    // so the two are kept apart.
    std::function<void(TQLCustomCSharpCompilerAction&, const String&)> set;
    const Char* property;
    const Char* caption;
  } cases[] = {
      {"defines", [](auto& a, const String& v) { a.SetDefines(v); }, u"Defines", u"Define Preprocessor Symbols"},
      {"doc file", [](auto& a, const String& v) { a.SetDocFile(v); }, u"DocFile", u"Doc to XML File"},
      {"main class", [](auto& a, const String& v) { a.SetMainClass(v); }, u"MainClass", u"Main Class"},
      {"output", [](auto& a, const String& v) { a.SetOutputFile(v); }, u"OutputFile", u"Output File"},
      {"files", [](auto& a, const String& v) { a.SetFiles(v); }, u"Files", u"Files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const String value : {u"x\r\n/out:evil.exe", u"x\n/breakout"}) {
      auto cs = Make<TQLCSharpCompilerAction>();
      // Gives the action a source to compile, so that the value under test is the only reason to
      // refuse. In the "files" case the next call replaces it.
      cs->SetFiles(u"a.cs");
      c.set(*cs, value);
      const String expected =
          String(c.property) + u"=" + c.property + u" holds a line break, which the response file cannot carry";
      // The same value is refused twice: validation names the property, and generation raises even
      // when validation was not asked first.
      EXPECT_NE(ValidationErrors(*cs).find(expected), String::npos) << ToUtf8(ValidationErrors(*cs));
      const std::vector<String> lines = Lines(*cs);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_TRUE(lines[0].starts_with(u"raised: " + String(c.caption) + u": ")) << ToUtf8(lines[0]);
      EXPECT_TRUE(lines[0].ends_with(u"holds a line break, which the response file cannot carry"));
    }
    auto cs = Make<TQLCSharpCompilerAction>();
    cs->SetFiles(u"a.cs");
    // The quotes are balanced here, but they would close the value's own quotes and leave
    // /breakout standing as a separate option.
    c.set(*cs, u"x\" /breakout \"y");
    const std::vector<String> lines = Lines(*cs);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(u"holds a double quote, which the response file cannot carry")) << ToUtf8(lines[0]);
  }
  // Values the readers take whole: blanks and apostrophes inside double quotes, a dash as a file.
  auto cs = Make<TQLCSharpCompilerAction>();
  // A file that starts with a dash is written as ./-x.cs, so that it cannot be read as an option.
  // The quoted name keeps its quotes, and the apostrophe inside is ordinary text.
  cs->SetFiles(u"-x.cs;\"O'Brien.cs\"");
  cs->SetReferences(u"\"my lib.dll\"");
  const std::vector<String> lines = Lines(*cs);
  EXPECT_EQ(std::vector<String>(lines.end() - 2, lines.end()), (std::vector<String>{u"./-x.cs", u"\"O'Brien.cs\""}));
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"/reference:\"my lib.dll\""), lines.end());
}

// References take one name per line as well as ";" and ","; Files part at ";" only, and a name with
// blanks that names no file says why.
TEST_F(CompilerTest, ReferencesOnePerLineAndFilesWithBlanks) {
  auto cs = Make<TQLCSharpCompilerAction>();
  cs->SetNoLogo(true);
  // A CR LF pair parts entries once, not twice. The blank line between c.dll and d.dll gives an
  // empty entry, whereas the break at the very end adds none, so five /reference lines are
  // expected.
  cs->SetReferences(u"a.dll\r\nb.dll;c.dll\n\nd.dll\r\n");
  cs->SetFiles(u"A.cs B.cs");
  // Drops what starting the action may have recorded, so that the count of one below is about this
  // generation alone.
  FContext->Messages.clear();
  EXPECT_EQ(Lines(*cs), (std::vector<String>{u"/checked-", u"/warn:4", u"/target:library", u"/reference:a.dll",
                                             u"/reference:b.dll", u"/reference:c.dll", u"/reference:",
                                             u"/reference:d.dll", u"/nologo", u"/debug:full", u"\"A.cs B.cs\""}));
  // The name with a blank is a warning and no failure: the quoted line is still written above,
  // since a file name may hold blanks.
  ASSERT_EQ(FContext->Messages.size(), 1u);
  EXPECT_EQ(FContext->Messages[0].Text,
            u"No file \"A.cs B.cs\": the names in Files are separated by \";\", not by blanks");
  EXPECT_EQ(FContext->Messages[0].Tag, TStatusTag::Warning);
  // A break in References parts entries, so none writes a line of its own; a quote is still refused.
  cs->SetFiles(u"a.cs");
  cs->SetReferences(u"x\r\n/out:evil.exe");
  EXPECT_EQ(ValidationErrors(*cs).find(u"line break"), String::npos) << ToUtf8(ValidationErrors(*cs));
  std::vector<String> refs = Lines(*cs);
  // The second entry keeps its /reference: prefix, so the text after the break stays a reference
  // and never becomes an /out option.
  EXPECT_NE(std::find(refs.begin(), refs.end(), u"/reference:/out:evil.exe"), refs.end());
  EXPECT_EQ(std::find(refs.begin(), refs.end(), u"/out:evil.exe"), refs.end());
  cs->SetReferences(u"x\" /breakout \"y");
  refs = Lines(*cs);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_TRUE(refs[0].ends_with(u"holds a double quote, which the response file cannot carry")) << ToUtf8(refs[0]);
}

TEST_F(CompilerTest, ResourcesTakeTheRootNamespaceUnlessCompiled) {
  auto vb = Make<TQLVBDotNetCompilerAction>();
  vb->SetFiles(u"a.vb");
  vb->SetRootNameSpace(u"Root");
  // Four forms: a plain file is named after its path below the project folder /p/, so img/logo.bmp
  // becomes Root.img.logo.bmp; a .resources file gets no name; an explicit name is used without
  // the root; and an empty name after "=" counts as none given.
  vb->SetResources(u"/p/img/logo.bmp, /p/s.resources,x.txt=Named,y.txt=");
  vb->SetOptionCompare(OptCompareText);
  vb->SetDebug(DebugOff);
  EXPECT_EQ(Lines(*vb),
            (std::vector<String>{u"/optioncompare:text", u"/rootnamespace:Root", u"/target:library",
                                 u"/resource:/p/img/logo.bmp,Root.img.logo.bmp", u"/resource:/p/s.resources",
                                 u"/resource:x.txt,Named", u"/resource:y.txt,Root.y.txt", u"a.vb"}));
  // Binary comparison writes no line, and an empty root namespace or resource list leaves no bare
  // option behind.
  vb->SetOptionCompare(OptCompareBinary);
  vb->SetResources(String());
  vb->SetRootNameSpace(String());
  EXPECT_EQ(Lines(*vb), (std::vector<String>{u"/target:library", u"a.vb"}));
}

TEST_F(CompilerTest, JSharpWritesItsPackageAliasFileOnlyWhenItHasLines) {
  auto js = Make<TQLJSharpCompilerAction>();
  js->SetFiles(u"a.jsl");
  // The alias file goes into the action's own project directory, not into the /p/ that Lines
  // passes, so a real folder is needed here.
  js->SetProjectDir(FromUtf8(folder.Str()));
  EXPECT_EQ(Lines(*js)[0], u"/warn:4");
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "jcpa.rsp"));
  js->GetJCPA().Add(u"a=b");
  // The option follows /warn directly because the two J# switches in between are off.
  EXPECT_EQ(Lines(*js)[1], u"/jcpa:@\"" + FromUtf8(folder.Str()) + u"/jcpa.rsp\"");
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "jcpa.rsp"));
}

TEST_F(CompilerTest, EachLanguageCountsItsOwnErrorLines) {
  auto cs = Make<TQLCSharpCompilerAction>();
  auto vb = Make<TQLVBDotNetCompilerAction>();
  // Each counted line is what a console shows it as.
  const std::vector<std::tuple<const Char*, TStatusTag, TStatusTag>> lines = {
      {u"a.cs(1,2): error CS1", TStatusTag::Error, TStatusTag::Information},
      {u"a.vb(1) : error BC1", TStatusTag::Information, TStatusTag::Error},
      {u"a(1): warning X", TStatusTag::Warning, TStatusTag::Information},
      {u"a(1) : warning Y", TStatusTag::Information, TStatusTag::Warning},
      {u"Compilation failed: 1 error(s), 0 warnings", TStatusTag::Information, TStatusTag::Information},
      // The compilers' own forms without a place: shown as errors and warnings, not counted.
      {u"error CS0016: Could not write to file `out/A.dll'", TStatusTag::Error, TStatusTag::Error},
      {u"vbc : error BC2001: file 'x.vb' could not be found", TStatusTag::Error, TStatusTag::Error},
      {u"error BC2001: file 'x.vb' could not be found", TStatusTag::Error, TStatusTag::Error},
      {u"warning CS2029: Invalid option", TStatusTag::Warning, TStatusTag::Warning},
      {u"error: no code", TStatusTag::Information, TStatusTag::Information},
      {u"the error CS1: in a sentence", TStatusTag::Information, TStatusTag::Information},
      // resgen's, run for the resources.
      {u"Error: Invalid ResX input.", TStatusTag::Error, TStatusTag::Error},
      {u"Position: Line 1, Column 1.", TStatusTag::Information, TStatusTag::Information},
  };
  // Both actions get the same lines. The C# marker is "): error " and the VB one ") : error ", so
  // a placed line of one language is plain information to the other.
  for (const auto& [line, csStatus, vbStatus] : lines) {
    EXPECT_EQ(cs->OnStdOutLine(line), csStatus) << ToUtf8(line);
    EXPECT_EQ(vb->OnStdOutLine(line), vbStatus) << ToUtf8(line);
  }
  // Only the lines with a place in a source file add up: of the several lines shown as errors, one
  // is counted for each language.
  EXPECT_EQ(cs->GetErrorCount(), 1);
  EXPECT_EQ(cs->GetWarningCount(), 1);
  EXPECT_EQ(vb->GetErrorCount(), 1);
  EXPECT_EQ(vb->GetWarningCount(), 1);
}

TEST_F(CompilerTest, ConfigurationNamesAndNamespaces) {
  auto cs = Make<TQLCSProjCompilerAction>();
  EXPECT_EQ(cs->UnMangleConfigName(u"Debug"), u"Debug");
  EXPECT_EQ(cs->UnMangleConfigName(u"Debug|.NET"), u"Debug");
  // A platform other than .NET goes in front of the configuration. For a compact-framework
  // project, which the extension decides whatever its case, Pocket PC is the plain case and drops
  // out, while Smartphone still goes in front.
  EXPECT_EQ(cs->UnMangleConfigName(u"Debug|Pocket PC"), u"Pocket PC/Debug");
  cs->SetProjectFile(u"x.CSDPROJ");
  EXPECT_TRUE(cs->IsCompactFramework());
  EXPECT_EQ(cs->UnMangleConfigName(u"Release|Smartphone"), u"Smartphone/Release");
  EXPECT_EQ(cs->UnMangleConfigName(u"Debug|Pocket PC"), u"Debug");

  String name;
  // The commented namespace and the class before the real namespace must both be passed over, and
  // the base class after the colon must not end up in the name.
  EXPECT_TRUE(DetectCSharpNameSpace(
      Write("a.cs",
            "// namespace Not\nusing System;\npublic class Early {}\nnamespace App.UI\n{\n\tpublic class  "
            "Main: Form\n"),
      name));
  EXPECT_EQ(name, u"App.UI.Main");
  // C# needs a namespace to give a name; the VB and J# readers below accept a class standing
  // alone.
  EXPECT_FALSE(DetectCSharpNameSpace(Write("b.cs", "public class NoNamespace {}\n"), name));
  EXPECT_TRUE(DetectVBNameSpace(Write("a.vb", "' Class Comment\nNamespace Forms\nPublic Class Main\n"), u"Root", name));
  EXPECT_EQ(name, u"Root.Forms.Main");
  EXPECT_TRUE(DetectVBNameSpace(Write("b.vb", "Public Class Alone\n"), String(), name));
  EXPECT_EQ(name, u"Alone");
  EXPECT_TRUE(
      DetectJSharpNameSpace(Write("a.jsl", "// public class X\npublic class Form1 extends Form\n"), String(), name));
  EXPECT_EQ(name, u"Form1");
}

TEST_F(CompilerTest, VBDefinesAndImportsFromTheProject) {
  auto vb = Make<TQLVBProjCompilerAction>();
  TXMLDocument document;
  ASSERT_TRUE(document.LoadXML(
      u"<Config DefineConstants=\"DEBUG=False,X=1\" DefineDebug=\"true\" DefineTrace=\"true\" DebugSymbols=\"On\"/>"));
  // DefineDebug replaces the value of the DEBUG entry already in the list and keeps its place,
  // while DefineTrace, which has no entry yet, is appended.
  vb->LoadConfigCompilerOptionsFromProjFile(document.DocumentElement());
  EXPECT_EQ(vb->GetDefines(), u"DEBUG=True,X=1,TRACE=True");
  EXPECT_EQ(vb->GetDebug(), DebugFull);
  ASSERT_TRUE(document.LoadXML(u"<VisualBasic><Build/></VisualBasic>"));
  // Without an Imports element the answer is false; with one, the namespaces are joined by commas
  // in document order.
  EXPECT_FALSE(vb->LoadCompilerOtherSettings(document.DocumentElement()));
  ASSERT_TRUE(document.LoadXML(
      u"<VisualBasic><Build><Imports><Import Namespace=\"System\"/><Import Namespace=\"System.Data\"/></Imports>"
      u"</Build></VisualBasic>"));
  EXPECT_TRUE(vb->LoadCompilerOtherSettings(document.DocumentElement()));
  EXPECT_EQ(vb->GetImports(), u"System,System.Data");
}

TEST_F(CompilerTest, CSharpConfigurationAttributes) {
  auto cs = Make<TQLCSProjCompilerAction>();
  TXMLDocument document;
  ASSERT_TRUE(document.LoadXML(u"<Config FileAlignment=\"4096\" AllowUnsafeBlocks=\"ON\" NoStdLib=\"true\"/>"));
  cs->LoadConfigCompilerOptionsFromProjFile(document.DocumentElement());
  EXPECT_EQ(cs->GetFileAlign(), fa4096);
  EXPECT_TRUE(cs->GetCompileUnsafe());
  // A missing warning level reads as off, although a freshly reset action starts at level 4.
  EXPECT_EQ(cs->GetWarningLevel(), WarnOff);  // absent
  EXPECT_EQ(cs->GetDebug(), DebugOff);
  EXPECT_FALSE(cs->GetNoConfig());  // only a compact-framework project sets both
  EXPECT_EQ(TQLManagedCompilerAction::InternalDetectVSVersion(TXMLNode()), vsInvalid);
}

}  // namespace
}  // namespace ql::dotnetpack
