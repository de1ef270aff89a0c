// The PDF kit is a library of its own, pdfpack-kit.so beside pdfpack.so: PdfKit.cpp opens it when
// a PDF action first needs it, so that loading the package maps none of its libraries. It links
// qpdf alone; the conversions and the drawing of text go on to its rendering part on poppler,
// cairo, Pango and libtiff (PdfRenderPart.h), opened on their first call. This is what the kit
// hands out through its one entry, QLPdfKitPart. Every failure comes back as an Exception with a
// message for the log.
#pragma once

#include <string>
#include <vector>

namespace ql::pdfpack::kit {

inline constexpr const char* kPdfKitPartFile = "pdfpack-kit.so";

// Merge options, a set of bits.
inline constexpr unsigned kMergeOutlines = 1;
inline constexpr unsigned kMergeFormFields = 2;
inline constexpr unsigned kMergeRenameLikeNames = 4;

// The formats an export writes; the PDF actions' output types map onto them.
enum class TExportFormat { Html, Bmp, Jpeg, Text, Tiff, Xhtml, Emf, Excel, Rtf };

// The part's kit, one per process, alive until the process ends. Paths are UTF-8; every file is
// written under a temporary name beside it and renamed over it once complete.
class IPdfKitPart {
 public:
  // Raises for a file that is no PDF, is encrypted or cannot be read.
  virtual int PageCount(const std::string& path) = 0;
  // The pages of the inputs, in order, into a new document written to `output`.
  virtual void Merge(const std::vector<std::string>& inputs, const std::string& output, unsigned options) = 0;
  // Draws the Pango markup with its top left-hand corner at x, y (points from the top left-hand
  // corner of the page) on each of the pages (from 1) and writes the result to `output`, which
  // may be the input itself.
  virtual void DrawMarkup(const std::string& input, const std::string& output, const std::string& markup,
                          const std::vector<int>& pages, double x, double y) = 0;
  // Lays out the markup in a box (points: left, top, width, height) on as many pages of
  // `pageWidth` x `pageHeight` as it takes, into a new PDF.
  virtual void MarkupToPdf(const std::string& markup, const std::string& output, double pageWidth, double pageHeight,
                           const double (&box)[4]) = 0;
  // Every page of the input in the format; one file for the text formats, TIFF and the workbook,
  // one per page for BMP, JPEG and EMF (PageFileName). Answers the number of pages.
  virtual int Export(const std::string& input, const std::string& output, TExportFormat format) = 0;

 protected:
  ~IPdfKitPart() = default;
};

// The file of page `page` of `pageCount` for the formats that write one file per page: the
// output itself for a one-page document, else its name with "_<page>" before the extension.
inline std::string PageFileName(const std::string& output, int page, int pageCount) {
  if (pageCount <= 1) return output;
  const size_t slash = output.rfind('/');
  size_t dot = output.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = output.size();
  return output.substr(0, dot) + "_" + std::to_string(page) + output.substr(dot);
}

}  // namespace ql::pdfpack::kit
