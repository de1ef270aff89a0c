// Late-bound calls by name.
#include "platform/com/Dispatch.h"

namespace ql {

namespace {

// Looks up the id, invokes it and turns failure codes into exceptions; the three public calls
// differ in the flags they pass.
Variant Call(IDispatch& object, StringView name, uint16_t flags, const std::vector<Variant>& args) {
  std::vector<DISPID> ids;
  HRESULT hr = object.GetIDsOfNames({String(name)}, ids);
  if (Failed(hr) || ids.empty() || ids[0] == DISPID_UNKNOWN) {
    // The lookup reported success without a usable id, so the exception needs a failure code in
    // place of that success.
    if (!Failed(hr)) hr = DISP_E_UNKNOWNNAME;
    throw EOleSysError(SysErrorMessageForResult(hr) + u" (" + String(name) + u")", hr);
  }
  Variant result;
  TExcepInfo info;
  unsigned argErr = 0;
  hr = object.Invoke(ids[0], flags, args, &result, &info, &argErr);
  // Tested before OleCheck, which would throw only the general "Exception occurred." and drop the
  // object's own description. An scode of 0 falls back to hr.
  if (hr == DISP_E_EXCEPTION)
    throw EOleException(info.Description, info.scode ? info.scode : hr, info.Source, info.wCode);
  OleCheck(hr);
  return result;
}

}  // namespace

Variant DispatchGet(IDispatch& object, StringView name, const std::vector<Variant>& args) {
  return Call(object, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args);
}

void DispatchPut(IDispatch& object, StringView name, const Variant& value) {
  Call(object, name, DISPATCH_PROPERTYPUT, {value});
}

Variant DispatchCall(IDispatch& object, StringView name, const std::vector<Variant>& args) {
  return Call(object, name, DISPATCH_METHOD, args);
}

HRESULT TWeakDispatch::GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) {
  // The locked pointer keeps the target alive until the call returns, even if its last other owner
  // lets go meanwhile.
  auto target = target_.lock();
  if (!target) return RPC_E_DISCONNECTED;
  return target->GetIDsOfNames(names, ids);
}

HRESULT TWeakDispatch::Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result,
                              TExcepInfo* excepInfo, unsigned* argErr) {
  auto target = target_.lock();
  if (!target) return RPC_E_DISCONNECTED;
  return target->Invoke(id, flags, args, result, excepInfo, argErr);
}

}  // namespace ql
