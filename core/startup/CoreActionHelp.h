// The descriptions of the core's action properties that the types' own help lists leave out, for
// the action reference.
#pragma once

namespace ql {

// Declares them (DeclarePropertyHelp); once is enough, again does no harm.
void DeclareCoreActionHelp();

}  // namespace ql
