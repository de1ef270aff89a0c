// The dialogs the Subversion pages open, as headless models: the repository URL builder, the
// URL list, the path list relative to the work folder, the folder and the revision. Each has an
// entry function that fills it from the caller's text, shows it through the responder the host
// installed (the designer's real dialog, or a test) and hands the edited text back; without a
// responder a dialog answers as if cancelled.
// Thread-safety: a dialog belongs to the thread that made it; responders are set at start-up.
#pragma once

#include <functional>
#include <memory>

#include "packages/subversion/utils/SubversionUtils.h"
#include "packages/subversion/utils/XPPath.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/Controls.h"

namespace ql {
class TQLAction;
}

namespace ql::svnpack {

// Shows a model: true for OK.
template <class Dialog>
class TResponded : public TForm {
 public:
  using TResponder = std::function<bool(Dialog& dialog)>;
  static void SetResponder(TResponder responder) { Responder() = std::move(responder); }
  bool ShowModal() { return Responder() && Responder()(static_cast<Dialog&>(*this)); }

 private:
  static TResponder& Responder() {
    static TResponder responder;
    return responder;
  }
};

// The access-method, host, port and tunnel controls that the URL builder and the Repository
// Defaults page share, and how they answer a click.
struct TRepositoryControls {
  static constexpr const Char* kMethods[] = {u"file", u"http", u"https", u"svn"};
  TComboBox* Method;
  TEdit* Host;
  TSpinEdit* Port;
  TCheckBox* SSHTunnel;
  TCheckBox* CustomTunnel;
  TEdit* Tunnel;
  String FileHost;  // the host the method "file" shows

  void Fill() const;
  // "file" disables the host (showing FileHost) and sets the port to 0; a method other than
  // "svn..." unticks and disables both tunnel boxes. The method's protocol.
  String SelectMethod(int index) const;
  void SetUseSSHTunnel(bool checked) const;
  void SetUseCustomTunnel(bool checked) const;
  // "svn", "svn+ssh" or "svn+" and the tunnel name for the method "svn", else the method.
  String Protocol() const;
};

// The repository URL builder: access method, host, port, path and tunnel over a URL model.
class TSubversionRepositoryBuilder final : public TResponded<TSubversionRepositoryBuilder> {
  QL_CLASS(TSubversionRepositoryBuilder)
 public:
  TSubversionRepositoryBuilder();
  // Fills the controls from a URL.
  void Open(const String& url);
  // The control events.
  void SelectMethod(int index);
  void SetUseSSHTunnel(bool checked);
  void SetUseCustomTunnel(bool checked);
  void SetTunnelName(const String& name);
  void SetHost(const String& host);
  void SetPort(int port);
  void SetPath(const String& path);
  // The connection string the label shows.
  String GetConnectionText() const { return FConnectionText; }
  const TSubversionURL& Model() const { return FModel; }

  TComboBox* cboMethod;
  TEdit* edtHost;
  TSpinEdit* edtPort;
  TEdit* edtPath;
  TCheckBox* chkSSHTunnel;
  TCheckBox* chkCustomTunnel;
  TEdit* edtTunnel;

 private:
  void Changed();

  TRepositoryControls FControls;
  TSubversionURL FModel;
  String FConnectionText;
  bool FFilling = false;
};

// A list of items with an item field and the commands Add, Replace, Delete, Up and Down.
class TSubversionListModel {
 public:
  virtual ~TSubversionListModel() = default;
  TStringList Items;
  int Selected = -1;

  void Select(int index);
  // The item field's text, and what follows from it.
  virtual void SetItemText(const String& text);
  const String& GetItemText() const { return FItemText; }
  bool CanUp() const { return Selected > 0; }
  bool CanDown() const { return Selected >= 0 && Selected + 1 < Items.Count(); }
  bool CanAdd() const;
  bool CanReplace() const;
  bool CanDelete() const { return Selected >= 0 && Selected < Items.Count(); }
  bool CanOK() const { return Items.Count() > 0; }
  void Add();
  void Replace();
  void Delete();
  void Up();
  void Down();

 protected:
  // Whether the field's text may go into the list.
  virtual bool IsItemValid() const { return true; }

  String FItemText;
};

class TSubversionRepositoryDialog final : public TResponded<TSubversionRepositoryDialog>, public TSubversionListModel {
  QL_CLASS(TSubversionRepositoryDialog)
 public:
  TSubversionRepositoryDialog();
  void Open(const String& urls);
  String Close() const;  // the items joined by blanks
  void SetItemText(const String& text) override;
  bool GetItemValid() const { return FItemValid; }
  // The item's builder button: a confirmed URL replaces the field.
  void BuildItem(TQLAction* action);
  TControl* btnBuild;

 protected:
  bool IsItemValid() const override { return FItemValid; }

 private:
  bool FItemValid = false;
};

enum TPathDialogType { pdtFiles, pdtFolders, pdtBoth };

// Paths relative to the work folder; a chosen file or folder is written in that form.
class TSubversionPathDialog final : public TResponded<TSubversionPathDialog>, public TSubversionListModel {
  QL_CLASS(TSubversionPathDialog)
 public:
  TSubversionPathDialog();
  void SetDialogType(TPathDialogType type);
  void SetWorkFolder(const String& folder);
  // An unbalanced quote shows "Invalid value detected in Path value : ..." and keeps what was read.
  void Open(const String& paths);
  String Close() const;  // each item quoted when it must be, joined by blanks
  void SetItemText(const String& text) override;
  void BrowseFolder();
  void BrowseFile();
  TControl* btnFolder;
  TControl* btnFile;

 private:
  void UpdateButtons();
  void TakeChosen(const String& chosen);

  TXPPath FPath;
  bool FPathValid = false;
  String FWorkFolder;
  TPathDialogType FType = pdtBoth;
};

// One folder relative to the work folder.
class TSubversionFolderDialog final : public TResponded<TSubversionFolderDialog> {
  QL_CLASS(TSubversionFolderDialog)
 public:
  TSubversionFolderDialog();
  // A failure shows "Failed to set working directory : ..." as a warning.
  void SetWorkFolder(const String& folder);
  void Browse();
  TEdit* edtFolder;
  TControl* btnBrowse;

 private:
  TXPPath FPath;
  bool FPathValid = false;
};

// HEAD, BASE, COMMITTED, PREV, a revision number or a date in braces.
class TSubversionRevisionDialog final : public TResponded<TSubversionRevisionDialog> {
  QL_CLASS(TSubversionRevisionDialog)
 public:
  enum TChoice { rcHead, rcBase, rcCommitted, rcPrev, rcRevision, rcDate };
  TSubversionRevisionDialog();
  void Open(const String& revision);
  void Choose(TChoice choice);
  TChoice GetChoice() const { return FChoice; }
  String Result() const;
  bool CanOK() const;
  TEdit* edtRevision;
  TEdit* edtDate;  // the date as typed, "yyyy-mm-dd"
  TCheckBox* rbChoices[6];

 private:
  TChoice FChoice = rcHead;
};

// The entry functions.
bool GetSubversionURL(TComponent* owner, TQLAction* action, String& url);
bool GetSubversionURLs(TComponent* owner, TQLAction* action, String& urls);
bool GetSubversionPaths(TComponent* owner, String& paths, const String& workFolder, TPathDialogType type,
                        TQLAction* action);
bool GetSubversionFolder(TComponent* owner, String& folder, TQLAction* action, const String& workFolder);
String GetRevision(TComponent* owner, const String& revision);

}  // namespace ql::svnpack
