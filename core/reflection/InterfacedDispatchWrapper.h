// The base of the hand-written automation objects that scripts and custom actions reach by name,
// and the one place where a failure inside a member becomes the script error an engine reports.
#pragma once

#include <exception>

#include "core/foundation/InterfacedErrorObject.h"
#include "platform/com/Dispatch.h"

namespace ql {

// Wrong number of arguments for a member (answers DISP_E_BADPARAMCOUNT).
QL_DECLARE_EXCEPTION(EDispatchBadParamCount, Exception);

// The code a member's failure carries in its exception information.
inline constexpr uint16_t kDispatchExceptionCode = 9999;

// What Invoke answers for an exception that ended a member: DISP_E_EXCEPTION with code 9999, the
// message as the description and the exception's class name as the source. Every exception is
// answered so, whatever its class: nothing may unwind into an engine.
HRESULT DispatchExceptionResult(std::exception_ptr error, TExcepInfo* excepInfo) noexcept;

// What an Invoke's flags ask for: a method call or a read, a write (PUT or PUTREF), or nothing
// a dispatch object serves.
enum class TInvokeKind { CallOrGet, Put, Unsupported };
TInvokeKind InvokeKindOf(uint16_t flags) noexcept;

class TQLInterfacedDispatchWrapper;

// Answers the object behind a hand-written dispatch ({41DA31F8-DE29-490D-9193-A9F6C7E57A78}).
class IQLDispatchWrapper {
 public:
  virtual ~IQLDispatchWrapper() = default;
  virtual TQLInterfacedDispatchWrapper* GetImplementation() = 0;
};

// Derived classes map names to ids and serve calls. Invoke answers DISP_E_MEMBERNOTFOUND for id -1
// and for flags that are neither a call, a read nor a write, E_FAIL when the derived class does not
// serve the id, and turns what a member raises into a result: an argument-count error
// DISP_E_BADPARAMCOUNT, a failed variant conversion DISP_E_TYPEMISMATCH, anything else
// DISP_E_EXCEPTION (DispatchExceptionResult). Thread-safety: that of the subclass.
class TQLInterfacedDispatchWrapper : public TInterfacedErrorObject, public IDispatch, public IQLDispatchWrapper {
 public:
  // Each name in turn; the first unknown one ends the call with DISP_E_UNKNOWNNAME and leaves the
  // later entries as they were. No names: DISP_E_UNKNOWNNAME.
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override;
  HRESULT Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result, TExcepInfo* excepInfo,
                 unsigned* argErr) override;
  TQLInterfacedDispatchWrapper* GetImplementation() override { return this; }

  static constexpr uint16_t kExceptionCode = kDispatchExceptionCode;

 protected:
  // -1 for a name the object does not know.
  virtual DISPID GetIDOfName(const String& name);
  // A method call or property read; false when the id is not served.
  virtual bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args);
  // A property write; false when the id is not served.
  virtual bool InvokePropertyPut(DISPID id, const Variant& value);
  // A property write with index arguments before the value (`obj.Item(2) = v`); the base hands the
  // value to InvokePropertyPut.
  virtual bool InvokeIndexedPropertyPut(DISPID id, const Variant& value, const std::vector<Variant>& index);

  // Raises EDispatchBadParamCount unless args holds exactly `count` items.
  static void CheckArgCount(const std::vector<Variant>& args, size_t count);
};

}  // namespace ql
