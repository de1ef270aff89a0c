// The text zoom editor.
#include "core/design/DesignSupport.ZoomEdit.h"

#include "core/design/DesignSupport.ZoomEdit.Private.h"

namespace ql {

bool EditTextField(TComponent* AOwner, String& stringvalue, bool AUsePerc, bool AUseCurrentForEvaluation,
                   const IStringExpandPtr& AStringExpander, int32_t ICursorPosition) {
  // Calling an empty std::function throws std::bad_function_call, so a host without a zoom editor
  // is answered here, before stringvalue can be touched.
  if (!EditTextFieldFunc) return false;
  return EditTextFieldFunc(AOwner, stringvalue, AUsePerc, AUseCurrentForEvaluation, AStringExpander, ICursorPosition);
}

}  // namespace ql
