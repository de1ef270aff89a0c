// Tests of the command-line parser: switches, separators, commands, parameter files, validation.
#include "core/appservices/commandline/Parser.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "tests/support/FakeFileSystem.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

// Declares a small program and records what each option's action received.
class ParserTest : public ::testing::Test {
 protected:
  // The registered actions write into this fixture through their captured pointer while the
  // registry is static, so TearDown has to clear the registry before the fixture goes away.
  void SetUp() override {
    TOptionsRegistry::Clear();
    TOptionsRegistry::SetNameValueSeparator(u":");
    // The inner lambda copies name, because it runs during a later parse, when the reference
    // passed to the outer one is no longer valid.
    auto record = [this](const String& name) {
      return [this, name](const String& value) { seen[name].push_back(value); };
    };
    // The value is recorded as text, as for count below, so that one map can hold what options of
    // different types received.
    TOptionsRegistry::RegisterOption<bool>(u"verbose", u"v", [this](const bool& v) {
      seen[u"verbose"].push_back(v ? u"true" : u"false");
    })->SetHasValue(false);
    TOptionsRegistry::RegisterOption<String>(u"out", u"o", record(u"out"));
    TOptionsRegistry::RegisterOption<int>(
        u"count", u"", [this](const int& v) { seen[u"count"].push_back(FromAscii(std::to_string(v))); });
    // It has no action: its value names a file whose lines are parsed, so nothing is recorded
    // under params.
    TOptionsRegistry::RegisterOption<String>(u"params", u"")->SetIsOptionFile(true);
    // build takes no parameter and run takes one, which lets the tests tell a rejected word from
    // one that is used.
    TOptionsRegistry::RegisterCommand(u"build", u"", u"", u"", u"");
    auto run = TOptionsRegistry::RegisterCommand(u"run", u"", u"", u"", u"");
    run.RegisterUnamed<String>(u"what", record(u"run.what"));

    char pattern[] = "/tmp/ql-parser-XXXXXX";
    const char* base = getenv("QL_TEST_TMP");
    // mkdtemp creates only the last directory of its path, so the base has to exist before.
    if (base) fs::create_directories(base);
    std::string templ = base ? std::string(base) + "/ql-parser-XXXXXX" : pattern;
    // mkdtemp replaces the six X characters in place, which is why it gets the string's own
    // buffer. A failure ends the set-up before dir is assigned.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir = templ;
  }
  void TearDown() override {
    TOptionsRegistry::Clear();
    TOptionsRegistry::SetNameValueSeparator(u":");
    fs::remove_all(dir);
  }

  String WriteFile(const std::string& name, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned. Binary mode keeps line breaks and byte-order marks as given.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return FromUtf8((dir / name).string());
  }

  // Goes through the registry and not through a parser object, so the separator set on the
  // registry is the one under test.
  std::shared_ptr<ICommandLineParseResult> Parse(const std::vector<String>& args) {
    return TOptionsRegistry::Parse(args);
  }

  fs::path dir;
  std::map<String, std::vector<String>> seen;
};

// One row of the table: separator and arguments, then the expected error text, recorded values and
// command name. The values are lists in the order of the calls, because an option may be given
// more than once.
struct ParseCase {
  const char* name;
  String separator;
  std::vector<String> args;
  String errors;
  std::map<String, std::vector<String>> seen;
  String command;
};

TEST_F(ParserTest, ArgumentsTable) {
  // In the rows with a blank separator the missing-value message has two blanks before "<value>":
  // one belongs to the fixed text and the other is the separator itself.
  const ParseCase cases[] = {
      {"double-quoted value", u":", {u"-out:\"/tmp/a b\""}, u"", {{u"out", {u"/tmp/a b"}}}, u""},
      {"mixed quotes", u":", {u"-out:'x y\""}, u"", {{u"out", {u"x y"}}}, u""},
      {"lone quote kept", u":", {u"-out:'"}, u"", {{u"out", {u"'"}}}, u""},
      {"value keeps later separators", u":", {u"/o:C:\\x"}, u"", {{u"out", {u"C:\\x"}}}, u""},
      {"prefixes and case",
       u":",
       {u"--Verbose", u"-verbose", u"/VERBOSE", u"@v"},
       u"",
       {{u"verbose", {u"true", u"true", u"true", u"true"}}},
       u""},
      {"empty arguments skipped", u":", {u"", u"-v", u""}, u"", {{u"verbose", {u"true"}}}, u""},
      {"unknown switch",
       u":",
       {u"-nosuch:1", u"-v"},
       u"Unknown command line option : -nosuch:1\r\n",
       {{u"verbose", {u"true"}}},
       u""},
      {"missing value", u":", {u"-out"}, u"Option [out] expected a following :<value> but none was found\r\n", {}, u""},
      {"bad integer",
       u":",
       {u"-count:abc", u"-count:7"},
       u"Error setting option : count to abc : 'abc' is not a valid integer value\r\n",
       {{u"count", {u"7"}}},
       u""},
      {"bad boolean",
       u":",
       {u"-v:maybe"},
       u"Error setting option : v to maybe : Invalid value, not boolean\r\n",
       {},
       u""},
      {"word without parameter", u":", {u"stray"}, u"Unknown option : stray\r\n", {}, u""},
      {"command without parameters", u":", {u"build", u"extra"}, u"Unknown option : extra\r\n", {}, u"build"},
      {"second command word is a parameter",
       u":",
       {u"RUN", u"build", u"-v"},
       u"",
       {{u"run.what", {u"build"}}, {u"verbose", {u"true"}}},
       u"run"},
      {"blank: value from next",
       u" ",
       {u"-out", u"file.txt", u"-v"},
       u"",
       {{u"out", {u"file.txt"}}, {u"verbose", {u"true"}}},
       u""},
      {"blank: next is a switch",
       u" ",
       {u"-out", u"-v"},
       u"Option [out] expected a following  <value> but none was found\r\n",
       {{u"verbose", {u"true"}}},
       u""},
      {"blank: final switch",
       u" ",
       {u"-v", u"-out"},
       u"Option [out] expected a following  <value> but none was found\r\n",
       {{u"verbose", {u"true"}}},
       u""},
      {"blank: a path is a value, a slash that names a switch is not",
       u" ",
       {u"-out", u"/tmp/file.txt", u"-out", u"/v"},
       u"Option [out] expected a following  <value> but none was found\r\n",
       {{u"out", {u"/tmp/file.txt"}}, {u"verbose", {u"true"}}},
       u""},
      {"blank: next taken even without value",
       u" ",
       {u"-v", u"yes", u"-v", u"no"},
       u"",
       {{u"verbose", {u"true", u"false"}}},
       u""},
      {"empty list", u":", {}, u"", {}, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The declarations and their found marks stay for the whole table, and only the recorded
    // values and the separator change from row to row. That works because no option declared here
    // is required.
    seen.clear();
    TOptionsRegistry::SetNameValueSeparator(c.separator);
    auto result = Parse(c.args);
    // Both sides are converted to UTF-8 so that a mismatch prints as readable text.
    EXPECT_EQ(ToUtf8(result->GetErrorText()), ToUtf8(c.errors));
    EXPECT_EQ(result->GetHasErrors(), !c.errors.empty());
    // Comparing the whole map also catches an action that ran when it should not have.
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(result->GetCommandName(), c.command);
  }
}

TEST_F(ParserTest, RequiredParametersAndOptionsAreReportedLast) {
  // No short name is given, so the message below shows empty angle brackets.
  TOptionsRegistry::RegisterUnamed<String>(u"project")->SetRequired(true);
  auto deploy = TOptionsRegistry::RegisterCommand(u"deploy", u"", u"", u"", u"");
  deploy.RegisterOption<String>(u"target", u"")->SetRequired(true);
  deploy.RegisterOption<String>(u"user", u"")->SetRequired(true);
  // The unknown switch is reported while parsing, ahead of the lines from validation. Those start
  // with the default command's parameter and go on with both missing options of deploy.
  auto result = Parse({u"deploy", u"-nosuch"});
  EXPECT_EQ(result->GetErrorText(),
            u"Unknown command line option : -nosuch\r\n"
            u"Required parameter <> was not specified\r\n"
            u"Required option [target] was not specified\r\n"
            u"Required option [user] was not specified\r\n");
}

TEST_F(ParserTest, ParameterFileLinesAreArguments) {
  // The bytes mix CR LF with LF and contain a UTF-8 mark and an empty line. What remains is four
  // arguments: the switch -v, -out with a quoted value, and the words build and run.
  String file = WriteFile("args.txt", "\xEF\xBB\xBF-v\r\n-out:\"a b\"\n\nbuild\r\nrun\n");
  auto result = Parse({u"-params:" + file});
  // The file's command word selects a command; the next word is no parameter of "build".
  EXPECT_EQ(result->GetErrorText(), u"Unknown option : run\r\n");
  // The command was selected inside the nested run, and it shows here because that run writes to
  // the same result.
  EXPECT_EQ(result->GetCommandName(), u"build");
  EXPECT_EQ(seen[u"verbose"], std::vector<String>{u"true"});
  EXPECT_EQ(seen[u"out"], std::vector<String>{u"a b"});
}

TEST_F(ParserTest, ParameterFileInUtf16WithByteOrderMark) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : String(u"-out:gr\u00FC\u00DF\r\n")) {
    // The low byte goes first, as the mark FF FE announces: U+00FC becomes FC 00.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  auto result = Parse({u"-params:" + WriteFile("utf16.txt", bytes)});
  EXPECT_FALSE(result->GetHasErrors()) << ToUtf8(result->GetErrorText());
  EXPECT_EQ(seen[u"out"], std::vector<String>{u"gr\u00FC\u00DF"});
}

TEST_F(ParserTest, MissingParameterFile) {
  String missing = FromUtf8((dir / "none.txt").string());
  // The -v after the missing file shows that parsing goes on.
  auto result = Parse({u"-params:" + missing, u"-v"});
  EXPECT_EQ(result->GetErrorText(), u"Parameter File [" + missing + u"] does not exist\r\n");
  EXPECT_EQ(seen[u"verbose"], std::vector<String>{u"true"});
}

TEST_F(ParserTest, ParameterFileThatIncludesItselfStops) {
  String self = FromUtf8((dir / "self.txt").string());
  WriteFile("self.txt", "-v\n-params:" + ToUtf8(self) + "\n");
  auto result = Parse({u"-params:" + self});
  EXPECT_EQ(result->GetErrorText(), u"Parameter File [" + self + u"] is included recursively\r\n");
  // One entry means the file was read once: the inner include is refused before its lines are
  // parsed again.
  EXPECT_EQ(seen[u"verbose"], std::vector<String>{u"true"});

  // Through another file, and reached by a different spelling of the path.
  seen.clear();
  String a = FromUtf8((dir / "a.txt").string());
  String b = FromUtf8((dir / "b.txt").string());
  WriteFile("a.txt", "-params:" + ToUtf8(b) + "\n-count:1\n");
  // The added "." makes the path text differ from the one a was opened with, so comparing the
  // texts alone would not detect the loop. The error line still quotes this spelling.
  WriteFile("b.txt", "-params:" + (dir / "." / "a.txt").string() + "\n-count:2\n");
  result = Parse({u"-params:" + a});
  EXPECT_EQ(result->GetErrorText(),
            u"Parameter File [" + FromUtf8((dir / "." / "a.txt").string()) + u"] is included recursively\r\n");
  // The second line of b runs before that of a, because an include is handled completely before
  // the next line of its file. The refusal drops just the include, so both numbers arrive.
  EXPECT_EQ(seen[u"count"], (std::vector<String>{u"2", u"1"}));
}

TEST_F(ParserTest, LongChainOfParameterFilesStopsAtTheDepthLimit) {
  // Well above the limit of 64. The last file names c200.txt, which is not written, and the
  // expected single error shows that the chain ends before reaching it.
  const int files = 200;
  for (int i = 0; i < files; ++i)
    WriteFile("c" + std::to_string(i) + ".txt", "-count:" + std::to_string(i) + "\n-params:" +
                                                    (dir / ("c" + std::to_string(i + 1) + ".txt")).string() + "\n");
  auto result = Parse({u"-params:" + FromUtf8((dir / "c0.txt").string())});
  EXPECT_EQ(result->GetErrorText(),
            u"Parameter File [" + FromUtf8((dir / "c64.txt").string()) + u"] is nested more than 64 levels deep\r\n");
  // c0 to c63 are open when c64 is requested, and each of those 64 files delivered its number
  // before its include line.
  EXPECT_EQ(seen[u"count"].size(), 64u);
}

TEST_F(ParserTest, ParameterFileThatIsNoRegularFileIsRefusedAtOnce) {
  String fifo = FromUtf8((dir / "fifo").string());
  // Nothing opens this FIFO for writing, so an ordinary blocking open for reading would hang the
  // test.
  ASSERT_EQ(mkfifo(ToUtf8(fifo).c_str(), 0600), 0);
  // The literal is wrapped in String so that both elements of the list have the same type.
  for (const String& file : {String(u"/dev/zero"), fifo}) {
    seen.clear();
    auto result = Parse({u"-params:" + file, u"-v"});
    EXPECT_EQ(result->GetErrorText(), u"Error parsing Parameter File [" + file + u"] : Error reading file \"" + file +
                                          u"\". It is not a regular file\r\n");
    // The refused file costs one error line, and the switch after it is still applied.
    EXPECT_EQ(seen[u"verbose"], std::vector<String>{u"true"});
  }
}

TEST_F(ParserTest, ParameterFileAboveTheSizeCapIsRefused) {
  TFakeFileSystem fake;
  // The parser reaches files through CurrentFileSystem, so the override lets the fake answer in
  // place of the disk.
  TFileSystemOverride use(fake);
  // One byte above the cap of 16777216, that is 16777217. The 16 in the message is the cap shifted
  // right by 20 bits.
  fake.AddFile("/p/big.txt", std::string(16 * 1024 * 1024 + 1, 'x'));
  auto result = Parse({u"-params:/p/big.txt"});
  EXPECT_EQ(result->GetErrorText(),
            u"Error parsing Parameter File [/p/big.txt] : Error reading file "
            u"\"/p/big.txt\". It is larger than 16 MB\r\n");
}

TEST_F(ParserTest, FoundMarksStayForLaterParses) {
  TOptionsRegistry::RegisterOption<String>(u"key", u"")->SetRequired(true);
  EXPECT_TRUE(Parse({})->GetHasErrors());
  EXPECT_FALSE(Parse({u"-key:x"})->GetHasErrors());
  // The arguments are the same as in the first parse, but the option was marked as found by the
  // parse in between, and a new parse does not reset that. A program that parses repeatedly has to
  // reckon with it.
  EXPECT_FALSE(Parse({})->GetHasErrors());
}

TEST_F(ParserTest, ParameterFileThatCannotBeReadIsAnErrorNotFewerArguments) {
  TFakeFileSystem fake;
  TFileSystemOverride use(fake);
  fake.AddFile("/p/args.txt", "-v\r\n-out:x\r\n");
  // The file still exists, so the existence check passes and the failure comes from the read; the
  // message must therefore differ from the one for a missing file.
  fake.FailRead("/p/args.txt");
  auto result = Parse({u"-params:/p/args.txt"});
  EXPECT_EQ(result->GetErrorText(),
            u"Error parsing Parameter File [/p/args.txt] : Error reading file "
            u"\"/p/args.txt\". " +
                SysErrorMessage(EIO) + u"\r\n");
  // The switch in the first line must not take effect, since the content is split into arguments
  // only after the whole read has succeeded. Indexing the map adds an empty list when nothing was
  // recorded.
  EXPECT_TRUE(seen[u"verbose"].empty());
}

}  // namespace
}  // namespace ql
