// What the option pages need of the custom-action package service: the options definitions that
// action-definition packages declare. The service itself is registered in the IoC container by
// the custom actions.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Text.h"

namespace ql {

enum TQLUserOptionsLocation : uint8_t { olMachine = 0, olUser = 1 };

// One typed property of an options definition.
class IQLUserOptionPropertyDef {
 public:
  virtual ~IQLUserOptionPropertyDef() = default;
  virtual String GetName() const = 0;
  // The property store's type code of the property's type (text, texts, integer, boolean,
  // date-time, floating point: 0 to 5).
  virtual int GetPropType() const = 0;
  virtual String GetDefaultValue() const = 0;
  virtual bool GetIsPassword() const = 0;
};
using IQLUserOptionPropertyDefPtr = std::shared_ptr<IQLUserOptionPropertyDef>;

// The options of one action-definition package.
class IQLUserOptionsDef {
 public:
  virtual ~IQLUserOptionsDef() = default;
  virtual String GetName() const = 0;  // the definition's title
  virtual String GetCategory() const = 0;
  // olUser for the location text "USER", else olMachine.
  virtual TQLUserOptionsLocation GetOptionsLocation() const = 0;
  virtual int GetPropertyCount() const = 0;
  virtual IQLUserOptionPropertyDefPtr GetProperty(int index) const = 0;            // declaration order
  virtual IQLUserOptionPropertyDefPtr FindProperty(const String& name) const = 0;  // nullptr when missing
};
using IQLUserOptionsDefPtr = std::shared_ptr<IQLUserOptionsDef>;

class IQLCustomActionServices {
 public:
  virtual ~IQLCustomActionServices() = default;
  // The definition a loaded package declares under that id (ASCII case ignored), or nullptr.
  virtual IQLUserOptionsDefPtr GetOptionsDef(const String& optionsId) = 0;
};

class TCoreCustomActions {
 public:
  TCoreCustomActions() = delete;
  // The service from the IoC container; EIoCResolutionException while none is registered.
  static std::shared_ptr<IQLCustomActionServices> Services();
};

}  // namespace ql
