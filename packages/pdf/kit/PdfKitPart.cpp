// The PDF kit's part library on qpdf: its one entry. What needs the rendering stack goes to the
// rendering part, opened here on its first use, so that a merge maps qpdf's library only.
#include "packages/pdf/kit/PdfKitImpl.h"
#include "packages/pdf/kit/PdfRenderPart.h"
#include "platform/rtl/LazyLibrary.h"

namespace ql::pdfpack::kit {

namespace {

IPdfRenderPart& Render() {
  static const TLazyPart<IPdfRenderPart> part(reinterpret_cast<const void*>(&Render), kPdfRenderPartFile,
                                              "QLPdfRenderPart");
  return part.Required(u"The PDF conversions and text");
}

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
    TFileReplacement overlay(output + ".overlay");
    Render().LayoutOverlay(markup, width, height, x, y, overlay.TempPath());
    QpdfOverlay(input, overlay.TempPath(), pages, output);
  }

  void MarkupToPdf(const std::string& markup, const std::string& output, double pageWidth, double pageHeight,
                   const double (&box)[4]) override {
    Render().LayoutDocument(markup, pageWidth, pageHeight, box, output);
  }

  int Export(const std::string& input, const std::string& output, TExportFormat format) override {
    return Render().Export(input, output, format);
  }
};

}  // namespace

}  // namespace ql::pdfpack::kit

QL_MODULE_ENTRY ql::pdfpack::kit::IPdfKitPart* QLPdfKitPart() {
  static ql::pdfpack::kit::TPdfKit kit;
  return &kit;
}
