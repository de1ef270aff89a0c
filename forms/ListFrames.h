// The file and folder list frame of property pages, the file list editor and the destination check
// of file selections, as models without a display.
// Thread-safety: none; frames and forms belong to the thread that made them; hooks are set at start-up.
#pragma once

#include <functional>
#include <memory>
#include <set>

#include "base/Text.h"
#include "core/actions/Base.h"
#include "forms/Hooks.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/Controls.h"

namespace ql::forms {

// A selection's destination: an empty one becomes "\"; false with the reason when it does not start
// with a backslash or holds a character a folder name cannot.
bool CheckDestination(String& destination, String& reason);
// The same; a rejection shows the error dialog "Unable to add/modify selection: ...".
bool CheckDestinationWithDialog(String& destination);

class TFilesAndDirListFrame : public TFrame {
  QL_CLASS(TFilesAndDirListFrame)
 public:
  TFilesAndDirListFrame();

  bool AllowFiles = true;
  bool AllowFolders = true;
  bool AllowOther = true;
  String DefOtherWld = u"*.*";
  String DefFolderWld = u"*.*";

  TStringList Files;        // lbFiles
  std::set<int> Selection;  // selected rows
  int ItemIndex = -1;       // the focused row

  // The Add menu, enabled by the Allow flags when Add is pressed.
  bool MenuFilesEnabled = true, MenuFolderEnabled = true, MenuOtherEnabled = true;

  void SetupDialog(const String& heading, const String& defOtherWld, const String& defFolderWld);
  const String& GetHeading() const { return FHeading; }
  void SetHeading(const String& value) { FHeading = value; }
  const String& GetFileSpec() const { return FFileSpec; }
  void SetFileSpec(const String& value) { FFileSpec = value; }
  bool GetFileMultiSel() const { return FFileMultiSel; }
  void SetFileMultiSel(bool value) { FFileMultiSel = value; }
  String FilesMenuCaption() const { return FFileMultiSel ? u"Files..." : u"File..."; }

  // May rewrite the name; false rejects it.
  virtual bool CheckFileName(String& name);
  virtual String PageName();
  virtual void ReadActionData(const IQLActionPtr& action);
  virtual void WriteActionData(const IQLActionPtr& action);

  void Add();  // enables the menu items
  void AddFiles();
  void AddFolder();
  void AddOther();
  void Edit();
  void Delete();

 protected:
  IQLActionPtr FAction;

 private:
  bool Listed(StringView name) const;
  String FHeading = u"Exclude Files";
  String FFileSpec = u"All files (*.*)|*.*";
  bool FFileMultiSel = true;
};

class TFileListEditor : public TForm {
  QL_CLASS(TFileListEditor)
 public:
  TFileListEditor();
  explicit TFileListEditor(std::shared_ptr<IStringExpand> expander);

  String GetTitle() const { return GetCaption(); }
  void SetTitle(const String& value) { SetCaption(value); }

  String EditText;         // the entry field
  TStringList Lines;       // txtFiles
  std::shared_ptr<IStringExpand> Expander;

  // The file dialog: one name, or the comma text of several.
  bool Browse();
  // The entry field's names (line by line, or comma text when it holds a comma) go to the memo.
  void AddFileToList();
};

}  // namespace ql::forms
