// What every generic script wrapper answers about itself: the object behind it. Lower layers
// (file sets, project objects) ask it of a dispatch value without knowing the wrapper classes.
#pragma once

#include <memory>

namespace ql {

class IDispatch;
class TObject;

// Implemented by every generic wrapper ({CA279CED-4DB1-427F-AF8A-FE08BCEBB511}).
class IDispatchWrapper {
 public:
  virtual ~IDispatchWrapper() = default;
  // The wrapped object; none once an object held weakly is gone, or for a class wrapper.
  virtual std::shared_ptr<TObject> GetObject() const = 0;
};

// The object behind a dispatch value made by a generic wrapper, or none.
std::shared_ptr<TObject> RttiDispatchTarget(const std::shared_ptr<IDispatch>& dispatch);

}  // namespace ql
