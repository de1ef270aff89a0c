// The rendering part's one entry (PdfRenderPart.h).
#include "packages/pdf/kit/PdfRenderPart.h"

#include "packages/pdf/kit/PdfKitImpl.h"
#include "platform/rtl/LazyLibrary.h"

namespace ql::pdfpack::kit {

namespace {

class TPdfRender final : public IPdfRenderPart {
 public:
  void LayoutOverlay(const std::string& markup, double width, double height, double x, double y,
                     const std::string& output) override {
    kit::LayoutOverlay(markup, width, height, x, y, output);
  }

  void LayoutDocument(const std::string& markup, double pageWidth, double pageHeight, const double (&box)[4],
                      const std::string& output) override {
    kit::LayoutDocument(markup, pageWidth, pageHeight, box, output);
  }

  int Export(const std::string& input, const std::string& output, TExportFormat format) override {
    return PopplerExport(input, output, format);
  }
};

}  // namespace

}  // namespace ql::pdfpack::kit

QL_MODULE_ENTRY ql::pdfpack::kit::IPdfRenderPart* QLPdfRenderPart() {
  static ql::pdfpack::kit::TPdfRender render;
  return &render;
}
