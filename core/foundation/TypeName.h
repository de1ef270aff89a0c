// The short, readable name of a C++ type, for messages that name an interface.
#pragma once

#include <typeinfo>

#include "base/Text.h"

namespace ql {

// The type's name as declared, without its namespaces: ql::IOptionsService -> "IOptionsService".
// Template arguments are kept as the compiler spells them.
String TypeShortName(const std::type_info& type);

}  // namespace ql
