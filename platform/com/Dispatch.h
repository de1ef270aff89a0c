// Late binding: objects reached by member name with variant arguments.
#pragma once

#include <memory>
#include <vector>

#include "platform/com/ComTypes.h"
#include "platform/com/Variant.h"

namespace ql {

using DISPID = int32_t;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;

enum : uint16_t {
  DISPATCH_METHOD = 1,
  DISPATCH_PROPERTYGET = 2,
  DISPATCH_PROPERTYPUT = 4,
  DISPATCH_PROPERTYPUTREF = 8,
};

// What a failed member reports besides its result code.
struct TExcepInfo {
  uint16_t wCode = 0;
  String Source;
  String Description;
  String HelpFile;
  uint32_t HelpContext = 0;
  HRESULT scode = 0;
};

// An object whose members are reached by name. Arguments are in call order (the first argument
// first); a property put takes its value as the last argument.
class IDispatch {
 public:
  virtual ~IDispatch() = default;
  // One id per name, matched without case; DISPID_UNKNOWN and DISP_E_UNKNOWNNAME for unknown names.
  virtual HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) = 0;
  virtual HRESULT Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result,
                         TExcepInfo* excepInfo, unsigned* argErr) = 0;
  virtual HRESULT GetTypeInfoCount(unsigned& count) {
    count = 0;
    return S_OK;
  }
};

// Calls from C++ code: EOleException when the member raised, EOleSysError for other failures.
Variant DispatchGet(IDispatch& object, StringView name, const std::vector<Variant>& args = {});
void DispatchPut(IDispatch& object, StringView name, const Variant& value);
Variant DispatchCall(IDispatch& object, StringView name, const std::vector<Variant>& args = {});

// Hands calls to an object it does not keep alive; once the object is gone every call answers
// RPC_E_DISCONNECTED instead of reaching freed memory.
class TWeakDispatch final : public IDispatch {
 public:
  explicit TWeakDispatch(std::weak_ptr<IDispatch> target) : target_(std::move(target)) {}
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override;
  HRESULT Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result, TExcepInfo* excepInfo,
                 unsigned* argErr) override;

 private:
  std::weak_ptr<IDispatch> target_;
};

}  // namespace ql
