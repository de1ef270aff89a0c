// The workbook output on libxlsxwriter: a sheet per page ("Page 1", ...), a row per line of text,
// a cell per column of it; plain numbers as numbers.
#include <xlsxwriter.h>

#include "base/Exception.h"
#include "base/Text.h"
#include "packages/pdf/kit/PdfKitImpl.h"

namespace ql::pdfpack::kit {

void WriteWorkbook(const std::vector<std::vector<TTextLine>>& pages, const std::string& path) {
  lxw_workbook* book = workbook_new(path.c_str());
  if (!book) throw Exception(u"Cannot create " + FromUtf8(path));
  lxw_error failed = LXW_NO_ERROR;
  size_t page = 0;
  for (; page < pages.size(); ++page) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, ("Page " + std::to_string(page + 1)).c_str());
    if (!sheet) failed = LXW_ERROR_MEMORY_MALLOC_FAILED;
    for (size_t r = 0; r < pages[page].size() && failed == LXW_NO_ERROR; ++r) {
      const TTextLine& line = pages[page][r];
      for (size_t c = 0; c < line.size() && failed == LXW_NO_ERROR; ++c) {
        const auto row = static_cast<lxw_row_t>(r);
        const auto col = static_cast<lxw_col_t>(c);
        double number = 0;
        failed = PlainNumber(line[c].Text, number)
                     ? worksheet_write_number(sheet, row, col, number, nullptr)
                     : worksheet_write_string(sheet, row, col, line[c].Text.c_str(), nullptr);
      }
    }
    if (failed != LXW_NO_ERROR) break;
  }
  // Closing frees the workbook, and writes what it holds to the temporary file the caller drops.
  const lxw_error closed = workbook_close(book);
  if (failed != LXW_NO_ERROR)
    throw Exception(u"Cannot write page " + FromUtf8(std::to_string(page + 1)) + u" into " + FromUtf8(path) + u": " +
                    FromUtf8(lxw_strerror(failed)));
  if (closed != LXW_NO_ERROR)
    throw Exception(u"Cannot write " + FromUtf8(path) + u": " + FromUtf8(lxw_strerror(closed)));
}

}  // namespace ql::pdfpack::kit
