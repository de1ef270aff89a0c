// The password feed and the masked command line.
#include "packages/subversion/actions/SvnSecrets.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/Exception.h"
#include "core/foundation/RegularExpression.h"
#include "core/foundation/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace ql::svnpack {

String MaskPassword(const String& commandLine) {
  const String masked =
      RegEx::Replace(commandLine, u"(\\-\\-password \\\".+\\\")|(\\-\\-password [^ ]+)", u"--password [suppressed]");
  return StringReplace(masked, kPasswordFromStdIn, u"--password [suppressed]", TReplaceFlags{rfReplaceAll});
}

TPasswordFeed::~TPasswordFeed() { Close(); }

void TPasswordFeed::Open(const String& password) {
  Close();
  const int fd = memfd_create("svnpass", MFD_CLOEXEC);
  if (fd < 0) throw Exception(u"Unable to hand the password to Subversion: " + FromUtf8(std::strerror(errno)));
  FHandle = fd;
  std::string bytes = ToUtf8(password) + "\n";
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Close();
      throw Exception(u"Unable to hand the password to Subversion: " + FromUtf8(std::strerror(errno)));
    }
    done += static_cast<size_t>(n);
  }
  std::fill(bytes.begin(), bytes.end(), '\0');
}

String TPasswordFeed::InputFile() const { return FHandle < 0 ? String() : u"/proc/self/fd/" + IntToStr(FHandle); }

void TPasswordFeed::Close() {
  if (FHandle >= 0) close(FHandle);
  FHandle = -1;
}

}  // namespace ql::svnpack
