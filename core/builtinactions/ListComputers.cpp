// The computer list.
#include "core/builtinactions/ListComputers.h"

namespace ql {

String TQLListComputers::EmptyListReason() {
  return u"The computers of the network cannot be listed: there is no network browse on this system.";
}

IQLComputerListPtr CreateComputerList() { return std::make_shared<TQLListComputers>(); }

}  // namespace ql
