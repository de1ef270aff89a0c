// Hand-written automation objects: name lookup and exception-safe invocation.
#include "core/scripting/InterfacedDispatchWrapper.h"

#include "base/Format.h"

namespace ql {

// Turns calls by name or id into the virtual hooks of a derived class and turns C++ exceptions
// into HRESULTs. A caller first maps names to ids with GetIDsOfNames, then passes an id to Invoke,
// which picks the write hook or the call-and-read hook by the flags. One unknown name makes the
// whole lookup answer DISP_E_UNKNOWNNAME, yet the remaining names are still resolved.
HRESULT TQLInterfacedDispatchWrapper::GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) {
  ids.assign(names.size(), DISPID_UNKNOWN);
  HRESULT hr = S_OK;
  for (size_t i = 0; i < names.size(); ++i) {
    try {
      ids[i] = GetIDOfName(names[i]);
    } catch (const std::exception&) {
      ids[i] = DISPID_UNKNOWN;
    }
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT TQLInterfacedDispatchWrapper::Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args,
                                             Variant* result, TExcepInfo* excepInfo, unsigned* argErr) {
  auto fail = [&](const String& source, const String& message) {
    if (excepInfo) {
      *excepInfo = TExcepInfo{};
      excepInfo->wCode = kExceptionCode;
      excepInfo->Source = source;
      excepInfo->Description = message;
    }
    return DISP_E_EXCEPTION;
  };
  try {
    bool served;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      if (args.empty()) return DISP_E_BADPARAMCOUNT;
      // The new value is the last argument; arguments before it are not passed on.
      served = InvokePropertyPut(id, args.back());
    } else {
      // Stands in for the result when the caller passes null, so a derived class can write to it
      // without a test.
      Variant local;
      served = InvokeMethodOrGet(id, result ? *result : local, args);
    }
    return served ? S_OK : DISP_E_MEMBERNOTFOUND;
  } catch (const EDispatchBadParamCount&) {
    // Must stay ahead of the Exception handler: this type derives from Exception and would
    // otherwise be answered as DISP_E_EXCEPTION.
    return DISP_E_BADPARAMCOUNT;
  } catch (const EVariantTypeCastError&) {
    if (argErr) *argErr = 0;
    return DISP_E_TYPEMISMATCH;
  } catch (const Exception& e) {
    return fail(FromUtf8(e.ClassName()), e.Message());
  } catch (const std::exception& e) {
    return fail(u"Exception", FromUtf8(e.what()));
  }
}

DISPID TQLInterfacedDispatchWrapper::GetIDOfName(const String&) { return DISPID_UNKNOWN; }

bool TQLInterfacedDispatchWrapper::InvokeMethodOrGet(DISPID, Variant&, const std::vector<Variant>&) { return false; }

bool TQLInterfacedDispatchWrapper::InvokePropertyPut(DISPID, const Variant&) { return false; }

void TQLInterfacedDispatchWrapper::CheckArgCount(const std::vector<Variant>& args, size_t count) {
  if (args.size() != count)
    throw EDispatchBadParamCount(Format(u"Expected %d argument(s) but got %d", count, args.size()));
}

}  // namespace ql
