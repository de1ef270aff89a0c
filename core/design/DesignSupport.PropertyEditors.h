// The property editors corelib gives the designer's inspector: file and folder names through the
// file dialogs, a page of the host's action-properties window, and the names of the variables an
// action may update as a value list. Nothing here runs during a build.
// Thread-safety: the designer's main thread.
#pragma once

#include <functional>

#include "base/Text.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Inspector.h"

namespace ql {

// The host's action-properties window, opened at a page; empty until the host assigns it.
using TQLShowActionPropertiesMethod = std::function<void(const String& page)>;
extern TQLShowActionPropertiesMethod QLShowActionPropertiesMethod;

// The editor of every object and string-list property: it shows no text for the object.
class TMyClassProperty : public TDCDsgnClassProperty {
  QL_CLASS(TMyClassProperty)
 public:
  String GetValue() const override { return String(); }
};

// A file name picked with the open-file dialog; the text is read and written unchanged.
class TFileNameEdit : public TDCDsgnPropertyEditor {
  QL_CLASS(TFileNameEdit)
 public:
  TDCPropertyAttributes GetAttributes() const override { return kEditorDialog; }
  virtual String GetDefaultExtension() const { return u"*.*"; }
  virtual String GetFilter() const { return u"All Files(*.*)"; }
  virtual String GetTitle() const { return u"Select File"; }
  // Opens the dialog at the current value's folder with the value as file name; OK sets the file.
  void Edit() override;

 protected:
  virtual TFileDialogKind DialogKind() const { return TFileDialogKind::Open; }
};

// The same with the save-file dialog.
class TSaveAsEdit : public TFileNameEdit {
  QL_CLASS(TSaveAsEdit)

 protected:
  TFileDialogKind DialogKind() const override { return TFileDialogKind::Save; }
};

// Options of the browse-for-folder dialog that the folder editor opens it with.
inline constexpr uint32_t kSelectDirectoryDialogOptions = 257;

// A folder picked with the browse-for-folder dialog.
class TSelectDirectoryEditor : public TDCDsgnPropertyEditor {
  QL_CLASS(TSelectDirectoryEditor)
 public:
  TDCPropertyAttributes GetAttributes() const override { return kEditorDialog; }
  virtual String GetTitle() const { return u"Select Directory"; }
  // Opens the dialog with the current value as selection; OK sets the selection.
  void Edit() override;
};

// A button that opens the host's action-properties window at the page the property names.
class TShowActionPropertiesEditor : public TDCDsgnPropertyEditor {
  QL_CLASS(TShowActionPropertiesEditor)
 public:
  TDCPropertyAttributes GetAttributes() const override { return kEditorDialog; }
  String GetPage() const { return GetValue(); }
  // Nothing without the host's window.
  void Edit() override;
  // The text is shown, never changed.
  void SetValue(const String&) override {}
};

// The names of the variables the edited action may update.
class TVariablesListPropertyEditor : public TDCDsgnPropertyEditor {
  QL_CLASS(TVariablesListPropertyEditor)
 public:
  TDCPropertyAttributes GetAttributes() const override { return kEditorValueList; }
  // From the first component's variable expander; none when it has no expander.
  void GetValues(TStringList& values) override;
  // A name that is no such variable becomes the first of the list (empty text for an empty list).
  void SetValue(const String& value) override;
};

// Makes TMyClassProperty the editor of every TObject and TStrings property and registers the folder
// dialog's class for streaming. A second call does nothing.
void RegisterPropertyEditorsModule();

}  // namespace ql
