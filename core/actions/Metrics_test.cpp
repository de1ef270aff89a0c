/*
 * Checks the metric names, their registration and the script constants published for them. The
 * tests of the built-in names fill the process-wide registry through RegisterMetrics and compare
 * it with literal tables. The other tests make a registry of their own, so their categories do not
 * show up in the built-in listing. Script constants still go to the one scripting service that all
 * registries share, which is why the test of repeated registration uses "Probe_" names.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/actions/Metrics.Constants.h"
#include "core/actions/Metrics.Interfaces.h"
#include "core/appservices/scripting/ScriptingService.h"

namespace ql {
namespace {

String ScriptConstant(const String& name) {
  auto service = std::dynamic_pointer_cast<TCoreScriptingService>(CoreScriptingService());
  Variant value;
  return service && service->FindConstant(name, value) ? value.AsString() : u"<none>";
}

std::vector<String> Names(const TStringList& list) { return list.ToVector(); }

// The expected content of one category. One flag is enough because the built-in metrics of a
// category share it.
struct TExpectedCategory {
  String Category;
  std::vector<String> Metrics;
  bool Flag;
};

// The one test that uses the process's registry, which only RegisterMetrics fills.
TEST(Metrics, BuiltInCategoriesAndMetricsInOrderWithTheirFlags) {
  // The names are spelled out instead of taken from the mc and mn constants, so a changed constant
  // text makes the test fail. The order matters too, as the lists are compared entry by entry.
  const std::vector<TExpectedCategory> expected = {
      {u"Build_Duration", {u"BuildDuration"}, true},
      {u"Compiler", {u"Hints", u"Warnings", u"Errors", u"Lines"}, false},
      {u"Help_Compilers",
       {u"Warnings", u"Topics", u"Graphics", u"Notes", u"Local_Links", u"Internet_Links", u"File_Size", u"Keywords",
        u"Files_Indexed", u"Files_Skipped", u"Files_Filtered", u"Files_Downloaded", u"Unique_Words", u"Total_Words",
        u"Ave_Unique_Words_Per_Page", u"Ave_Words_Per_Page", u"Errors", u"Total_Bytes"},
       false},
      {u"Unit_Tests", {u"Tests_Successful", u"Tests_Failed", u"Tests_Not_Run", u"Tests_Run_Time"}, false},
      {u"Static_Analysis", {u"Messages"}, false},
      {u"Variables", {}, false},
      {u"Artifacts",
       {u"File", u"Folder", u"URL", u"Installer", u"Exe_File", u"Zip_File", u"Rar_File", u"Jar_File", u"War_File",
        u"Html_File", u"Txt_File"},
       true},
      {u"Build_Info", {u"Custom_Message", u"Build_Version", u"Download_Url", u"Website"}, true},
  };
  RegisterMetrics();
  RegisterMetrics();  // a second fill adds nothing
  IQLMetricsRegistryPtr registry = QLMetricsRegistry();
  // Repeated calls must hand out the same object, or registrations made through one pointer would
  // be missing from another.
  EXPECT_EQ(registry, QLMetricsRegistry());

  TStringList list;
  registry->GetCategories(list);
  std::vector<String> categories;
  for (const TExpectedCategory& e : expected) categories.push_back(e.Category);
  EXPECT_EQ(Names(list), categories);  // Variables too, without metrics

  for (const TExpectedCategory& e : expected) {
    SCOPED_TRACE(ToUtf8(e.Category));
    // GetMetrics leaves the list alone for an unknown category. Without this Clear, a missing
    // category would be compared with the names of the one before it.
    list.Clear();
    registry->GetMetrics(e.Category, list, false);
    EXPECT_EQ(Names(list), e.Metrics);
    // Reads each flag through the entry's object, and names the metric when it is wrong.
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(*list.ObjectAs<bool>(i), e.Flag) << ToUtf8(list[i]);
  }
}

// Each constant's text, and the script constant that registering the built-in names publishes.
TEST(Metrics, NameConstantsAndTheirScriptConstants) {
  // ScriptName is the name that scripts use, and Text is the value expected both in the C++
  // constant and in the script constant.
  struct TCase {
    StringView Constant;
    const Char* ScriptName;
    const Char* Text;
  };
  const TCase cases[] = {
      {mcBuildDuration, u"mcBuildDuration", u"Build_Duration"},
      {mcCompiler, u"mcCompiler", u"Compiler"},
      {mcHelpCompilers, u"mcHelpCompilers", u"Help_Compilers"},
      {mcUnitTests, u"mcUnitTests", u"Unit_Tests"},
      {mcStaticAnalysis, u"mcStaticAnalysis", u"Static_Analysis"},
      {mcVariables, u"mcVariables", u"Variables"},
      {mcArtifacts, u"mcArtifacts", u"Artifacts"},
      {mcBuildInfo, u"mcBuildInfo", u"Build_Info"},
      {mnBuildDuration, u"mnBuildDuration", u"BuildDuration"},
      {mnHints, u"mnHints", u"Hints"},
      {mnWarnings, u"mnWarnings", u"Warnings"},
      {mnErrors, u"mnErrors", u"Errors"},
      {mnLines, u"mnLines", u"Lines"},
      {mnTopics, u"mnTopics", u"Topics"},
      {mnGraphics, u"mnGraphics", u"Graphics"},
      {mnNotes, u"mnNotes", u"Notes"},
      {mnLocalLinks, u"mnLocalLinks", u"Local_Links"},
      {mnInternetLinks, u"mnInternetLinks", u"Internet_Links"},
      {mnFileSize, u"mnFileSize", u"File_Size"},
      {mnKeywords, u"mnKeywords", u"Keywords"},
      {mnFilesIndexed, u"mnFilesIndexed", u"Files_Indexed"},
      {mnFilesSkipped, u"mnFilesSkipped", u"Files_Skipped"},
      {mnFilesFiltered, u"mnFilesFiltered", u"Files_Filtered"},
      {mnFilesDownloaded, u"mnFilesDownloaded", u"Files_Downloaded"},
      {mnUniqueWords, u"mnUniqueWords", u"Unique_Words"},
      {mnTotalWords, u"mnTotalWords", u"Total_Words"},
      {mnAveUniqueWordsPerPage, u"mnAveUniqueWordsPerPage", u"Ave_Unique_Words_Per_Page"},
      {mnAveWordsPerPage, u"mnAveWordsPerPage", u"Ave_Words_Per_Page"},
      {mnTotalBytes, u"mnTotalBytes", u"Total_Bytes"},
      {mnTestsSuccessful, u"mnTestsSuccessful", u"Tests_Successful"},
      {mnTestsFailed, u"mnTestsFailed", u"Tests_Failed"},
      {mnTestsNotRun, u"mnTestsNotRun", u"Tests_Not_Run"},
      {mnTestsRunTime, u"mnTestsRunTime", u"Tests_Run_Time"},
      {mnMessages, u"mnMessages", u"Messages"},
      {mnFile, u"mnFile", u"File"},
      {mnFolder, u"mnFolder", u"Folder"},
      {mnURL, u"mnURL", u"URL"},
      {mnInstaller, u"mnInstaller", u"Installer"},
      {mnExeFile, u"mnExeFile", u"Exe_File"},
      {mnZipFile, u"mnZipFile", u"Zip_File"},
      {mnRarFile, u"mnRarFile", u"Rar_File"},
      {mnJarFile, u"mnJarFile", u"Jar_File"},
      {mnWarFile, u"mnWarFile", u"War_File"},
      {mnHtmlFile, u"mnHtmlFile", u"Html_File"},
      {mnTxtFile, u"mnTxtFile", u"Txt_File"},
      {mnCustomMessage, u"mnCustomMessage", u"Custom_Message"},
      {mnBuildVersion, u"mnBuildVersion", u"Build_Version"},
      {mnDownloadUrl, u"mnDownloadUrl", u"Download_Url"},
      {mnWebsite, u"mnWebsite", u"Website"},
  };
  // Filling the registry here lets this test run alone or in any order, since a repeated fill adds
  // no entries.
  RegisterMetrics();
  for (const TCase& c : cases) {
    // The first check pins the C++ constant's text; the second pins the script constant's name and
    // value. Together they catch a constant whose name no longer matches its text without
    // underscores.
    EXPECT_EQ(c.Constant, StringView(c.Text));
    EXPECT_EQ(ScriptConstant(c.ScriptName), c.Text) << ToUtf8(c.ScriptName);
  }
}

// The registry is local, but its script constants outlive it in the shared service. The "Probe_"
// names keep them from replacing built-in ones, which the test above reads.
TEST(Metrics, RegistrationIgnoresCaseAndRepeats) {
  TQLMetricsRegistry registry;
  registry.RegisterMetric(u"Probe_Compiler", u"Probe_Errors", false);  // adds the category too
  // The same metric in a second category is a separate entry with its own flag, although both
  // share one script constant.
  registry.RegisterMetric(u"Probe_Help", u"Probe_Errors", true);
  // Publishes the metric's constant as "mnprobeerrors". The check of "mnProbeErrors" further down
  // therefore also relies on the service matching constant names without case.
  registry.RegisterMetric(u"PROBE_COMPILER", u"probe_errors", true);  // already there: kept as it was
  registry.RegisterCategory(u"probe_help");

  TStringList list;
  registry.GetCategories(list);
  // The first spelling and the first position win: the later "PROBE_COMPILER" and "probe_help"
  // neither rename nor add an entry.
  EXPECT_EQ(Names(list), (std::vector<String>{u"Probe_Compiler", u"Probe_Help"}));
  registry.GetMetrics(u"probe_compiler", list, false);
  ASSERT_EQ(Names(list), std::vector<String>{u"Probe_Errors"});
  // Still false, although the repeated registration passed true.
  EXPECT_FALSE(*list.ObjectAs<bool>(0));
  // One entry per category, one script constant for the metric.
  EXPECT_TRUE(registry.IsMetricRegistered(u"Probe_Help", u"PROBE_ERRORS"));
  // The two negative cases differ: here the category exists and the metric is missing, while the
  // next check stops at the unknown category.
  EXPECT_FALSE(registry.IsMetricRegistered(u"Probe_Help", u"Probe_Warnings"));
  EXPECT_FALSE(registry.IsMetricRegistered(u"Probe_Other", u"Probe_Errors"));
  // The metric's constant is registered again on every call, with the spelling given last.
  EXPECT_EQ(ScriptConstant(u"mnProbeErrors"), u"probe_errors");
  // A category's constant is published only when the category is added, so it keeps the first
  // spelling, unlike the metric's constant.
  EXPECT_EQ(ScriptConstant(u"mcProbeCompiler"), u"Probe_Compiler");
  EXPECT_EQ(ScriptConstant(u"mcProbeHelp"), u"Probe_Help");
}

// These names are also built-in ones, but they are spelled the same, so registering them here
// leaves the values of their script constants unchanged.
TEST(Metrics, MetricListsInDisplayForm) {
  TQLMetricsRegistry registry;
  registry.RegisterMetric(u"Help_Compilers", u"Local_Links", false);
  registry.RegisterMetric(u"Help_Compilers", u"Ave_Words_Per_Page", false);
  TStringList list;
  registry.GetMetrics(u"Help_Compilers", list, true);
  EXPECT_EQ(Names(list), (std::vector<String>{u"LocalLinks", u"AveWordsPerPage"}));
  registry.GetMetrics(u"Unknown", list, true);  // leaves the list alone
  // The two entries come from the previous call, which shows that an unknown category does not
  // even clear the list.
  EXPECT_EQ(list.Count(), 2);
}

TEST(Metrics, DisplayAndStoredForms) {
  struct TCase {
    const Char* Display;
    const Char* Stored;
  };
  // A run of capitals is split at each letter, so "URL" becomes "U_R_L". A space is kept and gets
  // the underscore after it, and a leading letter gets none, whatever its case.
  const TCase toStored[] = {
      {u"BuildVersion", u"Build_Version"}, {u"URL", u"U_R_L"}, {u"Build Info", u"Build _Info"},
      {u"buildVersion", u"build_Version"}, {u"B", u"B"},       {u"", u""},
      {u"\u00c4rger", u"\u00c4rger"},  // only A to Z
  };
  TQLMetricsRegistry registry;
  for (const TCase& c : toStored) EXPECT_EQ(registry.DisplayNameToMetric(c.Display), c.Stored) << ToUtf8(c.Display);
  EXPECT_EQ(registry.MetricToDisplayName(u"Ave_Unique_Words_Per_Page"), u"AveUniqueWordsPerPage");
  // Leading, doubled and trailing underscores all go, not just single ones between words.
  EXPECT_EQ(registry.MetricToDisplayName(u"_a__b_"), u"ab");
}

}  // namespace
}  // namespace ql
