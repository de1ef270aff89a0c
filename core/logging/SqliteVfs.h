// A file layer for SQLite in front of the default one that writes each commit's write-ahead log
// frames with one system call. SQLite writes every frame as two calls (its header, then its page),
// so a commit of a few dozen pages costs a hundred writes; here they are gathered in memory and
// written at once when the commit's last frame has been handed over, before the commit is made
// visible to other connections and before it returns. Every other file and call passes through
// unchanged, so what reaches the disk and when it is synced is what SQLite alone would write.
#pragma once

namespace ql {

// Registers the layer once (never as the default) and returns its name for sqlite3_open_v2. Each
// file opened through it goes to whatever file layer is the default at that moment.
const char* CombiningVfsName();

}  // namespace ql
