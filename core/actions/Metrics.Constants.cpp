// The built-in metric names and their registration.
#include "core/actions/Metrics.Constants.h"

#include <vector>

#include "core/actions/Metrics.Interfaces.h"

namespace ql {

namespace {

// One row of the built-in table. The single flag goes to each metric of the row, so a category
// that mixed text-valued and other metrics could not be written as one row.
struct TBuiltInCategory {
  StringView Category;
  std::vector<StringView> Metrics;
  bool Flag;  // true for the text-valued metrics
};

}  // namespace

void RegisterMetrics() {
  // The order of rows, and of metrics within a row, is the order in which the registry lists them.
  const TBuiltInCategory builtIn[] = {
      {mcBuildDuration, {mnBuildDuration}, true},
      {mcCompiler, {mnHints, mnWarnings, mnErrors, mnLines}, false},
      {mcHelpCompilers,
       {mnWarnings, mnTopics, mnGraphics, mnNotes, mnLocalLinks, mnInternetLinks, mnFileSize, mnKeywords,
        mnFilesIndexed, mnFilesSkipped, mnFilesFiltered, mnFilesDownloaded, mnUniqueWords, mnTotalWords,
        mnAveUniqueWordsPerPage, mnAveWordsPerPage, mnErrors, mnTotalBytes},
       false},
      {mcUnitTests, {mnTestsSuccessful, mnTestsFailed, mnTestsNotRun, mnTestsRunTime}, false},
      {mcStaticAnalysis, {mnMessages}, false},
      {mcVariables, {}, false},
      {mcArtifacts,
       {mnFile, mnFolder, mnURL, mnInstaller, mnExeFile, mnZipFile, mnRarFile, mnJarFile, mnWarFile, mnHtmlFile,
        mnTxtFile},
       true},
      {mcBuildInfo, {mnCustomMessage, mnBuildVersion, mnDownloadUrl, mnWebsite}, true},
  };
  IQLMetricsRegistryPtr registry = QLMetricsRegistry();
  for (const TBuiltInCategory& entry : builtIn) {
    // The inner loop alone would lose a category without metrics: Variables has an empty list, so
    // this call is what puts it into the registry.
    registry->RegisterCategory(String(entry.Category));
    for (StringView metric : entry.Metrics)
      registry->RegisterMetric(String(entry.Category), String(metric), entry.Flag);
  }
}

}  // namespace ql
