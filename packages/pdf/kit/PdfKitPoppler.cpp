// The kit's export on poppler: pages rendered to BMP, JPEG, EMF (with their text) and one
// multi-page LZW TIFF, and the pages' text as plain text, HTML, XHTML, RTF and a workbook.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

#include "base/Exception.h"
#include "base/Text.h"
#include "packages/pdf/kit/PdfKitImpl.h"
#include "packages/pdf/kit/RtfWriter.h"

namespace ql::pdfpack::kit {

namespace {

// Pages are rendered at the resolution of a screen, as the positions of the insert-text action
// count pixels.
constexpr double kDpi = 96.0;

void Quiet(const std::string&, void*) {}

// Opens a document for the export. The file check comes first, so that a path which is no regular
// file or holds no PDF header is refused before poppler opens it.
std::unique_ptr<poppler::document> Load(const std::string& path) {
  static std::once_flag once;
  // The library writes its complaints to the standard error; the exception says what counts.
  std::call_once(once, [] { poppler::set_debug_error_function(Quiet, nullptr); });
  CheckPdfFile(path);
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
  if (!doc) throw Exception(u"Cannot read the PDF file " + FromUtf8(path));
  // An encrypted document is refused even if poppler could open it without a password.
  if (doc->is_locked() || doc->is_encrypted()) throw Exception(u"The PDF file is encrypted: " + FromUtf8(path));
  return doc;
}

// Renders a page at kDpi both ways: 600 points across become 800 pixels. The fixed ARGB format
// matters, since the BMP, TIFF and EMF writers read each pixel as one 32-bit value.
poppler::image Render(const poppler::page& page) {
  poppler::page_renderer renderer;
  renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
  renderer.set_image_format(poppler::image::format_argb32);
  poppler::image image = renderer.render_page(&page, kDpi, kDpi);
  if (!image.is_valid()) throw Exception(u"Cannot render the page");
  return image;
}

// Appends the low `bytes` bytes of the value, lowest first, whatever the machine's own order: 54
// in 4 bytes gives 36 00 00 00 in hexadecimal.
void PutLE(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A 32-bit bitmap, rows from the bottom up; the renderer's pixels are in the file's byte order.
void WriteBmp(const poppler::image& image, TFileReplacement& file) {
  const uint32_t width = static_cast<uint32_t>(image.width()), height = static_cast<uint32_t>(image.height());
  // At four bytes a pixel each row is already a multiple of four long, as the format demands, so
  // no padding is added. A picture of 10 x 10 pixels has 400 bytes of pixels and makes a file of
  // 454.
  const uint32_t rowBytes = width * 4, pixelBytes = rowBytes * height;
  std::string out;
  out.reserve(54 + pixelBytes);
  out += "BM";
  // The pixels start at 54, after the file header of 14 bytes and the information header of 40.
  PutLE(out, 54 + pixelBytes, 4);
  PutLE(out, 0, 4);
  PutLE(out, 54, 4);
  PutLE(out, 40, 4);
  PutLE(out, width, 4);
  // A positive height tells readers that the bottom row comes first, which the loop below must
  // match.
  PutLE(out, height, 4);
  PutLE(out, 1, 2);
  PutLE(out, 32, 2);
  PutLE(out, 0, 4);
  PutLE(out, pixelBytes, 4);
  PutLE(out, 3780, 4);  // 96 dots per inch in dots per metre
  PutLE(out, 3780, 4);
  PutLE(out, 0, 4);
  PutLE(out, 0, 4);
  // Testing before the decrement lets the unsigned counter run from height - 1 down to 0 without
  // wrapping. Only rowBytes are copied, so any padding at the end of the image's rows stays out of
  // the file.
  for (uint32_t row = height; row-- > 0;) out.append(image.const_data() + row * image.bytes_per_row(), rowBytes);
  file.Write(out);
}

// Every page into one TIFF, one directory per page, RGB with LZW compression.
void WriteTiff(poppler::document& doc, const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) throw Exception(u"Cannot create " + FromUtf8(path));
  // Closes the file on every way out, including the exceptions below. On success it is closed
  // before the caller commits the temporary file.
  std::unique_ptr<TIFF, void (*)(TIFF*)> closer(tiff, TIFFClose);
  const int count = doc.pages();
  std::vector<uint8_t> row;
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<poppler::page> page(doc.create_page(i));
    if (!page) throw Exception(u"Cannot read page " + FromUtf8(std::to_string(i + 1)));
    const poppler::image image = Render(*page);
    const uint32_t width = static_cast<uint32_t>(image.width()), height = static_cast<uint32_t>(image.height());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The predictor is a tag of the LZW codec, so the compression has to be set before it. Storing
    // differences between neighbouring pixels helps LZW on even areas.
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // Passing 0 leaves the strip size to the library, which works it out from the width and sample
    // layout, so those tags must be set by now.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(kDpi));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(kDpi));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    // Page numbers count from 0 here, unlike those in the messages.
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(i), static_cast<uint16_t>(count));
    // Pages may differ in width, so the row is sized anew for each.
    row.resize(width * 3);
    for (uint32_t y = 0; y < height; ++y) {
      const auto* argb = reinterpret_cast<const uint32_t*>(image.const_data() + y * image.bytes_per_row());
      for (uint32_t x = 0; x < width; ++x) {
        // Pixels are 0xAARRGGBB: 0xFF102030 is written as the bytes 10 20 30, red first, and the
        // alpha is dropped.
        row[x * 3] = static_cast<uint8_t>(argb[x] >> 16);
        row[x * 3 + 1] = static_cast<uint8_t>(argb[x] >> 8);
        row[x * 3 + 2] = static_cast<uint8_t>(argb[x]);
      }
      if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) throw Exception(u"Cannot write " + FromUtf8(path));
    }
    // Ends this page's directory and begins a new one, which is why the tags are set again for
    // every page.
    if (!TIFFWriteDirectory(tiff)) throw Exception(u"Cannot write " + FromUtf8(path));
  }
}

// The default rectangle selects the whole page, and the physical layout keeps columns apart with
// spaces. The result ends in exactly one line feed: a page ending in "\n\f" loses both and gets
// one back, and a page without text gives a single line feed.
std::string PageText(const poppler::page& page) {
  const poppler::byte_array bytes = page.text(poppler::rectf(), poppler::page::physical_layout).to_utf8();
  std::string text(bytes.begin(), bytes.end());
  // The library may end a page's text with a form feed of its own; the export puts one between pages.
  while (!text.empty() && (text.back() == '\f' || text.back() == '\n')) text.pop_back();
  return text + '\n';
}

// The page's words with their boxes, in points from the top left-hand corner, laid out in lines.
std::vector<TTextLine> PageLines(const poppler::page& page) {
  // LayOutLines groups the words into lines and cells. It needs each word's four edges and whether
  // a space follows it; the workbook, RTF and EMF outputs all take their text from here.
  std::vector<TWord> words;
  for (const poppler::text_box& box : page.text_list()) {
    const poppler::byte_array bytes = box.text().to_utf8();
    const poppler::rectf r = box.bbox();
    words.push_back(
        {std::string(bytes.begin(), bytes.end()), r.left(), r.top(), r.right(), r.bottom(), box.has_space_after()});
  }
  return LayOutLines(std::move(words));
}

// The index counts from 0, the page number in the message from 1.
std::unique_ptr<poppler::page> PageOf(poppler::document& doc, int index) {
  std::unique_ptr<poppler::page> page(doc.create_page(index));
  if (!page) throw Exception(u"Cannot read page " + FromUtf8(std::to_string(index + 1)));
  return page;
}

// Works byte by byte, which is sound for UTF-8 because the bytes of a multi-byte character never
// equal an ASCII one. Form feeds are dropped, as XML 1.0 does not allow them.
std::string HtmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\f': break;
      default: out += c;
    }
  }
  return out;
}

// The two kinds differ only in their opening and meta tag. The body is shared, so it must stay
// well-formed XML with every tag closed.
std::string HtmlDocument(poppler::document& doc, const std::string& title, bool xhtml) {
  std::string out = xhtml ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML "
                            "1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n<html "
                            "xmlns=\"http://www.w3.org/1999/xhtml\">\n"
                          : "<!DOCTYPE html>\n<html>\n";
  out += xhtml ? "<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\n"
               : "<head>\n<meta charset=\"UTF-8\">\n";
  out += "<title>" + HtmlEscaped(title) + "</title>\n</head>\n<body>\n";
  for (int i = 0; i < doc.pages(); ++i) {
    std::unique_ptr<poppler::page> page(doc.create_page(i));
    if (!page) throw Exception(u"Cannot read page " + FromUtf8(std::to_string(i + 1)));
    // The pre element keeps the spaces and line breaks by which PageText lays out columns. Each
    // page can be reached by its id: page1, page2 and so on.
    out += "<div class=\"page\" id=\"page" + std::to_string(i + 1) + "\">\n<pre>" + HtmlEscaped(PageText(*page)) +
           "</pre>\n</div>\n";
  }
  return out + "</body>\n</html>\n";
}

}  // namespace

// Writes the document in one format and returns its page count, however many files that makes. A
// failure on any page raises before the first target is replaced, since each case finishes
// producing its output before it commits.
int PopplerExport(const std::string& input, const std::string& output, TExportFormat format) {
  std::unique_ptr<poppler::document> doc = Load(input);
  const int count = doc->pages();
  const size_t slash = input.rfind('/');
  // The title is the input's file name with its extension: "/tmp/in.pdf" gives "in.pdf".
  const std::string title = slash == std::string::npos ? input : input.substr(slash + 1);
  switch (format) {
    case TExportFormat::Emf: {
      // Holds every page's replacement open until the last page is written; committing inside the
      // loop would leave a mix of new and old files if a later page failed.
      std::vector<std::unique_ptr<TFileReplacement>> files;
      for (int i = 0; i < count; ++i) {
        std::unique_ptr<poppler::page> page = PageOf(*doc, i);
        const poppler::image image = Render(*page);
        // For out.emf, three pages give out_1.emf to out_3.emf, while a single page goes to
        // out.emf itself.
        files.push_back(std::make_unique<TFileReplacement>(PageFileName(output, i + 1, count)));
        // The picture's own size, so that a turned page keeps its shape.
        WriteEmfPage({image.width(), image.height(), image.bytes_per_row(), image.const_data()},
                     image.width() * 72.0 / kDpi, image.height() * 72.0 / kDpi, PageLines(*page), *files.back());
      }
      for (auto& file : files) file->Commit();
      break;
    }
    case TExportFormat::Excel:
    case TExportFormat::Rtf: {
      std::vector<std::vector<TTextLine>> pages;
      // The text of all pages is gathered before the output is opened, so an unreadable page fails
      // before any file is made.
      for (int i = 0; i < count; ++i) pages.push_back(PageLines(*PageOf(*doc, i)));
      TFileReplacement file(output);
      if (format == TExportFormat::Excel)
        WriteWorkbook(pages, file.TempPath());
      else
        file.Write(RtfDocument(pages));
      // The workbook writer fills the temporary file by its path and RTF goes through the
      // replacement itself; both need this commit to reach the target.
      file.Commit();
      break;
    }
    case TExportFormat::Bmp:
    case TExportFormat::Jpeg: {
      // Every page's file is written before any of them replaces what was there.
      std::vector<std::unique_ptr<TFileReplacement>> files;
      for (int i = 0; i < count; ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        if (!page) throw Exception(u"Cannot read page " + FromUtf8(std::to_string(i + 1)));
        const poppler::image image = Render(*page);
        // The replacement joins the list before it is written, so that the list owns it if the
        // writing throws.
        files.push_back(std::make_unique<TFileReplacement>(PageFileName(output, i + 1, count)));
        if (format == TExportFormat::Bmp)
          WriteBmp(image, *files.back());
        else if (!image.save(files.back()->TempPath(), "jpeg", static_cast<int>(kDpi)))
          throw Exception(u"Cannot write " + FromUtf8(PageFileName(output, i + 1, count)));
      }
      for (auto& file : files) file->Commit();
      break;
    }
    case TExportFormat::Tiff: {
      TFileReplacement file(output);
      WriteTiff(*doc, file.TempPath());
      file.Commit();
      break;
    }
    case TExportFormat::Text: {
      std::string text;
      for (int i = 0; i < count; ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        if (!page) throw Exception(u"Cannot read page " + FromUtf8(std::to_string(i + 1)));
        text += PageText(*page);
        // The form feed follows every page, the last included: pages "A" and "B" become
        // "A\n\fB\n\f".
        text += '\f';
      }
      // The text is complete in memory by now, so a page that cannot be read leaves the target
      // untouched.
      CurrentFileSystem().ReplaceFile(output, text);
      break;
    }
    case TExportFormat::Html:
    case TExportFormat::Xhtml: {
      // The whole document is built as an argument, before the call that replaces the target.
      CurrentFileSystem().ReplaceFile(output, HtmlDocument(*doc, title, format == TExportFormat::Xhtml));
      break;
    }
  }
  return count;
}

}  // namespace ql::pdfpack::kit
