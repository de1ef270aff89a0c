// The kit's text layout on Pango and cairo: markup drawn at a point of one page, and markup
// flowed through a box over as many pages as it takes, each into a PDF file.
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <memory>

#include "base/Exception.h"
#include "base/Text.h"
#include "packages/pdf/kit/PdfKitImpl.h"

namespace ql::pdfpack::kit {

namespace {

// Applies where the markup names no font of its own.
constexpr const char* kDefaultFont = "Sans 12";

struct TCairoDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
// A PangoLayout is a GObject, so it is released by dropping a reference, not by a free function of
// its own.
struct TGObjectDeleter {
  void operator()(void* o) const { g_object_unref(o); }
};

// A PDF surface of one page size with its drawing context and a layout in the default font.
class TDrawing {
 public:
  // One check after both creations is enough: cairo returns an object in an error state rather
  // than null, and a context made on a failed surface does nothing. The layout copies the font
  // description, so it is freed at once.
  TDrawing(const std::string& path, double width, double height)
      : FSurface(cairo_pdf_surface_create(path.c_str(), width, height)), FCairo(cairo_create(FSurface.get())) {
    Check();
    FLayout.reset(pango_cairo_create_layout(FCairo.get()));
    PangoFontDescription* font = pango_font_description_from_string(kDefaultFont);
    pango_layout_set_font_description(Layout(), font);
    pango_font_description_free(font);
  }

  PangoLayout* Layout() { return static_cast<PangoLayout*>(FLayout.get()); }
  cairo_t* Cairo() { return FCairo.get(); }

  // The markup is parsed once only for its error, since pango_layout_set_markup merely logs a
  // warning and returns nothing. The reason is copied before the GError that owns it is freed.
  void SetMarkup(const std::string& markup) {
    GError* error = nullptr;
    if (!pango_parse_markup(markup.data(), static_cast<int>(markup.size()), 0, nullptr, nullptr, nullptr, &error)) {
      const String reason = FromUtf8(error ? error->message : "unknown reason");
      if (error) g_error_free(error);
      throw Exception(u"The text cannot be laid out: " + reason);
    }
    pango_layout_set_markup(Layout(), markup.data(), static_cast<int>(markup.size()));
  }

  // Finishing writes the rest of the PDF, so write errors can first show here. Call it after the
  // last page and before the file is used; the destructor would close the surface without
  // reporting anything.
  void Finish() {
    cairo_surface_finish(FSurface.get());
    Check();
  }

 private:
  void Check() {
    const cairo_status_t status = cairo_surface_status(FSurface.get());
    if (status != CAIRO_STATUS_SUCCESS)
      throw Exception(u"Cannot draw the PDF page: " + FromUtf8(cairo_status_to_string(status)));
  }

  // Declaration order matters: the context is made from the surface and the layout from the
  // context, and they are destroyed in reverse.
  std::unique_ptr<cairo_surface_t, TCairoDeleter> FSurface;
  std::unique_ptr<cairo_t, TCairoDeleter> FCairo;
  std::unique_ptr<void, TGObjectDeleter> FLayout;
};

}  // namespace

void LayoutOverlay(const std::string& markup, double width, double height, double x, double y,
                   const std::string& output) {
  TDrawing drawing(output, width, height);
  drawing.SetMarkup(markup);
  // The current point becomes the top left-hand corner of the layout, not the baseline of its
  // first line.
  cairo_move_to(drawing.Cairo(), x, y);
  pango_cairo_show_layout(drawing.Cairo(), drawing.Layout());
  cairo_show_page(drawing.Cairo());
  drawing.Finish();
}

void LayoutDocument(const std::string& markup, double pageWidth, double pageHeight, const double (&box)[4],
                    const std::string& output) {
  TFileReplacement file(output);
  {
    TDrawing drawing(file.TempPath(), pageWidth, pageHeight);
    PangoLayout* layout = drawing.Layout();
    // Pango counts in 1/1024 of a unit: a box 80 points wide becomes 81920.
    pango_layout_set_width(layout, static_cast<int>(box[2] * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    drawing.SetMarkup(markup);
    // Line by line: a line that would pass the box's foot starts the next page.
    PangoLayoutIter* lines = pango_layout_get_iter(layout);
    // The height within the whole layout at which the current page's first line starts.
    double pageTop = 0;
    do {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(lines, nullptr, &logical);
      const double top = static_cast<double>(logical.y) / PANGO_SCALE;
      const double bottom = static_cast<double>(logical.y + logical.height) / PANGO_SCALE;
      // With a box 80 high and lines of 18, the fifth line spans 72 to 90 and passes the foot, so
      // pageTop becomes 72 and the line is drawn at the top of the next page. The second condition
      // keeps a line taller than the box on the page it starts, instead of leaving a blank page
      // before it.
      if (bottom - pageTop > box[3] && top > pageTop) {
        cairo_show_page(drawing.Cairo());
        pageTop = top;
      }
      const double baseline = static_cast<double>(pango_layout_iter_get_baseline(lines)) / PANGO_SCALE;
      // Showing a single line draws from its baseline, unlike a whole layout. The line's own x
      // carries its indent and alignment.
      cairo_move_to(drawing.Cairo(), box[0] + static_cast<double>(logical.x) / PANGO_SCALE,
                    box[1] + baseline - pageTop);
      pango_cairo_show_layout_line(drawing.Cairo(), pango_layout_iter_get_line_readonly(lines));
    } while (pango_layout_iter_next_line(lines));
    pango_layout_iter_free(lines);
    cairo_show_page(drawing.Cairo());
    drawing.Finish();
  }
  // The inner block has ended by now, so the surface is closed before its file replaces the
  // target.
  file.Commit();
}

}  // namespace ql::pdfpack::kit
