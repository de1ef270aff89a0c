// Opens the PDF kit's part library on first use.
#include "packages/pdf/kit/PdfKit.h"

#include "base/Exception.h"
#include "platform/rtl/LazyLibrary.h"

namespace ql::pdfpack::kit {

IPdfKitPart& Kit() {
  static const TLazyModule module =
      LoadModuleBeside(reinterpret_cast<const void*>(&Kit), kPdfKitPartFile, "QLPdfKitPart");
  if (!module.Entry) throw Exception(u"The PDF actions cannot run: " + module.Problem);
  static IPdfKitPart* const kit = reinterpret_cast<IPdfKitPart* (*)()>(module.Entry)();
  return *kit;
}

}  // namespace ql::pdfpack::kit
