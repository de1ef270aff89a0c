// The host's text zoom editor.
#include "core/design/DesignSupport.ZoomEdit.Private.h"

namespace ql {

TEditTextFieldFunc EditTextFieldFunc;

}  // namespace ql
