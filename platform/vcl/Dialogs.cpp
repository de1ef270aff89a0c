// File dialogs answered by the host's responder.
#include "platform/vcl/Dialogs.h"

namespace ql {

namespace {
// The static is built on the first call, so a responder can be installed even during another
// file's static initialisation. It stays empty until then.
TOpenDialog::TResponder& Responder() {
  static TOpenDialog::TResponder responder;
  return responder;
}
TBrowseForFolderDialog::TResponder& FolderResponder() {
  static TBrowseForFolderDialog::TResponder responder;
  return responder;
}
}  // namespace

QL_DEFINE_CLASS(TOpenDialog, TComponent) {}

void TOpenDialog::SetResponder(TResponder responder) { Responder() = std::move(responder); }

// Calling an empty std::function would throw, hence the test. The responder writes its answer into
// this dialog's own fields.
bool TOpenDialog::Execute() { return Responder() ? Responder()(*this) : false; }

QL_DEFINE_CLASS(TBrowseForFolderDialog, TComponent) {}

void TBrowseForFolderDialog::SetResponder(TResponder responder) { FolderResponder() = std::move(responder); }

bool TBrowseForFolderDialog::Execute() { return FolderResponder() ? FolderResponder()(*this) : false; }

}  // namespace ql
