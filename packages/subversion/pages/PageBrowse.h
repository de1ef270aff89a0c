// The browse buttons the Subversion pages share: a folder or file browser whose confirmed choice
// replaces the field, and the character-set list of the encoding fields.
// Thread-safety: none; called on the page's thread.
#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"

namespace ql::svnpack {

extern const Char* const kCharsetNames[];
extern const int kCharsetNameCount;

inline constexpr const Char* kAllFiles = u"All Files (*.*)|*.*";
inline constexpr const Char* kExecutables = u"Executable Files (*.exe)|*.exe";

inline bool PickFolder(TEdit& box, const Char* title) {
  TBrowseForFolderDialog dialog;
  dialog.Title = title;
  dialog.Selection = box.GetText();
  if (!dialog.Execute()) return false;
  box.SetText(dialog.Selection);
  return true;
}

inline bool PickFile(TEdit& box, const Char* title, const Char* filter) {
  TOpenDialog dialog;
  dialog.Title = title;
  dialog.Filter = filter;
  dialog.FileName = box.GetText();
  if (!dialog.Execute()) return false;
  box.SetText(dialog.FileName);
  return true;
}

inline void FillCharsets(TComboBox& list) {
  for (int i = 0; i < kCharsetNameCount; ++i) list.GetItems().Add(kCharsetNames[i]);
}

}  // namespace ql::svnpack
