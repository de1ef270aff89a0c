// What property sets need of the user-defined property-set definitions of action-definition
// packages, until the custom-action subsystem provides them.
// TODO(lead): move to the custom actions (their definition model and UserPropTypeToConst).
#pragma once

#include <memory>

#include "base/Text.h"

namespace ql {

// Scoped: the stored property types use the same identifiers.
enum class TQLUserActionPropertyType { ptString, ptStrings, ptInteger, ptBoolean, ptDateTime, ptDouble };

// One property of a definition.
class IQLUserPropertyDef {
 public:
  virtual ~IQLUserPropertyDef() = default;
  virtual String GetName() const = 0;
  virtual TQLUserActionPropertyType GetPropertyType() const = 0;
  virtual String GetDefaultValue() const = 0;
};

// A user-defined property-set type.
class IQLUserPropertySetDef {
 public:
  virtual ~IQLUserPropertySetDef() = default;
  virtual int GetPropertyCount() const = 0;
  virtual std::shared_ptr<IQLUserPropertyDef> GetProperty(int index) const = 0;
  virtual String GetTypeName() const = 0;
  // "propertyset." + the type name in lower case without blanks and dots.
  virtual String GetTypeID() const = 0;
};

// Each user property type maps to the store type code of its own ordinal.
inline int UserPropTypeToConst(TQLUserActionPropertyType type) { return static_cast<int>(type); }

}  // namespace ql
