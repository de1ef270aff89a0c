// Standard texts of result codes.
#include "platform/com/ComTypes.h"

#include "base/Format.h"

namespace ql {

// Known codes map to fixed texts and the rest to their hexadecimal value, so the result is never
// blank. OleCheck puts this text into the exception it throws.
String SysErrorMessageForResult(HRESULT hr) {
  switch (hr) {
    case S_OK: return u"The operation completed successfully.";
    case E_NOTIMPL: return u"Not implemented";
    case E_NOINTERFACE: return u"No such interface supported";
    case E_POINTER: return u"Invalid pointer";
    case E_FAIL: return u"Unspecified error";
    case E_UNEXPECTED: return u"Catastrophic failure";
    case E_INVALIDARG: return u"The parameter is incorrect.";
    case DISP_E_UNKNOWNINTERFACE: return u"Unknown interface.";
    case DISP_E_MEMBERNOTFOUND: return u"Member not found.";
    case DISP_E_PARAMNOTFOUND: return u"Parameter not found.";
    case DISP_E_TYPEMISMATCH: return u"Type mismatch.";
    case DISP_E_UNKNOWNNAME: return u"Unknown name.";
    case DISP_E_BADVARTYPE: return u"Bad variable type.";
    case DISP_E_EXCEPTION: return u"Exception occurred.";
    case DISP_E_BADINDEX: return u"Invalid index.";
    case DISP_E_BADPARAMCOUNT: return u"Invalid number of parameters.";
    case DISP_E_PARAMNOTOPTIONAL: return u"Parameter not optional.";
    case RPC_E_DISCONNECTED: return u"The object invoked has disconnected from its clients.";
    case REGDB_E_CLASSNOTREG: return u"Class not registered";
    // The cast shows the bit pattern of a negative code, padded to eight digits: 0x800A01C2 gives
    // "Error 800A01C2".
    default: return Format(u"Error %.8X", static_cast<uint32_t>(hr));
  }
}

void OleCheck(HRESULT hr) {
  // Only negative codes throw. S_FALSE (1) passes like S_OK, so a caller that must tell them apart
  // has to look at hr itself.
  if (Failed(hr)) throw EOleSysError(SysErrorMessageForResult(hr), hr);
}

}  // namespace ql
