// Safe-call error handling: per-thread error information and per-instance error ids.
#include "core/foundation/InterfacedErrorObject.h"

#include "base/Exception.h"

namespace ql {
namespace {

// The error information of the last failed safe-call method on this thread.
thread_local bool tHasErrorInfo = false;
thread_local TSafeCallErrorInfo tErrorInfo;

}  // namespace

bool TakeSafeCallErrorInfo(TSafeCallErrorInfo& info) {
  if (!tHasErrorInfo) return false;
  info = std::move(tErrorInfo);
  tErrorInfo = {};
  tHasErrorInfo = false;
  return true;
}

TInterfacedErrorObject::TInterfacedErrorObject() : FMyID(CreateGUID()) {}

TInterfacedErrorObject::~TInterfacedErrorObject() = default;

HRESULT TInterfacedErrorObject::InterfaceSupportsErrorInfo(const TGUID& iid) const {
  return iid == FMyID ? S_OK : S_FALSE;
}

HRESULT TInterfacedErrorObject::SafeCallException(std::exception_ptr error) noexcept {
  String description;
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    description = e.Message();
  } catch (const std::exception& e) {
    description = FromUtf8(e.what());
  } catch (...) {
  }
  try {
    tErrorInfo = TSafeCallErrorInfo{FMyID, String(), std::move(description), String()};
    tHasErrorInfo = true;
  } catch (...) {
    tHasErrorInfo = false;  // out of memory: the code alone must do
  }
  return E_UNEXPECTED;
}

}  // namespace ql
