// The hook through which the host installs its text zoom editor.
#pragma once

#include <cstdint>
#include <functional>

#include "base/Text.h"
#include "core/appservices/options/Interfaces.h"

namespace ql {

class TComponent;

// Edits stringvalue in place; true when the user confirmed.
using TEditTextFieldFunc =
    std::function<bool(TComponent* AOwner, String& stringvalue, bool AUsePerc, bool AUseCurrentForEvaluation,
                       const IStringExpandPtr& AStringExpander, int32_t ICursorPosition)>;
// Empty until the host assigns it; the designer's main thread only.
extern TEditTextFieldFunc EditTextFieldFunc;

}  // namespace ql
