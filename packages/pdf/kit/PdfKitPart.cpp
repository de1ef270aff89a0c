// The PDF kit's part library: its one entry and the checks every operation shares.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/Exception.h"
#include "base/Text.h"
#include "packages/pdf/kit/PdfKitImpl.h"
#include "platform/rtl/LazyLibrary.h"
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

namespace {

class TPdfKit final : public IPdfKitPart {
 public:
  int PageCount(const std::string& path) override { return QpdfPageCount(path); }

  void Merge(const std::vector<std::string>& inputs, const std::string& output, unsigned options) override {
    QpdfMerge(inputs, output, options);
  }

  void DrawMarkup(const std::string& input, const std::string& output, const std::string& markup,
                  const std::vector<int>& pages, double x, double y) override {
    // One overlay as large as the largest page, placed at each page's top left-hand corner.
    double width = 1, height = 1;
    for (const auto& [w, h] : QpdfPageSizes(input, pages)) {
      if (w > width) width = w;
      if (h > height) height = h;
    }
    TOutputFile overlay(output + ".overlay");
    LayoutOverlay(markup, width, height, x, y, overlay.Temp());
    QpdfOverlay(input, overlay.Temp(), pages, output);
  }

  void MarkupToPdf(const std::string& markup, const std::string& output, double pageWidth, double pageHeight,
                   const double (&box)[4]) override {
    LayoutDocument(markup, pageWidth, pageHeight, box, output);
  }

  int Export(const std::string& input, const std::string& output, TExportFormat format) override {
    return PopplerExport(input, output, format);
  }
};

}  // namespace

}  // namespace ql::pdfpack::kit

QL_MODULE_ENTRY ql::pdfpack::kit::IPdfKitPart* QLPdfKitPart() {
  static ql::pdfpack::kit::TPdfKit kit;
  return &kit;
}
