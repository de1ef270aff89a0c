// The page models of the NDoc action ("NDoc Options", "Documenter"), its assembly dialog and the
// option page "NDoc". The options page tells the documenter page of a version change, and the
// documenter page keeps each documenter's edited properties while it lives.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "packages/dotnet/ndoc/NDocAction.h"
#include "packages/dotnet/pages/BuildToolPages.h"

namespace ql::dotnetpack {

// "Add Assembly Filename and  XML Documentaion Filename": an assembly and its XML documentation.
class TNDocAssemblyForm : public TForm {
  QL_CLASS(TNDocAssemblyForm)
 public:
  TNDocAssemblyForm();
  // "OK" is enabled only while an assembly is given.
  bool CanConfirm() const { return !edtAssembly->GetText().empty(); }
  // The line stored: assembly "=" XML file.
  String Line() const { return edtAssembly->GetText() + u"=" + edtXML->GetText(); }
  void SetLine(const String& line);
  // After an assembly was chosen: an empty XML box takes the assembly's .xml when that file exists.
  void AssemblyChosen();
  bool BrowseAssembly(TQLAction& action);
  bool BrowseXML(TQLAction& action);

  TEdit *edtAssembly, *edtXML;
};

class TNDOCFrame : public TFrame {
  QL_CLASS(TNDOCFrame)
 public:
  TNDOCFrame();
  String PageName() const { return u"NDoc Options"; }
  void ReadActionData(TQLNDocAction& action);
  void WriteActionData(TQLNDocAction& action) const;
  void UpdateEnabled();
  // The list's text of a stored line: the assembly, and " (" + XML file name + ")" when there is one.
  static String DisplayText(const String& line);
  std::vector<String> DisplayedAssemblies() const;
  bool CanEditOrRemove() const { return ItemIndex >= 0 && ItemIndex < Assemblies.Count(); }
  // The dialog's answer: a confirmed form adds a line, or replaces the selected one.
  void AddAssembly(const TNDocAssemblyForm& form);
  void BeginEdit(TNDocAssemblyForm& form) const;
  void EndEdit(const TNDocAssemblyForm& form);
  // Asks "Are you sure you want to delete the selected assembly reference?" first.
  void RemoveAssembly();
  bool BrowseFindDirectory(TQLAction& action);
  bool BrowseProject(TQLAction& action);
  bool BrowseNamespaceSumm(TQLAction& action);
  // A click on a version radio; the documenter page is told.
  void SetVersion(TNDocVersion version);

  TCaptionedCheckBox *rbProjectFile, *rbAssemblies, *rbFind, *chkVerbose, *rb12, *rb13;
  TEdit *edtProjectFile, *edtFindDirectory, *edtMaximumDepth, *edtNamespaceSumm;
  TStringList Assemblies;  // the stored lines
  int ItemIndex = -1;
  std::function<void(TNDocVersion)> OnVersionChanged;
};

class TNDocDocumenterFrame : public TFrame {
  QL_CLASS(TNDocDocumenterFrame)
 public:
  TNDocDocumenterFrame();
  String PageName() const { return u"Documenter"; }
  void ReadActionData(TQLNDocAction& action);
  void WriteActionData(TQLNDocAction& action);
  // The items the version offers; a documenter it lacks becomes unspecified.
  void SetVersion(TNDocVersion version);
  // A choice in the combo: the editor shows that documenter's list (kept across switches).
  void SelectDocumenter(TDocumenter documenter);
  TDocumenter Chosen() const;

  TComboBox* cbDocumenter;
  TNameValueEditor* vleProperties;
  // The editor's heading, once for each documenter's list, bound to that list's property.
  std::map<TDocumenter, TCaptionLabel*> lblProperties;

 private:
  void KeepEdits();
  std::vector<TDocumenter> FOffered;
  TDocumenter FShown = docDefault;
  std::map<TDocumenter, TStringList> FEdits;
};

// The "NDoc" option page (group "NDoc location").
class TNDocOptionsFrame : public TFrame {
  QL_CLASS(TNDocOptionsFrame)
 public:
  TNDocOptionsFrame();
  String PageName() const { return u"NDoc"; }
  void ReadOptions(IQLNDocOptions& options);
  void WriteOptions(IQLNDocOptions& options) const;
  bool Browse12();
  bool Browse13();

  TEdit *edtNDoc12, *edtNDoc13;
  TCaptionedCheckBox *rbDefault12, *rbDefault13;
};

}  // namespace ql::dotnetpack
