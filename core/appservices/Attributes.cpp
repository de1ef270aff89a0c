// Script-model attributes.
#include "core/appservices/Attributes.h"

namespace ql {

// As the only virtual function and defined here, it anchors the class's vtable in this object
// file.
TCustomAttribute::~TCustomAttribute() = default;

ExposeBaseAttribute::ExposeBaseAttribute(bool IncludeInherited, bool ExposePublic, bool ExposePublished,
                                         StringView Excluded)
    : FIncludeInherited(IncludeInherited),
      FExposePublic(ExposePublic),
      FExposePublished(ExposePublished),
      FExcluded(Excluded) {}

// Commas are not treated as separators. Without the empty check, find would match an empty name at
// position 0.
bool ExposeBaseAttribute::IsExcluded(StringView name) const {
  return !name.empty() && FExcluded.find(name) != String::npos;
}

}  // namespace ql
