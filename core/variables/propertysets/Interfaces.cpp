// The fixed type-name texts and the property-set service accessors.
#include "core/variables/propertysets/Interfaces.h"

#include "core/appservices/ioc/IoC.h"

namespace ql {

// Supplies two fixed texts, each a comma-separated list of quoted type names, and fetches the
// design service and the type registry from the IoC container on every call rather than keeping
// them.
String GetWin32PropertySetsStrs() { return u"\"Win32 Version Numbers\",\"Win32 Version Info\""; }

String GetDotNetPropertySetStrs() { return u"\".Net Assembly Numbers\",\".Net Assembly Info\""; }

std::shared_ptr<IPropertySetDesignService> TPropertySetServices::DesignService() {
  return TCoreIoC::Resolve<IPropertySetDesignService>();
}

std::shared_ptr<IQLPropertySetTypeRegistry> TPropertySetServices::TypeRegistry() {
  return TCoreIoC::Resolve<IQLPropertySetTypeRegistry>();
}

}  // namespace ql
