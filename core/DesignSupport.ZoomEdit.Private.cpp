// The host's text zoom editor.
#include "core/DesignSupport.ZoomEdit.Private.h"

namespace ql {

TEditTextFieldFunc EditTextFieldFunc;

}  // namespace ql
