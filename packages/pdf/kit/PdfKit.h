// The PDF kit as the actions see it: each call goes to the kit of the part library
// (PdfKitPart.h), opened on the first call. A part that cannot be loaded raises an Exception
// naming why, which the action reports as its failure.
#pragma once

#include "packages/pdf/kit/PdfKitPart.h"

namespace ql::pdfpack::kit {

IPdfKitPart& Kit();

}  // namespace ql::pdfpack::kit
