// What the sources of the PDF kit's two part libraries share (PdfKitPart.h, PdfRenderPart.h).
// Only the parts include it: the qpdf calls are the kit's, the layout and export the rendering
// part's, the file checks (PdfKitFiles.cpp) both.
#pragma once

#include <string>
#include <vector>

#include "packages/pdf/kit/PageText.h"
#include "packages/pdf/kit/PdfKitPart.h"
#include "platform/rtl/FileSystem.h"

namespace ql::pdfpack::kit {

// Raises for a path that holds no PDF (missing, empty, or without the PDF header).
void CheckPdfFile(const std::string& path);

// Outputs are written through TFileReplacement (platform/rtl/FileSystem.h): a failed conversion
// leaves what was at the target.
using ql::TFileReplacement;

// qpdf: merge and overlay.
int QpdfPageCount(const std::string& path);
void QpdfMerge(const std::vector<std::string>& inputs, const std::string& output, unsigned options);
// Page sizes in points (width, height) of the pages given (from 1).
std::vector<std::pair<double, double>> QpdfPageSizes(const std::string& path, const std::vector<int>& pages);
// Places page 1 of `overlay` with its top left-hand corner at each page's, and writes `output`.
void QpdfOverlay(const std::string& input, const std::string& overlay, const std::vector<int>& pages,
                 const std::string& output);

// cairo and Pango: a one-page PDF of `width` x `height` points with the markup at x, y; and the
// markup flowed through a box over pages.
void LayoutOverlay(const std::string& markup, double width, double height, double x, double y,
                   const std::string& output);
void LayoutDocument(const std::string& markup, double pageWidth, double pageHeight, const double (&box)[4],
                    const std::string& output);

// A rendered page: 32-bit pixels (0xAARRGGBB in native order), rows from the top.
struct TPageImage {
  int Width = 0, Height = 0, Stride = 0;
  const char* Argb = nullptr;
};
// libEMF: one page of `widthPt` x `heightPt` points as a metafile, its text under its picture.
void WriteEmfPage(const TPageImage& image, double widthPt, double heightPt, const std::vector<TTextLine>& lines,
                  TFileReplacement& file);
// libxlsxwriter: a workbook of a sheet per page.
void WriteWorkbook(const std::vector<std::vector<TTextLine>>& pages, const std::string& path);

// poppler and libtiff: the export of every page.
int PopplerExport(const std::string& input, const std::string& output, TExportFormat format);

}  // namespace ql::pdfpack::kit
