// The object behind a generic wrapper.
#include "core/reflection/RttiDispatch.h"

#include "platform/com/Dispatch.h"

namespace ql {

std::shared_ptr<TObject> RttiDispatchTarget(const std::shared_ptr<IDispatch>& dispatch) {
  auto wrapper = std::dynamic_pointer_cast<IDispatchWrapper>(dispatch);
  return wrapper ? wrapper->GetObject() : nullptr;
}

}  // namespace ql
