// The exception classes of the variable modules.
#pragma once

#include "base/Exception.h"

namespace ql {

QL_DECLARE_EXCEPTION(EVariableException, Exception);
QL_DECLARE_EXCEPTION(EVariableDoesNotExist, EVariableException);
QL_DECLARE_EXCEPTION(EVariableFormatException, EVariableException);
QL_DECLARE_EXCEPTION(EVariableRecursionException, EVariableException);
QL_DECLARE_EXCEPTION(EVariableTypeException, EVariableException);
// A dependency cycle among the variables of one namespace reset.
QL_DECLARE_EXCEPTION(EQLVariableRecursionException, EVariableRecursionException);

}  // namespace ql
