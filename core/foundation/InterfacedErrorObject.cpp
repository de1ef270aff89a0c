// Safe-call error handling: per-thread error information and per-instance error ids.
#include "core/foundation/InterfacedErrorObject.h"

#include <cstring>
#include <random>

#include "core/foundation/Exception.h"

namespace ql {
namespace {

// The error information of the last failed safe-call method on this thread.
thread_local bool tHasErrorInfo = false;
thread_local TSafeCallErrorInfo tErrorInfo;

}  // namespace

TGUID CreateGUID() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  uint8_t bytes[16];
  for (int i = 0; i < 16; i += 8) {
    const uint64_t r = engine();
    std::memcpy(bytes + i, &r, 8);
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  TGUID g;
  std::memcpy(&g.D1, bytes, 4);
  std::memcpy(&g.D2, bytes + 4, 2);
  std::memcpy(&g.D3, bytes + 6, 2);
  std::memcpy(g.D4, bytes + 8, 8);
  return g;
}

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
