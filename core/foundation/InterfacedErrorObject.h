// Base of objects whose interface methods never let an exception escape: a failure becomes error
// information on the calling thread plus a failure code, as COM callers expect.
#pragma once

#include <cstdint>
#include <exception>

#include "base/Text.h"
#include "core/foundation/WeakReference.h"
#include "platform/com/ComTypes.h"
#include "platform/rtl/Guid.h"

namespace ql {

// The error information a failed safe-call method leaves on its thread.
struct TSafeCallErrorInfo {
  TGUID IID;
  String Source;
  String Description;
  String HelpFile;
};

// Takes the error information left on this thread, clearing it. False when there is none.
bool TakeSafeCallErrorInfo(TSafeCallErrorInfo& info);

// Tells a caller whether the error information of an interface is meaningful.
class ISupportErrorInfo {
 public:
  virtual ~ISupportErrorInfo() = default;
  // S_OK when iid is the id under which this object reports errors, otherwise S_FALSE.
  virtual HRESULT InterfaceSupportsErrorInfo(const TGUID& iid) const = 0;
};

// Weak-referenced base for objects with safe-call methods. Each instance reports its errors under
// its own fresh id (FMyID).
// Thread-safety: FMyID is fixed at construction; error information is per thread.
class TInterfacedErrorObject : public TWeakReferencedObject, public ISupportErrorInfo {
 public:
  TInterfacedErrorObject();
  ~TInterfacedErrorObject() override;

  HRESULT InterfaceSupportsErrorInfo(const TGUID& iid) const override;

 protected:
  // Runs the body of a safe-call method; an exception it raises becomes error information on this
  // thread and the returned failure code.
  template <class F>
  HRESULT SafeCall(F&& body) noexcept {
    try {
      body();
      return S_OK;
    } catch (...) {
      return SafeCallException(std::current_exception());
    }
  }

  // Records the exception (description = its message, error id = FMyID, empty source and help
  // file) and yields the failure code.
  virtual HRESULT SafeCallException(std::exception_ptr error) noexcept;

 private:
  TGUID FMyID;
};

}  // namespace ql
