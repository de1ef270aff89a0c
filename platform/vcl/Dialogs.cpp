// File dialogs answered by the host's responder.
#include "platform/vcl/Dialogs.h"

namespace ql {

namespace {
TOpenDialog::TResponder& Responder() {
  static TOpenDialog::TResponder responder;
  return responder;
}
}  // namespace

QL_DEFINE_CLASS(TOpenDialog, TComponent) {}

void TOpenDialog::SetResponder(TResponder responder) { Responder() = std::move(responder); }

bool TOpenDialog::Execute() { return Responder() ? Responder()(*this) : false; }

}  // namespace ql
