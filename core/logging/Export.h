// Writing one recorded build's log, whole, for one target or for one action, as XML or as text.
#pragma once

#include "core/logging/HistoryItem.h"

namespace ql {

enum class TExportScope { Build, Target, Action };

// Exports the rows of `build` under the scope (`id`: the target's or action's id). An empty
// outputFileName becomes a new temporary file for XML and is given back. Raises Exception "HTML
// not supported at this level!" for efHTML, "Unable to delete existing build history file: <name>"
// when the output file cannot be removed, and database and file errors as they come.
bool ExportLog(TSqliteDatabase& db, const TLogArchiveTables& tables, const TBuildHistoryRow& build,
               TExportFormat format, TExportScope scope, const String& id, bool recurse, const String& logTitle,
               const String& projectFileName, String& outputFileName, TQLLogExportOptions options);

// "Running", "Skipped", "Error", "Error Ignored" or "Completed" for an action status number.
String StatusText(int status);
// "Information" ... "Debug", "Unknown" for any other tag number.
String TagText(int tag);

}  // namespace ql
