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
// SanitiseText followed by the extension the name had.
String SanitiseLogFileName(StringView fileName);
// Each "'", each double quote and each CR LF pair become one blank.
String SafeSQLString(StringView text);

}  // namespace ql

namespace ql {

// Calls `line` for each line of the text, split at CR, LF or CR LF; a text without a line break
// is one line, and a break at the very end starts no further line.
template <class F>
void ForEachLine(StringView text, F&& line) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    line(text.substr(start, i - start));
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size() || start == 0) line(text.substr(start));
}

}  // namespace ql
