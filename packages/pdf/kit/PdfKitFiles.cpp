// The file check both halves of the kit share; each part library has its own copy.
#include <unistd.h>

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

}  // namespace ql::pdfpack::kit
