// The check-list dialog as a model: named options switched on and off against their defaults,
// keeping only the differences.
// Default lines: "name=caption|1" (on by default) or "name=caption|0"; changes: "name=1" / "name=0".
// Thread-safety: none; a dialog belongs to the thread that made it; the responder is set at start-up.
#pragma once

#include <functional>
#include <vector>

#include "base/Text.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/Controls.h"

namespace ql::forms {

struct TCheckListItem {
  String Caption;
  bool Checked = false;
};

class TQLCheckListDialog : public TForm {
  QL_CLASS(TQLCheckListDialog)
 public:
  // Answers the shown dialog (ticks items, presses buttons): true for OK. Without one the dialog
  // answers as if cancelled.
  using TResponder = std::function<bool(TQLCheckListDialog& dialog)>;
  static void SetResponder(TResponder responder);

  void Setup(const String& caption, int helpContext, const TStringList& defaults);
  int GetHelpContext() const { return FHelpContext; }

  // The check list box.
  std::vector<TCheckListItem>& Items() { return FItems; }
  const std::vector<TCheckListItem>& Items() const { return FItems; }

  // Fills the items from the defaults, dropping every change ("&Defaults").
  void FillFromDefaults();
  // Sets each item a changes line names (case ignored); a value that is no Boolean flips it.
  void ApplyChanges(const TStringList& changes);
  // "name=1" / "name=0" for each item whose state differs from its default, in default order.
  void GetDifferences(TStringList& changes) const;
  // The default lines with each value's state replaced by the item's current one.
  TStringList GetList() const;

  // Shows the dialog through the responder.
  bool ShowModal();

 private:
  TStringList FDefaults;
  std::vector<TCheckListItem> FItems;
  int FHelpContext = 0;
};

// Shows the dialog over the defaults with the changes applied; OK replaces the changes with the
// differences and answers true; cancel leaves them as they were.
bool DisplayCheckListForm(TComponent* owner, const String& caption, int helpContext, const TStringList& defaults,
                          TStringList& changes);

// Asks the host to open its variable editor; a host without one answers nothing.
using TVariableEditorHook = std::function<void()>;
void SetVariableEditorHook(TVariableEditorHook hook);
void ShowVariableEditor();

}  // namespace ql::forms
