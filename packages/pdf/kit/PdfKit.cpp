// Opens the PDF kit's part library on first use.
#include "packages/pdf/kit/PdfKit.h"

#include "base/Exception.h"
#include "platform/rtl/LazyLibrary.h"

namespace ql::pdfpack::kit {

IPdfKitPart& Kit() {
  static const TLazyPart<IPdfKitPart> part(reinterpret_cast<const void*>(&Kit), kPdfKitPartFile, "QLPdfKitPart");
  return part.Required(u"The PDF actions");
}

}  // namespace ql::pdfpack::kit
