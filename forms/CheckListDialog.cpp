/*
 * Holds named on/off options and reduces the user's choices to those that differ from the
 * defaults. Setup copies the default lines and builds one item for each, ApplyChanges lays earlier
 * differences over them, the responder edits the items, and GetDifferences compares them with the
 * defaults again. Items and defaults are matched by index alone, so the item order must not change
 * in between. The responder and the editor hook are shared by the whole process.
 */
#include "forms/CheckListDialog.h"

#include "platform/rtl/SysUtils.h"

namespace ql::forms {

namespace {

// The static is made on first use, so it can be set at any point of start-up; until then it is an
// empty function.
TQLCheckListDialog::TResponder& Responder() {
  static TQLCheckListDialog::TResponder responder;
  return responder;
}

TVariableEditorHook& VariableEditorHook() {
  static TVariableEditorHook hook;
  return hook;
}

bool DefaultState(const String& value) { return value.size() >= 2 && value.compare(value.size() - 2, 2, u"|1") == 0; }

// Cuts the two state characters off, so "Second|0" gives "Second"; a value too short to hold them
// gives an empty caption.
String WithoutState(const String& value) { return value.size() >= 2 ? value.substr(0, value.size() - 2) : String(); }

}  // namespace

QL_DEFINE_CLASS(TQLCheckListDialog, TForm) {}

void TQLCheckListDialog::SetResponder(TResponder responder) { Responder() = std::move(responder); }

void TQLCheckListDialog::Setup(const String& caption, int helpContext, const TStringList& defaults) {
  SetCaption(caption);
  FHelpContext = helpContext;
  FDefaults.Assign(defaults);
  FillFromDefaults();
}

void TQLCheckListDialog::FillFromDefaults() {
  FItems.clear();
  for (int i = 0; i < FDefaults.Count(); ++i) {
    const String value = FDefaults.ValueFromIndex(i);
    FItems.push_back({WithoutState(value), DefaultState(value)});
  }
}

void TQLCheckListDialog::ApplyChanges(const TStringList& changes) {
  for (int i = 0; i < changes.Count(); ++i) {
    const String name = changes.Names(i);
    // Both sizes are checked because Items() lets a caller resize the items.
    for (int j = 0; j < FDefaults.Count() && j < static_cast<int>(FItems.size()); ++j) {
      if (!SameText(FDefaults.Names(j), name)) continue;
      bool value = false;
      // Text that is no Boolean flips the current state, so "maybe" turns a ticked item off. The
      // break then limits a change to the first default of that name.
      FItems[static_cast<size_t>(j)].Checked =
          TryStrToBool(changes.ValueFromIndex(i), value) ? value : !FItems[static_cast<size_t>(j)].Checked;
      break;
    }
  }
}

void TQLCheckListDialog::GetDifferences(TStringList& changes) const {
  changes.Clear();
  for (int i = 0; i < FDefaults.Count() && i < static_cast<int>(FItems.size()); ++i) {
    const String value = FDefaults.ValueFromIndex(i);
    const bool byDefault = !value.empty() && value.back() == u'1';
    const bool now = FItems[static_cast<size_t>(i)].Checked;
    if (now != byDefault) changes.Add(FDefaults.Names(i) + (now ? u"=1" : u"=0"));
  }
}

TStringList TQLCheckListDialog::GetList() const {
  TStringList list;
  for (int i = 0; i < FDefaults.Count() && i < static_cast<int>(FItems.size()); ++i) {
    const TCheckListItem& item = FItems[static_cast<size_t>(i)];
    list.Add(FDefaults.Names(i) + u"=" + item.Caption + (item.Checked ? u"|1" : u"|0"));
  }
  return list;
}

// With no responder set the answer is false, the same as a cancel.
bool TQLCheckListDialog::ShowModal() { return Responder() ? Responder()(*this) : false; }

bool DisplayCheckListForm(TComponent* owner, const String& caption, int helpContext, const TStringList& defaults,
                          TStringList& changes) {
  (void)owner;  // only where a screen would place the dialog
  auto dialog = std::make_shared<TQLCheckListDialog>();
  TQLCheckListDialog* form = dialog.get();
  form->Setup(caption, helpContext, defaults);
  form->ApplyChanges(changes);
  const bool ok = form->ShowModal();
  // GetDifferences clears the list before filling it, so it runs only after OK; on cancel the
  // caller's changes have merely been read.
  if (ok) form->GetDifferences(changes);
  return ok;
}

void SetVariableEditorHook(TVariableEditorHook hook) { VariableEditorHook() = std::move(hook); }

void ShowVariableEditor() {
  if (VariableEditorHook()) VariableEditorHook()();
}

}  // namespace ql::forms
