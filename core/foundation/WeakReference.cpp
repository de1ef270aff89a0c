// Weak-referenced object base and the creation errors of weak references.
#include "core/foundation/WeakReference.h"

#include "base/Exception.h"
#include "base/Format.h"
#include "core/foundation/TypeName.h"

namespace ql {

TWeakReferencedObject::~TWeakReferencedObject() = default;

int32_t TWeakReferencedObject::GetRefCount() const { return static_cast<int32_t>(weak_from_this().use_count()); }

namespace weakref_detail {

void RaiseNil(const std::type_info& type) {
  throw Exception(Format(u"[%s] passed to TWeakReference was nil", TypeShortName(type)));
}

void RaiseNotReferenceable() {
  throw Exception(u"TWeakReference can only be used with objects derived from TWeakReferencedObject");
}

}  // namespace weakref_detail
}  // namespace ql
