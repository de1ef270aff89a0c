// The registration of every action type the core brings, in its fixed order.
#pragma once

namespace ql {

// Once per life of the IoC container; a routine that raises leaves it to be run again from the start.
void RegisterCoreActions();

}  // namespace ql
