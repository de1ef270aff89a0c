// Test support: calls into dispatch objects by member name that give back the value or the
// run-time error number (0x800A0000 | n results) of the call.
#pragma once

#include <string>
#include <vector>

#include "platform/com/AutoObject.h"
#include "platform/com/Dispatch.h"

namespace ql::testsupport {

struct TCallOutcome {
  Variant Value;
  HRESULT Result = S_OK;  // of the call, or the scode of its exception
  int Error = 0;          // the run-time error number, 0 for none
  String Text;            // the exception's description
};

inline TCallOutcome CallMember(IDispatch& object, const String& name, uint16_t flags, std::vector<Variant> args = {}) {
  TCallOutcome out;
  std::vector<DISPID> ids;
  out.Result = object.GetIDsOfNames({name}, ids);
  if (Failed(out.Result)) return out;
  TExcepInfo info;
  out.Result = object.Invoke(ids[0], flags, args, &out.Value, &info, nullptr);
  if (out.Result == DISP_E_EXCEPTION) {
    out.Result = info.scode;
    out.Error = ScriptErrorNumber(info.scode);
    out.Text = info.Description;
  }
  return out;
}

inline TCallOutcome Get(IDispatch& o, const String& name, std::vector<Variant> args = {}) {
  return CallMember(o, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args));
}
inline TCallOutcome Put(IDispatch& o, const String& name, std::vector<Variant> args) {
  return CallMember(o, name, DISPATCH_PROPERTYPUT, std::move(args));
}

// The items an enumerable object hands out, in order.
inline std::vector<Variant> Enumerate(const Variant& collection) {
  std::vector<Variant> items;
  auto e = GetEnumerator(collection);
  Variant item;
  while (e->Next(item)) items.push_back(item);
  return items;
}

inline std::string Utf8(const Variant& v) { return ToUtf8(VarToStr(v)); }

}  // namespace ql::testsupport
