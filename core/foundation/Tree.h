// Declarations shared with the tree of the build execution engine.
#pragma once

#include <cstdint>
#include <functional>

#include "base/EnumSet.h"
#include "base/Exception.h"

namespace ql {

// A node would appear twice on one branch.
QL_DECLARE_EXCEPTION(ETreeNodeAlreadyExists, Exception);

enum class TVisitorDirection : uint8_t { VisitChildren, VisitParents };

enum class TRecursionMethod : uint8_t { HeadRecursion, TailRecursion };

enum class TFlatternOption : uint8_t { Unique, ExcludeRoot };
using TFlatternOptions = TEnumSet<TFlatternOption, uint8_t>;

// Asked by a visit whether to go on.
using TVisitContinueFunc = std::function<bool()>;

}  // namespace ql
