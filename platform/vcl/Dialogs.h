// The file and folder dialogs as models: a dialog holds its settings and, when executed, asks the
// responder the host installed (the designer's real dialog, or a test) for the user's answer.
// Without a responder a dialog answers as if cancelled.
// Thread-safety: a dialog belongs to the thread that made it; the responder is set at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/vcl/Controls.h"

namespace ql {

// Bits of TOpenDialog::Options that the helpers read.
inline constexpr uint32_t kOfAllowMultiSelect = 1u << 9;

enum class TFileDialogKind : uint8_t { Open, Save, PickFolder };

class TOpenDialog : public TComponent {
  QL_CLASS(TOpenDialog)
 public:
  // Answers the dialog: fills FileName (and Files with several) and FilterIndex, true for OK.
  using TResponder = std::function<bool(TOpenDialog& dialog)>;
  static void SetResponder(TResponder responder);

  TFileDialogKind Kind = TFileDialogKind::Open;
  String FileName;
  String Filter;        // "description|patterns|description|patterns..."
  int FilterIndex = 1;  // 1-based
  String Title;
  String InitialDir;
  String DefaultExt;
  uint32_t Options = 0;
  uint32_t OptionsEx = 0;
  int HelpContext = 0;
  std::vector<String> Files;

  // True when the user confirmed.
  bool Execute();
};

// The browse-for-folder dialog: a caption over a folder tree, with the chosen folder as Selection.
class TBrowseForFolderDialog : public TComponent {
  QL_CLASS(TBrowseForFolderDialog)
 public:
  // Answers the dialog: fills Selection, true for OK.
  using TResponder = std::function<bool(TBrowseForFolderDialog& dialog)>;
  static void SetResponder(TResponder responder);

  String Caption;
  String Title;
  String Selection;
  uint32_t Options = 0;

  // True when the user confirmed.
  bool Execute();
};

}  // namespace ql
