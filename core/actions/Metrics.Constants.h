// The built-in metric categories ("mc...") and metric names ("mn..."), as stored and sent; each
// constant is named like the script constant that the registry publishes for it.
#pragma once

#include "base/Text.h"

namespace ql {

inline constexpr StringView mcBuildDuration = u"Build_Duration";
inline constexpr StringView mcCompiler = u"Compiler";
inline constexpr StringView mcHelpCompilers = u"Help_Compilers";
inline constexpr StringView mcUnitTests = u"Unit_Tests";
inline constexpr StringView mcStaticAnalysis = u"Static_Analysis";
inline constexpr StringView mcVariables = u"Variables";
inline constexpr StringView mcArtifacts = u"Artifacts";
inline constexpr StringView mcBuildInfo = u"Build_Info";

// The build duration's metric has no underscore, unlike its category.
inline constexpr StringView mnBuildDuration = u"BuildDuration";

inline constexpr StringView mnHints = u"Hints";
inline constexpr StringView mnWarnings = u"Warnings";
inline constexpr StringView mnErrors = u"Errors";
inline constexpr StringView mnLines = u"Lines";

inline constexpr StringView mnTopics = u"Topics";
inline constexpr StringView mnGraphics = u"Graphics";
inline constexpr StringView mnNotes = u"Notes";
inline constexpr StringView mnLocalLinks = u"Local_Links";
inline constexpr StringView mnInternetLinks = u"Internet_Links";
inline constexpr StringView mnFileSize = u"File_Size";
inline constexpr StringView mnKeywords = u"Keywords";
inline constexpr StringView mnFilesIndexed = u"Files_Indexed";
inline constexpr StringView mnFilesSkipped = u"Files_Skipped";
inline constexpr StringView mnFilesFiltered = u"Files_Filtered";
inline constexpr StringView mnFilesDownloaded = u"Files_Downloaded";
inline constexpr StringView mnUniqueWords = u"Unique_Words";
inline constexpr StringView mnTotalWords = u"Total_Words";
inline constexpr StringView mnAveUniqueWordsPerPage = u"Ave_Unique_Words_Per_Page";
inline constexpr StringView mnAveWordsPerPage = u"Ave_Words_Per_Page";
inline constexpr StringView mnTotalBytes = u"Total_Bytes";

inline constexpr StringView mnTestsSuccessful = u"Tests_Successful";
inline constexpr StringView mnTestsFailed = u"Tests_Failed";
inline constexpr StringView mnTestsNotRun = u"Tests_Not_Run";
inline constexpr StringView mnTestsRunTime = u"Tests_Run_Time";

inline constexpr StringView mnMessages = u"Messages";

inline constexpr StringView mnFile = u"File";
inline constexpr StringView mnFolder = u"Folder";
inline constexpr StringView mnURL = u"URL";
inline constexpr StringView mnInstaller = u"Installer";
inline constexpr StringView mnExeFile = u"Exe_File";
inline constexpr StringView mnZipFile = u"Zip_File";
inline constexpr StringView mnRarFile = u"Rar_File";
inline constexpr StringView mnJarFile = u"Jar_File";
inline constexpr StringView mnWarFile = u"War_File";
inline constexpr StringView mnHtmlFile = u"Html_File";
inline constexpr StringView mnTxtFile = u"Txt_File";

inline constexpr StringView mnCustomMessage = u"Custom_Message";
inline constexpr StringView mnBuildVersion = u"Build_Version";
inline constexpr StringView mnDownloadUrl = u"Download_Url";
inline constexpr StringView mnWebsite = u"Website";

// Fills the process's metrics registry with the built-in categories and metrics, each category
// before its metrics. For hosts: the core never calls it; a host calls it once, after the scripting
// service exists.
void RegisterMetrics();

}  // namespace ql
