// Text helpers on log archive file names, shared by the logging code and the application instance.
#pragma once

#include <string>

#include "base/Text.h"
#include "core/interfaces/Actions.h"

namespace ql {

// A row's Status column holds its action's status by ordinal, as old files do.
static_assert(bsRunning == 3 && bsSkipped == 4 && bsCompleted == 5 && bsError == 6 && bsErrorIgnored == 7 &&
                  bsCompletedSkipped == 9,
              "the archive stores action statuses by these numbers");
// The stored number of a status, for the queries that count or pick rows by it.
inline std::string StatusSql(TQLActionStatus status) { return std::to_string(static_cast<int>(status)); }

// True when the extension is ".qll8" or ".qll7", ignoring case.
bool IsQLLogArchiveDB(StringView fileName);
// Keeps the folder, drops the extension, and turns every character of the base name other than a
// blank, "-", "_", a digit or an ASCII letter into "_".
String SanitiseText(StringView fileName);
// SanitiseText with the smaller set the older archive names kept: a blank or "-" becomes "_" too.
String SanitiseTextOld(StringView fileName);
// SanitiseText followed by the extension the name had.
String SanitiseLogFileName(StringView fileName);
// Each "'", each double quote and each CR LF pair become one blank.
String SafeSQLString(StringView text);

// An archive's path in three: the folder ("" for none; "/" at the root), the name without its
// extension, and the extension with its dot ("" for none; a leading dot is part of the name).
struct TArchivePath {
  std::string Folder, Stem, Extension;
};
TArchivePath SplitArchivePath(const std::string& path);

}  // namespace ql
