// Loading nettle at its first use.
#include "platform/rtl/Nettle.Lazy.h"

namespace ql {

const TNettleApi& NettleApi() { return RequiredLazyApi<TNettleApi>(QL_NETTLE_SONAME, u"Hashing and encryption"); }

}  // namespace ql
