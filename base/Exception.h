// The base of every exception class of the system, and the run-time library's standard ones.
#pragma once

#include <stdexcept>

#include "base/Text.h"

namespace ql {

// Carries a plain English message. what() gives it in UTF-8.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const String& message);
  explicit Exception(const char* message) : Exception(FromUtf8(message)) {}
  ~Exception() override;

  const String& Message() const { return message_; }
  // The class name as a user sees it in messages ("EConvertError").
  virtual const char* ClassName() const { return "Exception"; }

 private:
  String message_;
};

}  // namespace ql

// Declares an exception class that adds nothing but its name.
#define QL_DECLARE_EXCEPTION(Name, Base)                     \
  class Name : public Base {                                 \
   public:                                                   \
    using Base::Base;                                        \
    const char* ClassName() const override { return #Name; } \
  }

namespace ql {

// Stand-ins for the run-time library's exception classes that the Parts name.
QL_DECLARE_EXCEPTION(EConvertError, Exception);
QL_DECLARE_EXCEPTION(EArgumentException, Exception);
QL_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException);
QL_DECLARE_EXCEPTION(EArgumentNilException, EArgumentException);
QL_DECLARE_EXCEPTION(EInvalidOperation, Exception);
QL_DECLARE_EXCEPTION(EInvalidPointer, Exception);
QL_DECLARE_EXCEPTION(EInvalidCast, Exception);
QL_DECLARE_EXCEPTION(EAssertionFailed, Exception);
QL_DECLARE_EXCEPTION(EListError, Exception);
QL_DECLARE_EXCEPTION(EStringListError, Exception);
QL_DECLARE_EXCEPTION(EStreamError, Exception);
QL_DECLARE_EXCEPTION(EFCreateError, EStreamError);
QL_DECLARE_EXCEPTION(EFOpenError, EStreamError);
QL_DECLARE_EXCEPTION(EReadError, EStreamError);
QL_DECLARE_EXCEPTION(EWriteError, EStreamError);
QL_DECLARE_EXCEPTION(EEncodingError, Exception);
QL_DECLARE_EXCEPTION(EInOutError, Exception);
QL_DECLARE_EXCEPTION(ERangeError, Exception);
QL_DECLARE_EXCEPTION(ENotSupportedException, Exception);
QL_DECLARE_EXCEPTION(ENotImplemented, Exception);
QL_DECLARE_EXCEPTION(EAbort, Exception);
QL_DECLARE_EXCEPTION(EAbstractError, Exception);

// An operating-system call failed; carries errno.
class EOSError : public Exception {
 public:
  EOSError(const String& message, int errorCode) : Exception(message), errorCode_(errorCode) {}
  const char* ClassName() const override { return "EOSError"; }
  int ErrorCode() const { return errorCode_; }

 private:
  int errorCode_;
};

// The system's text for an errno value (thread-safe).
String SysErrorMessage(int errorCode);

// Raises EOSError for errno with the system's text ("System Error.  Code: 2.\nNo such file...").
[[noreturn]] void RaiseLastOSError(int errorCode);
[[noreturn]] void RaiseLastOSError();

// Raises EAssertionFailed "<message> (<file>, line <n>)" as assertions of the platform do.
[[noreturn]] void AssertionFailed(const char* message, const char* file, int line);

}  // namespace ql

#define QL_ASSERT(cond)                                                          \
  do {                                                                           \
    if (!(cond)) ::ql::AssertionFailed("Assertion failure", __FILE__, __LINE__); \
  } while (0)
