// Releasing the whole IoC container.
#include "core/appservices/ioc/IoC.h"

namespace ql {

void TCoreIoC::ReleaseSingletons() { IocContainerCleanUp(); }

}  // namespace ql
