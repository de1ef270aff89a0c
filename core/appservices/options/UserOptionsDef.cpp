/*
 * Resolves the custom-action service from the container on every call, caching nothing here.
 */
#include "core/appservices/options/UserOptionsDef.h"

#include "core/appservices/ioc/IoC.h"

namespace ql {

std::shared_ptr<IQLCustomActionServices> TCoreCustomActions::Services() {
  return TCoreIoC::Resolve<IQLCustomActionServices>();
}

}  // namespace ql
