// The MSBuild pieces without a process: the value quoting, the tagged-line reader and the summary
// counting, and the locator's environment, probing and cache.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "packages/dotnet/msbuild/MSBuildAction.h"
#include "tests/support/TempFolder.h"

namespace ql::dotnetpack {
namespace {

// Checks value quoting, output reading and the search for msbuild.exe without starting a process.
// The recorder stands in for the action as the reader's sink and flattens each message, group
// opening and group closing into one string, so a single vector comparison covers content, status
// and order together. The locator test works on real files in a temporary folder with overridden
// environment variables, and clears the process-wide cache before and after itself.
class TOutputRecorder final : public IMSBuildOutputSink {
 public:
  void OutputMessage(const String& text, TStatusTag tag) override {
    Lines.push_back(String(TagName(tag)) + u":" + text);
  }
  void OpenGroup(const String& title) override { Lines.push_back(u"open:" + title); }
  void CloseGroup(TStatusTag status) override { Lines.push_back(String(u"close:") + TagName(status)); }
  static const Char* TagName(TStatusTag tag) {
    switch (tag) {
      case TStatusTag::Warning: return u"W";
      case TStatusTag::Error: return u"E";
      case TStatusTag::Success: return u"S";
      default: return u"I";
    }
  }
  std::vector<String> Lines;
};

// The rules that matter: one trailing backslash is doubled, two are left alone, outer quotes are
// not added twice, and an inner quote is escaped together with a backslash in front of it.
TEST(MSBuild, QuotedValues) {
  const std::pair<String, String> cases[] = {
      {u"C:\\Out\\", u"\"C:\\Out\\\\\""},
      {u"C:\\Out\\\\", u"\"C:\\Out\\\\\""},
      {u"Release", u"\"Release\""},
      {u"\"Release\"", u"\"Release\""},
      {u"\\", u"\"\\\""},
      {u"", u"\"\""},
      {u"a\" b", u"\"a\\\" b\""},
      {u"a\\\"b", u"\"a\\\\\\\"b\""},
  };
  for (const auto& [value, quoted] : cases) EXPECT_EQ(QuoteMSBuildArg(value), quoted) << ToUtf8(value);
}

TEST(MSBuild, TaggedLinesBecomeMessagesGroupsAndCounts) {
  TOutputRecorder sink;
  TQLMSBuildStructuredOutputHelper reader(sink);
  reader.Start(u"p.proj", true);
  // Tags 05 and -3 leave no trace, while 99, 00 and xy each give a warning plus their payload.
  // "|1|" is too short for a tag and passes through as plain text. Tag 19 with an empty payload
  // only closes its group, whereas 21 still sends its empty message first.
  reader.ProcessOutput(
      u"|13|Project\r\n|14|Target\r\n|11|w1\r\n|12|e1\n|05|ignored\r|-3|negative\r\n|99|x\r\n|00|zero\r\n"
      u"abc\r\n|1|\r\n|16|\r\n|19|\r\n|20|done\r\n|18|failed\r\n|21|\r\n|17|\r\n|22|a\r\n|xy|b");
  const std::vector<String> expected = {
      u"open:Project",
      u"open:Target",
      u"W:w1",
      u"E:e1",
      u"W:WARNING : This message was marked with unknown logging tag 99",
      u"W:x",
      u"W:WARNING : This message was marked with unknown logging tag 00",
      u"W:zero",
      u"I:abc",
      u"I:|1|",
      u"close:S",
      u"close:S",
      u"I:done",
      u"close:S",
      u"I:failed",
      u"close:E",
      u"I:",
      u"close:E",
      u"close:E",
      u"I:a",
      u"W:WARNING : This message was marked with unknown logging tag xy",
      u"W:b",
  };
  EXPECT_EQ(sink.Lines, expected);
  // Only the w1 line counts: the warnings about unknown tags go to the sink but leave the counter
  // alone.
  EXPECT_EQ(reader.GetWarningCount(), 1);
  EXPECT_EQ(reader.GetErrorCount(), 1);
  reader.Start(u"p.proj", true);
  EXPECT_EQ(reader.GetWarningCount(), 0);
}

TEST(MSBuild, PlainModeCountsTheSummaryLines) {
  TOutputRecorder sink;
  TQLMSBuildStructuredOutputHelper reader(sink);
  reader.Start(u"p.proj", false);
  // The first two lines give 3 and 2. A word with nothing before it, or with "x" before it, adds
  // 0, and the tagged line is not interpreted in this mode.
  reader.ProcessOutput(u"\t 3 Warning(s)\r\n\t 2 Error(s)\r\nWarning(s)\r\nx Error(s)\r\n|12|not counted");
  EXPECT_EQ(reader.GetWarningCount(), 3);
  EXPECT_EQ(reader.GetErrorCount(), 2);
  EXPECT_TRUE(sink.Lines.empty());
  // Summary figures past the counter's range stop at its top instead of wrapping.
  reader.Start(u"p.proj", false);
  // The warnings would sum to 4000000000, above 2147483647; the errors would pass that limit by
  // one.
  reader.ProcessOutput(u"2000000000 Warning(s)\r\n2000000000 Warning(s)\r\n2147483647 Error(s)\r\n1 Error(s)");
  EXPECT_EQ(reader.GetWarningCount(), INT32_MAX);
  EXPECT_EQ(reader.GetErrorCount(), INT32_MAX);
}

TEST(MSBuild, VersionNamesAndLoggers) {
  EXPECT_EQ(TMSBuildLocator::GetMSBuildVersionFromName(u"v3.5"), v35);
  // Names must match exactly, so a longer build number falls back to v4.
  EXPECT_EQ(TMSBuildLocator::GetMSBuildVersionFromName(u"v2.0.50727"), v4);
  EXPECT_EQ(TMSBuildLocator::GetMSBuildVersionName(vUnknown), u"");
  EXPECT_EQ(TQLMSBuildStructuredOutputHelper::GetLoggerAssembly(v3), u"Quillon.MSBuild.Logging.v2.0.dll");
  EXPECT_EQ(TQLMSBuildStructuredOutputHelper::GetLoggerAssembly(v18), u"Quillon.MSBuild.Logging.v4.0.dll");
  EXPECT_EQ(TQLMSBuildStructuredOutputHelper::GetLoggerAssembly(vUnknown), u"");
}

TEST(MSBuild, TheLocatorTakesTheEnvironmentThenProbesAndKeepsWhatItProbed) {
  testsupport::TTempFolder folder;
  testsupport::TEnvironmentOverride env;
  TMSBuildLocator::ClearCache();
  // The test creates neither this folder nor the file named for 64 bits below: a path from the
  // environment is returned without an existence check.
  env.Set("MSBuild17Path", (folder.Path() / "vs17").string());
  EXPECT_EQ(TMSBuildLocator::Locate(ta32, v17), FromUtf8((folder.Path() / "vs17").string()) + u"/MSBuild.exe");
  env.Set("MSBuild17Path64", (folder.Path() / "x" / "MSBUILD.EXE").string());
  EXPECT_EQ(TMSBuildLocator::Locate(ta64, v17), FromUtf8((folder.Path() / "x" / "MSBUILD.EXE").string()));

  // Both program folders are redirected, so that a Visual Studio installed on the test machine
  // cannot be found by the probing.
  env.Set("ProgramFiles", (folder.Path() / "pf").string());
  env.Set("ProgramFiles(x86)", (folder.Path() / "pf86").string());
  // This miss must not be cached, or the file created next would stay unseen.
  EXPECT_EQ(TMSBuildLocator::Locate(ta64, v16), u"");
  const auto exe = folder.Path() / "pf86" / "Microsoft Visual Studio" / "2019" / "BuildTools" / "MSBuild" / "Current" /
                   "Bin" / "amd64" / "MSBuild.exe";
  std::filesystem::create_directories(exe.parent_path());
  // An empty file is enough, as the probing tests existence only.
  std::ofstream(exe) << "";
  EXPECT_EQ(TMSBuildLocator::Locate(ta64, v16), FromUtf8(exe.string()));
  std::filesystem::remove(exe);
  EXPECT_EQ(TMSBuildLocator::Locate(ta64, v16), FromUtf8(exe.string()));  // kept
  // The bitness is part of the key, so the kept 64-bit path does not answer a 32-bit request.
  EXPECT_EQ(TMSBuildLocator::Locate(ta32, v16), u"");
  EXPECT_EQ(TMSBuildLocator::Locate(ta32, vUnknown), u"");
  // Drops the path into the temporary folder, which later tests in the same process would
  // otherwise get.
  TMSBuildLocator::ClearCache();
}

}  // namespace
}  // namespace ql::dotnetpack
