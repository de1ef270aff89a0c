// Result codes of COM-style calls and their standard texts.
#pragma once

#include <cstdint>

#include "base/Exception.h"
#include "base/Text.h"

namespace ql {

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000Fu);
inline constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

inline bool Succeeded(HRESULT hr) { return hr >= 0; }
inline bool Failed(HRESULT hr) { return hr < 0; }

// The system's text for a result code ("Unknown name.", "Type mismatch.", ...).
String SysErrorMessageForResult(HRESULT hr);

// A failed call, with its result code.
class EOleSysError : public Exception {
 public:
  EOleSysError(const String& message, HRESULT errorCode) : Exception(message), errorCode_(errorCode) {}
  const char* ClassName() const override { return "EOleSysError"; }
  HRESULT ErrorCode() const { return errorCode_; }

 private:
  HRESULT errorCode_;
};

// An exception reported by the called object, with its source and error code.
class EOleException : public EOleSysError {
 public:
  EOleException(const String& message, HRESULT errorCode, const String& source, int code)
      : EOleSysError(message, errorCode), source_(source), code_(code) {}
  const char* ClassName() const override { return "EOleException"; }
  const String& Source() const { return source_; }
  int Code() const { return code_; }

 private:
  String source_;
  int code_;
};

// Raises EOleSysError with the system's text when hr is a failure.
void OleCheck(HRESULT hr);

}  // namespace ql
