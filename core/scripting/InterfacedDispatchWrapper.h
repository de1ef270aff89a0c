// The base of the hand-written automation objects that scripts and custom actions reach by name.
#pragma once

#include "core/foundation/InterfacedErrorObject.h"
#include "platform/com/Dispatch.h"

namespace ql {

// Wrong number of arguments for a member (answers DISP_E_BADPARAMCOUNT).
QL_DECLARE_EXCEPTION(EDispatchBadParamCount, Exception);

// Derived classes map names to ids and serve calls. Nothing they raise crosses Invoke: an
// argument-count error answers DISP_E_BADPARAMCOUNT, a failed variant conversion
// DISP_E_TYPEMISMATCH, any other exception DISP_E_EXCEPTION with the exception's message as the
// description, its class name as the source and code 9999. Thread-safety: that of the subclass.
class TQLInterfacedDispatchWrapper : public TInterfacedErrorObject, public IDispatch {
 public:
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override;
  HRESULT Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result, TExcepInfo* excepInfo,
                 unsigned* argErr) override;

  static constexpr uint16_t kExceptionCode = 9999;

 protected:
  // -1 for a name the object does not know.
  virtual DISPID GetIDOfName(const String& name);
  // A method call or property read; false when the id is not served.
  virtual bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args);
  // A property write; false when the id is not served.
  virtual bool InvokePropertyPut(DISPID id, const Variant& value);

  // Raises EDispatchBadParamCount unless args holds exactly `count` items.
  static void CheckArgCount(const std::vector<Variant>& args, size_t count);
};

}  // namespace ql
