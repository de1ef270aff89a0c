// The method tables of the core classes whose script-callable methods the core registers by name
// (the action base, the command-line builder, the file-set lists, the run-action-list action, the
// options function class).
#pragma once

namespace ql {

// Declares the tables; a second call does nothing. Runs before the registrations that name the
// methods.
void DeclareCoreMethodTables();

}  // namespace ql
