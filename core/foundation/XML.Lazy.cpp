// Loading libxml2 at its first use.
#include "core/foundation/XML.Lazy.h"

namespace ql {

const TXmlApi& XmlApi() { return RequiredLazyApi<TXmlApi>(QL_XML2_SONAME, u"XML"); }

}  // namespace ql
