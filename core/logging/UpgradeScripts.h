// Bringing an archive of an older schema version to the current one. Files of the earlier database
// engine cannot be read at all, and this archive format has had no version before the current one
// that a step could start from.
#pragma once

#include "core/logging/Interfaces.h"
#include "core/logging/TableGenerator.h"

namespace ql {

// Raises EDatabaseError "Log file version <n> cannot be upgraded" for every version below the
// current one: no step leads from it; the file is left as it was.
void UpgradeDatabase(int version, TSqliteDatabase& db, const TLogArchiveTables& tables,
                     const TArchiveProgressCallback& progressCallback);

}  // namespace ql
