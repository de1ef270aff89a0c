// The path editor as a model: a separated text shown as an ordered list of entries that can be
// added, replaced, deleted and reordered, and joined back on OK.
// Thread-safety: none; a form belongs to the thread that made it; responders are set at start-up.
#pragma once

#include <functional>
#include <memory>

#include "base/EnumSet.h"
#include "base/Text.h"
#include "core/actions/Base.h"
#include "forms/Hooks.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/Controls.h"

namespace ql::forms {

enum class TQLPathEditOption : uint8_t { poSelectDir, poSelectFile };
using TQLPathEditOptions = TEnumSet<TQLPathEditOption>;

// The hint over an edit control: its text, expanded when there is an expander; an expansion error
// shows its message on a light red background.
struct TEditHint {
  String Text;
  bool IsError = false;
  static constexpr int kErrorColor = 8421631;
};
TEditHint EditHint(const String& text, const std::shared_ptr<IStringExpand>& expander);

// Every piece before a separator is an entry (also an empty one); the rest after the last
// separator is the last entry unless it is empty.
TStringList SplitPath(StringView text, Char separator);
// The entries in order, each after a separator unless the text so far is empty.
String JoinPath(const TStringList& entries, Char separator);

class TQLPathEdit : public TForm {
  QL_CLASS(TQLPathEdit)
 public:
  using TResponder = std::function<bool(TQLPathEdit& form)>;
  static void SetResponder(TResponder responder);

  TQLPathEdit();

  String Title = u"  Ordered List of Search Paths";
  String FileSpec;
  Char Separator = u';';
  TQLPathEditOptions Options;
  int HelpContext = 0;
  bool BrowseButtonVisible = true;
  std::shared_ptr<IStringExpand> Expander;

  TStringList Entries;  // lstSPath
  int ItemIndex = -1;   // the selected entry, -1 for none
  String EditText;      // txtEditPath

  bool CanAdd() const { return !EditText.empty(); }
  bool CanReplace() const { return !EditText.empty() && Selected(); }
  bool CanDelete() const { return Selected(); }
  bool CanMoveUp() const { return Selected() && ItemIndex > 0; }
  bool CanMoveDown() const { return Selected() && ItemIndex < Entries.Count() - 1; }

  // False with the duplicate message when the text is listed already (case ignored).
  bool Add();
  void Replace();
  void Delete();
  void MoveUp();
  void MoveDown();
  void Click(int index);
  // A folder or a file dialog by the options; the confirmed choice goes to the entry field.
  bool Browse();

  bool ShowModal();

 private:
  bool Selected() const { return ItemIndex >= 0 && ItemIndex < Entries.Count(); }
};

// Shows the editor over the split path; OK joins the entries into path and answers true.
bool EditPath(const IQLActionPtr& action, String& path, const String& caption, const String& title,
              const String& fileSpec, int helpContext, Char separator, TQLPathEditOptions options, bool notPaths);

// The file-or-directory chooser: a folder tree over a file list, with the current selection.
class TQLSelectFileOrDirectory : public TForm {
  QL_CLASS(TQLSelectFileOrDirectory)
 public:
  using TResponder = std::function<bool(TQLSelectFileOrDirectory& form)>;
  static void SetResponder(TResponder responder);

  TQLSelectFileOrDirectory();
  String Selection;  // the label after "Selection : "
  String TreePath;   // the folder the tree opens at
  String FileSpec;   // the file list's filter
  // A folder chosen in the tree, or an item of the file list.
  void TreeChanged(const String& folder) { Selection = folder; }
  void ListItemChanged(const String& caption) { Selection = caption; }
  bool ShowModal();
};

// Shows the chooser at the selection's folder; the selection takes the label's text either way,
// and the answer is whether OK was pressed.
bool SelectFileOrDirectory(const String& caption, String& selection, const String& fileSpec);

}  // namespace ql::forms
