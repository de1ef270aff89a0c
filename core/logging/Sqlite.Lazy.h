// SQLite is loaded when the first log archive opens rather than at every start: a run without a
// log, and a program that only answers --version, never map it. The two files that call it include
// this header after <sqlite3.h>: the names below then call through the table, loaded on the
// first call.
#pragma once

#include <sqlite3.h>

#include "platform/rtl/LazyLibrary.h"

#define QL_SQLITE_FUNCTIONS(X)     \
  X(sqlite3_bind_double)           \
  X(sqlite3_bind_int64)            \
  X(sqlite3_bind_null)             \
  X(sqlite3_bind_text64)           \
  X(sqlite3_busy_timeout)          \
  X(sqlite3_changes)               \
  X(sqlite3_close_v2)              \
  X(sqlite3_column_bytes16)        \
  X(sqlite3_column_double)         \
  X(sqlite3_column_int64)          \
  X(sqlite3_column_text16)         \
  X(sqlite3_column_type)           \
  X(sqlite3_config)                \
  X(sqlite3_database_file_object)  \
  X(sqlite3_errmsg)                \
  X(sqlite3_errstr)                \
  X(sqlite3_exec)                  \
  X(sqlite3_extended_result_codes) \
  X(sqlite3_finalize)              \
  X(sqlite3_free)                  \
  X(sqlite3_get_autocommit)        \
  X(sqlite3_last_insert_rowid)     \
  X(sqlite3_malloc)                \
  X(sqlite3_open_v2)               \
  X(sqlite3_prepare_v3)            \
  X(sqlite3_realloc)               \
  X(sqlite3_reset)                 \
  X(sqlite3_sql)                   \
  X(sqlite3_step)                  \
  X(sqlite3_vfs_find)              \
  X(sqlite3_vfs_register)

namespace ql {

QL_LAZY_API(TSqliteApi, QL_SQLITE_FUNCTIONS)

// The table, the library loaded on the first call; raises Exception when it cannot be loaded.
const TSqliteApi& SqliteApi();

}  // namespace ql

#define QL_SQLITE_LAZY_NAME(name) ::ql::SqliteApi().name
#define sqlite3_bind_double QL_SQLITE_LAZY_NAME(sqlite3_bind_double)
#define sqlite3_bind_int64 QL_SQLITE_LAZY_NAME(sqlite3_bind_int64)
#define sqlite3_bind_null QL_SQLITE_LAZY_NAME(sqlite3_bind_null)
#define sqlite3_bind_text64 QL_SQLITE_LAZY_NAME(sqlite3_bind_text64)
#define sqlite3_busy_timeout QL_SQLITE_LAZY_NAME(sqlite3_busy_timeout)
#define sqlite3_changes QL_SQLITE_LAZY_NAME(sqlite3_changes)
#define sqlite3_close_v2 QL_SQLITE_LAZY_NAME(sqlite3_close_v2)
#define sqlite3_column_bytes16 QL_SQLITE_LAZY_NAME(sqlite3_column_bytes16)
#define sqlite3_column_double QL_SQLITE_LAZY_NAME(sqlite3_column_double)
#define sqlite3_column_int64 QL_SQLITE_LAZY_NAME(sqlite3_column_int64)
#define sqlite3_column_text16 QL_SQLITE_LAZY_NAME(sqlite3_column_text16)
#define sqlite3_column_type QL_SQLITE_LAZY_NAME(sqlite3_column_type)
#define sqlite3_config QL_SQLITE_LAZY_NAME(sqlite3_config)
#define sqlite3_database_file_object QL_SQLITE_LAZY_NAME(sqlite3_database_file_object)
#define sqlite3_errmsg QL_SQLITE_LAZY_NAME(sqlite3_errmsg)
#define sqlite3_errstr QL_SQLITE_LAZY_NAME(sqlite3_errstr)
#define sqlite3_exec QL_SQLITE_LAZY_NAME(sqlite3_exec)
#define sqlite3_extended_result_codes QL_SQLITE_LAZY_NAME(sqlite3_extended_result_codes)
#define sqlite3_finalize QL_SQLITE_LAZY_NAME(sqlite3_finalize)
#define sqlite3_free QL_SQLITE_LAZY_NAME(sqlite3_free)
#define sqlite3_get_autocommit QL_SQLITE_LAZY_NAME(sqlite3_get_autocommit)
#define sqlite3_last_insert_rowid QL_SQLITE_LAZY_NAME(sqlite3_last_insert_rowid)
#define sqlite3_malloc QL_SQLITE_LAZY_NAME(sqlite3_malloc)
#define sqlite3_open_v2 QL_SQLITE_LAZY_NAME(sqlite3_open_v2)
#define sqlite3_prepare_v3 QL_SQLITE_LAZY_NAME(sqlite3_prepare_v3)
#define sqlite3_realloc QL_SQLITE_LAZY_NAME(sqlite3_realloc)
#define sqlite3_reset QL_SQLITE_LAZY_NAME(sqlite3_reset)
#define sqlite3_sql QL_SQLITE_LAZY_NAME(sqlite3_sql)
#define sqlite3_step QL_SQLITE_LAZY_NAME(sqlite3_step)
#define sqlite3_vfs_find QL_SQLITE_LAZY_NAME(sqlite3_vfs_find)
#define sqlite3_vfs_register QL_SQLITE_LAZY_NAME(sqlite3_vfs_register)
