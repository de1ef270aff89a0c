/*
 * Acts as a version gate: an older number raises, the current or a higher one returns without
 * effect.
 */
#include "core/logging/UpgradeScripts.h"

#include <string>

namespace ql {

void UpgradeDatabase(int version, TSqliteDatabase&, const TLogArchiveTables&, const TArchiveProgressCallback&) {
  if (version < kLogArchiveVersion)
    throw EDatabaseError(u"Log file version " + FromUtf8(std::to_string(version)) + u" cannot be upgraded", 0);
}

}  // namespace ql
