// The rendering half of the PDF kit, on poppler, cairo, Pango and libtiff: a library of its own,
// pdfpack-render.so beside pdfpack-kit.so, which the kit opens the first time a conversion or an
// insertion of text needs it. A merge needs qpdf alone and so maps none of these libraries. This
// is what the part hands out through its one entry, QLPdfRenderPart; every failure comes back as
// an Exception with a message for the log.
#pragma once

#include <string>

#include "packages/pdf/kit/PdfKitPart.h"

namespace ql::pdfpack::kit {

inline constexpr const char* kPdfRenderPartFile = "pdfpack-render.so";

// One per process, alive until the process ends; the calls are those of PdfKitImpl.h.
class IPdfRenderPart {
 public:
  virtual void LayoutOverlay(const std::string& markup, double width, double height, double x, double y,
                             const std::string& output) = 0;
  virtual void LayoutDocument(const std::string& markup, double pageWidth, double pageHeight, const double (&box)[4],
                              const std::string& output) = 0;
  virtual int Export(const std::string& input, const std::string& output, TExportFormat format) = 0;

 protected:
  ~IPdfRenderPart() = default;
};

}  // namespace ql::pdfpack::kit
