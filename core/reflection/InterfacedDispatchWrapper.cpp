// Hand-written automation objects: name lookup and exception-safe invocation.
#include "core/reflection/InterfacedDispatchWrapper.h"

#include "base/Format.h"

namespace ql {

HRESULT DispatchExceptionResult(std::exception_ptr error, TExcepInfo* excepInfo) noexcept {
  try {
    // Both texts are built before excepInfo is touched, so running out of memory here leaves the
    // caller's structure unchanged.
    String source, description;
    try {
      // Throwing the stored exception again is how its type is recovered, so that the handlers
      // below can pick the texts.
      std::rethrow_exception(error);
    } catch (const Exception& e) {
      source = FromUtf8(e.ClassName());
      description = e.Message();
    } catch (const std::exception& e) {
      source = u"Exception";
      description = FromUtf8(e.what());
    } catch (...) {
      source = u"Exception";
      description = u"Unknown exception";
    }
    if (excepInfo) {
      *excepInfo = TExcepInfo{};
      excepInfo->wCode = kDispatchExceptionCode;
      excepInfo->Source = std::move(source);
      excepInfo->Description = std::move(description);
    }
  } catch (...) {
    // Out of memory while copying the texts: the result code alone still tells the engine.
  }
  return DISP_E_EXCEPTION;
}

HRESULT TQLInterfacedDispatchWrapper::GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) {
  if (names.empty()) return DISP_E_UNKNOWNNAME;
  try {
    // resize gives -1 only to entries it adds; entries already in the vector keep their values
    // until their name is reached.
    ids.resize(names.size(), DISPID_UNKNOWN);
  } catch (...) {
    return E_UNEXPECTED;  // out of memory: nothing may unwind into the engine
  }
  for (size_t i = 0; i < names.size(); ++i) {
    DISPID id = DISPID_UNKNOWN;
    try {
      id = GetIDOfName(names[i]);
    } catch (...) {
      id = DISPID_UNKNOWN;
    }
    // Stored before the test below, so the slot of the name that failed reads -1. A look-up that
    // throws ends the same way.
    ids[i] = id;
    if (id == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
  }
  return S_OK;
}

HRESULT TQLInterfacedDispatchWrapper::Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args,
                                             Variant* result, TExcepInfo* excepInfo, unsigned* argErr) {
  if (id == DISPID_UNKNOWN) return DISP_E_MEMBERNOTFOUND;
  const TInvokeKind kind = InvokeKindOf(flags);
  if (kind == TInvokeKind::Unsupported) return DISP_E_MEMBERNOTFOUND;
  const bool put = kind == TInvokeKind::Put;
  try {
    if (put) {
      // The value written is the last argument and needs to exist before end() - 1 is formed. For
      // obj.Item(2) = v, args is {2, v}, which splits into index {2} and value v; a plain write
      // has an empty index.
      if (args.empty()) return DISP_E_BADPARAMCOUNT;
      const std::vector<Variant> index(args.begin(), args.end() - 1);
      return InvokeIndexedPropertyPut(id, args.back(), index) ? S_OK : E_FAIL;
    }
    // The member works on a local copy, so the caller's result changes only when the call
    // succeeds.
    Variant local = result ? *result : Variant();
    if (!InvokeMethodOrGet(id, local, args)) return E_FAIL;
    if (result) *result = std::move(local);
    return S_OK;
  } catch (const EDispatchBadParamCount&) {
    return DISP_E_BADPARAMCOUNT;
  } catch (const EVariantTypeCastError&) {
    if (argErr) *argErr = 0;
    return DISP_E_TYPEMISMATCH;
  } catch (...) {
    return DispatchExceptionResult(std::current_exception(), excepInfo);
  }
}

TInvokeKind InvokeKindOf(uint16_t flags) noexcept {
  // Callers may combine the method bit with a read or a write, so it is dropped first:
  // METHOD|PROPERTYGET (3) leaves 2, a read, and METHOD|PROPERTYPUT (5) leaves 4, a write. Flags
  // of 0, or a read mixed with a write (6), fit neither test and are unsupported.
  const uint16_t access = flags & ~DISPATCH_METHOD;
  if (flags == DISPATCH_METHOD || access == DISPATCH_PROPERTYGET) return TInvokeKind::CallOrGet;
  if (access != 0 && (access & ~(DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) == 0) return TInvokeKind::Put;
  return TInvokeKind::Unsupported;
}

DISPID TQLInterfacedDispatchWrapper::GetIDOfName(const String&) { return DISPID_UNKNOWN; }

bool TQLInterfacedDispatchWrapper::InvokeMethodOrGet(DISPID, Variant&, const std::vector<Variant>&) { return false; }

bool TQLInterfacedDispatchWrapper::InvokePropertyPut(DISPID, const Variant&) { return false; }

bool TQLInterfacedDispatchWrapper::InvokeIndexedPropertyPut(DISPID id, const Variant& value,
                                                            const std::vector<Variant>&) {
  return InvokePropertyPut(id, value);
}

void TQLInterfacedDispatchWrapper::CheckArgCount(const std::vector<Variant>& args, size_t count) {
  // Members call this before indexing args; Invoke turns the exception into DISP_E_BADPARAMCOUNT.
  if (args.size() != count)
    throw EDispatchBadParamCount(Format(u"Expected %d argument(s) but got %d", count, args.size()));
}

}  // namespace ql
