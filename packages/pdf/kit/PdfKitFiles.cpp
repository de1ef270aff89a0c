// The checks and the output file both halves of the kit share; each part library has its own copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/Exception.h"
#include "base/Text.h"
#include "packages/pdf/kit/PdfKitImpl.h"
#include "platform/rtl/FileSystem.h"

namespace ql::pdfpack::kit {

void CheckPdfFile(const std::string& path) {
  // The libraries open the path again; a FIFO or a device would hold them (and the build) forever.
  const int fd = OpenRegularFile(path);
  char head[1024];
  const ssize_t n = read(fd, head, sizeof head);
  close(fd);
  if (n <= 0) throw Exception(u"The file is empty, not a PDF file: " + FromUtf8(path));
  // Readers accept the header anywhere in the first kilobyte.
  if (memmem(head, static_cast<size_t>(n), "%PDF-", 5) == nullptr)
    throw Exception(u"Not a PDF file: " + FromUtf8(path));
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wbe");
  if (!f) throw Exception(u"Cannot create " + FromUtf8(path));
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !ok) throw Exception(u"Cannot write " + FromUtf8(path));
}

TOutputFile::TOutputFile(std::string path) : FPath(std::move(path)) {
  const size_t slash = FPath.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : FPath.substr(0, slash + 1);
  FTemp = dir + "." + FPath.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
  const int fd = mkostemp(FTemp.data(), O_CLOEXEC);
  if (fd < 0) throw Exception(u"Cannot create " + FromUtf8(FPath) + u": " + FromUtf8(std::strerror(errno)));
  close(fd);
}

TOutputFile::~TOutputFile() {
  if (!FDone) unlink(FTemp.c_str());
}

void TOutputFile::Commit() {
  // The new file keeps the mode a new file gets rather than the temporary file's 0600.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(FTemp.c_str(), 0666 & ~mask);
  if (rename(FTemp.c_str(), FPath.c_str()) != 0)
    throw Exception(u"Cannot write " + FromUtf8(FPath) + u": " + FromUtf8(std::strerror(errno)));
  FDone = true;
}

}  // namespace ql::pdfpack::kit
