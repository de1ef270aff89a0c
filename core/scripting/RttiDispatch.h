// The generic automation object over any class with a type table: scripts reach the object's
// published properties by name.
#pragma once

#include <memory>

#include "core/scripting/InterfacedDispatchWrapper.h"

namespace ql {

class TObject;
class TPropInfo;

// Dispatch ids are 1 + the property's position in the class's property list. Reading converts the
// value to a variant of its kind (Boolean as a boolean, enumerations and sets as ordinals, objects
// as further wrappers that do not own them); writing converts back. Without ownership the wrapper
// holds the object weakly and every call fails once it is gone.
// Thread-safety: that of the wrapped object.
class TRttiDispatch final : public TQLInterfacedDispatchWrapper {
 public:
  TRttiDispatch(std::shared_ptr<TObject> object, bool ownsObject);

  // The wrapped object; nullptr once an object held weakly is gone.
  std::shared_ptr<TObject> Target() const;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;
  bool InvokePropertyPut(DISPID id, const Variant& value) override;

 private:
  std::shared_ptr<TObject> Live() const;  // raises when the object is gone
  const TPropInfo* PropOf(const TObject& object, DISPID id) const;

  std::shared_ptr<TObject> FStrong;
  std::weak_ptr<TObject> FWeak;
};

// The object behind a dispatch value made by TRttiDispatch, or nullptr.
std::shared_ptr<TObject> RttiDispatchTarget(const std::shared_ptr<IDispatch>& dispatch);

}  // namespace ql
