// Base of singly owned interfaced objects.
#include "core/foundation/NonRefObject.h"

namespace ql {

TNonReferenceCountedObject::~TNonReferenceCountedObject() = default;

}  // namespace ql
