// Exception base and the OS-error helpers.
#include "base/Exception.h"

#include <cerrno>
#include <cstring>

#include "base/Format.h"

namespace ql {

// The base class keeps the UTF-8 bytes for what(), while message_ keeps the original text for
// Message().
Exception::Exception(const String& message) : std::runtime_error(ToUtf8(message)), message_(message) {}

Exception::~Exception() = default;

String SysErrorMessage(int errorCode) {
  char buf[256];
  // The returned pointer is used, not buf, because the GNU strerror_r may return a static string
  // and leave buf unwritten.
  return FromUtf8(strerror_r(errorCode, buf, sizeof buf));
}

void RaiseLastOSError(int errorCode) {
  throw EOSError(Format(u"System Error.  Code: %d.\n%s", errorCode, SysErrorMessage(errorCode)), errorCode);
}

void RaiseLastOSError() { RaiseLastOSError(errno); }

void AssertionFailed(const char* message, const char* file, int line) {
  throw EAssertionFailed(Format(u"%s (%s, line %d)", FromUtf8(message), FromUtf8(file), line));
}

}  // namespace ql
