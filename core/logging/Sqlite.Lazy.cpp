// Loading SQLite at its first use.
#include "core/logging/Sqlite.Lazy.h"

namespace ql {

const TSqliteApi& SqliteApi() { return RequiredLazyApi<TSqliteApi>(QL_SQLITE_SONAME, u"The log archive"); }

}  // namespace ql
