// The text-format project writer and the all-or-nothing file replacement under it.
#include "core/project/dsl/ProjectWriterDSL.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Exception.h"
#include "core/project/dsl/DSLWriter.h"
#include "platform/rtl/Classes.h"

namespace ql {

namespace {


mode_t DefaultFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void ReplaceFileContent(const String& fileName, const uint8_t* data, size_t size) {
  std::string target = ToUtf8(fileName);
  // A link stays a link: the file it points to is what gets replaced.
  struct stat st{};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved)) target = resolved;
  }
  const bool exists = ::stat(target.c_str(), &st) == 0;
  const mode_t mode = exists ? (st.st_mode & 07777) : DefaultFileMode();

  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = (slash == std::string::npos ? std::string() : dir) + "." + base + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw EFCreateError(u"Cannot create file \"" + fileName + u"\". " + SysErrorMessage(errno));
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw EWriteError(u"Cannot write file \"" + fileName + u"\". " + SysErrorMessage(err));
  };
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  if (::fchmod(fd, mode) != 0) fail(errno);
  if (::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw EWriteError(u"Cannot write file \"" + fileName + u"\". " + SysErrorMessage(err));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw EFCreateError(u"Cannot create file \"" + fileName + u"\". " + SysErrorMessage(err));
  }
}

bool TDSLProjectWriter::WriteToStream(const TProjectPtr& project, TStream& stream, const TEncoding* encoding,
                                      bool) {
  TDSLWriterFactory::CreateWriter()->WriteToStream(project, stream, encoding);
  return true;
}

bool TDSLProjectWriter::WriteToFile(const TProjectPtr& project, const String& fileName, const TEncoding* encoding) {
  TMemoryStream memory;
  const bool result = WriteToStream(project, memory, encoding, false);
  ReplaceFileContent(fileName, memory.Memory(), static_cast<size_t>(memory.Size()));
  return result;
}

}  // namespace ql
