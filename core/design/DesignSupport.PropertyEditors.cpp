// The inspector's editors for action properties.
#include "core/design/DesignSupport.PropertyEditors.h"

#include <mutex>

#include "core/appservices/options/Interfaces.h"
#include "core/serialization/Common.h"
#include "platform/rtl/Classes.h"

namespace ql {

// Lets the designer change action properties through dialogs, a host window or a value list. The
// dialog editors load the current value into a dialog and write back only when it is confirmed.
// The variables editor checks a new value against the same list it offers. The host's window is
// reached through the function variable below, and nothing opens while that is empty.
TQLShowActionPropertiesMethod QLShowActionPropertiesMethod;

QL_DEFINE_CLASS(TMyClassProperty, TDCDsgnClassProperty) {}
QL_DEFINE_CLASS(TFileNameEdit, TDCDsgnPropertyEditor) {}
QL_DEFINE_CLASS(TSaveAsEdit, TFileNameEdit) {}
QL_DEFINE_CLASS(TSelectDirectoryEditor, TDCDsgnPropertyEditor) {}
QL_DEFINE_CLASS(TShowActionPropertiesEditor, TDCDsgnPropertyEditor) {}
QL_DEFINE_CLASS(TVariablesListPropertyEditor, TDCDsgnPropertyEditor) {}

namespace {

// Cuts at the last separator of either kind: "docs/a.txt" gives "docs", and a bare "a.txt" gives
// an empty text.
String EditorFolderOf(const String& path) {
  const size_t sep = path.find_last_of(u"/\\");
  return sep == String::npos ? String() : path.substr(0, sep);
}

}  // namespace

void TFileNameEdit::Edit() {
  const String current = GetValue();
  TOpenDialog dialog;
  dialog.Kind = DialogKind();
  dialog.DefaultExt = GetDefaultExtension();
  dialog.Filter = GetFilter();
  dialog.Title = GetTitle();
  dialog.InitialDir = EditorFolderOf(current);
  dialog.FileName = current;
  if (dialog.Execute()) SetValue(dialog.FileName);
}

void TSelectDirectoryEditor::Edit() {
  TBrowseForFolderDialog dialog;
  dialog.Caption = GetTitle();
  dialog.Title = GetTitle();
  dialog.Selection = GetValue();
  dialog.Options = kSelectDirectoryDialogOptions;
  if (dialog.Execute()) SetValue(dialog.Selection);
}

void TShowActionPropertiesEditor::Edit() {
  if (QLShowActionPropertiesMethod) QLShowActionPropertiesMethod(GetPage());
}

void TVariablesListPropertyEditor::GetValues(TStringList& values) {
  // Only the first selected component is asked, even when several are edited; the cast gives null
  // if it is no expander.
  IStringExpand* expander = PropCount() > 0 ? dynamic_cast<IStringExpand*>(GetComponent(0)) : nullptr;
  if (expander) expander->GetVariablesList(&values, true, TVariableScopes(), false, TVariableTypes());
}

void TVariablesListPropertyEditor::SetValue(const String& value) {
  TStringList names;
  GetValues(names);
  // The list is rebuilt for each check. With A and B on offer, entering C stores A.
  if (names.IndexOf(value) >= 0)
    SetStrValue(value);
  else
    SetStrValue(names.Count() > 0 ? names[0] : String());
}

void RegisterPropertyEditorsModule() {
  static std::once_flag once;
  // If registration throws, the flag stays unset and the next call runs the whole block again.
  std::call_once(once, [] {
    RegisterPropertyEditor(u"TObject", nullptr, u"", &TMyClassProperty::StaticClassInfo());
    RegisterPropertyEditor(u"TStrings", nullptr, u"", &TMyClassProperty::StaticClassInfo());
    const TClassInfo& folderDialog = TBrowseForFolderDialog::StaticClassInfo();
    TSerializationRegistry::RegisterClass(folderDialog, folderDialog.ClassName());
  });
}

}  // namespace ql
