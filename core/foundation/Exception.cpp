// Exception base and the OS-error helpers.
#include "core/foundation/Exception.h"

#include <cerrno>
#include <cstring>

#include "core/foundation/Format.h"

namespace ql {

// Stores each message as UTF-8 for what() and as the given String, and turns error numbers and
// failed assertions into typed exceptions.
Exception::Exception(const String& message) : std::runtime_error(ToUtf8(message)), message_(message) {}

Exception::~Exception() = default;

void RaiseLastOSError(int errorCode) {
  char buf[256];
  // This form of strerror_r may return a static text and leave buf untouched, so only the returned
  // pointer is used.
  const char* text = strerror_r(errorCode, buf, sizeof buf);
  throw EOSError(Format(u"System Error.  Code: %d.\n%s", errorCode, FromUtf8(text)), errorCode);
}

void RaiseLastOSError() { RaiseLastOSError(errno); }

void AssertionFailed(const char* message, const char* file, int line) {
  throw EAssertionFailed(Format(u"%s (%s, line %d)", FromUtf8(message), FromUtf8(file), line));
}

}  // namespace ql
