// Loading libxml2 at its first use.
#include "core/foundation/XML.Lazy.h"

#include "base/Exception.h"

namespace ql {

const TXmlApi& XmlApi() {
  static const TLazyApi<TXmlApi> loaded = LoadLazyApi<TXmlApi>(QL_XML2_SONAME);
  if (!loaded.Problem.empty()) throw Exception(u"XML is not available: " + loaded.Problem);
  return loaded.Api;
}

}  // namespace ql
