// The AssemblyInfo model: attribute lines per language, queued values, the appended region and
// where it goes, and the file on disk (saved only when changed, backed up, left alone on failure).
#include "packages/dotnet/assemblyinfo/AssemblyInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "platform/rtl/SysUtils.h"
#include "tests/support/FakeFileSystem.h"
#include "tests/support/TempFolder.h"

namespace ql::dotnetpack {
namespace {

class TRecorder final : public IOrvelAssemblyInfoCallBack {
 public:
  void OnProcessFile(const String&, IOrvelAssemblyInfoUpdater& updater) override {
    if (!QueueOnOpen.empty()) updater.AddEntry(QueueOnOpen, u"9.9", true);
  }
  void AssemblyInfoProcessMessage(const String& text) override { Messages.push_back(text); }
  void AssemblyInfoProcessEntry(const String&, const String& name, String& value) override {
    Entries.push_back(name + u"=" + value);
    if (name == Rename) value = u"\"changed\"";
  }
  std::vector<String> Messages, Entries;
  String QueueOnOpen, Rename;
};

std::vector<String> Processed(const std::vector<String>& text, const String& fileName,
                              const std::vector<std::pair<String, String>>& queue, bool updateOnly = false) {
  TOrvelAssemblyInfo info;
  for (const auto& [name, value] : queue) info.AddEntry(name, value, true);
  TStringList lines;
  for (const String& line : text) lines.Add(line);
  info.TestFile(lines, fileName, updateOnly);
  std::vector<String> out;
  for (int i = 0; i < lines.Count(); ++i) out.push_back(lines[i]);
  return out;
}

TEST(AssemblyInfo, AttributeLinesPerLanguage) {
  const std::pair<String, String> version{u"AssemblyVersion", u"1.2.3.4"};
  // A missing attribute is appended in the language's region.
  EXPECT_EQ(Processed({u"using System.Reflection;"}, u"AssemblyInfo.cs", {version}),
            (std::vector<String>{u"using System.Reflection;", u"#region Assembly Information Added By Quillon",
                                 u"[assembly: AssemblyVersion(\"1.2.3.4\")]", u"#endregion\r\n"}));
  EXPECT_EQ(Processed({}, u"a.vb", {version}),
            (std::vector<String>{u"#region \"Assembly Information Added By Quillon\"",
                                 u"<assembly: AssemblyVersion(\"1.2.3.4\")>", u"#end region\r\n"}));
  EXPECT_EQ(Processed({}, u"a.cpp", {version})[1], u"[assembly:AssemblyVersion(\"1.2.3.4\")];");
  EXPECT_EQ(Processed({}, u"a.jsl", {version})[1], u"/** @assembly AssemblyVersion(\"1.2.3.4\") */");
  EXPECT_EQ(Processed({}, u"a.fs", {version})[1], u"[<assembly: AssemblyVersion(\"1.2.3.4\")>]");
  // Another language gets C#-style lines and, as an object's first file, empty markers.
  EXPECT_EQ(Processed({}, u"a.txt", {version}),
            (std::vector<String>{u"", u"[assembly: AssemblyVersion(\"1.2.3.4\")]", u""}));

  // A present attribute is rewritten in place: indentation and trailing comment go, no region.
  EXPECT_EQ(Processed({u"  [assembly: AssemblyVersion(\"1.0.*\")] // bumped"}, u"a.cs", {version}),
            (std::vector<String>{u"[assembly: AssemblyVersion(\"1.2.3.4\")]"}));
  // The name with its Attribute suffix is the queued name; a VB line keeps its own brackets.
  EXPECT_EQ(Processed({u"<Assembly: AssemblyVersionAttribute(\"1.0\")>"}, u"a.vb", {version}),
            (std::vector<String>{u"<Assembly: AssemblyVersionAttribute(\"1.2.3.4\")>"}));
  // The verbatim prefix stays; a value that brings its quotes is not quoted twice.
  EXPECT_EQ(Processed({u"[assembly: AssemblyKeyFile(@\"c:\\k.snk\")]"}, u"a.cs", {{u"AssemblyKeyFile", u"2.0"}}),
            (std::vector<String>{u"[assembly: AssemblyKeyFile(@\"2.0\")]"}));
  // The prefix belongs to its line: the next attribute, in plain quotes, stays in plain quotes.
  EXPECT_EQ(Processed({u"[assembly: AssemblyTitle(@\"T\")]", u"[assembly: AssemblyVersion(\"1.0\")]"}, u"a.cs",
                      {{u"AssemblyTitle", u"x"}, {u"AssemblyVersion", u"1.2.3.4"}}),
            (std::vector<String>{u"[assembly: AssemblyTitle(@\"x\")]", u"[assembly: AssemblyVersion(\"1.2.3.4\")]"}));
  EXPECT_EQ(Processed({u"[assembly: AssemblyTitle(\"x\")]"}, u"a.cs", {{u"AssemblyTitle", u"\"2.0\""}}),
            (std::vector<String>{u"[assembly: AssemblyTitle(\"2.0\")]"}));
  // A commented-out attribute is not there: the entry is appended.
  EXPECT_EQ(Processed({u"//[assembly: AssemblyVersion(\"1.0\")]"}, u"a.cs", {version}).size(), 4u);
  EXPECT_EQ(Processed({u"'<Assembly: AssemblyVersion(\"1.0\")>"}, u"a.vb", {version}).size(), 4u);
  // A URL inside a value is no comment.
  EXPECT_EQ(Processed({u"[assembly: AssemblyCompany(\"http://x\")]"}, u"a.cs", {{u"AssemblyCompany", u"y"}}),
            (std::vector<String>{u"[assembly: AssemblyCompany(\"y\")]"}));
  // Update only: nothing appended.
  EXPECT_EQ(Processed({u"x"}, u"a.cs", {version}, true), (std::vector<String>{u"x"}));
}

TEST(AssemblyInfo, AQueuedValueIsWrittenAsALiteralOfItsLanguage) {
  struct Row {
    const Char* file;
    std::vector<String> lines;
    const Char* value;
    String line;  // the attribute line written
  } rows[] = {
      {u"a.cs", {}, u"Say \"hi\" C:\\x", u"[assembly: AssemblyTitle(\"Say \\\"hi\\\" C:\\\\x\")]"},
      {u"a.cpp", {}, u"a\"b", u"[assembly:AssemblyTitle(\"a\\\"b\")];"},
      {u"a.jsl", {}, u"a\\", u"/** @assembly AssemblyTitle(\"a\\\\\") */"},
      {u"a.fs", {}, u"\"", u"[<assembly: AssemblyTitle(\"\\\"\")>]"},
      {u"a.vb", {}, u"Say \"hi\" C:\\x", u"<assembly: AssemblyTitle(\"Say \"\"hi\"\" C:\\x\")>"},
      {u"a.pas", {}, u"It's \"C:\\\"", u"[assembly: AssemblyTitle('It''s \"C:\\\"')]"},
      // In a verbatim literal only the double quote is doubled.
      {u"a.cs",
       {u"[assembly: AssemblyTitle(@\"old\")]"},
       u"C:\\a \"b\"",
       u"[assembly: AssemblyTitle(@\"C:\\a \"\"b\"\"\")]"},
      // A value in its quotes is the source's own literal and stays as it is.
      {u"a.cs", {}, u"\"a\\\"b\"", u"[assembly: AssemblyTitle(\"a\\\"b\")]"},
      {u"a.cs", {}, u"", u"[assembly: AssemblyTitle(\"\")]"},
      // A line break stays inside the literal, spelt as its language spells one.
      {u"a.cs", {}, u"a\r\nb\u2028\u0085", u"[assembly: AssemblyTitle(\"a\\r\\nb\\u2028\\u0085\")]"},
      {u"a.txt", {}, u"\n\u2029", u"[assembly: AssemblyTitle(\"\\n\\u2029\")]"},
      {u"a.cpp", {}, u"a\nb", u"[assembly:AssemblyTitle(\"a\\nb\")];"},
      {u"a.jsl", {}, u"a\r\"", u"/** @assembly AssemblyTitle(\"a\\r\\\"\") */"},
      {u"a.fs", {}, u"\\\n", u"[<assembly: AssemblyTitle(\"\\\\\\n\")>]"},
      {u"a.vb",
       {},
       u"a\r\n\"b\u2028",
       u"<assembly: AssemblyTitle(\"a\" & ChrW(13) & \"\" & ChrW(10) & \"\"\"b\" & ChrW(8232) & \"\")>"},
      {u"a.pas", {}, u"It's\r\n", u"[assembly: AssemblyTitle('It''s'#13''#10'')]"},
      // A verbatim literal cannot hold one: the line takes a plain literal.
      {u"a.cs",
       {u"[assembly: AssemblyTitle(@\"old\")]"},
       u"C:\\a\n\"b\"",
       u"[assembly: AssemblyTitle(\"C:\\\\a\\n\\\"b\\\"\")]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ToUtf8(row.value));
    const std::vector<String> out = Processed(row.lines, row.file, {{u"AssemblyTitle", row.value}});
    const size_t at = row.lines.empty() ? 1 : 0;  // appended lines come after the region's marker
    ASSERT_GT(out.size(), at);
    EXPECT_EQ(out[at], row.line) << ToUtf8(row.file);
    EXPECT_EQ(out.size(), row.lines.empty() ? 3u : 1u);
  }
}

TEST(AssemblyInfo, ALineBreakInAValueWrittenAsSourceIsRefused) {
  struct Row {
    const Char* file;
    const Char* value;
    bool quoted;
  } rows[] = {
      {u"a.cs", u"true)]\r\n[assembly: Evil(1", false},
      {u"a.cs", u"\"a\"\n\"b\"", true},
      {u"a.vb", u"1\u2028", false},
      {u"a.pas", u"'a\rb'", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ToUtf8(row.value));
    TOrvelAssemblyInfo info;
    info.AddEntry(u"AssemblyTitle", row.value, row.quoted);
    TStringList lines;
    lines.Add(u"keep");
    try {
      info.TestFile(lines, row.file, false);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"The value of AssemblyTitle holds a line break, which its attribute line cannot carry");
    }
  }
}

TEST(AssemblyInfo, PascalRegionsGoBeforeTheirInsertionLine) {
  const std::pair<String, String> title{u"AssemblyTitle", u"T"};
  const std::vector<String> region{u"{$REGION 'Program/Assembly Information Added By Quillon'}",
                                   u"[assembly: AssemblyTitle('T')]", u"{$ENDREGION}\r\n"};
  auto expect = [&](std::vector<String> head, std::vector<String> tail) {
    head.insert(head.end(), region.begin(), region.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  EXPECT_EQ(Processed({u"unit A;", u"interface", u"implementation", u"end."}, u"a.pas", {title}),
            expect({u"unit A;", u"interface"}, {u"implementation", u"end."}));
  EXPECT_EQ(Processed({u"program P;", u"{$R *.res}", u"[assembly: AssemblyCompany('C')]", u"begin"}, u"p.dpr", {title}),
            expect({u"program P;", u"{$R *.res}"}, {u"[assembly: AssemblyCompany('C')]", u"begin"}));
  EXPECT_EQ(Processed({u"package K;", u"End."}, u"k.dpk", {title}), expect({u"package K;"}, {u"End."}));
  EXPECT_EQ(Processed({u"program P;", u"begin"}, u"p.dpr", {title}), expect({u"program P;", u"begin"}, {}));
}

TEST(AssemblyInfo, TheQueueAndTheCallback) {
  TOrvelAssemblyInfo info;
  TRecorder recorder;
  recorder.Rename = u"AssemblyTitle";
  info.SetCallBack(&recorder);
  info.AddEntry(u"AssemblyVersion", u"1", true);
  info.AddEntry(u"assemblyversion", u"2", true);  // replaces the value of the same name
  info.AddEntry(u"AssemblyFlag", u"", false);
  info.AddEntry(u"AssemblyFlag", u"", false);  // an empty value always adds a line
  info.RemoveEntry(u"AssemblyFlag");
  info.RemoveEntry(u"Unknown");
  TStringList lines;
  lines.Add(u"[assembly: AssemblyTitle(\"t\")]");
  lines.Add(u"[assembly: AttributeUsage(1)]");
  EXPECT_TRUE(info.TestFile(lines, u"a.cs", false));
  EXPECT_EQ(lines[0], u"[assembly: AssemblyTitle(\"changed\")]");
  EXPECT_EQ(lines[1], u"[assembly: AttributeUsage(1)]");
  EXPECT_EQ(lines[3], u"[assembly: AssemblyVersion(\"2\")]");
  EXPECT_EQ(lines[4], u"[assembly: AssemblyFlag()]");
  // A name that begins with the word reaches the callback as an empty name.
  EXPECT_EQ(recorder.Entries, (std::vector<String>{u"AssemblyTitle=\"t\"", u"=1"}));
  EXPECT_FALSE(info.TestLine(u"[assembly: AssemblyCopyright(\"same\")]", u"a.cs", false));
  // A file of another language after a C# file takes none of the C# markers.
  info.AddEntry(u"AssemblyTitle", u"T", true);
  lines.Clear();
  ASSERT_TRUE(info.TestFile(lines, u"a.txt", false));
  EXPECT_EQ(lines[0], u"");
  EXPECT_EQ(lines[2], u"");

  TOrvelAssemblyInfo unset;
  EXPECT_THROW(unset.ProcessFile(u"/nowhere", false, false, false), Exception);
}

class AssemblyInfoFile : public ::testing::Test {
 protected:
  String Write(const std::string& name, const std::string& bytes) {
    const auto path = folder.Path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return FromUtf8(path.string());
  }
  static std::string Read(const String& path) {
    std::ifstream in(ToUtf8(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  testsupport::TTempFolder folder;
  TRecorder recorder;
  TOrvelAssemblyInfo info;
  void SetUp() override { info.SetCallBack(&recorder); }
};

TEST_F(AssemblyInfoFile, SavedOnlyWhenChangedAndBackedUpFirst) {
  const std::string text = "using System;\r\n[assembly: AssemblyVersion(\"1.0\")]\r\n";
  const String path = Write("AssemblyInfo.cs", text);
  const auto inode = [&] {
    struct stat info {};
    ::stat(ToUtf8(path).c_str(), &info);
    return info.st_ino;
  };
  const auto before = inode();
  info.AddEntry(u"AssemblyVersion", u"\"1.0\"", true);
  ASSERT_TRUE(info.ProcessFile(path, false, false, false));
  EXPECT_EQ(inode(), before);  // not rewritten
  EXPECT_EQ(Read(path), text);

  info.AddEntry(u"AssemblyTitle", u"App", true);
  ASSERT_TRUE(info.ProcessFile(path, true, false, false));
  EXPECT_EQ(Read(path + u".bak"), text);
  // The text's final line break stays where it was; the closing marker brings the file's new one.
  EXPECT_EQ(Read(path), text +
                            "\r\n#region Assembly Information Added By Quillon\r\n"
                            "[assembly: AssemblyTitle(\"App\")]\r\n#endregion\r\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"AssemblyInfo.cs", "AssemblyInfo.cs.bak"}));  // no temporary file

  // Read-only processing lets the callback change values but appends nothing.
  recorder.Rename = u"AssemblyTitle";
  info.AddEntry(u"AssemblyCompany", u"C", true);
  ASSERT_TRUE(info.ProcessFile(path, true, true, false));
  EXPECT_NE(Read(path).find("AssemblyTitle(\"changed\")"), std::string::npos);
  EXPECT_EQ(Read(path).find("AssemblyCompany"), std::string::npos);
}

TEST_F(AssemblyInfoFile, MissingReadOnlyAndUnbackableFilesAreLeftAlone) {
  EXPECT_FALSE(info.ProcessFile(FromUtf8((folder.Path() / "none.cs").string()), false, false, false));
  EXPECT_EQ(recorder.Messages.back(),
            u"File : " + FromUtf8((folder.Path() / "none.cs").string()) + u"- does not exist!");

  const std::string text = "[assembly: AssemblyVersion(\"1.0\")]\r\n";
  const String locked = Write("locked.cs", text);
  std::filesystem::permissions(ToUtf8(locked), std::filesystem::perms::owner_read);
  info.AddEntry(u"AssemblyVersion", u"2.0", true);
  EXPECT_FALSE(info.ProcessFile(locked, false, false, false));
  EXPECT_EQ(recorder.Messages.back(), u"File : " + locked + u"- is read only!");

  const String path = Write("a.cs", text);
  std::filesystem::create_directories(ToUtf8(path) + ".bak/in-the-way");
  EXPECT_THROW(info.ProcessFile(path, true, false, false), Exception);
  EXPECT_EQ(Read(path), text);
}

// A disk that fills while the file is written: the run fails naming the file and the cause, and the
// file keeps its old bytes, its backup made.
TEST_F(AssemblyInfoFile, AFailedSaveLeavesTheOldFile) {
  TFakeFileSystem fake;
  const TFileSystemOverride use(fake);
  const std::string text = "[assembly: AssemblyVersion(\"1.0\")]\r\n";
  fake.AddFile("/p/AssemblyInfo.cs", text);
  info.AddEntry(u"AssemblyVersion", u"2.0", true);
  fake.FailWrite(2);  // the backup is written, the file is not
  try {
    info.ProcessFile(u"/p/AssemblyInfo.cs", true, false, false);
    ADD_FAILURE() << "saved";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Cannot write file \"/p/AssemblyInfo.cs\". " + SysErrorMessage(ENOSPC));
  }
  EXPECT_EQ(fake.Contents("/p/AssemblyInfo.cs"), text);
  EXPECT_EQ(fake.Files(), (std::vector<std::string>{"/p/AssemblyInfo.cs", "/p/AssemblyInfo.cs.bak"}));

  // The backup is the first write: when it fails, the file is not touched at all.
  fake.FailWrite(1);
  info.AddEntry(u"AssemblyVersion", u"2.0", true);
  try {
    info.ProcessFile(u"/p/AssemblyInfo.cs", true, false, false);
    ADD_FAILURE() << "saved";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              u"Could not back up /p/AssemblyInfo.cs to /p/AssemblyInfo.cs.bak: Cannot write file "
              u"\"/p/AssemblyInfo.cs.bak\". " +
                  SysErrorMessage(ENOSPC));
  }
  EXPECT_EQ(fake.Contents("/p/AssemblyInfo.cs"), text);
  EXPECT_EQ(fake.Files(), (std::vector<std::string>{"/p/AssemblyInfo.cs"}));
}

TEST_F(AssemblyInfoFile, AUtf16FileStaysUtf16) {
  std::string text = "\xFF\xFE";
  for (const char c : std::string("[assembly: X(\"1\")]\r\n")) text += std::string{c, '\0'};
  const String path = Write("AssemblyInfo.cs", text);
  info.AddEntry(u"X", u"2", true);
  ASSERT_TRUE(info.ProcessFile(path, false, false, true));
  const std::string bytes = Read(path);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(bytes.size(), text.size());
  EXPECT_EQ(bytes[30], '2');
}

}  // namespace
}  // namespace ql::dotnetpack
