// The text zoom editor of property pages: a larger editor for a long value, which the host
// supplies (see DesignSupport.ZoomEdit.Private.h).
#pragma once

#include <cstdint>

#include "base/Text.h"
#include "core/appservices/options/Interfaces.h"

namespace ql {

class TComponent;

// Calls the installed zoom editor with the same arguments; false, and the text unchanged, when the
// host has installed none. The designer's main thread only.
bool EditTextField(TComponent* AOwner, String& stringvalue, bool AUsePerc, bool AUseCurrentForEvaluation,
                   const IStringExpandPtr& AStringExpander, int32_t ICursorPosition);

}  // namespace ql
